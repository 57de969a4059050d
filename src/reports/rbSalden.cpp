/*
 * Produces the Saldenliste: the bookings of a period summed per account, printed as one list with
 * optional totals by kind, or grouped by kind. ReadSaldoRows sums the booking file and joins the
 * sums with the chart of accounts; the section's beforePrint hook calls ReadBalances, which puts
 * the rows into the memory source that the bands read. BuildDesign runs once, in the constructor,
 * and chooses BuildList or BuildGrouped. In the list, the detail band's afterPrint adds to
 * byLetter_ and byDigit_ and the summary's beforePrint shows them, so the details have to be
 * printed first.
 */
#include "reports/rbSalden.h"

#include "core/frames/FrameYEAR.h"
#include "core/model/CodeSets.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ScanDataSource.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "reports/rbDesign.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>

namespace {

const QString kAmount = QStringLiteral("##,###,##0.00");
using rbd::kLine;
using rbd::kTextHeight;
using rbd::kWidth;
using Col = rbd::TCol;

// Left edge and width of the columns, with 1000 between neighbours: kArt ends at 16000 and kKbe
// starts at 17000. The last column ends at 190000.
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
// The order in which the summary prints the letters; the totals are stored in another order and
// looked up through LetterIndex. A letter added here must be known there too, or its index would
// be -1.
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
    return rpt::FormatValue(m, kAmount);
}

} // namespace

TPSalde::TPSalde(const TAswOptions& options, QObject* owner) : TrbReportForm(owner), options_(options) {
    setObjectName(QStringLiteral("PSalde"));
    // The design has to exist first, because ApplyReportAppearance changes just the elements it
    // finds in the bands.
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

namespace {

// The sums of one account over the period; a sum counts as NULL until a booking has a value for it.
struct TAccountSums {
    int count = 0;
    Money brutto, netto, bst, bst1;
    bool hasBrutto = false, hasNetto = false, hasBst = false, hasBst1 = false;
};

// Adds one amount; a blank field leaves the sum as it is, as SUM skips NULL.
void AddAmount(const db::RecordScan& scan, int field, Money& sum, bool& has) {
    const Money m = scan.Amount(field);
    sum += m;
    // A value other than zero proves that the field is filled. For zero, the first character tells
    // a stored 0.00 from a blank field. Once set, the flag stays set and later bookings skip the
    // test.
    if (!has)
        has = !m.IsZero() || scan.FirstChar(field) != 0;
}

// The sums of the accounts of one part of the pass, by KNR as stored without trailing blanks: a key of up
// to 8 bytes as one number in a table of open addressing, longer ones in a map.
class TAccountTable {
public:
    // Finds the sums of an account or adds an entry with zeros. The reference points into sums_,
    // so it holds until a later call adds another account and the vector may move.
    TAccountSums& Of(QByteArrayView key) {
        if (key.size() > 8) {
            const auto [it, added] = wide_.try_emplace(key.toByteArray(), sums_.size());
            if (added)
                sums_.emplace_back(key.toByteArray(), TAccountSums{});
            return sums_[it->second].second;
        }
        quint64 word = 0; // no trailing NUL: the bytes and their count give one number
        std::memcpy(&word, key.data(), size_t(key.size()));
        // Runs before the search, since on the first call there are no slots and the mask would be
        // wrong. With 1024 slots, the call that finds 512 keys in the table computes 2 * 513 =
        // 1026 and doubles them to 2048.
        if (2 * (narrow_ + 1) > slots_.size())
            Grow();
        const size_t mask = slots_.size() - 1;
        // Steps to the next slot on a collision and wraps at the end. At least half the slots are
        // empty, so the loop ends, and because keys are not removed, an empty slot proves that the
        // key is new.
        for (size_t i = Hash(word) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.at == kEmpty) {
                slot = {word, uint32_t(sums_.size())};
                ++narrow_;
                sums_.emplace_back(key.toByteArray(), TAccountSums{});
                return sums_.back().second;
            }
            if (slot.word == word)
                return sums_[slot.at].second;
        }
    }
    // The accounts in the order they were first met, with their sums.
    std::vector<std::pair<QByteArray, TAccountSums>>& sums() { return sums_; }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    // A slot is empty by its at, not by its word, because an account number of no characters has
    // the word 0.
    struct Slot {
        quint64 word = 0;
        uint32_t at = kEmpty; // in sums_
    };
    // The low 32 bits of the product depend on the low half of the word alone, so keys that agree
    // there would collide; the shift takes the upper bits, which both halves influence.
    static size_t Hash(quint64 word) { return size_t((word * 0x9E3779B97F4A7C15ULL) >> 32); }
    void Grow() {
        std::vector<Slot> old(std::max<size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& slot : old)
            if (slot.at != kEmpty)
                for (size_t i = Hash(slot.word) & mask;; i = (i + 1) & mask)
                    if (slots_[i].at == kEmpty) {
                        // The keys are distinct, so the first empty slot is right without a
                        // comparison. The index into sums_ stays valid, as sums_ is not touched
                        // here.
                        slots_[i] = slot;
                        break;
                    }
    }

    // The slots and wide_ refer to entries by position, so entries may be appended but not removed
    // or reordered.
    std::vector<std::pair<QByteArray, TAccountSums>> sums_;
    std::vector<Slot> slots_; // a power of two of them, at most half used
    size_t narrow_ = 0;       // keys in slots_
    std::map<QByteArray, size_t> wide_;
};

// A chart row of an account: KBE, KART and KEA.
struct TChartRow {
    QString kbe, kart, kea;
    auto operator<=>(const TChartRow&) const = default;
};

// Texts in SQL's order: by their UTF-8 bytes; NULL first.
bool Before(const std::optional<QString>& a, const std::optional<QString>& b) {
    // Two NULLs compare as equal, so the result is false in both directions, as the standard sorts
    // require.
    if (!a || !b)
        return !a && b;
    return a->toUtf8() < b->toUtf8();
}

} // namespace

