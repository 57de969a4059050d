/*
 * Prints the income and expense statement of a client's year, with an optional cover sheet.
 * EinAuAccountSums scans the bookings once and sums them by account and kind; BuildRows joins the
 * sums with the accounts and account groups and orders them; BuildDesign lays out the sections and
 * copies the rows into the report's data source. At print time the hooks fill the texts from the
 * same rows, which they find by the record number, so the rows must not change once the design is
 * built. The cover sheet takes its text from a client file where that can be read, otherwise from
 * the firm data.
 */
#include "reports/rbEinAu.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportUnits.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>

namespace {

constexpr int kWidth = 190000;
constexpr int kLine = 4000;
const QString kAmount = QStringLiteral("##,###,##0.00");

struct Col {
    int left, width;
};
// The columns leave gaps of 1000 or 2000 units and the last one ends at 160000 + 30000 = 190000,
// the printable width. The sum lines start at kAus and span both amount columns and the gap of
// 2000 between them, so moving a column means adjusting them too.
constexpr Col kKnr{0, 12000};
constexpr Col kName{13000, 82000};
constexpr Col kPre{96000, 30000};
constexpr Col kAus{128000, 30000};
constexpr Col kEin{160000, 30000};

rpt::Element& Label(rpt::Band& band, const QString& name, Col c, int top, const QString& text = {},
                    bool bold = false, rpt::TextAlign align = rpt::TextAlign::Left) {
    rpt::Element& e = band.AddLabel(name, c.left, top, c.width, kLine - 400, text);
    e.font = rpt::DefaultReportFont(9, bold);
    e.align = align;
    return e;
}

// Blank for zero, as the designs' "##,###,##0.00;; " prints it.
QString AmountText(Money value) {
    return value.IsZero() ? QString() : txt::FormatCurr(kAmount, value);
}

// --- the scan of the bookings -----------------------------------------------------------------------------

struct Fields {
    int knr, bart, bbr, bne, bst, bst1, bm1, bba, bda, bsz;
};

// Resolves the columns once, so the scan reads by index and a missing field raises before any
// booking is read. The values are plain ints in aggregate order: their sequence below must match
// the members of Fields, or sums would silently come from the wrong column.
Fields FieldsOf(const db::DbfFile& f) {
    auto col = [&](const char* name) {
        const int i = f.FieldIndex(QString::fromLatin1(name));
        if (i < 0)
            RaiseError(txt::Format(QStringLiteral("Feld '%s' fehlt in '%s'"),
                                   {QString::fromLatin1(name), f.path()}));
        return i;
    };
    return {col("KNR"),   col("BART"), col("BBR"), col("BNE"), col("BST"),
            col("BST_1"), col("BM1"),  col("BBA"), col("BDA"), col("BSZ")};
}

// The field's stored text without the blanks around it.
QByteArrayView Trimmed(QByteArrayView v) {
    while (!v.isEmpty() && v.front() == ' ')
        v = v.sliced(1);
    while (!v.isEmpty() && v.back() == ' ')
        v.chop(1);
    return v;
}

struct AccountSum {
    Money bbr, bne, bst, bst1;
};

} // namespace

