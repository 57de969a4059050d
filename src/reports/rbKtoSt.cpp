/*
 * Prints the accounts of one year, joined with their groups, in one of four orders. The
 * constructor limits the order to a valid one, reads the client's flags, loads the form-code texts
 * if that order needs them, opens connection and query, and then has BuildDesign lay out the
 * bands. After that the work happens in callbacks: beforeOpen sets the SQL, and the beforePrint
 * handlers read the current record and turn its raw codes into texts. The chosen order steers the
 * SQL, the grouping and some of the columns, so it has to be settled before BuildDesign runs.
 */
#include "reports/rbKtoSt.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "core/model/DmAZU.h"
#include "core/model/ListFiles.h"
#include "core/model/YContext.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbPageParts.h"

namespace {

constexpr int kWidth = 190000;
// Height of a detail line. Most cells are 300 units lower, which leaves a small gap between the
// lines.
constexpr int kLine = 4000;
// The last year whose accounts carry a kind of input VAT.
constexpr int kLastYearWithKvs = 2013;

struct Col {
    int left, width;
};
// Each column starts 1000 units after the one before it ends, and the last ends at 138000 + 52000
// = 190000, the full width. The positions are fixed, so a hidden column leaves its space blank.
constexpr Col kKnr{0, 10000};
constexpr Col kKbe{11000, 60000};
constexpr Col kKms{72000, 24000};
constexpr Col kKm1{97000, 18000};
constexpr Col kKvs{116000, 9000};
constexpr Col kKkz{126000, 11000};
constexpr Col kGnr{138000, 52000};

// The row index is the sort number. In rows 1 to 3 the first ORDER BY key has to be the field
// BuildDesign groups by, otherwise the records of a group would not be adjacent and its heading
// would appear repeatedly. The prefix "o." is the alias given in KtoStSql.
const TKtoStOrder kOrders[] = {
    {"ppSub0", "o.knr", "nach Kontonummer gereiht"},
    {"ppSub1", "o.gnr,o.knr", "nach Gliederung- und Kontonummer gereiht"},
    {"ppSub2", "o.kea,o.knr", "nach Kontoart und Kontonummer gereiht"},
    {"ppSub3", "o.kkz,o.knr", "nach Kennzahl und Kontonummer gereiht"},
};

// Income without turnover (0) and private and clearing accounts (5) carry no VAT code.
bool KindHasVatCode(const QString& kea) {
    // Surrounding blanks are dropped before comparing. An empty or unknown kind counts as having a
    // VAT code, since just the two listed kinds are excluded.
    const QString k = kea.trimmed();
    return k != QLatin1String("0") && k != QLatin1String("5");
}

} // namespace

// The bound 4 has to match the rows of kOrders and the same test in the constructor. An index of 7
// or -1 yields the order by account number.
const TKtoStOrder& KtoStOrder(int ktoSort) {
    return kOrders[ktoSort >= 0 && ktoSort < 4 ? ktoSort : 0];
}

// A negative rate means that there is none. A rate of 0 is still printed as a percentage, so a
// zero-rated code does not turn into "---".
QString TPKtoSt::KmsText(const QString& kms, const QString& ksz) {
    const QString code = kms.trimmed();
    const double rate = YContext().GetUStRate(code);
    if (code.isEmpty() || rate < 0)
        return QStringLiteral("---");
    return ksz.trimmed() + code + QStringLiteral(" = ") + txt::Format(QStringLiteral("%2.2f%%"), {rate});
}

// The rate depends on the category together with the account kind, so the same km1 can print
// differently on two accounts.
QString TPKtoSt::Km1Text(const QString& km1, const QString& kea) {
    const double rate = YContext().GetGetraRate(km1.trimmed(), kea.trimmed());
    if (rate < 0)
        return {};
    return txt::Format(QStringLiteral("%s = %.1f%%"), {km1.trimmed(), rate});
}

// The year is tested first: 2013 still prints the text, 2014 gives an empty cell whatever the
// code. The line break is why this column needs a memo instead of a label.
QString TPKtoSt::KvsText(const QString& kvs, int year) {
    if (year > kLastYearWithKvs)
        return {};
    const QString k = kvs.trimmed();
    if (k == QLatin1String("1"))
        return QStringLiteral("VSt\nKfz");
    if (k == QLatin1String("2"))
        return QStringLiteral("VSt\nGeb.");
    return {};
}

// Only a single digit from 0 to 7 is translated; other text, including an empty one, comes back
// trimmed but otherwise unchanged. The size test has to come first, because at(0) is not allowed
// on an empty string.
QString TPKtoSt::KeaText(const QString& kea) {
    const QString k = kea.trimmed();
    if (k.size() != 1 || k.at(0) < u'0' || k.at(0) > u'7')
        return k;
    return QStringLiteral(" [") + k + QStringLiteral("] ") + GetKontoArtName(k.at(0).unicode() - u'0');
}