// Returns a line for each account with a booking in the period and each of its distinct chart
// rows. Accounts without bookings are left out; an account missing from the chart gets one line
// with kbe, kart and kea unset. An amount stays unset if no booking had a value for it.
std::vector<TSaldoRow> ReadSaldoRows(const TAswOptions& options, bool byKind) {
    const QString kontoPath =
        options.pathMand + YearTableName(QChar('A'), options.fnr, options.selYear, QChar('O'));
    // The chart: its rows by account number, in file order.
    QHash<QString, std::vector<TChartRow>> chart;
    {
        const auto konto = db::DbfFile::Open(sys::FindPathNoCase(kontoPath), db::OpenMode::Shared, true);
        db::RecordScan scan(*konto);
        const int knr = scan.Field("KNR"), kbe = scan.Field("KBE"), kart = scan.Field("KART"),
                  kea = scan.Field("KEA");
        auto text = [&](int field) { return scan.Value(field).toString(); };
        scan.Start();
        while (scan.Next())
            chart[text(knr)].push_back({text(kbe), text(kart), text(kea)});
    }

    // One pass over the bookings: the sums by the account's stored bytes.
    const auto buch = db::DbfFile::Open(sys::FindPathNoCase(options.pathMand + options.BuchTable()),
                                        db::OpenMode::Shared, true);
    const db::RecordScan fields(*buch);
    const int knr = fields.Field("KNR"), bda = fields.Field("BDA"), bbr = fields.Field("BBR"),
              bne = fields.Field("BNE"), bst = fields.Field("BST"), bst1 = fields.Field("BST_1");
    // The scan compares the eight stored bytes of the date directly, which is right just for a
    // date field of that width.
    const db::FieldDef& bdaDef = buch->fields()[size_t(bda)];
    if (bdaDef.type != 'D' || bdaDef.width != 8)
        RaiseError(QStringLiteral("Das Feld BDA der Tabelle '%1' ist kein Datumsfeld.").arg(buch->path()));
    const QByteArray from = options.PeriodFirstDay().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    const QByteArray to = options.GetDateTo().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // The sums by account, the year read in parts at once (exact amounts: the order of adding does not
    // matter); each part's accounts are added to the first's in the order the parts met them.
    std::vector<TAccountTable> parts(size_t(db::ScanParts(*buch)));
    // An invalid start or end date gives an empty text; the scan is then skipped and the result
    // has no lines.
    if (from.size() == 8 && to.size() == 8) {
        const quint64 low = db::DateWord(from.constData()), high = db::DateWord(to.constData());
        db::ScanInParts(*buch, int(parts.size()), [&](int part, db::RecordScan& scan) {
            TAccountTable& table = parts[size_t(part)];
            std::array<quint64, 256> valid{}; // date words known to be valid days, by a hash of them
            scan.Start();
            while (scan.Next()) {
                const char* date = scan.record() + bdaDef.offset;
                const quint64 word = db::DateWord(date);
                if (word < low || word > high)
                    continue;
                // The upper 8 bits give an index from 0 to 255. A second date with the same index
                // replaces the first, which costs a repeated check but does not change the result.
                quint64& known = valid[size_t((word * 0x9E3779B97F4A7C15ULL) >> 56)];
                if (word != known) {
                    // The byte range lets through texts such as 20210231, which lies between
                    // 20210201 and 20210331 but is not a day.
                    if (!rpt::ScanDataSource::StoredDate(date, 8))
                        continue;
                    known = word;
                }
                TAccountSums& s = table.Of(scan.Text(knr));
                ++s.count;
                AddAmount(scan, bbr, s.brutto, s.hasBrutto);
                AddAmount(scan, bne, s.netto, s.hasNetto);
                AddAmount(scan, bst, s.bst, s.hasBst);
                AddAmount(scan, bst1, s.bst1, s.hasBst1);
            }
        });
    }
    // Needs at least one part. The loop starts at 1, so it reads one table while Of enlarges
    // another.
    TAccountTable& all = parts.front();
    for (size_t part = 1; part < parts.size(); ++part)
        for (const auto& [stored, s] : parts[part].sums()) {
            TAccountSums& sum = all.Of(QByteArrayView(stored));
            sum.count += s.count;
            sum.brutto += s.brutto;
            sum.netto += s.netto;
            sum.bst += s.bst;
            sum.bst1 += s.bst1;
            sum.hasBrutto = sum.hasBrutto || s.hasBrutto;
            sum.hasNetto = sum.hasNetto || s.hasNetto;
            sum.hasBst = sum.hasBst || s.hasBst;
            sum.hasBst1 = sum.hasBst1 || s.hasBst1;
        }
    const auto& sums = all.sums();

    // Joined with the chart: a line per distinct chart row, each booking counted once per equal chart row.
    std::vector<TSaldoRow> rows;
    for (const auto& [stored, s] : sums) {
        TSaldoRow row;
        row.knr = buch->DecodeText(stored.constData(), stored.size());
        row.anzahl = s.count;
        const auto opt = [](bool has, Money m) { return has ? std::optional<Money>(m) : std::nullopt; };
        const auto it = chart.constFind(row.knr);
        if (it == chart.constEnd()) {
            row.brutto = opt(s.hasBrutto, s.brutto);
            row.netto = opt(s.hasNetto, s.netto);
            // The tax is BST less BST_1 and stays unset if either has no value, as a subtraction
            // with NULL does in SQL.
            if (s.hasBst && s.hasBst1)
                row.steuer = s.bst - s.bst1;
            rows.push_back(row);
            continue;
        }
        std::vector<TChartRow> matches = *it;
        // Puts equal rows next to each other, which the counting of runs below relies on, and
        // fixes the order of an account's lines: kart, then kbe, then kea.
        std::sort(matches.begin(), matches.end(), [](const TChartRow& a, const TChartRow& b) {
            for (auto [x, y] : {std::pair{&a.kart, &b.kart}, {&a.kbe, &b.kbe}, {&a.kea, &b.kea}})
                if (*x != *y)
                    return x->toUtf8() < y->toUtf8();
            return false;
        });
        for (size_t i = 0; i < matches.size();) {
            size_t j = i;
            while (j < matches.size() && matches[j] == matches[i])
                ++j;
            // An account with 5 bookings totalling 100.00 and three chart rows, two of them equal,
            // gives one line with 10 bookings and 200.00 and another with 5 and 100.00.
            const int times = int(j - i);
            TSaldoRow line = row;
            line.kbe = matches[i].kbe;
            line.kart = matches[i].kart;
            line.kea = matches[i].kea;
            line.anzahl = s.count * times;
            line.brutto = opt(s.hasBrutto, s.brutto * times);
            line.netto = opt(s.hasNetto, s.netto * times);
            if (s.hasBst && s.hasBst1)
                line.steuer = (s.bst - s.bst1) * times;
            rows.push_back(line);
            i = j;
        }
    }
    // Account numbers in SQL's order (UTF-8 bytes); the kind digit first when grouped.
    std::stable_sort(rows.begin(), rows.end(), [byKind](const TSaldoRow& a, const TSaldoRow& b) {
        // Grouping needs equal digits side by side; accounts missing from the chart have no kea
        // and come first. The stable sort keeps an account's lines in the order made above.
        if (byKind && a.kea != b.kea)
            return Before(a.kea, b.kea);
        return a.knr.toUtf8() < b.knr.toUtf8();
    });
    return rows;
}

