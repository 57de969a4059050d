#include "vat/C_USTComp.h"

#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QFileInfo>
#include <cmath>

const std::array<const char*, kKZLabelHigh + 1> KZLabel = [] {
    std::array<const char*, kKZLabelHigh + 1> t{};
    t.fill("");
    t[0] = "Gesamte Umsätze";
    t[1] = "Umsätze Eigenverbrauch KtoArt \"7\"";
    t[5] = "Umsätze nicht steuerbar";
    for (int code : {11, 12, 15, 16, 17, 18, 19, 23, 26, 30, 35, 36, 38, 42, 43, 46, 50, 52, 53, 56})
        t[size_t(code)] = "Umsätze netto 0%";
    t[20] = "Umsätze unecht befreit §6";
    t[21] = "Umsätze Bauleistung [021]";
    t[22] = "Umsätze netto 20%";
    t[25] = "Umsätze netto 12%";
    t[29] = "Umsätze netto 10%";
    t[48] = "Bauleistungen";
    t[60] = "Vorsteuer";
    t[65] = "Vorsteuer";
    t[61] = "Einfuhrumsatzsteuer";
    t[70] = "innerg.Erwerb gesamt";
    t[71] = "innerg.Erwerb gesamt";
    t[72] = "innerg.Erwerb 20%";
    for (int code : {73, 75, 76, 77})
        t[size_t(code)] = "innerg.Erwerb 10%";
    t[99] = "Umsätze netto 14%";
    t[100] = "Dummy";
    return t;
}();

QString KZLabelText(int code) {
    if (code >= 0 && code <= kKZLabelHigh)
        return QString::fromUtf8(KZLabel[size_t(code)]);
    // the two derived slots the preview lists beyond the table, at most 20 characters wide
    if (code == 124)
        return QStringLiteral("Umsätze netto 4,9%");
    if (code == 125)
        return QStringLiteral("innerg.Erwerb 4,9%");
    return {};
}

namespace {

// The tax kinds and VAT codes the return sorts by.
constexpr char kKindImport = 'E';
constexpr char kKindImportAccount = 'G';
constexpr char kKindTurnover = 'U';
constexpr char kKindInputTax = 'V';
constexpr char kKindAcquisition = 'W';
constexpr char kKindReverseCharge = 'X';
constexpr char kKindConstruction = 'Y';
constexpr char kKindScrap = 'Z';

// Periods that start on or before this month of this year leave code "L" out: intra-Community services
// entered the return in July 2011.
constexpr int kCodeLFirstYear = 2011;
constexpr int kCodeLLastMonthBefore = 6;

// Fiscal years whose return shows the input tax on cars and buildings separately.
constexpr int kCarBuildingFirstYear = 2008;
constexpr int kCarBuildingLastYear = 2013;

// The fields the return reads, resolved once per table.
struct BookingFields {
    int bsz, kms, bea, bmo, bm1, bm2, proz, bbr, bst, bst1, bne;
    explicit BookingFields(const db::RecordScan& scan)
        : bsz(scan.Field("bsz")), kms(scan.Field("kms")), bea(scan.Field("bea")), bmo(scan.Field("bmo")),
          bm1(scan.Field("bm1")), bm2(scan.Field("bm2")), proz(scan.Field("proz")), bbr(scan.Field("bbr")),
          bst(scan.Field("bst")), bst1(scan.Field("bst_1")), bne(scan.Field("bne")) {}
};

using Op = db::RecordScan::Op;

// Equality of a stored rate with a constant: within the smaller magnitude times 1E-16, at least 1E-16, so a
// rate read back from its decimal text still matches.
bool SameRate(double rate, long double constant) {
    const long double a = rate;
    const long double epsilon = std::max(std::min(std::fabs(a), std::fabs(constant)) * 1E-16L, 1E-16L);
    return std::fabs(a - constant) <= epsilon;
}

// A rate to the nearest whole per cent, halves to even.
int WholeRate(double rate) {
    return static_cast<int>(std::nearbyint(rate));
}

// The year of a bookings table of a client, or 0 when the name is none.
int BookingsYear(const QString& fileName) {
    QString bare = fileName;
    bare.replace('\\', '/');
    bare = bare.mid(bare.lastIndexOf('/') + 1);
    int year = 0;
    if (!TryYearOfClientYearFile(bare, year) || bare.size() < 8 || bare[7].toUpper() != QChar('U'))
        return 0;
    return year;
}

// The slot a turnover adds its gross amount to by its VAT code; -1 where the rate decides, and code M adds
// its net amount to the 4.9 % slot.
constexpr int kNetSlotOfCodeM = -2;
constexpr std::array<signed char, 256> kGrossSlotOfCode = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    t['9'] = 17;
    t['B'] = t['S'] = t['L'] = 21;
    t['F'] = 20;
    t['G'] = 15;
    t['M'] = kNetSlotOfCodeM;
    return t;
}();