std::vector<TEinAuSum> EinAuAccountSums(const QString& buchFile, const TAswOptions& o, double divisor) {
    const auto file = db::DbfFile::Open(buchFile, db::OpenMode::Shared, true);
    const Fields f = FieldsOf(*file);
    // Gross and net differ in more than the amount: gross reads only BBR, lets special accounts
    // through and adds the row 9997, while net needs four amount fields and leaves the special
    // accounts out.
    const bool gross = o.bttoAZU;
    const QByteArray excluded = o.notBelegArt.toLatin1();
    const QByteArray from = o.GetDateFrom().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray to = o.GetDateTo().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const int minMonth = o.GetMinMonth(), maxMonth = o.GetMaxMonth();

    Money investVSt;
    // The sums by account number and the booking's kind; the key packs both, so a booking costs no
    // allocation.
    struct Slot {
        QByteArray knr;
        char bart;
        AccountSum sum;
    };
    std::unordered_map<quint64, Slot> sums;
    sums.reserve(1024);
    ForEachRecord(*file, [&](uint32_t, const char* rec) {
        // A booking without a kind counts as ' ', which keeps the key below well-formed and lets
        // the comparisons with letters simply fail.
        const QByteArrayView bartView = Trimmed(FieldBytes(*file, rec, f.bart));
        const char bart = bartView.isEmpty() ? ' ' : bartView.front();
        const QByteArrayView bda = FieldBytes(*file, rec, f.bda);
        const bool dated = bda.size() == 8 && bda.front() != ' ';
        // This sum is taken ahead of the filters below because it has its own: kind 'I', BSZ
        // neither W nor X, and the month within the chosen months. The month comes from the fifth
        // and sixth digits, so 20230715 gives 7.
        if (gross && bart == 'I' && dated) {
            const QByteArrayView bsz = Trimmed(FieldBytes(*file, rec, f.bsz));
            const int month = (bda[4] - '0') * 10 + (bda[5] - '0');
            if (bsz != "W" && bsz != "X" && month >= minMonth && month <= maxMonth)
                investVSt += AmountOf(FieldBytes(*file, rec, f.bst));
        }
        // The cheapest test comes first: in a net run other kinds are left before the date and
        // account are looked at. Returning true goes on to the next record.
        if (bart != 'E' && bart != 'A' && !gross)
            return true;
        // Dates are stored as yyyyMMdd, so comparing the bytes gives the order of the dates
        // without parsing them. Both bounds belong to the period.
        if (!dated || bda.compare(QByteArrayView(from)) < 0 || bda.compare(QByteArrayView(to)) > 0)
            return true;
        const QByteArrayView knr = Trimmed(FieldBytes(*file, rec, f.knr));
        // Gross keeps income and expense bookings on every account, and other kinds only on 9991
        // and 9998. Net drops bookings whose BM1 is 21 and accounts from 9991 upwards, compared as
        // text.
        if (gross) {
            if (bart != 'E' && bart != 'A' && knr != "9991" && knr != "9998")
                return true;
        } else if (Trimmed(FieldBytes(*file, rec, f.bm1)) == "21" ||
                   knr.compare(QByteArrayView("9991")) >= 0) {
            return true;
        }
        if (!excluded.isEmpty() && Trimmed(FieldBytes(*file, rec, f.bba)) == excluded)
            return true;
        // The kind goes in first and each character of the number shifts it up by a byte: 'E' with
        // account "40" gives 0x453430. Seven characters and the kind fill the 64 bits; an eighth
        // would push the kind out, so numbers are told apart by their first seven characters.
        quint64 key = quint64(uchar(bart));
        for (qsizetype k = 0; k < knr.size() && k < 7; ++k)
            key = (key << 8) | uchar(knr[k]);
        auto it = sums.find(key);
        // The number is copied here because knr is only a view and the slot outlives the record it
        // was read from. This happens once per account and kind, not per booking.
        if (it == sums.end())
            it = sums.emplace(key, Slot{knr.toByteArray(), bart, {}}).first;
        AccountSum& sum = it->second.sum;
        sum.bbr += AmountOf(FieldBytes(*file, rec, f.bbr));
        if (!gross) {
            sum.bne += AmountOf(FieldBytes(*file, rec, f.bne));
            sum.bst += AmountOf(FieldBytes(*file, rec, f.bst));
            sum.bst1 += AmountOf(FieldBytes(*file, rec, f.bst1));
        }
        return true;
    });
    // In the order of the grouping: account, then kind.
    std::vector<const Slot*> ordered;
    // The hash map has no useful order, so pointers to its slots are sorted instead of copies.
    // They stay valid because nothing is inserted after the scan.
    for (const auto& [key, slot] : sums)
        ordered.push_back(&slot);
    std::sort(ordered.begin(), ordered.end(), [](const Slot* a, const Slot* b) {
        return a->knr != b->knr ? a->knr < b->knr : a->bart < b->bart;
    });

    // The report table kept two decimals.
    auto divided = [&](Money m) {
        // Whole sums are divided, not single bookings, so the conversion rounds once per sum. A
        // divisor of exactly 1.0 leaves the value untouched.
        return divisor == 1.0 ? m : m.DividedBy(divisor, Money::Rounding::HalfEven);
    };
    auto cents = [](Money m) { return RoundCurr(m); };
    std::vector<TEinAuSum> rows;
    investVSt = divided(investVSt);
    // The input tax of the 'I' bookings becomes an expense row of its own under 9997. It stands
    // ahead of the sorted rows here; BuildRows moves it to its group later.
    if (!investVSt.IsZero())
        rows.push_back({QStringLiteral("9997"), Money(), cents(investVSt)});
    const Money limit = Money::FromScaled(10); // 0.001
    for (const Slot* slot : ordered) {
        const AccountSum& s = slot->sum;
        const Money bbetr = divided(s.bbr - s.bne);
        const Money betr = divided(gross ? s.bbr : s.bne);
        const Money abst = divided(s.bst);
        const Money abst1 = divided(s.bst1);
        Money amount = betr;
        // With BST_1 present, the net amount is corrected by the tax: for BBR 120, BNE 100, BST 20
        // and BST_1 10 it is 100 + 20 - 10 - (120 - 100) = 90. Without BST_1 it is simply BNE.
        if (!gross && !abst1.IsZero())
            amount = betr + abst - abst1 - bbetr;
        // Sums that cancel out give no row. The test uses the divided amount before it is rounded
        // to cents.
        if (amount.Abs() <= limit)
            continue;
        TEinAuSum row{QString::fromLatin1(slot->knr), Money(), Money()};
        // Account 9998 takes its column from the sign: -50 becomes an expense of 50. On the other
        // accounts the kind decides and the sign is kept, so a negative income sum stays a
        // negative amount in the income column. An account with both kinds gives two rows.
        if (row.knr == QLatin1String("9998")) {
            if (amount >= Money())
                row.ein = cents(amount);
            else
                row.aus = cents(amount.Abs());
        } else if (slot->bart == 'E') {
            row.ein = cents(amount);
        } else {
            row.aus = cents(amount);
        }
        rows.push_back(row);
    }
    return rows;
}

