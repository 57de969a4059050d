#include "reports/rbSalden.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/system/Format.h"
#include "reports/rbDesign.h"

namespace {

const QString kAmount = QStringLiteral("##,###,##0.00");
using rbd::kLine;
using rbd::kTextHeight;
using rbd::kWidth;
using Col = rbd::TCol;

constexpr Col kKnr{0, 9000};
constexpr Col kArt{10000, 6000};
constexpr Col kKbe{17000, 70000};
constexpr Col kAnzahl{88000, 18000};
constexpr Col kBrutto{107000, 27000};
constexpr Col kNetto{135000, 27000};
constexpr Col kSteuer{163000, 27000};

struct TLetterLine {
    char letter;
    const char* caption;
};
constexpr TLetterLine kLetterLines[] = {
    {'E', "Einnahmen"},
    {'A', "Ausgaben"},
    {'I', "Anlagegüter"},
    {'L', "Lieferanten"},
    {'P', "Privat- bzw. Verrechnung"},
    {'K', "Kunden"},
};
const char* const kDigitCaptions[] = {"Einnahmen KEIN UMSATZ",
                                      "Einnahmen UMSATZ",
                                      "Ausgaben",
                                      "Anlagegüter",
                                      "NUR Vorsteuer (Lieferant)",
                                      "Privat- bzw. Verrechnung",
                                      "NUR Umsatzsteuer (Kunden)",
                                      "Eigenverbrauch"};
// Index of a kind letter in TPSalde's letter totals (alphabetical: A, E, I, K, L, P); -1 for others.
int LetterIndex(QChar letter) {
    static const QString letters = QStringLiteral("AEIKLP");
    return int(letters.indexOf(letter));
}

// A field of the detail band's one line.
rpt::Element& Data(rpt::Band& band, const QString& name, Col c, const QString& field,
                   const QString& format = {}, rpt::TextAlign align = rpt::TextAlign::Left) {
    return rbd::Field(band, name, c, 0, field, format, align);
}

QString Amount(Money m) {
    return rpt::FormatValue(m.ToDouble(), kAmount);
}

} // namespace

TPSalde::TPSalde(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PSalde"));
    adsCo_ = std::make_unique<db::Connection>(options_.pathMand);
    BuildDesign();
    ApplyReportAppearance(rbSalde_, options_.appearance);
}

TPSalde::~TPSalde() = default;

QString TPSalde::Currency() const {
    return options_.euroSal ? QStringLiteral("EUR") : options_.YearCurrency();
}

double TPSalde::Divisor() const {
    return options_.euroSal ? kSchillingPerEuro : 1.0;
}

void TPSalde::ReadBalances() {
    rows_->Clear();
    // Summed exactly by the engine; the euro conversion divides each total once, to the nearest 1/10000.
    const QString kontoTable = YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('O'));
    const QString order = options_.grupSal ? QStringLiteral("o.kea, u.knr") : QStringLiteral("u.knr");
    db::Query q(*adsCo_);
    q.SetSql(txt::Format(
        QStringLiteral("SELECT u.knr, o.kbe, o.kart, o.kea, COUNT(u.knr) AS anzahl, SUM(u.bbr) AS "
                       "brutto, SUM(u.bne) AS netto, SUM(u.bst)-SUM(u.bst_1) AS steuer FROM \"%s\" u "
                       "LEFT OUTER JOIN \"%s\" o ON (u.knr = o.knr) WHERE (u.bda >= :MinDate) AND "
                       "(u.bda <= :MaxDate) GROUP BY u.knr, o.kart, o.kbe, o.kea ORDER BY %s"),
        {options_.BuchTable(), kontoTable, order}));
    q.SetParam(QStringLiteral("MinDate"), options_.PeriodFirstDay());
    q.SetParam(QStringLiteral("MaxDate"), options_.GetDateTo().date());
    q.Open();
    const double divisor = Divisor();
    auto amount = [&](int row, const char* field) {
        const Money sum = Money::FromDouble(q.Value(row, q.FieldIndex(QLatin1String(field))).toDouble());
        return (divisor == 1.0 ? sum : sum / divisor).ToDouble();
    };
    auto text = [&](int row, const char* field) {
        return q.Value(row, q.FieldIndex(QLatin1String(field))).toString();
    };
    for (int row = 0; row < q.RecordCount(); ++row)
        rows_->AddRow({text(row, "KNR"), text(row, "KBE"), text(row, "KART"), text(row, "KEA"),
                       q.Value(row, q.FieldIndex(QStringLiteral("ANZAHL"))).toInt(), amount(row, "BRUTTO"),
                       amount(row, "NETTO"), amount(row, "STEUER")});
}