// The slot a turnover adds its net amount to by its whole rate; -1 for none. Rate 0 goes by the code.
constexpr std::array<signed char, 21> kNetSlotOfRate = [] {
    std::array<signed char, 21> t{};
    t.fill(-1);
    t[5] = 9;
    t[10] = 29;
    t[12] = 25;
    t[13] = 6;
    t[19] = 37;
    t[20] = 22;
    return t;
}();

// The slots a booking of a tax kind other than turnover and acquisition adds its tax and its tax owed to;
// -1 for none.
struct KindSlots {
    signed char tax = -1;
    signed char owed = -1;
};
constexpr std::array<KindSlots, 256> kSlotsOfKind = [] {
    std::array<KindSlots, 256> t{};
    t.fill({-1, -1}); // set explicitly: GCC leaves some elements 0 despite the member defaults
    t[kKindImport] = {61, -1};
    t[kKindImportAccount] = {83, -1};
    t[kKindInputTax] = {60, -1};
    t[kKindReverseCharge] = {57, 66};
    t[kKindConstruction] = {48, 82};
    t[kKindScrap] = {32, 89};
    return t;
}();

// The slot an acquisition adds its gross amount to by its whole rate (4.9 % aside); -1 for none.
constexpr std::array<signed char, 21> kAcquisitionSlotOfRate = [] {
    std::array<signed char, 21> t{};
    t.fill(-1);
    t[0] = 71;
    t[5] = 10;
    t[10] = 73;
    t[13] = 8;
    t[20] = 72;
    return t;
}();

// A slot of a table by whole rate; -1 for a rate beyond it.
int SlotOfRate(const std::array<signed char, 21>& table, int rate) {
    return rate >= 0 && rate < int(table.size()) ? table[size_t(rate)] : -1;
}

// The booking the pass is at. Its numbers are read when the row's tax kind needs them.
struct BookingRow {
    const db::RecordScan& scan;
    const BookingFields& f;
    Money Gross() const { return scan.Amount(f.bbr); }
    Money Tax() const { return scan.Amount(f.bst); }
    Money TaxOwed() const { return scan.Amount(f.bst1); }
    double Rate() const { return scan.Real(f.proz); }
    qint64 Marker() const { return scan.Integer(f.bm2); }
};

// The slots one pass over the period's bookings fills.
struct BookingPass {
    TKZArray& kz;
    Money acqTaxBooked; // tax booked on acquisitions, replaced by the computed one afterwards

    // Adds to a slot, nothing for slot -1: without a jump on the slot.
    void AddTo(int slot, Money amount) {
        Money unused;
        (slot >= 0 ? kz[size_t(slot)] : unused) += amount;
    }
    // Input tax goes to the car (marker 1) and building (marker 2) slots too.
    void AddByMarker(qint64 marker, Money amount) { AddTo(marker == 1 ? 27 : marker == 2 ? 28 : -1, amount); }

    void Turnover(const BookingRow& row) {
        const char code = row.scan.FirstChar(row.f.kms);
        const Money bbr = row.Gross();
        const Money bst = row.Tax();
        const Money net = bbr - bst;
        const QByteArrayView mark = row.scan.Text(row.f.bea);
        if (mark.size() == 1 && mark[0] == '7') { // own consumption
            kz[1] += net;
            kz[106] += bst;
        } else {
            kz[0] += net;
        }
        // the slot by VAT code, else by whole rate: looked up, as the codes and rates of the rows come
        // in no order a jump could predict
        const Money* amount = &bbr;
        int slot = kGrossSlotOfCode[static_cast<unsigned char>(code)];
        if (slot == kNetSlotOfCodeM) {
            slot = 124;
            amount = &net;
        } else if (slot < 0) {
            const int rate = WholeRate(row.Rate());
            slot = SlotOfRate(kNetSlotOfRate, rate);
            if (rate == 0)
                slot = code == '0' ? 11 : code == '8' ? 15 : -1;
            amount = &net;
        }
        AddTo(slot, *amount);
    }

    void Acquisition(const BookingRow& row) {
        const Money bbr = row.Gross();
        const double proz = row.Rate();
        kz[70] += bbr;
        const int rate = WholeRate(proz);
        int slot = SlotOfRate(kAcquisitionSlotOfRate, rate);
        if (SameRate(proz, 4.9L))
            slot = 125;
        AddTo(slot, bbr);
        const Money bst1 = row.TaxOwed();
        kz[65] += bst1;
        AddByMarker(row.Marker(), bst1);
        acqTaxBooked += row.Tax();
    }