// --- the cover-sheet file ---------------------------------------------------------------------------------

namespace {

// Plain text of rich text: the text of the groups that print, paragraphs as line breaks. nullopt when the
// groups do not close.
std::optional<QString> RichTextToPlain(const QByteArray& rtf) {
    // Destinations whose text is data for the word processor, not text of the document. Meeting
    // one of these words skips the rest of its group, including nested groups.
    static const char* const kSkipped[] = {
        "fonttbl",      "colortbl",  "stylesheet",        "info",      "pict",      "header",
        "footer",       "listtable", "listoverridetable", "generator", "themedata", "colorschememapping",
        "latentstyles", "datastore", "xmlnstbl",          "rsidtbl",   "mmathPr",   "object",
        "fldinst"};
    QString out;
    // Each opening brace saves the skip state and its closing brace restores it, so skipping ends
    // with the group that began it: "{\rtf1 a{\info b}c\par}" gives "ac" and a line break.
    std::vector<bool> stack;
    bool skip = false;
    int skipChars = 0; // the fallback characters after \u
    const qsizetype n = rtf.size();
    auto put = [&](QChar c) {
        // A fallback character is counted off before the skip test, so it is also used up inside a
        // skipped group and cannot swallow a character after it.
        if (skipChars > 0) {
            --skipChars;
            return;
        }
        if (!skip)
            out += c;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char c = rtf[i];
        if (c == '{') {
            stack.push_back(skip);
            continue;
        }
        if (c == '}') {
            if (stack.empty())
                return std::nullopt;
            skip = stack.back();
            stack.pop_back();
            continue;
        }
        // Raw line breaks in the source only wrap it; a paragraph ends with \par.
        if (c == '\r' || c == '\n')
            continue;
        if (c != '\\') {
            put(QChar::fromLatin1(c));
            continue;
        }
        if (++i >= n)
            return std::nullopt;
        const char d = rtf[i];
        if (d == '\'') {
            if (i + 2 >= n)
                return std::nullopt;
            bool ok = false;
            const int code = rtf.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            i += 2;
            put(QChar::fromLatin1(char(code)));
            continue;
        }
        // \* marks a destination that a reader may ignore when it does not know it, so the rest of
        // the group is skipped whatever word follows.
        if (d == '*') {
            skip = true;
            continue;
        }
        // An escaped brace or backslash stands for itself and must not reach the group stack
        // above.
        if (!std::isalpha(uchar(d))) {
            put(QChar::fromLatin1(d));
            continue;
        }
        // A control word is letters, an optional signed number and one optional blank that belongs
        // to the word. In "\par Text" that blank is consumed, otherwise each paragraph would start
        // with it. A word without a number gets the parameter 0.
        qsizetype j = i;
        while (j < n && std::isalpha(uchar(rtf[j])))
            ++j;
        const QByteArray word = rtf.mid(i, j - i);
        qsizetype k = j;
        if (k < n && (rtf[k] == '-' || std::isdigit(uchar(rtf[k]))))
            ++k;
        while (k < n && std::isdigit(uchar(rtf[k])))
            ++k;
        const int param = rtf.mid(j, k - j).toInt();
        if (k < n && rtf[k] == ' ')
            ++k;
        // Stops on the last character of the word, as the loop's own increment steps past it.
        // Words not handled below, such as those for fonts, leave no trace in the text.
        i = k - 1;
        if (std::find_if(std::begin(kSkipped), std::end(kSkipped),
                         [&](const char* s) { return word == s; }) != std::end(kSkipped)) {
            skip = true;
        } else if (word == "par" || word == "line") {
            put(QChar('\n'));
        } else if (word == "tab") {
            put(QChar('\t'));
        } else if (word == "u") {
            // The number is a signed 16-bit value: -10179 becomes 55357, the first half of a
            // surrogate pair. The character has to be put before skipChars is set, or it would be
            // swallowed as its own fallback.
            put(QChar(char16_t(param < 0 ? param + 65536 : param)));
            skipChars = 1;
        }
    }
    if (!stack.empty())
        return std::nullopt;
    return out;
}

} // namespace