void TPSalde::Header(rpt::Band& h) {
    h.height = 13000 + 2 * kLine + 1000;
    rbd::AddPageHead(h, QStringLiteral("Saldenliste"), options_.clientCaption + QChar(' '),
                     options_.GetPeriodText());
    const auto right = rpt::TextAlign::Right;
    int top = 13000;
    rbd::Caption(h, QStringLiteral("lbAnzahl"), kAnzahl, top, QStringLiteral("Anzahl"), true, right);
    rbd::Caption(h, QStringLiteral("lbCurr1"), kBrutto, top, Currency(), true, right);
    rbd::Caption(h, QStringLiteral("lbCurr2"), kNetto, top, Currency(), true, right);
    rbd::Caption(h, QStringLiteral("lbCurr3"), kSteuer, top, Currency(), true, right);
    top += kLine;
    rbd::Caption(h, QStringLiteral("lbKto"), kKnr, top, QStringLiteral("Kto"), true);
    rbd::Caption(h, QStringLiteral("lbArt"), kArt, top, QStringLiteral("Art"), true);
    rbd::Caption(h, QStringLiteral("lbKbe"), kKbe, top, QStringLiteral("Kontenbezeichnung"), true);
    rbd::Caption(h, QStringLiteral("lbBuchungen"), kAnzahl, top, QStringLiteral("Buchungen"), true, right);
    rbd::Caption(h, QStringLiteral("lbBrutto"), kBrutto, top, QStringLiteral("brutto"), true, right);
    rbd::Caption(h, QStringLiteral("lbNetto"), kNetto, top, QStringLiteral("netto"), true, right);
    rbd::Caption(h, QStringLiteral("lbSteuer"), kSteuer, top, QStringLiteral("Steuer"), true, right);
    h.AddLine(QStringLiteral("lnHead"), 0, top + kLine, kWidth).penWidth = 300;
}

void TPSalde::BuildDesign() {
    rpt::Report& r = rbSalde_;
    rbd::SetupPage(r, QStringLiteral("Saldenliste"));
    rpt::Section& s = r.main();
    auto source = std::make_unique<rpt::MemoryDataSource>(
        QStringList{"KNR", "KBE", "KART", "KEA", "ANZAHL", "BRUTTO", "NETTO", "STEUER"});
    rows_ = source.get();
    s.SetDataSource(std::move(source));
    s.beforePrint = [this] {
        ReadBalances();
        byLetter_ = {};
        byDigit_ = {};
    };

    rpt::Band& d = s.detail;
    d.height = kLine;
    const auto right = rpt::TextAlign::Right;
    Data(d, QStringLiteral("dbKNR"), kKnr, QStringLiteral("KNR"));
    // The kind column shows the digit with the totals by digit.
    Data(d, QStringLiteral("dbKART"), kArt,
         options_.ktoArt == 1 && !options_.grupSal ? QStringLiteral("KEA") : QStringLiteral("KART"));
    Data(d, QStringLiteral("dbKBE"), kKbe, QStringLiteral("KBE"));
    Data(d, QStringLiteral("dbANZAHL"), kAnzahl, QStringLiteral("ANZAHL"), QStringLiteral("##0"), right);
    Data(d, QStringLiteral("dbBRUTTO"), kBrutto, QStringLiteral("BRUTTO"), kAmount, right);
    Data(d, QStringLiteral("dbNETTO"), kNetto, QStringLiteral("NETTO"), kAmount, right);
    Data(d, QStringLiteral("dbSTEUER"), kSteuer, QStringLiteral("STEUER"), kAmount, right);

    AddPrintDateFooter(s, rbd::kWidth);

    if (options_.grupSal)
        BuildGrouped(s);
    else
        BuildList(s);

    // Shading and footers belong to the screen and paper; a file gets neither.
    r.beforePrint = [this, &s] {
        const bool paper =
            rbSalde_.deviceType == rpt::DeviceType::Screen || rbSalde_.deviceType == rpt::DeviceType::Printer;
        s.detail.altColor = paper && options_.appearance.withClr ? kAltRowColor : QColor();
        s.pageFooter.visible = paper;
        if (rpt::Element* shade = s.summary.Find(QStringLiteral("shKinds")))
            shade->visible = paper && options_.appearance.withClr;
    };
}