QString TPKtoSt::KkzText(const QString& kkz) {
    const QString k = kkz.trimmed();
    return k.isEmpty() ? QStringLiteral("---") : k;
}

QString TPKtoSt::GnrText(const QString& gnr) {
    const QString g = gnr.trimmed();
    return g.isEmpty() || g == QLatin1String("0") ? QStringLiteral("---") : g;
}

// Looks the code up in one list and takes the text at the same index of the other. An unlisted
// code is shown as it stands, and the first entry wins if a code is listed twice. The lists are
// filled only for the order by form code.
QString TPKtoSt::KkzGroupText(const QString& kkz) const {
    const QString k = kkz.trimmed();
    if (k.isEmpty())
        return QStringLiteral("Keine Kennzahlen möglich");
    const int i = kkzCodes_.indexOf(k);
    return i >= 0 ? kkzTexts_.at(i) : k;
}

TPKtoSt::TPKtoSt(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PKtoSt"));
    // KtoStOrder limits the index by itself, but BuildDesign compares sort_ directly. Without this
    // step a 7 would be sorted by account number and yet get group headings.
    sort_ = options_.ktoSort >= 0 && options_.ktoSort < 4 ? options_.ktoSort : 0;
    withGetra_ = DmAZU().Mand.M_GAST;
    withKkz_ = DmAZU().Mand.FM3;
    if (sort_ == 3) {
        // Raises "Datei '%s' nicht vorhanden" without the list.
        LoadSplitList(QStringLiteral("List_kkz0.TXT"));
        // Both lists grow in the same step, so their indices stay paired. value(i) gives an empty
        // text where the right side is shorter.
        for (int i = 0; i < ListLeft().size(); ++i) {
            kkzCodes_ << ListLeft().at(i).trimmed();
            kkzTexts_ << ListRight().value(i).trimmed();
        }
    }
    // The query refers to the connection, and BuildDesign binds the query to the data source, so
    // these have to be created in this order. The members are declared in the same order, which
    // destroys the query before its connection.
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    qo_ = std::make_unique<db::Query>(*adsCo_);
    BuildDesign();
    ApplyReportAppearance(rbKtoSt_, options_.appearance);
}

TPKtoSt::~TPKtoSt() {
    qo_->Close();
}

// Joins the account table (letter O) with the group table (letter P) of the same client and year.
// The select list has to contain every field that the beforePrint handlers read. For order 2 the
// text ends in "ORDER BY o.kea,o.knr;".
QString TPKtoSt::KtoStSql() const {
    // An account whose group is missing from the group table is not listed.
    return txt::Format(
        QStringLiteral("SELECT o.kkz,o.knr,o.kbe,o.kea,o.kart,o.kms,o.ksz,o.km1,o.kvs,o.gnr,p.gbe FROM "
                       "\"%s\" o,\"%s\" p "
                       "WHERE (p.gnr = o.gnr) ORDER BY %s;"),
        {YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('O')),
         YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('P')),
         QString::fromLatin1(KtoStOrder(sort_).orderBy)});
}