// A missing file is an ordinary case and answers nullopt silently; a file that exists but cannot
// be used answers nullopt after a warning. An empty file is neither: it gives an empty text, and
// the firm block then stays empty.
std::optional<QString> ReadCoverSheetText(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    auto refuse = [&](const char* why) {
        ui::ShowWarningBox(txt::Format(QString::fromUtf8("Die Datei '%s' kann nicht als Deckblatt gelesen "
                                                         "werden: %s. Das Deckblatt zeigt die Firmendaten."),
                                       {path, QString::fromUtf8(why)}));
        return std::nullopt;
    };
    if (file.size() > kCoverSheetMaxBytes)
        return refuse("sie ist größer als 256 KB");
    if (!file.open(QIODevice::ReadOnly))
        return refuse("sie lässt sich nicht öffnen");
    // Read with the bound also when the file grows meanwhile.
    const QByteArray bytes = file.read(kCoverSheetMaxBytes + 1);
    if (bytes.size() > kCoverSheetMaxBytes)
        return refuse("sie ist größer als 256 KB");
    if (bytes.contains('\0'))
        return refuse("sie ist beschädigt");
    std::optional<QString> text;
    if (bytes.startsWith("{\\rtf")) {
        text = RichTextToPlain(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The decoder converts when its result is assigned, so the text must be stored before
        // hasError is asked. Bytes that are not valid UTF-8 are read as Latin-1, which has a
        // character for every byte.
        const QString decoded = utf8.decode(bytes);
        text = utf8.hasError() ? QString::fromLatin1(bytes) : decoded;
    }
    if (!text)
        return refuse("sie ist beschädigt");
    while (!text->isEmpty() && text->back().isSpace())
        text->chop(1);
    return text;
}

// --- the report form --------------------------------------------------------------------------------------

TPEinAu::TPEinAu(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PEinAu"));
    office_ = TTaxOfficeBlock::OfClient(options_.selYear);
    words_ = TClientWords::Current();
    // The rows and the currency have to exist before the design, which copies the rows into the
    // data source. The appearance comes last because it applies to the finished design.
    BuildRows();
    BuildDesign();
    ApplyReportAppearance(rbEinAu_, options_.appearance);
}

TPEinAu::~TPEinAu() = default;

void TPEinAu::BuildRows() {
    // Only a year kept in schillings is converted, and only on request; other years print in their
    // own currency with the divisor 1.
    const bool euro = options_.euroAZU && options_.selYear <= kLastSchillingYear;
    currency_ = euro ? QStringLiteral("EUR") : options_.YearCurrency();
    const double divisor = euro ? kSchillingPerEuro : 1.0;
    const std::vector<TEinAuSum> sums =
        EinAuAccountSums(options_.pathMand + options_.BuchTable(), options_, divisor);

    // The accounts and groups of the year, joined in memory.
    db::Connection co(options_.pathMand);
    struct Account {
        QString gnr, kbe, kart;
    };
    std::map<QString, Account> accounts;
    {
        db::Query q(co, txt::Format(QStringLiteral("SELECT knr, gnr, kbe, kart FROM \"%s\""),
                                    {YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('O'))}));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            accounts[q.AsString(QStringLiteral("KNR"))] = {q.AsString(QStringLiteral("GNR")),
                                                           q.AsString(QStringLiteral("KBE")),
                                                           q.AsString(QStringLiteral("KART"))};
    }
    std::map<QString, std::pair<QString, QString>> groups; // GNR -> GBE, GART
    {
        db::Query q(co, txt::Format(QStringLiteral("SELECT gnr, gbe, gart FROM \"%s\""),
                                    {YearTableName(QChar('A'), options_.fnr, options_.selYear, QChar('P'))}));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            groups[q.AsString(QStringLiteral("GNR"))] = {q.AsString(QStringLiteral("GBE")),
                                                         q.AsString(QStringLiteral("GART"))};
    }
    // Group numbers are compared as text, so the limits are padded with blanks to three places: "
    // 5" < " 40" < "100" then follows the numeric order. This needs the stored GNR to be
    // right-aligned in the same way.
    const QString minGnr = QStringLiteral("%1").arg(options_.minGNR, 3);
    const QString maxGnr = QStringLiteral("%1").arg(options_.maxGNR, 3);
    for (const TEinAuSum& s : sums) {
        const auto a = accounts.find(s.knr);
        // A sum whose account or group is not in the year's tables, or whose group lies outside
        // the limits, is left out of the lines and therefore also of the totals. This holds for
        // the row 9997 too.
        if (a == accounts.end())
            continue;
        const auto g = groups.find(a->second.gnr);
        if (g == groups.end() || a->second.gnr < minGnr || a->second.gnr > maxGnr)
            continue;
        data_.push_back({a->second.gnr, s.knr, g->second.first, a->second.kbe, a->second.kart,
                         g->second.second, s.ein, s.aus});
    }
    // The report breaks on GNR, so the rows of a group must be adjacent or the group would print
    // more than once with its full sum. The stable sort keeps the two rows of an account in the
    // order of their kinds.
    std::stable_sort(data_.begin(), data_.end(), [](const Row& x, const Row& y) {
        return x.gnr != y.gnr ? x.gnr < y.gnr : x.knr < y.knr;
    });
    // The sums add up amounts already rounded to cents, so the printed totals agree with the
    // printed lines. This loop also creates the entry that the group footer looks up for each GNR.
    for (const Row& r : data_) {
        groupSums_[r.gnr].ein += r.ein;
        groupSums_[r.gnr].aus += r.aus;
        totEin_ += r.ein;
        totAus_ += r.aus;
    }
}