    // One booking by its tax kind; blank or a kind the return does not know adds nothing.
    void Row(const BookingRow& row) {
        const char kind = row.scan.FirstChar(row.f.bsz);
        if (kind == kKindTurnover) {
            Turnover(row);
            return;
        }
        if (kind == kKindAcquisition) {
            Acquisition(row);
            return;
        }
        // the other kinds add their tax, and some the tax owed, to slots looked up by kind
        const KindSlots route = kSlotsOfKind[static_cast<unsigned char>(kind)];
        if (route.tax < 0)
            return;
        const Money bst = row.Tax();
        kz[size_t(route.tax)] += bst;
        if (route.owed >= 0)
            kz[size_t(route.owed)] += row.TaxOwed();
        if (kind == kKindInputTax)
            AddByMarker(row.Marker(), bst);
    }
};

// A pass over the bookings in parts read at once: each part adds into its own T, and the parts' sums are
// added up afterwards (amounts are exact, so the order of adding does not matter).
template <typename T, typename Fn> T SumInParts(db::DbfFile& file, T zero, Fn pass) {
    std::vector<T> sums(size_t(db::ScanParts(file)), zero);
    db::ScanInParts(file, int(sums.size()),
                    [&](int part, db::RecordScan& scan) { pass(scan, sums[size_t(part)]); });
    T total = zero;
    for (const T& s : sums)
        total += s;
    return total;
}

// The input tax of the months from `fromMon` to `toMon`, whatever the account kind or marker.
Money InputTaxOfMonths(db::DbfFile& file, int fromMon, int toMon) {
    return SumInParts(file, Money(), [&](db::RecordScan& scan, Money& sum) {
        const BookingFields f(scan);
        scan.WhereTextBetween(f.bmo, MakeBmo(fromMon), MakeBmo(toMon));
        scan.Start();
        while (scan.Next()) {
            const QByteArrayView kind = scan.Text(f.bsz);
            if (kind.size() != 1)
                continue;
            switch (kind[0]) {
            case kKindImport:
            case kKindImportAccount:
            case kKindInputTax:
                sum += scan.Amount(f.bst);
                break;
            case kKindAcquisition:
            case kKindReverseCharge:
            case kKindConstruction:
            case kKindScrap:
                sum += scan.Amount(f.bst1);
                break;
            default:
                break;
            }
        }
    });
}

// The net turnover of the whole year (tax kind U).
Money NetTurnoverOfYear(db::DbfFile& file, bool withoutL, bool withBea6) {
    return SumInParts(file, Money(), [&](db::RecordScan& scan, Money& sum) {
        const BookingFields f(scan);
        scan.WhereText(f.bsz, Op::Eq, QStringLiteral("U"));
        if (withoutL)
            scan.WhereText(f.kms, Op::Ne, QStringLiteral("L"));
        if (!withBea6)
            scan.WhereText(f.bea, Op::Ne, QStringLiteral("6"));
        scan.Start();
        while (scan.Next())
            sum += scan.Amount(f.bne);
    });
}

} // namespace

