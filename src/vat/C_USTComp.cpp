#include "vat/C_USTComp.h"

#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QFileInfo>
#include <cmath>
#include <sqlite3.h>
#include <string_view>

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

const char* const kNetSqlWithoutL =
    "SELECT SUM(bne) AS netto FROM \"%1\" WHERE (bsz = 'U') AND (kms <> 'L') %2";
const char* const kNetSql = "SELECT SUM(bne) AS netto FROM \"%1\" WHERE (bsz = 'U') %2";
// The booking pass reads only the columns it sorts by; its conditions are the return's own.
const char* const kBookingsSqlWithoutL = "SELECT bsz, kms, bea, proz, bbr, bst, bst_1, bm2 FROM \"%1\" WHERE "
                                         "(bm1 <> 21) AND (kms <> 'L')  %2 AND (bmo BETWEEN '%3' AND '%4')";
const char* const kBookingsSql = "SELECT bsz, kms, bea, proz, bbr, bst, bst_1, bm2 FROM \"%1\" WHERE (bm1 <> "
                                 "21) %2 AND (bmo BETWEEN '%3' AND '%4')";
const char* const kVStSumSql =
    "SELECT bsz,SUM(bst) AS vst,SUM(bst_1) AS evst FROM \"%1\" WHERE bsz IS NOT NULL AND (bsz IN "
    "('E','G','V','W','X','Y','Z')) AND (bmo BETWEEN '%2' AND '%3') GROUP BY bsz;";

// A money column of the current row; NULL is zero.
Money MoneyColumn(sqlite3_stmt* stmt, int column) {
    return Money::FromDouble(sqlite3_column_double(stmt, column));
}

// A column of the current row by its name, looked up once per statement.
int ColumnIndex(sqlite3_stmt* stmt, const char* name) {
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(stmt, i), name) == 0)
            return i;
    RaiseError(QStringLiteral("Feld '%1' nicht gefunden").arg(QString::fromLatin1(name)));
}

// A text column's bytes as they stand. Asked for as a blob, SQLite hands out the value without first
// copying it to add a terminator, which per row and column would cost more than the rest of the pass.
std::string_view TextColumn(sqlite3_stmt* stmt, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    if (!bytes)
        return {};
    return std::string_view(bytes, size_t(sqlite3_column_bytes(stmt, column)));
}

// The first non-blank character of a text column; 0 for a blank or NULL one.
char FirstChar(sqlite3_stmt* stmt, int column) {
    const std::string_view text = TextColumn(stmt, column);
    const size_t at = text.find_first_not_of(' ');
    return at == std::string_view::npos ? 0 : text[at];
}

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

QString BareName(const QString& path) {
    QString p = path;
    p.replace('\\', '/');
    return p.mid(p.lastIndexOf('/') + 1);
}

// The slots one pass over the period's bookings fills.
struct BookingPass {
    TKZArray& kz;
    Money acqTaxBooked; // tax booked on acquisitions, replaced by the computed one afterwards

    void Turnover(char code, bool ownConsumption, double proz, Money bbr, Money bst) {
        const Money net = bbr - bst;
        if (ownConsumption) {
            kz[1] += net;
            kz[106] += bst;
        } else {
            kz[0] += net;
        }
        switch (code) {
        case '9':
            kz[17] += bbr;
            return;
        case 'B':
        case 'S':
        case 'L':
            kz[21] += bbr;
            return;
        case 'F':
            kz[20] += bbr;
            return;
        case 'G':
            kz[15] += bbr;
            return;
        case 'M':
            kz[124] += net;
            return;
        default:
            break;
        }
        switch (WholeRate(proz)) {
        case 0:
            if (code == '0')
                kz[11] += net;
            else if (code == '8')
                kz[15] += net;
            return;
        case 5:
            kz[9] += net;
            return;
        case 10:
            kz[29] += net;
            return;
        case 12:
            kz[25] += net;
            return;
        case 13:
            kz[6] += net;
            return;
        case 19:
            kz[37] += net;
            return;
        case 20:
            kz[22] += net;
            return;
        default:
            return;
        }
    }

    void Acquisition(double proz, Money bbr, Money bst, Money bst1, qint64 bm2) {
        kz[70] += bbr;
        if (SameRate(proz, 4.9L)) {
            kz[125] += bbr;
        } else {
            switch (WholeRate(proz)) {
            case 0:
                kz[71] += bbr;
                break;
            case 20:
                kz[72] += bbr;
                break;
            case 10:
                kz[73] += bbr;
                break;
            case 13:
                kz[8] += bbr;
                break;
            case 5:
                kz[10] += bbr;
                break;
            default:
                break;
            }
        }
        kz[65] += bst1;
        if (bm2 == 1)
            kz[27] += bst1;
        else if (bm2 == 2)
            kz[28] += bst1;
        acqTaxBooked += bst;
    }

    void Row(char kind, char code, bool ownConsumption, double proz, Money bbr, Money bst, Money bst1,
             qint64 bm2) {
        switch (kind) {
        case kKindImport:
            kz[61] += bst;
            break;
        case kKindImportAccount:
            kz[83] += bst;
            break;
        case kKindTurnover:
            Turnover(code, ownConsumption, proz, bbr, bst);
            break;
        case kKindInputTax:
            kz[60] += bst;
            if (bm2 == 1)
                kz[27] += bst;
            else if (bm2 == 2)
                kz[28] += bst;
            break;
        case kKindAcquisition:
            Acquisition(proz, bbr, bst, bst1, bm2);
            break;
        case kKindReverseCharge:
            kz[57] += bst;
            kz[66] += bst1;
            break;
        case kKindConstruction:
            kz[48] += bst;
            kz[82] += bst1;
            break;
        case kKindScrap:
            kz[32] += bst;
            kz[89] += bst1;
            break;
        default:
            break; // blank or a kind the return does not know
        }
    }
};