QString TPEinAu::Title() const {
    const QString title = options_.surplusStatement ? QString::fromUtf8("Überschuss-Rechnung")
                                                    : QStringLiteral("Einnahmen/Ausgaben-Rechnung");
    // A full year is named in the title, as in "Überschuss-Rechnung  2023"; PeriodCaption then
    // leaves the period out and returns at most the note on the excluded booking type.
    return options_.IsFullYear() ? txt::Format(QStringLiteral("%s  %d"), {title, options_.selYear}) : title;
}

QString TPEinAu::PeriodCaption() const {
    const bool excluded = !options_.notBelegArt.isEmpty();
    const QString x = QStringLiteral("OHNE den Belegkreis ") + options_.notBelegTxt;
    if (options_.IsFullYear())
        return excluded ? x : QString();
    return excluded ? options_.GetPeriodText() + QStringLiteral("\r\n") + x : options_.GetPeriodText();
}

void TPEinAu::BuildCover(rpt::Section& s) {
    s.name = QStringLiteral("ppDeckblatt");
    rpt::Band& d = s.detail;
    // A4 less the margins leaves 277000 units in height, so this band fits on one page. The empty
    // texts are filled in ReportBeforePrint.
    d.height = 270000;
    AddTaxOfficeBlock(d, QStringLiteral("rgDeckFinanz"), 0);
    // The title stands above the middle of the page and the firm block below it.
    rpt::Element& title = d.AddLabel(QStringLiteral("lbDeckTitle"), 0, 118000, kWidth, 9000, {});
    title.font = rpt::DefaultReportFont(18, true);
    title.align = rpt::TextAlign::Center;
    rpt::Element& firm = d.AddMemo(QStringLiteral("mmDeckFirma"), 40000, 140000, 120000, 100000, {}, false);
    firm.font = rpt::DefaultReportFont(12);
    firm.wordWrap = true;
}