void TPSalde::BuildList(rpt::Section& s) {
    s.name = QStringLiteral("ppLstSalden");
    Header(s.pageHeader);
    rpt::Band& d = s.detail;
    d.beforePrint = [this, &s](rpt::Band& band) {
        // "Konten mit 0-Saldo NICHT drucken": an account whose three totals are all 0 is left out.
        band.visible = !options_.with0Saldo || s.AsFloat(QStringLiteral("BRUTTO")) != 0 ||
                       s.AsFloat(QStringLiteral("NETTO")) != 0 || s.AsFloat(QStringLiteral("STEUER")) != 0;
    };
    d.afterPrint = [this, &s](rpt::Band&) {
        if (options_.ktoArt == 0)
            return;
        auto add = [&](TKindSum& k) {
            k.count += s.Value(QStringLiteral("ANZAHL")).toInt();
            k.brutto += Money::FromDouble(s.AsFloat(QStringLiteral("BRUTTO")));
            k.netto += Money::FromDouble(s.AsFloat(QStringLiteral("NETTO")));
            k.steuer += Money::FromDouble(s.AsFloat(QStringLiteral("STEUER")));
        };
        const QString kart = s.AsString(QStringLiteral("KART")).trimmed();
        if (kart.size() == 1 && LetterIndex(kart.at(0)) >= 0)
            add(byLetter_[size_t(LetterIndex(kart.at(0)))]);
        const QString kea = s.AsString(QStringLiteral("KEA")).trimmed();
        if (kea.size() == 1 && kea.at(0) >= QChar('0') && kea.at(0) <= QChar('7'))
            add(byDigit_[size_t(kea.at(0).unicode() - '0')]);
    };

    // The kind totals: six letter lines or eight digit lines.
    rpt::Band& sum = s.summary;
    sum.visible = options_.ktoArt != 0;
    const int lines = options_.ktoArt == 1 ? 8 : 6;
    sum.height = lines * kLine + 3000;
    rpt::Element& shade = sum.AddShape(QStringLiteral("shKinds"), 0, 1000, kWidth, lines * kLine + 1000);
    shade.brush = QColor(235, 235, 235);
    shade.penWidth = 0;
    const auto right = rpt::TextAlign::Right;
    for (int i = 0; i < lines; ++i) {
        const int top = 1500 + i * kLine;
        const QString n = QString::number(i);
        rbd::Caption(sum, QStringLiteral("lbKindCode") + n, kArt, top, {}, true);
        rbd::Caption(sum, QStringLiteral("lbKindName") + n, kKbe, top, {}, false);
        rbd::Caption(sum, QStringLiteral("vKindCount") + n, kAnzahl, top, {}, false, right);
        rbd::Caption(sum, QStringLiteral("vKindBrutto") + n, kBrutto, top, {}, false, right);
        rbd::Caption(sum, QStringLiteral("vKindNetto") + n, kNetto, top, {}, false, right);
        rbd::Caption(sum, QStringLiteral("vKindSteuer") + n, kSteuer, top, {}, false, right);
    }
    sum.beforePrint = [this, lines](rpt::Band& band) {
        for (int i = 0; i < lines; ++i) {
            const bool digits = options_.ktoArt == 1;
            const TKindSum& k = digits ? byDigit_[size_t(i)]
                                       : byLetter_[size_t(LetterIndex(QLatin1Char(kLetterLines[i].letter)))];
            const QString code = digits ? QString::number(i) : QString(QLatin1Char(kLetterLines[i].letter));
            const QString n = QString::number(i);
            band.Get(QStringLiteral("lbKindCode") + n).text = QStringLiteral("[%1]").arg(code);
            band.Get(QStringLiteral("lbKindName") + n).text =
                QString::fromUtf8(digits ? kDigitCaptions[i] : kLetterLines[i].caption);
            band.Get(QStringLiteral("vKindCount") + n).text =
                rpt::FormatValue(k.count, QStringLiteral("###0"));
            band.Get(QStringLiteral("vKindBrutto") + n).text = Amount(k.brutto);
            band.Get(QStringLiteral("vKindNetto") + n).text = Amount(k.netto);
            band.Get(QStringLiteral("vKindSteuer") + n).text = Amount(k.steuer);
        }
    };
}