// The input tax of the months from `fromMon` to `toMon`, whatever the account kind or marker.
Money InputTaxOfMonths(db::Connection& connection, const QString& table, int fromMon, int toMon) {
    const auto st =
        connection.Prepare(QString::fromLatin1(kVStSumSql).arg(table, MakeBmo(fromMon), MakeBmo(toMon)));
    sqlite3_stmt* h = st->handle();
    const int bsz = ColumnIndex(h, "bsz");
    const int vst = ColumnIndex(h, "vst");
    const int evst = ColumnIndex(h, "evst");
    Money sum;
    while (st->Step()) {
        switch (FirstChar(h, bsz)) {
        case kKindImport:
        case kKindImportAccount:
        case kKindInputTax:
            sum += MoneyColumn(h, vst);
            break;
        case kKindAcquisition:
        case kKindReverseCharge:
        case kKindConstruction:
        case kKindScrap:
            sum += MoneyColumn(h, evst);
            break;
        default:
            break;
        }
    }
    return sum;
}

Money NetTurnoverOfYear(db::Connection& connection, const QString& sql) {
    const auto st = connection.Prepare(sql);
    if (!st->Step())
        return {};
    return MoneyColumn(st->handle(), ColumnIndex(st->handle(), "netto"));
}

} // namespace

void ComputeUVA(const QString& FileName, quint16 FromMon, quint16 ToMon, bool WithNetto, bool WithBEA6,
                bool SmallBusiness, bool WithoutKZ021, bool WithVStSum, TKZArray& KZ) {
    KZ.fill(Money());
    if (FromMon < 1 || ToMon > 12 || FromMon > ToMon)
        RaiseError(QStringLiteral("Ungültiger Zeitraum"));
    const QString beaFilter = WithBEA6 ? QStringLiteral(" ") : QStringLiteral(" AND (bea <> '6')");
    const int vstSumFrom = ToMon >= 3 ? ToMon - 2 : 1;

    const int fiscalYear = BookingsYear(FileName);
    const QString path = sys::FindPathNoCase(FileName);
    if (fiscalYear == 0 || !QFileInfo(path).isFile())
        RaiseError(QStringLiteral("Datei '%1' nicht vorhanden").arg(FileName));
    // The statements name the table by its bare name on a connection of its folder, so no character of
    // the folder's path ever reaches the SQL text.
    const QString table = BareName(path);
    const bool withoutL = WithoutKZ021 || fiscalYear < kCodeLFirstYear ||
                          (fiscalYear == kCodeLFirstYear && FromMon <= kCodeLLastMonthBefore);

    const auto connection = CreateAdsConnection(path);
    if (WithVStSum)
        KZ[104] = InputTaxOfMonths(*connection, table, vstSumFrom, ToMon);
    if (WithNetto)
        KZ[102] = NetTurnoverOfYear(
            *connection, QString::fromLatin1(withoutL ? kNetSqlWithoutL : kNetSql).arg(table, beaFilter));

    BookingPass pass{KZ, Money()};
    {
        const auto st =
            connection->Prepare(QString::fromLatin1(withoutL ? kBookingsSqlWithoutL : kBookingsSql)
                                    .arg(table, beaFilter, MakeBmo(FromMon), MakeBmo(ToMon)));
        sqlite3_stmt* h = st->handle();
        const int bsz = ColumnIndex(h, "bsz");
        const int kms = ColumnIndex(h, "kms");
        const int bea = ColumnIndex(h, "bea");
        const int proz = ColumnIndex(h, "proz");
        const int bbr = ColumnIndex(h, "bbr");
        const int bst = ColumnIndex(h, "bst");
        const int bst1 = ColumnIndex(h, "bst_1");
        const int bm2 = ColumnIndex(h, "bm2");
        while (st->Step()) {
            const bool ownConsumption = TextColumn(h, bea) == "7";
            pass.Row(FirstChar(h, bsz), FirstChar(h, kms), ownConsumption, sqlite3_column_double(h, proz),
                     MoneyColumn(h, bbr), MoneyColumn(h, bst), MoneyColumn(h, bst1),
                     sqlite3_column_int64(h, bm2));
        }
    }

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
        const Money a = RoundCurr(KZ[72] * 0.2);
        const Money b = RoundCurr(KZ[73] * 0.1);
        const Money c = RoundCurr(KZ[8] * 0.13);
        const Money d = RoundCurr(KZ[10] * 0.05);
        const Money e = RoundCurr(KZ[125] * 0.049);
        KZ[100] = b + a + c + d + e;
        KZ[65] = KZ[65] + KZ[100] - pass.acqTaxBooked;
    }

    // Payable: the tax of each rate to 1/10000, no cent rounding.
    Money payable;
    payable += KZ[22] * 0.2;
    payable += KZ[29] * 0.1;
    payable += KZ[6] * 0.13;
    payable += KZ[9] * 0.05;
    payable += KZ[124] * 0.049;
    payable += KZ[37] * 0.19;
    payable += KZ[100];
    payable += KZ[57];
    payable += KZ[48];
    KZ[103] = KZ[66] + KZ[82] + KZ[60] + KZ[61] + KZ[83] + KZ[65];
    KZ[101] = payable - KZ[103];

    // Schilling years pay whole schillings: x.50 down, x.51 up; a credit stays as it is.
    if (KZ[101] > Money() && fiscalYear <= kLastSchillingYear) {
        const qint64 units = (KZ[101].Scaled() + 4900) / Money::kScale;
        KZ[101] = Money::FromScaled(units * Money::kScale);
    }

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
