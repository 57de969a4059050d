/*
 * Fills a folder with made-up bookkeeping tables for benchmarks: booking types, groups, accounts
 * and bookings of one client and year. GenerateYear creates the four tables, adds the system rows
 * and the user's rows, then writes the bookings. WriteBookings adds up totals in GeneratedYear as
 * it goes, and SettleMasterRows copies them into the master rows, so it has to run last. One
 * random generator, seeded from the plan, serves accounts and bookings in turn, so adding or
 * moving a draw changes the data that follows it.
 */
#include "BookGenerator.h"

#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/DateUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/KeyIndex.h"
#include "platform/system/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace bench {

namespace {

// One kind of account: its digit (KEA), letter (KART), share of the chart, number range and group.
struct AccountKind {
    char kea;
    char kart;
    double share;
    // Both ends belong to the range.
    int first, last;
    const char* gnr;
};

// The shares add up to 1. MakeAccounts gives the last kind whatever is left instead of its share,
// so rounding in the earlier kinds is taken up there.
constexpr AccountKind kKinds[] = {
    {'1', 'E', 0.15, 4000, 4999, "  1"}, // income with turnover
    {'0', 'E', 0.05, 8000, 8499, "  1"}, // income without turnover
    {'2', 'A', 0.65, 5000, 7999, "  2"}, // expenses
    {'3', 'I', 0.08, 100, 999, "  2"},   // investments
    {'5', 'P', 0.07, 9000, 9499, "  0"}, // private and transfers
};

struct Account {
    QString knr;
    // Points into the static kKinds, so copies of an Account stay valid.
    const AccountKind* kind;
    char kms;     // VAT code
    double rate;  // its rate in per cent
    char kvs;     // kind of input VAT
    QString text; // booking text that goes with it
};

const char* const kIncomeTexts[] = {"Erlöse Waren 20%", "Erlöse Dienstleistung", "Tageslosung Kassa",
                                    "Honorar", "Provisionserlöse"};
const char* const kExpenseTexts[] = {"Wareneinkauf",     "Büromaterial", "Miete Geschäftslokal",
                                     "Telefon/Internet", "Treibstoff",   "Reparatur Kfz",
                                     "Fachliteratur",    "Porto",        "Strom und Gas",
                                     "Werbung",          "Reinigung",    "Versicherung Büro"};
const char* const kInvestTexts[] = {"Computer", "Büromöbel", "Maschine", "Drucker"};
const char* const kPrivateTexts[] = {"Privatentnahme", "Privateinlage", "Geldtransit Bank/Kassa"};

// The texts repeat when a kind has more accounts than texts: with twelve expense texts, the
// thirteenth expense account gets the first one again.
QString TextFor(const AccountKind& kind, int i) {
    switch (kind.kea) {
    case '0':
    case '1':
        return QString::fromUtf8(kIncomeTexts[i % std::size(kIncomeTexts)]);
    case '3':
        return QString::fromUtf8(kInvestTexts[i % std::size(kInvestTexts)]);
    case '5':
        return QString::fromUtf8(kPrivateTexts[i % std::size(kPrivateTexts)]);
    default:
        return QString::fromUtf8(kExpenseTexts[i % std::size(kExpenseTexts)]);
    }
}

// Rounded half away from zero to whole cents.
qint64 Cents(double amount) {
    // Rounding matters because amounts are not exact in binary: 19.99 * 100 comes out just below
    // 1999, and plain truncation would lose a cent. Sums are then kept in whole cents, so they do
    // not drift over many bookings.
    return qint64(std::llround(amount * 100.0));
}

// The way back from cents, used when a value goes into a record.
double Money(qint64 cents) {
    return double(cents) / 100.0;
}

// The field values of a table by name, for appends in field order.
class Row {
public:
    // Keeps a reference to the file, which therefore has to outlive the Row.
    explicit Row(db::DbfFile& file) : file_(file), values_(file.fields().size()) {}
    void Set(const char* name, const QVariant& value) {
        const int i = file_.FieldIndex(QString::fromLatin1(name));
        if (i < 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld %2.").arg(file_.path(), name));
        values_[size_t(i)] = value;
    }
    uint32_t Append() {
        const uint32_t recno = file_.Append(values_);
        // Cleared after each append, so a field not set for the next row goes in as an empty value
        // rather than the previous row's.
        std::fill(values_.begin(), values_.end(), QVariant());
        return recno;
    }

private:
    db::DbfFile& file_;
    std::vector<QVariant> values_;
};

// Field indexes of the bookings table, looked up once: the bookings are the bulk of the work.
struct BookingFields {
    // Stops at the first name the table lacks, so after construction `index` has an entry for each
    // name and can be used without further checks.
    explicit BookingFields(const db::DbfFile& f) {
        for (const char* name : kNames) {
            const int i = f.FieldIndex(QString::fromLatin1(name));
            if (i < 0)
                RaiseError(QStringLiteral("Die Buchungstabelle hat kein Feld %1.").arg(name));
            index.push_back(i);
        }
    }
    static constexpr const char* kNames[] = {
        "JAHR", "KNR", "BBA",   "BZZ",  "BBN",    "BDA",    "BBD",     "BMO",    "CHRON", "BTE",  "BTE_2",
        "BBR",  "BST", "BST_1", "BNE",  "BBR_H1", "BBR_H2", "BBR_SPL", "BSA",    "KMS",   "PROZ", "BSZ",
        "BMZ",  "BEA", "BART",  "BFWC", "BMM",    "UID",    "REC",     "REC_NO", "BM1",   "BM2",  "BM3"};
    std::vector<int> index; // in the order of kNames
};

// Positions in BookingFields::kNames, which must keep the same order: fJahr is 0 for JAHR, fKms 19
// for KMS and fBm3 32 for BM3. A field added to one list has to be added at the same place in the
// other, or values go into the wrong columns.
enum BookingField {
    fJahr,
    fKnr,
    fBba,
    fBzz,
    fBbn,
    fBda,
    fBbd,
    fBmo,
    fChron,
    fBte,
    fBte2,
    fBbr,
    fBst,
    fBst1,
    fBne,
    fBbrH1,
    fBbrH2,
    fBbrSpl,
    fBsa,
    fKms,
    fProz,
    fBsz,
    fBmz,
    fBea,
    fBart,
    fBfwc,
    fBmm,
    fUid,
    fRec,
    fRecNo,
    fBm1,
    fBm2,
    fBm3
};

// GenerateYear calls this on the new tables before any row is written, so a table of another kind
// stops the run early.
void CheckSignature(const QString& path, int expected) {
    const auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
    if (file->signature() != expected)
        RaiseError(QStringLiteral("Die Tabelle '%1' hat die Signatur %2 statt %3.")
                       .arg(path)
                       .arg(file->signature())
                       .arg(expected));
}

std::vector<Account> MakeAccounts(int count, std::mt19937& rng) {
    std::vector<Account> accounts;
    // At least one account per kind, so a plan for three accounts still yields five.
    int left = std::max(count, int(std::size(kKinds)));
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const AccountKind& kind = kKinds[k];
        const bool lastKind = k + 1 == std::size(kKinds);
        // With 100 accounts the kinds get 15, 5, 65 and 8, and the last one the remaining 7.
        int n = lastKind ? left : std::max(1, int(std::lround(count * kind.share)));
        n = std::min(n, left - int(std::size(kKinds) - k - 1)); // every kind keeps at least one
        // Not more accounts than numbers in the range, which keeps the numbers distinct. The
        // ranges hold 5900 numbers in all, so a larger plan gives fewer accounts than asked for.
        n = std::min(n, kind.last - kind.first + 1);
        left -= n;
        // Spreads the accounts evenly over the range: 15 income accounts in 4000 to 4999 are 66.67
        // apart and get 4000, 4066, 4133 and so on.
        const double step = double(kind.last - kind.first + 1) / n;
        for (int i = 0; i < n; ++i) {
            Account a;
            // Padded to four characters, so 100 becomes " 100". The totals are kept under this
            // text, and SettleMasterRows looks them up with the raw field value, padding included.
            a.knr = QString::asprintf("%4d", kind.first + int(i * step));
            a.kind = &kind;
            a.kvs = '0';
            if (kind.kea == '0' || kind.kea == '5') {
                // These two codes stay in memory: WriteAccounts and WriteBookings leave KMS blank
                // for both kinds.
                a.kms = kind.kea == '0' ? 'N' : '0';
                a.rate = 0;
            } else {
                // Seven picks in ten give code 1 with 20%, the other three code 2 with 10%. An
                // expense account with pick 9 is also marked as a car account, so those carry the
                // 10% rate.
                const int pick = int(rng() % 10);
                a.kms = pick < 7 ? '1' : '2';
                a.rate = pick < 7 ? 20 : 10;
                if (kind.kea == '2' && pick == 9)
                    a.kvs = '1'; // a car account
            }
            a.text = TextFor(kind, i);
            accounts.push_back(a);
        }
    }
    return accounts;
}

// The user's booking types after the system type 'AA' (codes[0]), which the year starts with.
void WriteTypes(const QString& path, const QStringList& codes, const QString& currency) {
    const auto file = db::DbfFile::Open(path);
    Row row(*file);
    // Starts at 1 because InsertSystemBelegart has already written the row of codes[0].
    for (int i = 1; i < codes.size(); ++i) {
        const bool money = i == 1 || i == 2; // cash and bank keep a balance
        row.Set("BBA", codes[i]);
        row.Set("ABE_LANG", i == 1   ? QStringLiteral("Kassa")
                            : i == 2 ? QStringLiteral("Bank Girokonto")
                                     : QStringLiteral("Belegkreis %1").arg(codes[i]));
        row.Set("AART", money);
        row.Set("ACO", true);
        row.Set("ASALDO", money);
        row.Set("ANR", QStringLiteral("0001"));
        // ABR is replaced by SettleMasterRows once the bookings exist; ASA_A, the opening amount
        // it starts from, stays 0 for these types.
        for (const char* sum : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
            row.Set(sum, 0.0);
        row.Set("AFWC", currency);
        row.Set("AM1", QStringLiteral("0"));
        row.Set("SREC", 0);
        row.Append();
    }
}

// A few user groups after the system groups 0, 1 and 2.
void WriteGroups(const QString& path) {
    const auto file = db::DbfFile::Open(path);
    Row row(*file);
    const struct {
        const char* gnr;
        const char* gbe;
        const char* gart;
    } groups[] = {{" 10", "Erlöse", "E"}, {" 20", "Wareneinsatz", "A"}, {" 30", "Betriebsausgaben", "A"}};
    for (const auto& g : groups) {
        row.Set("GNR", QString::fromLatin1(g.gnr));
        // The names contain umlauts, so they are decoded as UTF-8, unlike the plain ASCII codes
        // beside them.
        row.Set("GBE", QString::fromUtf8(g.gbe));
        row.Set("GART", QString::fromLatin1(g.gart));
        row.Set("GAUS", 0.0);
        row.Set("GEIN", 0.0);
        row.Set("GEJ", true);
        row.Set("SDEL", false);
        // Provisional, like SDEL above: SettleMasterRows sets both again for each group row.
        row.Set("SREC", 0);
        row.Append();
    }
}

// The user accounts after the system accounts.
void WriteAccounts(const QString& path, const std::vector<Account>& accounts) {
    const auto file = db::DbfFile::Open(path);
    Row row(*file);
    for (const Account& a : accounts) {
        row.Set("KNR", a.knr);
        row.Set("KBE", a.text);
        row.Set("KART", QString(QChar(a.kind->kart)));
        // income without turnover and private accounts have no VAT code or tax kind; investments and
        // private accounts no form code
        const char kea = a.kind->kea;
        const bool untaxed = kea == '0' || kea == '5';
        row.Set("KMS", untaxed ? QString() : QString(QChar(a.kms)));
        // Income with turnover gets U; expenses and investments, the other taxed kinds, get V.
        row.Set("KSZ", untaxed ? QString() : kea == '1' ? QStringLiteral("U") : QStringLiteral("V"));
        row.Set("KVS", QString(QChar(a.kvs)));
        row.Set("KEA", QString(QChar(kea)));
        row.Set("GNR", QString::fromLatin1(a.kind->gnr));
        row.Set("KKZ", kea == '3' || kea == '5' ? QString() : QStringLiteral("9100"));
        // The sums start at zero. KBR, KNE and KST and their _H fields are filled by
        // SettleMasterRows, while KBR_VOR keeps its zero.
        for (const char* sum : {"KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H", "KBR_VOR"})
            row.Set(sum, 0.0);
        row.Set("KM1", QStringLiteral("0"));
        row.Set("KM2", a.kind->kart == 'E' ? QStringLiteral("E") : QStringLiteral("A"));
        for (const char* flag : {"KKU", "KL1", "KL2", "KL3", "SDEL"})
            row.Set(flag, false);
        row.Set("SREC", 0);
        row.Append();
    }
}

// Bookings spread over the year in roughly the order they are entered: a few busy accounts take half of
// them, booking types follow a falling share, amounts from a few euros to some thousands.
void WriteBookings(const QString& path, int year, int count, const std::vector<Account>& accounts,
                   const QStringList& typeCodes, std::mt19937& rng, GeneratedYear& out) {
    const auto file = db::DbfFile::Open(path);
    const BookingFields fields(*file);
    // One set of values serves all rows and is not cleared in between. That works because the loop
    // sets every field of kNames for each booking; a field left out on some path would carry over
    // the value of the row before.
    std::vector<QVariant> values(file->fields().size());
    auto set = [&](BookingField f, const QVariant& v) { values[size_t(fields.index[f])] = v; };

    const QDate first(year, 1, 1);
    const int days = first.daysInYear();
    // Drawn evenly on a logarithmic scale, so small amounts are far more common than large ones:
    // about as many fall between 5 and 200 as between 200 and 8000.
    std::uniform_real_distribution<double> logAmount(std::log(5.0), std::log(8000.0));
    std::uniform_int_distribution<int> jitter(-3, 3);
    // The busy accounts are the first tenth of the list, at least one. MakeAccounts lists income
    // with turnover first, so with 100 accounts these are ten income accounts.
    const int busy = std::max(1, int(accounts.size()) / 10);

    // booking types: 'AA' now and then, the others with falling weights
    std::vector<double> weights;
    // With three codes the weights are 0.02, 1 and 0.5, which gives shares of about 1.3%, 65.8%
    // and 32.9%.
    for (int i = 0; i < typeCodes.size(); ++i)
        weights.push_back(i == 0 ? 0.02 : 1.0 / i);
    std::discrete_distribution<int> pickType(weights.begin(), weights.end());
    // Document numbers run separately for each booking type.
    std::vector<int> documentNumber(size_t(typeCodes.size()), 0);
    const QString jahr = QString::asprintf("%4d", year);

    for (int i = 0; i < count; ++i) {
        // Half the draws go to the busy accounts and half to the whole list, busy ones included.
        // With 10 busy accounts of 100 that makes about 55% of the bookings.
        const size_t a = (rng() % 2 == 0) ? rng() % size_t(busy) : rng() % accounts.size();
        const Account& account = accounts[a];
        const int t = pickType(rng);
        const QString& bba = typeCodes[t];
        int& number = documentNumber[size_t(t)];
        // Counts from 1 to 9999 and then starts at 1 again, so the number fits four digits. A type
        // with more than 9999 bookings has repeated numbers.
        number = number % 9999 + 1;
        // The four digits also end CHRON, after the date: document 42 on 2 July 2024 gives
        // 202407020042.
        const QString bbn = QString::asprintf("%04d", number);

        // The position in the year follows the position in the run, moved by up to three days
        // either way. Booking 500 of 1000 in a year of 365 days falls on day 182, give or take
        // three. The clamp keeps the first and last bookings inside the year.
        const int day = std::clamp(int(qint64(i) * days / std::max(1, count)) + jitter(rng), 0, days - 1);
        const QDate bda = first.addDays(day);
        const char kea = account.kind->kea;
        const bool expense = kea == '2' || kea == '3' || kea == '4';
        const bool privat = kea == '5';

        qint64 gross = Cents(std::exp(logAmount(rng)));
        if (rng() % 33 == 0)
            gross = -gross; // a credit note
        qint64 tax = 0;
        // The amount includes the tax, so the tax is taken out of it: 120.00 at 20% holds 12000 *
        // 20 / 120 = 2000 cents. Rounding is symmetric, so a credit note gets the same tax with a
        // minus sign.
        if (account.rate > 0)
            tax = std::llround(double(gross) * account.rate / (100.0 + account.rate));
        QString bmm;
        qint64 h1 = 0, h2 = 0;
        if (privat) {
            // This `out` is a flag that hides the GeneratedYear parameter up to the end of the
            // block; the totals below use the parameter again.
            const bool out = rng() % 2 == 0;
            bmm = out ? "A" : "E";
            if (out) {
                // Money taken out is booked as a negative amount with the positive value in h2:
                // 50.00 becomes gross -5000 and h2 5000. Thus h1 - h2 equals gross for private
                // rows in both directions.
                gross = -gross;
                h2 = -gross;
            } else {
                h1 = gross;
            }
        } else if (expense) {
            h2 = gross;
        } else {
            h1 = gross;
        }
        // Taken as the difference rather than calculated from the rate, so net and tax add up to
        // gross to the cent.
        const qint64 net = gross - tax;

        set(fJahr, jahr);
        set(fKnr, account.knr);
        set(fBba, bba);
        set(fBzz, QStringLiteral("-"));
        set(fBbn, bbn);
        set(fBda, bda);
        set(fBbd, expense ? QVariant(bda.addDays(-int(rng() % 5))) : QVariant());
        set(fBmo, MakeBmo(bda.month()));
        set(fChron, bda.toString(QStringLiteral("yyyyMMdd")) + bbn);
        set(fBte, account.text);
        set(fBte2, i % 7 == 0 ? QStringLiteral("Rechnung %1/%2").arg(number).arg(year) : QString());
        set(fBbr, Money(gross));
        set(fBst, Money(tax));
        set(fBst1, 0.0);
        set(fBne, Money(net));
        set(fBbrH1, Money(h1));
        set(fBbrH2, Money(h2));
        set(fBbrSpl, Money(gross));
        set(fBsa, 0.0);
        // income without turnover and private rows carry no VAT code or tax kind, as a posting leaves them
        const bool untaxed = kea == '0' || privat;
        set(fKms, untaxed ? QString() : QString(QChar(account.kms)));
        set(fProz, account.rate);
        set(fBsz, untaxed ? QString() : (expense ? QStringLiteral("V") : QStringLiteral("U")));
        set(fBmz, QString());
        set(fBea, QString(QChar(kea)));
        set(fBart, QString(QChar(account.kind->kart)));
        set(fBfwc, QStringLiteral("EUR"));
        set(fBmm, bmm);
        set(fUid, QString());
        set(fRec, i + 1);
        set(fRecNo, i + 1);
        set(fBm1, 0);
        set(fBm2, expense ? int(account.kvs - '0') : 0);
        set(fBm3, 0);
        // Rows go in one after the other into a table that was just created, so REC and REC_NO,
        // both i + 1, number them from 1.
        file->Append(values);

        // The totals gather the same cents that went into the row. They start from empty maps,
        // where a first use counts from zero, and are what SettleMasterRows later writes, so each
        // change to a booked amount has to come before this point.
        ++out.bookingsPerAccount[account.knr];
        out.grossPerAccount[account.knr] += gross;
        out.netPerAccount[account.knr] += net;
        out.taxPerAccount[account.knr] += tax;
        out.lastTextOfAccount[account.knr] = account.text;
        ++out.bookingsPerType[bba];
        out.incomePerType[bba] += h1;
        out.expensePerType[bba] += h2;
    }
    out.bookingCount = count;
}

// Each record of `path` with the changes `change` answers for it, written where there are any.
void UpdateEach(
    const QString& path,
    const std::function<std::vector<std::pair<int, QVariant>>(const db::DbfFile&, const char*)>& change) {
    const auto file = db::DbfFile::Open(path);
    QByteArray record;
    const uint32_t count = file->RecordCount();
    // Goes through the records in ascending order, which the groups pass of SettleMasterRows
    // relies on. Deleted and unreadable records are skipped, and an empty answer from `change`
    // leaves the record untouched. The answer holds pairs of field index and new value.
    for (uint32_t r = 1; r <= count; ++r)
        if (file->ReadRecord(r, record) && !db::DbfFile::IsDeleted(record.constData()))
            if (const auto changes = change(*file, record.constData()); !changes.empty())
                file->Update(r, changes);
}

// Raises an error for a missing field, so callers can use the index unchecked.
int FieldOf(const db::DbfFile& file, const char* name) {
    const int i = file.FieldIndex(QString::fromLatin1(name));
    if (i < 0)
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld %2.").arg(file.path(), name));
    return i;
}

// The master rows as postings and the program's repairs keep them, once the bookings are written: every
// account's sums, count and last text, every booking type's balance and count, every group's count of
// accounts and deletion lock; the flags and codes the program's own new rows leave blank filled as the
// program keeps them.
void SettleMasterRows(const GeneratedYear& out) {
    // Filled while the accounts are updated and read when the groups are, so the accounts pass has
    // to come first. The system accounts count too, as they are rows of the same table.
    QHash<int, int> accountsPerGroup;
    UpdateEach(out.accounts, [&](const db::DbfFile& f, const char* rec) {
        const QString knr = QString::fromLatin1(f.RawValue(rec, FieldOf(f, "KNR")));
        const int number = knr.trimmed().toInt();
        // An account without bookings is missing from the totals and gets zeros, which is what
        // value() returns for an absent key.
        const int count = out.bookingsPerAccount.value(knr);
        std::vector<std::pair<int, QVariant>> c;
        const auto set = [&](const char* name, const QVariant& v) { c.emplace_back(FieldOf(f, name), v); };
        for (const char* name : {"KBR", "KBR_H"})
            set(name, Money(out.grossPerAccount.value(knr)));
        for (const char* name : {"KNE", "KNE_H"})
            set(name, Money(out.netPerAccount.value(knr)));
        for (const char* name : {"KST", "KST_H"})
            set(name, Money(out.taxPerAccount.value(knr)));
        set("SREC", count);
        // Without bookings there is no last text, and KTE keeps what it has.
        if (count > 0)
            set("KTE", out.lastTextOfAccount.value(knr));
        // Only blank flags are filled; one that already has a value is kept.
        for (const char* flag : {"KL1", "KL2", "KL3"})
            if (f.IsBlank(rec, FieldOf(f, flag)))
                set(flag, false);
        if (f.RawValue(rec, FieldOf(f, "KEA")) == "5") {
            if (f.IsBlank(rec, FieldOf(f, "KM2")))
                set("KM2", QStringLiteral("A"));
            // KKZ is emptied on accounts of kind 5 except for these three, which keep the code
            // they came with.
            if (number != kKtoSplit && number != kKtoVStInvest && number != kKtoUStPaid)
                set("KKZ", QString());
        }
        // The group is counted by its number, not its text, so "  1" counts for 1 and a blank
        // field for 0.
        ++accountsPerGroup[QString::fromLatin1(f.RawValue(rec, FieldOf(f, "GNR"))).trimmed().toInt()];
        return c;
    });
    UpdateEach(out.types, [&](const db::DbfFile& f, const char* rec) {
        const QString bba = QString::fromLatin1(f.RawValue(rec, FieldOf(f, "BBA")));
        // A blank opening amount counts as zero. The balance is the opening plus income minus
        // expenses: 0 with 500.00 in and 120.00 out gives 380.00.
        const qint64 opening = Cents(f.Number(rec, FieldOf(f, "ASA_A")).value_or(0));
        return std::vector<std::pair<int, QVariant>>{
            {FieldOf(f, "ABR"),
             Money(opening + out.incomePerType.value(bba) - out.expensePerType.value(bba))},
            {FieldOf(f, "SREC"), out.bookingsPerType.value(bba)}};
    });
    QSet<int> counted; // a group's accounts count on its first row
    UpdateEach(out.groups, [&](const db::DbfFile& f, const char* rec) {
        const int gnr = QString::fromLatin1(f.RawValue(rec, FieldOf(f, "GNR"))).trimmed().toInt();
        // Tested before the insert, so the first row of a group gets the number of accounts and
        // any further row with the same number gets 0.
        const bool first = !counted.contains(gnr);
        counted.insert(gnr);
        // Numbers below 10 are locked against deletion, which covers the system groups 0, 1 and 2;
        // the groups 10, 20 and 30 from WriteGroups stay unlocked.
        return std::vector<std::pair<int, QVariant>>{
            {FieldOf(f, "SDEL"), gnr < 10}, {FieldOf(f, "SREC"), first ? accountsPerGroup.value(gnr) : 0}};
    });
}

} // namespace

GeneratedYear GenerateYear(const QString& dataFolder, const YearPlan& plan) {
    GeneratedYear out;
    // A plan without a year means the current one.
    out.year = plan.year > 0 ? plan.year : sys::Today().year();
    if (plan.bookings < 0 || plan.bookings > 99999)
        RaiseError(QStringLiteral("Ein Jahr fasst höchstens 99999 Buchungen, nicht %1.").arg(plan.bookings));
    out.folder = QDir(dataFolder).filePath(plan.client);
    if (!QDir().mkpath(out.folder))
        RaiseError(QStringLiteral("Der Ordner '%1' kann nicht angelegt werden.").arg(out.folder));
    const QDir folder(out.folder);
    out.groups = folder.filePath(BuildClientYearFileName(plan.client, out.year, 'P'));
    out.accounts = folder.filePath(BuildClientYearFileName(plan.client, out.year, 'O'));
    out.types = folder.filePath(BuildClientYearFileName(plan.client, out.year, 'R'));
    out.bookings = folder.filePath(BuildClientYearFileName(plan.client, out.year, 'U'));

    // through the program's own creation, so the files are what the program makes
    const std::pair<const QString*, const char*> tables[] = {{&out.types, kCreateBelegart},
                                                             {&out.groups, kCreateGliederung},
                                                             {&out.accounts, kCreateKonten},
                                                             {&out.bookings, kCreateBuchungen}};
    for (const auto& [path, create] : tables) {
        // Existing tables are not overwritten, so a second run for the same client and year in the
        // same folder ends here.
        if (QFileInfo::exists(*path))
            RaiseError(QStringLiteral("Die Tabelle '%1' gibt es schon.").arg(*path));
        if (!CreateTableFmt(*path, QString::fromLatin1(create), false))
            RaiseError(QStringLiteral("Die Tabelle '%1' wurde nicht angelegt.").arg(*path));
    }
    CheckSignature(out.types, kSignatureBelegart);
    CheckSignature(out.groups, kSignatureGliederung);
    CheckSignature(out.accounts, kSignatureKonten);
    CheckSignature(out.bookings, kSignatureBuchungen);

    // MakeAccounts draws first and WriteBookings goes on from there, so a different number of
    // accounts also changes the bookings made from the same seed.
    std::mt19937 rng(plan.seed);
    const std::vector<Account> accounts = MakeAccounts(plan.accounts, rng);
    for (const Account& a : accounts)
        out.accountNumbers << a.knr;
    out.typeCodes << QStringLiteral("AA");
    // The plan's number includes AA and is held between 1 and 99: 4 gives AA, 01, 02 and 03, while
    // 0 leaves AA alone.
    for (int i = 1; i < std::clamp(plan.bookingTypes, 1, 99); ++i)
        out.typeCodes << QString::asprintf("%02d", i);

    // the rows every new year starts with, then the user's
    const QString currency = out.year > 2001 ? QStringLiteral("EUR") : QStringLiteral("ATS");
    InsertSystemBelegart(out.types, currency);
    InsertSystemGliederung(out.groups);
    InsertSystemKonten(out.accounts);
    WriteTypes(out.types, out.typeCodes, currency);
    WriteGroups(out.groups);
    WriteAccounts(out.accounts, accounts);
    WriteBookings(out.bookings, out.year, plan.bookings, accounts, out.typeCodes, rng, out);
    // Needs the totals WriteBookings has gathered in `out`, and also goes over the system rows
    // inserted above.
    SettleMasterRows(out);
    return out;
}

void GenerateDataFolder(const QString& dataFolder, const FolderPlan& plan) {
    const int thisYear = sys::Today().year();
    for (int c = 1; c <= plan.clients; ++c) {
        for (int y = 0; y < plan.years; ++y) {
            YearPlan year;
            year.client = QString::asprintf("%03d", c);
            // The years run backwards from the current one: three years mean this year and the two
            // before it.
            year.year = thisYear - y;
            year.accounts = plan.accounts;
            year.bookingTypes = 4;
            year.bookings = plan.bookings;
            // Each client and year gets its own seed, so the books differ but can be made again:
            // client 2 in the year before this one adds 201. The seeds stay distinct up to 100
            // years per client.
            year.seed = plan.seed + uint32_t(c * 100 + y);
            GenerateYear(dataFolder, year);
        }
    }
}

void ForgetKeptCopies(const QString& file) {
    static qint64 tick = 0;
    // A modification time one minute behind the clock, with a counter in the nanoseconds, so two
    // calls within the same second still give different times. At second 1000 the first call gives
    // 940 s and 1 ns.
    const qint64 ns = (QDateTime::currentSecsSinceEpoch() - 60) * 1'000'000'000 + ++tick;
    // The first entry leaves the access time as it is, the second sets the modification time. The
    // content of the file is not touched.
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) != 0)
        RaiseError(QStringLiteral("Die Zeit der Datei '%1' kann nicht gesetzt werden.").arg(file));
    // The indexes held in this process are dropped as well.
    db::KeyIndex::ClearCache();
}

TYearFiles YearFilesOf(const GeneratedYear& year) {
    TYearFiles files;
    files.buch = year.bookings;
    files.konto = year.accounts;
    files.beleg = year.types;
    files.year = year.year;
    // The period is the whole calendar year of the generated tables.
    files.firstDay = QDate(year.year, 1, 1);
    files.lastDay = QDate(year.year, 12, 31);
    return files;
}

bool GenerateBenchYear(const QString& dataFolder, GeneratedYear& year, const YearPlan& plan) {
    try {
        // Assigned only when generation succeeds, so after a failure `year` still holds what the
        // caller passed in.
        year = GenerateYear(dataFolder, plan);
    } catch (const AppException& e) {
        std::fprintf(stderr, "generating the year failed: %s\n", e.what());
        return false;
    }
    // Goes to stderr, like the failure message, which keeps it out of results written to stdout.
    std::fprintf(stderr, "generated %d bookings (%lld bytes)\n", year.bookingCount,
                 QFileInfo(year.bookings).size());
    QThread::sleep(3); // let the generated files settle
    return true;
}

} // namespace bench