void TPKtoSt::BuildDesign() {
    rpt::Report& r = rbKtoSt_;
    r.documentName = QStringLiteral("Saldenliste");
    r.title = QStringLiteral("Kontenübersicht");
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    rpt::Section& s = r.main();
    s.name = QString::fromLatin1(KtoStOrder(sort_).section);
    auto source = std::make_unique<rpt::QueryDataSource>(*qo_);
    source->beforeOpen = [this](db::Query& q) { q.SetSql(KtoStSql()); };
    s.SetDataSource(std::move(source));

    // The handlers below capture these flags by value, because they run after this method has
    // returned.
    const bool withKvs = options_.selYear <= kLastYearWithKvs;
    const bool byGroup = sort_ == 1;
    const bool byKind = sort_ == 2;

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 31000;
    AddPageTitle(h, txt::Format(QStringLiteral("Kontenübersicht  %d"), {options_.selYear}), kWidth);
    h.AddLabel(QStringLiteral("lbMand"), 0, 8000, 120000, 4500, options_.clientCaption).font =
        ReportArial(10, true);
    h.AddLabel(QStringLiteral("lbSort"), 0, 13000, 120000, 4000, QString::fromUtf8(KtoStOrder(sort_).label))
        .font = ReportArial(9);
    // Adds one column caption. Captions are two lines high; the leading line break in the short
    // ones pushes them down to the lower line, level with the others.
    auto head = [&](const char* name, Col c, const QString& text, bool visible = true) {
        rpt::Element& e = h.AddMemo(QString::fromLatin1(name), c.left, 20500, c.width, 8000, text, false);
        e.font = ReportArial(8, true);
        e.visible = visible;
        return &e;
    };
    head("lbKNR", kKnr, QStringLiteral("\nKto"));
    head("lbKBE", kKbe, QStringLiteral("\nKontenbezeichnung"));
    // By kind, each group says whether its accounts have a VAT code.
    head("lbKMS", kKms, QStringLiteral("\nUSt-Code"), !byKind);
    head("lbKM1", kKm1, QStringLiteral("Getränke\nCode"), withGetra_);
    head("lbKVS", kKvs, QStringLiteral("VSt.\nArt"), withKvs);
    head("lbKKZ", kKkz, QStringLiteral("Kenn-\nzahl"), withKkz_);
    // By group, the group already stands in the heading, so the last column shows the account kind
    // instead.
    head("lbGNR", kGnr, byGroup ? QStringLiteral("\nKtoArt") : QStringLiteral("\nGliederung"));
    h.AddLine(QStringLiteral("lnHeader"), 0, 29500, kWidth).penWidth = 300;

    // --- groups ---
    if (sort_ != 0) {
        const QString field = byGroup  ? QStringLiteral("GNR")
                              : byKind ? QStringLiteral("KEA")
                                       : QStringLiteral("KKZ");
        rpt::Group& g = s.AddGroup(field);
        rpt::Band& gh = g.header;
        gh.height = 6500;
        // Covers the heading of 6500 and one detail line of 4000, with 1500 to spare.
        g.keepTogether = 12000;
        rpt::Element& text = gh.AddLabel(QStringLiteral("dbGroup"), 0, 1500, 130000, 4500, {});
        text.font = ReportArial(9, true);
        rpt::Element& kms = gh.AddLabel(QStringLiteral("lbGrpKMS"), kKms.left, 1500, kKms.width, 4500,
                                        QStringLiteral("USt-Code"));
        kms.font = ReportArial(8, true);
        kms.visible = byKind;
        // Reads the current record, so the text belongs to the group that is about to start. The
        // field captured here is the one the group breaks on.
        gh.beforePrint = [this, field, byGroup, byKind](rpt::Band& band) {
            const rpt::Section& sec = rbKtoSt_.main();
            const QString value = sec.AsString(field);
            QString text;
            if (byGroup)
                text = value.trimmed() + QChar(' ') + sec.AsString(QStringLiteral("GBE")).trimmed();
            else if (byKind)
                text = KeaText(value);
            else
                text = KkzGroupText(value);
            band.Get(QStringLiteral("dbGroup")).text = text;
            if (byKind)
                band.Get(QStringLiteral("lbGrpKMS")).visible = KindHasVatCode(value);
        };
    }

    // --- detail ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    // Creates an empty cell; the detail handler finds it again by its name and fills it, so a name
    // has to be changed in both places.
    auto cell = [&](const char* name, Col c) {
        rpt::Element& e = d.AddLabel(QString::fromLatin1(name), c.left, 0, c.width, kLine - 300, {});
        e.font = ReportArial(8);
        return &e;
    };
    cell("dbKNR", kKnr);
    cell("dbKBE", kKbe);
    cell("dbKMS", kKms);
    cell("dbKM1", kKm1)->visible = withGetra_;
    // Two lines of 5-point text have to fit into one detail line, so this cell uses the full
    // height without the usual gap.
    rpt::Element& kvs = d.AddMemo(QStringLiteral("dbKVS"), kKvs.left, 0, kKvs.width, kLine, {}, false);
    kvs.font = ReportArial(5);
    kvs.visible = withKvs;
    cell("dbKKZ", kKkz)->visible = withKkz_;
    cell("dbGNR", kGnr);
    // The same band serves all records, so each text is set anew every time; a skipped one would
    // keep the value of the previous account.
    d.beforePrint = [this, byGroup, byKind](rpt::Band& band) {
        const rpt::Section& sec = rbKtoSt_.main();
        auto text = [&](const char* field) { return sec.AsString(QString::fromLatin1(field)); };
        auto set = [&](const char* name, const QString& value) {
            band.Get(QString::fromLatin1(name)).text = value;
        };
        set("dbKNR", text("KNR").trimmed());
        set("dbKBE", text("KBE").trimmed());
        set("dbKMS", KmsText(text("KMS"), text("KSZ")));
        // Trimmed once, then used for the visibility of the VAT code, for the beverage rate and
        // for the kind text.
        const QString kea = text("KEA").trimmed();
        if (byKind)
            band.Get(QStringLiteral("dbKMS")).visible = KindHasVatCode(kea);
        set("dbKM1", Km1Text(text("KM1"), kea));
        set("dbKVS", KvsText(text("KVS"), options_.selYear));
        set("dbKKZ", KkzText(text("KKZ")));
        if (byGroup) {
            set("dbGNR", KeaText(kea));
        } else {
            set("dbGNR", GnrText(text("GNR")) + QStringLiteral("  ") + text("GBE").trimmed());
        }
    };
    AddPrintDateFooter(s, kWidth);
}