void TPEinAu::BuildDesign() {
    rpt::Report& r = rbEinAu_;
    r.documentName = QStringLiteral("Einnahmen/Ausgaben-Rechnung");
    r.title = options_.surplusStatement ? QString::fromUtf8("Überschuss-Rechnung") : r.documentName;
    r.paper = rpt::kPaperA4;
    r.margins = {10000, 10000, 10000, 10000};
    r.beforePrint = [this] { ReportBeforePrint(); };

    BuildCover(r.main());

    rpt::Section& s = r.AddSection(QStringLiteral("ppEinAu"));
    auto source = std::make_unique<rpt::MemoryDataSource>(
        QStringList{"GNR", "KNR", "GBE", "KBE", "KART", "GART", "BETR_EIN", "BETR_AUS"});
    // The rows go in exactly in the order of data_, because the hooks use RecNo() as an index into
    // it. Sorting or filtering the source alone would print texts of the wrong account.
    for (const Row& row : data_)
        source->AddRow({row.gnr, row.knr, row.gbe, row.kbe, row.kart, row.gart, row.ein.ToVariant(),
                        row.aus.ToVariant()});
    s.SetDataSource(std::move(source));

    // --- page header ---
    rpt::Band& h = s.pageHeader;
    h.height = 52000;
    rpt::Element& firma = h.AddLabel(QStringLiteral("lbFirma"), 0, 0, 110000, 5000, {});
    firma.font = rpt::DefaultReportFont(11, true);
    rpt::Element& memo = h.AddMemo(QStringLiteral("mmFirma"), 0, 5500, 110000, 16000, {}, false);
    memo.font = rpt::DefaultReportFont(9);
    AddTaxOfficeBlock(h, QStringLiteral("rgFinanz1"), 0);
    h.AddLabel(QStringLiteral("lbTitle"), 0, 24000, 150000, 7000, {}).font = rpt::DefaultReportFont(14, true);
    rpt::Element& period = h.AddMemo(QStringLiteral("lbPeriod"), 0, 32000, 150000, 8000, {}, false);
    period.font = rpt::DefaultReportFont(9);
    rpt::Element& page =
        h.AddSystemVar(QStringLiteral("svPage"), 150000, 32000, 40000, kLine, rpt::SystemVarKind::PageNoDesc);
    page.font = rpt::DefaultReportFont(9);
    page.align = rpt::TextAlign::Right;
    const auto right = rpt::TextAlign::Right;
    Label(h, QStringLiteral("lbAUSGABEN"), kAus, 41000, QStringLiteral("AUSGABEN"), true, right);
    Label(h, QStringLiteral("lbEINNAHMEN"), kEin, 41000, QStringLiteral("EINNAHMEN"), true, right);
    Label(h, QStringLiteral("lbBN1"), {kAus.left, 14000}, 45000, {}, false);
    Label(h, QStringLiteral("lbBN2"), {kEin.left, 14000}, 45000, {}, false);
    Label(h, QStringLiteral("lbCurr1"), {kAus.left + 15000, 15000}, 45000, {}, false, right);
    Label(h, QStringLiteral("lbCurr2"), {kEin.left + 15000, 15000}, 45000, {}, false, right);
    h.AddLine(QStringLiteral("lnHeader"), 0, 50000, kWidth).penWidth = 300;

    // --- group per account group ---
    rpt::Group& g = s.AddGroup(QStringLiteral("GNR"));
    g.keepTogether = 16000;
    g.header.height = 6000;
    Label(g.header, QStringLiteral("dbGNR"), kKnr, 1500, {}, true);
    Label(g.header, QStringLiteral("dbGBE"), kName, 1500, {}, true);
    g.header.beforePrint = [this](rpt::Band& band) {
        const Row& row = data_.at(size_t(rbEinAu_.GetSection(QStringLiteral("ppEinAu")).RecNo()));
        rpt::Element& gnr = band.Get(QStringLiteral("dbGNR"));
        rpt::Element& gbe = band.Get(QStringLiteral("dbGBE"));
        gnr.text = row.gnr.trimmed();
        gbe.text = row.gbe;
        // Without group numbers the name moves into their column. The position is set in both
        // cases, here as in the footer and detail hooks, so the names stay aligned.
        gnr.visible = options_.withGNR;
        gbe.left = options_.withGNR ? kName.left : kKnr.left;
    };
    g.footer.height = 8000;
    g.footer.AddLine(QStringLiteral("lnGroup"), kAus.left, 500, kAus.width + kEin.width + 2000);
    Label(g.footer, QStringLiteral("dbGNR2"), kKnr, 1500, {}, true);
    Label(g.footer, QStringLiteral("lbSumme"), kName, 1500, {}, true);
    Label(g.footer, QStringLiteral("ppSumAus"), kAus, 1500, {}, true, right);
    Label(g.footer, QStringLiteral("ppSumEin"), kEin, 1500, {}, true, right);
    g.footer.beforePrint = [this](rpt::Band& band) { GroupFooterBeforePrint(band); };

    // --- detail per account ---
    rpt::Band& d = s.detail;
    d.height = kLine;
    Label(d, QStringLiteral("dbKNR"), kKnr, 200);
    Label(d, QStringLiteral("dbKBE"), kName, 200);
    Label(d, QStringLiteral("ppBetrag"), kPre, 200, {}, false, right);
    Label(d, QStringLiteral("dbBETR_AUS"), kAus, 200, {}, false, right);
    Label(d, QStringLiteral("dbBETR_EIN"), kEin, 200, {}, false, right);
    d.beforePrint = [this](rpt::Band& band) { DetailBeforePrint(band); };

    // --- summary: the profit or loss and the balanced totals ---
    rpt::Band& sum = s.summary;
    sum.height = 22000;
    // Both boxes and their captions lie at the same place; SummaryBeforePrint shows exactly one
    // set of them.
    for (const char* box : {"shGewinn", "shVerlust"}) {
        rpt::Element& frame =
            sum.AddShape(QString::fromLatin1(box), kName.left, 3000, kWidth - kName.left, 6000);
        frame.penWidth = 300;
    }
    Label(sum, QStringLiteral("lbGewinn"), {kName.left + 2000, 60000}, 4000, {}, true);
    Label(sum, QStringLiteral("ppGewinn"), kAus, 4000, {}, true, right);
    Label(sum, QStringLiteral("lbVerlust"), {kName.left + 2000, 60000}, 4000, {}, true);
    Label(sum, QStringLiteral("ppVerlust"), kEin, 4000, {}, true, right);
    sum.AddLine(QStringLiteral("lnSum1"), kAus.left, 11500, kAus.width + kEin.width + 2000);
    Label(sum, QStringLiteral("lbSUMMEN"), kName, 12500, QStringLiteral("SUMMEN"), true);
    Label(sum, QStringLiteral("ppTotAus"), kAus, 12500, {}, true, right);
    Label(sum, QStringLiteral("ppTotEin"), kEin, 12500, {}, true, right);
    sum.AddLine(QStringLiteral("lnSum2"), kAus.left, 16800, kAus.width + kEin.width + 2000).penWidth = 300;
    sum.AddLine(QStringLiteral("lnSum3"), kAus.left, 17400, kAus.width + kEin.width + 2000).penWidth = 300;
    sum.beforePrint = [this](rpt::Band& band) { SummaryBeforePrint(band); };

    // --- page footer ---
    AddPrintDateFooter(s, kWidth);
}