void TPSalde::BuildGrouped(rpt::Section& s) {
    s.name = QStringLiteral("ppGrpSalden");
    Header(s.pageHeader);
    s.detail.beforePrint = [this, &s](rpt::Band& band) {
        band.visible = !options_.with0Saldo || s.AsFloat(QStringLiteral("BRUTTO")) != 0 ||
                       s.AsFloat(QStringLiteral("NETTO")) != 0 || s.AsFloat(QStringLiteral("STEUER")) != 0;
    };
    rpt::Group& g = s.AddGroup(QStringLiteral("KEA"));
    g.keepTogether = 20000;
    // The kind's name in place of its digit.
    auto kindName = [&s] {
        const QString kea = s.AsString(QStringLiteral("KEA")).trimmed();
        if (kea.size() == 1 && kea.at(0) >= QChar('0') && kea.at(0) <= QChar('7'))
            return GetKontoArtName(kea.at(0).unicode() - '0');
        return kea;
    };
    rpt::Band& gh = g.header;
    gh.height = kLine + 2000;
    rpt::Element& name = gh.AddLabel(QStringLiteral("dbGrpKEA"), kKnr.left, 1000, 120000, 4000, {});
    name.font = ReportArial(9, true);
    gh.beforePrint = [kindName](rpt::Band& band) { band.Get(QStringLiteral("dbGrpKEA")).text = kindName(); };

    rpt::Band& gf = g.footer;
    gf.height = kLine + 2500;
    gf.AddLine(QStringLiteral("lnGrp"), kAnzahl.left, 500, kWidth - kAnzahl.left).penWidth = 200;
    rbd::Caption(gf, QStringLiteral("lbKBE"), kKbe, 1000, {}, true);
    const auto right = rpt::TextAlign::Right;
    for (auto [field, col] : {std::pair{"BRUTTO", kBrutto}, {"NETTO", kNetto}, {"STEUER", kSteuer}}) {
        const QString var = QStringLiteral("ppGrp") + QString::fromLatin1(field);
        rpt::Variable& v = s.AddSum(var, QString::fromLatin1(field));
        v.reset = rpt::Variable::Reset::Group;
        v.resetGroup = &g;
        rpt::Element& e =
            gf.AddVarText(QStringLiteral("v") + var, col.left, 1000, col.width, kTextHeight, var, kAmount);
        e.font = ReportArial(8, true);
        e.align = right;
    }
    gf.beforePrint = [kindName](rpt::Band& band) {
        band.Get(QStringLiteral("lbKBE")).text = QStringLiteral("Summe : ") + kindName();
    };
}