void ComputeUVA(const QString& FileName, quint16 FromMon, quint16 ToMon, bool WithNetto, bool WithBEA6,
                bool SmallBusiness, bool WithoutKZ021, bool WithVStSum, TKZArray& KZ) {
    KZ.fill(Money());
    if (FromMon < 1 || ToMon > 12 || FromMon > ToMon)
        RaiseError(QStringLiteral("Ungültiger Zeitraum"));
    const int vstSumFrom = ToMon >= 3 ? ToMon - 2 : 1;

    const int fiscalYear = BookingsYear(FileName);
    const QString path = sys::FindPathNoCase(FileName);
    if (fiscalYear == 0 || !QFileInfo(path).isFile())
        RaiseError(QStringLiteral("Datei '%1' nicht vorhanden").arg(FileName));
    const bool withoutL = WithoutKZ021 || fiscalYear < kCodeLFirstYear ||
                          (fiscalYear == kCodeLFirstYear && FromMon <= kCodeLLastMonthBefore);

    // One pass over the records for each figure, conditions tested on the stored bytes.
    const auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
    if (WithVStSum)
        KZ[104] = InputTaxOfMonths(*file, vstSumFrom, ToMon);
    if (WithNetto)
        KZ[102] = NetTurnoverOfYear(*file, withoutL, WithBEA6);

    // The slots of the period's bookings, with the tax booked on acquisitions.
    struct Slots {
        TKZArray kz{};
        Money acqTaxBooked;
        Slots& operator+=(const Slots& other) {
            for (size_t i = 0; i < kz.size(); ++i)
                kz[i] += other.kz[i];
            acqTaxBooked += other.acqTaxBooked;
            return *this;
        }
    };
    const Slots period = SumInParts(*file, Slots(), [&](db::RecordScan& scan, Slots& sums) {
        BookingPass pass{sums.kz, Money()};
        const BookingFields f(scan);
        scan.WhereAmount(f.bm1, Op::Ne, Money::FromScaled(21 * Money::kScale));
        if (withoutL)
            scan.WhereText(f.kms, Op::Ne, QStringLiteral("L"));
        if (!WithBEA6)
            scan.WhereText(f.bea, Op::Ne, QStringLiteral("6"));
        scan.WhereTextBetween(f.bmo, MakeBmo(FromMon), MakeBmo(ToMon));
        scan.Start();
        const BookingRow row{scan, f};
        while (scan.Next())
            pass.Row(row);
        sums.acqTaxBooked = pass.acqTaxBooked;
    });
    for (size_t i = 0; i < KZ.size(); ++i)
        KZ[i] += period.kz[i];

    // Small-business rule: a period total within the limit makes the return that total alone.
    const Money total = KZ[0] + KZ[1];
    const bool smallBusinessApplied = SmallBusiness && total <= kSmallBusinessLimit;
    if (smallBusinessApplied) {
        std::fill(KZ.begin() + 2, KZ.end(), Money());
        KZ[16] = total;
    }

    // Tax on acquisitions from the bases, in place of the tax booked on them. Under the small-business
    // rule the return holds no acquisition figures, also when the period's total happens to be zero.
    if (!smallBusinessApplied) {
        const Money a = RoundCurr(KZ[72].Times(0.2, Money::Rounding::HalfEven));
        const Money b = RoundCurr(KZ[73].Times(0.1, Money::Rounding::HalfEven));
        const Money c = RoundCurr(KZ[8].Times(0.13, Money::Rounding::HalfEven));
        const Money d = RoundCurr(KZ[10].Times(0.05, Money::Rounding::HalfEven));
        const Money e = RoundCurr(KZ[125].Times(0.049, Money::Rounding::HalfEven));
        KZ[100] = b + a + c + d + e;
        KZ[65] = KZ[65] + KZ[100] - period.acqTaxBooked;
    }

    // Payable: the tax of each rate to 1/10000, no cent rounding.
    Money payable;
    payable += KZ[22].Times(0.2, Money::Rounding::HalfEven);
    payable += KZ[29].Times(0.1, Money::Rounding::HalfEven);
    payable += KZ[6].Times(0.13, Money::Rounding::HalfEven);
    payable += KZ[9].Times(0.05, Money::Rounding::HalfEven);
    payable += KZ[124].Times(0.049, Money::Rounding::HalfEven);
    payable += KZ[37].Times(0.19, Money::Rounding::HalfEven);
    payable += KZ[100];
    payable += KZ[57];
    payable += KZ[48];
    KZ[103] = KZ[66] + KZ[82] + KZ[60] + KZ[61] + KZ[83] + KZ[65];
    KZ[101] = payable - KZ[103];

    // Schilling years pay whole schillings: x.50 down, x.51 up; a credit stays as it is.
    if (KZ[101] > Money() && fiscalYear <= kLastSchillingYear)
        KZ[101] = WholeSchillings(KZ[101]);

    if (KZ[60] < Money()) {
        KZ[67] = KZ[60];
        KZ[60] = Money();
    }

    if (fiscalYear < kCarBuildingFirstYear || fiscalYear > kCarBuildingLastYear) {
        KZ[27] = Money();
        KZ[28] = Money();
    }
}

bool IsKZArrayZero(const TKZArray& KZ) {
    for (const Money& m : KZ)
        if (!m.IsZero())
            return false;
    return true;
}

void CheckIGEBases(Money Taxed, Money Total) {
    if (Taxed == Total)
        return;
    ui::ShowInfoBox(txt::Format("Der Gesamtbetrag der Bemessungsgrunlage für innergemeinschaftlicher Erwerbe "
                                "(%n)\r\nist ungleich der zu versteuernden Erwerbe (%n)",
                                {Total.ToVariant(), Taxed.ToVariant()}));
}

bool ConfirmKZ071(Money Value) {
    if (Value.IsZero())
        return true;
    return ui::AskYesNo(
        "Es wurden steuerfreie innergem. Erwerbe (Art 6 Zif 2 - KZ 071) gebucht.\r\n\r\nIST DAS "
        "RICHTIG? ");
}