void TPEinAu::ReportBeforePrint() {
    rpt::Section& s = rbEinAu_.GetSection(QStringLiteral("ppEinAu"));
    rpt::Band& h = s.pageHeader;
    h.Get(QStringLiteral("lbFirma")).text = words_.firma;
    h.Get(QStringLiteral("mmFirma")).text = options_.firmLines.join(QChar('\n'));
    FillTaxOfficeBlock(h, QStringLiteral("rgFinanz1"), office_);
    h.Get(QStringLiteral("lbTitle")).text = Title();
    h.Get(QStringLiteral("lbPeriod")).text = PeriodCaption();
    const QString bn = options_.bttoAZU ? QStringLiteral("brutto") : QStringLiteral("netto");
    h.Get(QStringLiteral("lbBN1")).text = bn;
    h.Get(QStringLiteral("lbBN2")).text = bn;
    h.Get(QStringLiteral("lbCurr1")).text = currency_;
    h.Get(QStringLiteral("lbCurr2")).text = currency_;
    s.detail.Get(QStringLiteral("ppBetrag")).visible = options_.vorSpal;

    rpt::Section& cover = rbEinAu_.main();
    // The cover file is read only when the cover is wanted, so its warnings do not appear for a
    // print without one.
    cover.visible = options_.withDeck;
    if (options_.withDeck) {
        rpt::Band& d = cover.detail;
        // From 2020 on the fill takes this width anyway; as a minimum it keeps the cover's block
        // from becoming narrower for earlier years.
        FillTaxOfficeBlock(d, QStringLiteral("rgDeckFinanz"), office_, TaxOfficeOesterrWidth());
        // Before 2020 the block stands a little lower on the cover sheet.
        d.GetRegion(QStringLiteral("rgDeckFinanz")).dy = office_.oesterr ? 0 : 6055;
        d.Get(QStringLiteral("lbDeckTitle")).text = Title();
        const std::optional<QString> text =
            ReadCoverSheetText(options_.pathMand + QStringLiteral("ZARN%1.RTF").arg(options_.fnr));
        QStringList firm{words_.firma};
        firm += options_.firmLines;
        d.Get(QStringLiteral("mmDeckFirma")).text = text ? *text : firm.join(QChar('\n'));
    }
}