void TPSalde::ReadBalances() {
    // The hook runs for each output, so without this a second one would show the rows twice.
    rows_->Clear();
    // Summed exactly; the euro conversion divides each total once, to the nearest 1/10000.
    const double divisor = Divisor();
    auto amount = [&](const std::optional<Money>& sum) {
        // An unset sum becomes 0 here, so the zero-balance test in the detail band treats both
        // alike.
        const Money m = sum.value_or(Money());
        // HalfEven sends a tie to the even digit: 0.00005 becomes 0.0000 and 0.00015 becomes
        // 0.0002.
        return (divisor == 1.0 ? m : m.DividedBy(divisor, Money::Rounding::HalfEven)).ToVariant();
    };
    auto text = [](const std::optional<QString>& t) { return t.value_or(QString()); };
    // The values must stand in the order of the column names given to the source in BuildDesign.
    for (const TSaldoRow& row : ReadSaldoRows(options_, options_.grupSal))
        rows_->AddRow({row.knr, text(row.kbe), text(row.kart), text(row.kea), row.anzahl, amount(row.brutto),
                       amount(row.netto), amount(row.steuer)});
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
    // Taken before the move, which empties source. The section owns the object from then on and
    // rows_ merely points to it.
    rows_ = source.get();
    s.SetDataSource(std::move(source));
    s.beforePrint = [this] {
        ReadBalances();
        // Totals of an earlier output would otherwise be added to.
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
        // Decided at output time, because OutputReportForm sets the device after the constructor
        // has built the design.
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
        band.visible = !options_.with0Saldo || !s.AsMoney(QStringLiteral("BRUTTO")).IsZero() ||
                       !s.AsMoney(QStringLiteral("NETTO")).IsZero() ||
                       !s.AsMoney(QStringLiteral("STEUER")).IsZero();
    };
    d.afterPrint = [this, &s](rpt::Band&) {
        // 0 means no kind totals; BuildList hides the summary in that case.
        if (options_.ktoArt == 0)
            return;
        auto add = [&](TKindSum& k) {
            k.count += s.Value(QStringLiteral("ANZAHL")).toInt();
            k.brutto += s.AsMoney(QStringLiteral("BRUTTO"));
            k.netto += s.AsMoney(QStringLiteral("NETTO"));
            k.steuer += s.AsMoney(QStringLiteral("STEUER"));
        };
        const QString kart = s.AsString(QStringLiteral("KART")).trimmed();
        // Other texts, such as a blank kind, go into no total. Both tables are filled, though the
        // summary shows one of them.
        if (kart.size() == 1 && LetterIndex(kart.at(0)) >= 0)
            add(byLetter_[size_t(LetterIndex(kart.at(0)))]);
        const QString kea = s.AsString(QStringLiteral("KEA")).trimmed();
        if (kea.size() == 1 && kea.at(0) >= QChar('0') && kea.at(0) <= QChar('7'))
            add(byDigit_[size_t(kea.at(0).unicode() - '0')]);
    };

    // The kind totals: six letter lines or eight digit lines.
    rpt::Band& sum = s.summary;
    sum.visible = options_.ktoArt != 0;
    // Must match the entries of kDigitCaptions and kLetterLines, which the summary reads by line
    // number.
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
    // The totals are complete after the last detail line, so the texts are set just before the
    // band prints.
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

// Relies on ReadBalances asking for rows sorted by kind, which it does when grupSal is set;
// otherwise a kind would be split into several groups.
void TPSalde::BuildGrouped(rpt::Section& s) {
    s.name = QStringLiteral("ppGrpSalden");
    Header(s.pageHeader);
    // A hidden line has three zero amounts, so leaving it out does not change the group's sums.
    s.detail.beforePrint = [this, &s](rpt::Band& band) {
        band.visible = !options_.with0Saldo || !s.AsMoney(QStringLiteral("BRUTTO")).IsZero() ||
                       !s.AsMoney(QStringLiteral("NETTO")).IsZero() ||
                       !s.AsMoney(QStringLiteral("STEUER")).IsZero();
    };
    rpt::Group& g = s.AddGroup(QStringLiteral("KEA"));
    g.keepTogether = 20000;
    // The kind's name in place of its digit.
    auto kindName = [&s] {
        const QString kea = s.AsString(QStringLiteral("KEA")).trimmed();
        // A single digit from 0 to 7 becomes its name; other texts are shown as they are, so
        // accounts without a chart row get an empty heading.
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
        // Restarts the sum with each kind, so the footer shows that kind alone. For BRUTTO the
        // variable is ppGrpBRUTTO and the element that shows it vppGrpBRUTTO.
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