void TPEinAu::DetailBeforePrint(rpt::Band& d) {
    const Row& row = data_.at(size_t(rbEinAu_.GetSection(QStringLiteral("ppEinAu")).RecNo()));
    rpt::Element& knr = d.Get(QStringLiteral("dbKNR"));
    rpt::Element& kbe = d.Get(QStringLiteral("dbKBE"));
    knr.text = row.knr;
    knr.visible = options_.withKNR;
    kbe.left = options_.withKNR ? kName.left : kKnr.left;
    kbe.text = row.kbe.trimmed() == QLatin1String("Splittbuchung")
                   ? QStringLiteral("Splittbuchung (Vorsteuer)")
                   : row.kbe;
    d.Get(QStringLiteral("dbBETR_AUS")).text = AmountText(row.aus);
    d.Get(QStringLiteral("dbBETR_EIN")).text = AmountText(row.ein);
    if (!options_.vorSpal)
        return;
    // The account's signed share in its group.
    const QString kart = row.kart.trimmed(), gart = row.gart.trimmed();
    Money pre;
    // Account 9998 has its sign judged by the column it landed in: income of 50 within a group of
    // kind A counts as -50. For the other accounts the kinds of account and group decide: an
    // expense account with 30 in an income group shows -30.
    if (row.knr == QLatin1String("9998")) {
        if (!row.ein.IsZero())
            pre = gart == QLatin1String("A") ? -row.ein : row.ein;
        else
            pre = gart == QLatin1String("E") ? -row.aus : row.aus;
    } else {
        pre = row.ein.IsZero() ? row.aus : row.ein;
        if ((kart == QLatin1String("A") && gart == QLatin1String("E")) ||
            (kart == QLatin1String("E") && gart == QLatin1String("A")))
            pre = -pre;
    }
    d.Get(QStringLiteral("ppBetrag")).text = txt::FormatCurr(kAmount, pre);
}

void TPEinAu::GroupFooterBeforePrint(rpt::Band& band) {
    // Relies on the record number still standing on a row of the group being closed.
    const Row& row = data_.at(size_t(rbEinAu_.GetSection(QStringLiteral("ppEinAu")).RecNo()));
    const Sums& sums = groupSums_.at(row.gnr);
    rpt::Element& gnr = band.Get(QStringLiteral("dbGNR2"));
    rpt::Element& caption = band.Get(QStringLiteral("lbSumme"));
    gnr.text = row.gnr.trimmed();
    gnr.visible = options_.withGNR;
    caption.left = options_.withGNR ? kName.left : kKnr.left;
    caption.text = QStringLiteral("Summe : ") + row.gbe.trimmed();
    band.Get(QStringLiteral("ppSumAus")).text = AmountText(sums.aus);
    band.Get(QStringLiteral("ppSumEin")).text = AmountText(sums.ein);
}

void TPEinAu::SummaryBeforePrint(rpt::Band& band) {
    // The difference is added to the smaller side so that both columns end on the same total:
    // income 1000 and expenses 700 give a profit of 300, printed in the expense column, and 1000
    // under both. With equal sides the profit box shows with a blank amount.
    const Money profit = totEin_ > totAus_ ? totEin_ - totAus_ : Money();
    const Money loss = totAus_ > totEin_ ? totAus_ - totEin_ : Money();
    const bool showLoss = loss > Money();
    for (const char* name : {"shGewinn", "lbGewinn", "ppGewinn"})
        band.Get(QString::fromLatin1(name)).visible = !showLoss;
    for (const char* name : {"shVerlust", "lbVerlust", "ppVerlust"})
        band.Get(QString::fromLatin1(name)).visible = showLoss;
    band.Get(QStringLiteral("lbGewinn")).text = words_.profit;
    band.Get(QStringLiteral("lbVerlust")).text = words_.loss;
    band.Get(QStringLiteral("ppGewinn")).text = AmountText(profit);
    band.Get(QStringLiteral("ppVerlust")).text = AmountText(loss);
    band.Get(QStringLiteral("ppTotAus")).text = txt::FormatCurr(kAmount, totAus_ + profit);
    band.Get(QStringLiteral("ppTotEin")).text = txt::FormatCurr(kAmount, totEin_ + loss);
}
