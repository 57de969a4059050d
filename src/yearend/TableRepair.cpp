#include "yearend/TableRepair.h"

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/Table.h"
#include "platform/system/PathLookup.h"
#include "yearend/TableStructure.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace {

bool IsEmpty(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

QString RightAligned(int n, int width) {
    return QStringLiteral("%1").arg(n, width);
}

QString FolderOf(const QString& file) {
    return QFileInfo(sys::FindPathNoCase(file)).path() + QLatin1Char('/');
}

// The year's bookings table beside another table of the year.
QString BookingsOf(const QString& yearFile) {
    const QFileInfo info(sys::FindPathNoCase(yearFile));
    QString name = info.fileName();
    name[7] = name[7].isLower() ? u'u' : u'U';
    return sys::FindPathNoCase(info.path() + QLatin1Char('/') + name);
}

// Runs a repair that resets the year's sums: under the writers' lock of the year's bookings, with the year
// marked before; a refused repair takes a mark it set away again.
void ResettingSums(const QString& yearFile, const std::function<void()>& repair) {
    const QString buch = BookingsOf(yearFile);
    if (!QFileInfo::exists(buch)) {
        repair(); // no bookings, no sums to recompute
        return;
    }
    const auto file = OpenYearTable(buch);
    const db::WritersLock lock(*file, db::kWritersWaitMs);
    if (!lock.held())
        RaiseNotOpened(buch, ErrorKind::InUse, WritersBusyCause());
    const bool markedBefore = SumsMarked(buch);
    MarkSumsOpen(buch);
    try {
        repair();
    } catch (const AppException&) {
        if (!markedBefore)
            MarkSumsWritten(buch);
        throw;
    }
}

// Runs a repair of a table component and gives it back the open state it had.
void KeepingOpenState(db::Table& table, const std::function<void()>& repair) {
    const bool wasOpen = table.active();
    table.Close();
    repair();
    if (wasOpen)
        table.Open();
}

// The rules of one account row (the groups known by their number, each counting its accounts).
class TAccountRules {
public:
    TAccountRules(const TRowCopy& copy, const QHash<QString, uint32_t>& groups, QHash<uint32_t, int>& counts)
        : copy_(copy), groups_(groups), counts_(counts) {}

    void Apply(TTableRow& row) const {
        row_ = &row;
        const int n = IntOf(Get("KNR"));
        int g = IntOf(Get("GNR"));
        const QChar u = FirstNonBlank(Get("KEA").toString()); // the kind as stored
        const QChar w = FirstNonBlank(Get("KSZ").toString()); // the tax kind as stored; null: none
        if (g == 0 && (u == u'1' || u == u'2'))
            g = u.digitValue();
        for (const char* sum : {"KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H", "SREC"})
            Set(sum, 0);
        const QString account =
            QStringLiteral("%1 %2").arg(Get("KNR").toString().trimmed(), Get("KBE").toString().trimmed());
        Set("KNR", RightAligned(n, 4));
        Set("GNR", RightAligned(g, 3));
        QChar kart;
        try {
            kart = GetKurzKontoArt(u);
        } catch (const AppException& e) {
            RaiseError(QStringLiteral("%1\n(Konto %2, Kontoart '%3')")
                           .arg(e.message(), account, u.isNull() ? QString() : QString(u)));
        }
        Set("KART", QString(kart));
        if (IsEmpty(Get("KBR_VOR")))
            Set("KBR_VOR", 0);
        if (IsEmpty(Get("KVS")) || Get("KVS").toString() > QLatin1String("2"))
            Set("KVS", QStringLiteral("0"));
        for (const char* flag : {"KL1", "KL2", "KL3"})
            if (IsEmpty(Get(flag)))
                Set(flag, false);
        const bool system = n == kKtoSplit || n == kKtoVStInvest || n == kKtoUStPaid;
        if (system)
            Set("KART", QStringLiteral("A"));
        if (n == kKtoSplit || n == kKtoUStPaid)
            Set("KEA", QStringLiteral("5"));
        ByKind(u, w, system);
        // A group that does not exist gives way to a system group; each group counts the accounts it
        // ends up with.
        if (!groups_.contains(Get("GNR").toString())) {
            const QString k = Get("KART").toString();
            Set("GNR", k == QLatin1String("E") ? GnrIncome : k == QLatin1String("A") ? GnrExpense : GnrNone);
        }
        const auto group = groups_.constFind(Get("GNR").toString());
        if (group != groups_.constEnd())
            ++counts_[group.value()];
    }

private:
    QVariant Get(const char* name) const { return (*row_)[size_t(copy_.Field(name))]; }
    void Set(const char* name, const QVariant& value) const { (*row_)[size_t(copy_.Field(name))] = value; }
    void SetWhenEmpty(const char* name, const QString& value) const {
        if (IsEmpty(Get(name)))
            Set(name, value);
    }

    // VAT code, tax kind and form code by the account kind.
    void ByKind(QChar u, QChar w, bool system) const {
        const QString zero = QStringLiteral("0");
        const QString noCode = QStringLiteral("   0");
        const bool turnoverOrNone = w.isNull() || w == kTaxKindTurnover;
        switch (u.unicode()) {
        case '0':
            Set("KMS", QString());
            Set("KSZ", QString());
            SetWhenEmpty("KKZ", noCode);
            break;
        case '1':
            SetWhenEmpty("KMS", zero);
            Set("KSZ",
                Get("KMS").toString() == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("U"));
            SetWhenEmpty("KKZ", noCode);
            break;
        case '2':
            if (w == u'V' && Get("KMS").toString() > QLatin1String("7"))
                Set("KMS", zero);
            if (turnoverOrNone)
                Set("KSZ", QStringLiteral("V"));
            SetWhenEmpty("KKZ", noCode);
            break;
        case '3':
        case '4':
            if (turnoverOrNone)
                Set("KSZ", QStringLiteral("V"));
            Set("KKZ", QString());
            break;
        case '5':
            Set("KMS", QString());
            Set("KSZ", QString());
            if (system)
                SetWhenEmpty("KKZ", noCode);
            else
                Set("KKZ", QString());
            SetWhenEmpty("KM2", QStringLiteral("A"));
            break;
        case '6':
            SetWhenEmpty("KMS", zero);
            Set("KSZ", QStringLiteral("U"));
            Set("KKZ", QString());
            break;
        case '7':
            SetWhenEmpty("KMS", zero);
            Set("KSZ", QStringLiteral("U"));
            break;
        default:
            break;
        }
    }

    const TRowCopy& copy_;
    const QHash<QString, uint32_t>& groups_; // group number as stored -> record of its first row
    QHash<uint32_t, int>& counts_;           // accounts per group record
    mutable TTableRow* row_ = nullptr;       // the row being repaired
};

// Drops the rows whose field is empty.
void DropEmpty(std::vector<TTableRow>& rows, int field) {
    std::erase_if(rows, [field](const TTableRow& row) { return IsEmpty(row[size_t(field)]); });
}

// The system rows of a kind (of booking types: with that currency), made once per process: they never
// change, and each is made in a scratch table, which messages name as `table`, the table they are for.
std::vector<TTableRow> SystemRowsOnce(const QString& folder, const QString& table, TTableKind kind,
                                      const QString& currency = {}) {
    static std::mutex mutex;
    static std::map<std::pair<int, QString>, std::vector<TTableRow>> made;
    const std::lock_guard<std::mutex> guard(mutex);
    const auto key = std::make_pair(int(kind), currency);
    auto it = made.find(key);
    if (it == made.end()) {
        std::function<void(const QString&)> insert;
        switch (kind) {
        case TTableKind::Gliederung:
            insert = InsertSystemGliederung;
            break;
        case TTableKind::Konten:
            insert = InsertSystemKonten;
            break;
        default:
            insert = [&currency](const QString& scratch) { InsertSystemBelegart(scratch, currency); };
        }
        it = made.emplace(key, SystemRows(folder, kind, insert, table)).first;
    }
    return it->second;
}

// A stored record of a table in the current layout, looked at as bytes the way the rules read its values.
class TStored {
public:
    explicit TStored(const db::DbfFile& file) : file_(file), fields_(file.fields()) {}

    void Point(const char* record) { rec_ = record; }
    int Field(const char* name) const { return RequiredField(file_, name); }

    QByteArrayView Bytes(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        return QByteArrayView(rec_ + d.offset, d.width);
    }
    // Printable ASCII only: the rules' tests on the text (blank, first character, comparisons) answer the
    // same on the bytes.
    bool Plain(int f) const {
        return std::all_of(Bytes(f).begin(), Bytes(f).end(), [](char c) { return c >= ' ' && c <= '~'; });
    }
    bool Blank(int f) const {
        return std::all_of(Bytes(f).begin(), Bytes(f).end(), [](char c) { return c == ' '; });
    }
    // The text without its trailing blanks.
    QByteArrayView Text(int f) const {
        QByteArrayView t = Bytes(f);
        while (!t.isEmpty() && t.back() == ' ')
            t.chop(1);
        return t;
    }
    // Whether the field holds `text` as the table writes it (cut to the field, blanks after it).
    bool Is(int f, QByteArrayView text) const {
        const QByteArrayView b = Bytes(f);
        const qsizetype n = std::min(text.size(), b.size());
        return b.first(n) == text.first(n) &&
               std::all_of(b.begin() + n, b.end(), [](char c) { return c == ' '; });
    }
    char First(int f) const {
        for (const char c : Bytes(f))
            if (c > ' ')
                return c;
        return 0;
    }
    // The whole number of a text field as IntOf reads it; 0 when it is none.
    int Int(int f) const {
        const QByteArrayView t = Text(f).trimmed();
        bool ok = false;
        const int n = QByteArray::fromRawData(t.data(), t.size()).toInt(&ok);
        return ok ? n : 0;
    }
    // Whether a number field holds the amount (in 1/10000) as the table writes it.
    bool IsAmount(int f, qint64 scaled) const {
        const db::FieldDef& d = fields_[size_t(f)];
        return db::HoldsScaled(rec_ + d.offset, d.width, d.decimals, scaled);
    }
    // A logical the rules set to False when it is empty: stored as T or F.
    bool Flag(int f) const { return Bytes(f) == "T" || Bytes(f) == "F"; }
    // An amount the rules set to 0 when it is empty.
    bool Amount(int f) const { return !Blank(f) && file_.AsWritten(rec_, f); }
    bool AsWritten(int f) const { return file_.AsWritten(rec_, f); }
    // Every field as written, but those in `skip`.
    bool AllAsWritten(const std::vector<int>& skip) const {
        // the fields to skip as bits, for the first 64 fields; later ones looked up
        uint64_t skipped = 0;
        for (const int f : skip)
            if (f >= 0 && f < 64)
                skipped |= uint64_t(1) << f;
        for (int f = 0; f < int(fields_.size()); ++f) {
            const bool skip1 =
                f < 64 ? (skipped >> f & 1) != 0 : std::find(skip.begin(), skip.end(), f) != skip.end();
            if (!skip1 && !file_.AsWritten(rec_, f))
                return false;
        }
        return true;
    }

private:
    const db::DbfFile& file_;
    const std::vector<db::FieldDef>& fields_;
    const char* rec_ = nullptr;
};

// The numbers of the system rows of a kind, as IntOf reads their key `key`; made once per process.
const QSet<int>& SystemNumbers(const QString& folder, const QString& table, TTableKind kind,
                               const char* key) {
    static std::mutex mutex;
    static std::map<int, QSet<int>> made;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (const auto it = made.find(int(kind)); it != made.end())
            return it->second;
    }
    const std::vector<TTableRow> rows = SystemRowsOnce(folder, table, kind);
    const std::vector<db::FieldDef> fields = CurrentFields(kind);
    const auto field = std::find_if(fields.begin(), fields.end(), [key](const db::FieldDef& f) {
        return f.name.compare(QLatin1String(key), Qt::CaseInsensitive) == 0;
    });
    QSet<int> numbers;
    for (const TTableRow& row : rows)
        numbers.insert(IntOf(row[size_t(field - fields.begin())]));
    const std::lock_guard<std::mutex> guard(mutex);
    return made.emplace(int(kind), numbers).first->second;
}

} // namespace

void RepairAccountGroupRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder) {
    const size_t gnr = size_t(copy.Field("GNR"));
    DropEmpty(rows, int(gnr));
    // One row per number (written "007" or "  7" alike), the first in file order; 3 to 9 are never kept.
    QSet<int> numbers;
    std::erase_if(rows, [&](const TTableRow& row) {
        const int n = IntOf(row[gnr]);
        if ((n >= 3 && n <= 9) || numbers.contains(n))
            return true;
        numbers.insert(n);
        return false;
    });
    for (const TTableRow& row : SystemRowsOnce(folder, copy.table(), TTableKind::Gliederung))
        if (!numbers.contains(IntOf(row[gnr])))
            rows.push_back(row);
    const size_t gart = size_t(copy.Field("GART"));
    for (TTableRow& row : rows) {
        const int n = IntOf(row[gnr]);
        const QChar k = FirstNonBlank(row[gart].toString());
        row[gnr] = RightAligned(n, 3);
        for (const char* zero : {"GAUS", "GEIN", "SREC"})
            row[size_t(copy.Field(zero))] = 0;
        if (k == u'1')
            row[gart] = QStringLiteral("E");
        else if (k == u'2')
            row[gart] = QStringLiteral("A");
        row[size_t(copy.Field("SDEL"))] = n < 10;
    }
}

void RepairBookingTypeRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder,
                           int year) {
    const QString currency = CurrencyOfYear(year);
    DropEmpty(rows, copy.Field("BBA"));
    const auto at = [&copy](TTableRow& row, const char* name) -> QVariant& {
        return row[size_t(copy.Field(name))];
    };
    // the system row gets the currency of the last row: none in an empty table
    const QString systemCurrency = rows.empty() ? QString() : currency;
    bool system = false;
    for (TTableRow& row : rows) {
        at(row, "ABR") = at(row, "ASA_A"); // the reorganisation adds the year's bookings
        for (const char* flag : {"AART", "ACO", "ASALDO"})
            if (IsEmpty(at(row, flag)))
                at(row, flag) = false;
        for (const char* amount : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
            if (IsEmpty(at(row, amount)))
                at(row, amount) = 0;
        at(row, "AFWC") = currency;
        at(row, "SREC") = 0;
        system = system || at(row, "BBA").toString() == BelegSystem;
    }
    if (!system)
        for (const TTableRow& row :
             SystemRowsOnce(folder, copy.table(), TTableKind::Belegart, systemCurrency))
            rows.push_back(row);
}

void RepairAccountRows(std::vector<TTableRow>& rows, const TRowCopy& copy, const QString& folder,
                       const QHash<QString, uint32_t>& groups, QHash<uint32_t, int>& counts) {
    counts.clear();
    const size_t knr = size_t(copy.Field("KNR"));
    DropEmpty(rows, int(knr));
    // Only the missing system accounts are added: no account of the user is deleted.
    QSet<int> numbers;
    for (const TTableRow& row : rows)
        numbers.insert(IntOf(row[knr]));
    for (const TTableRow& row : SystemRowsOnce(folder, copy.table(), TTableKind::Konten))
        if (!numbers.contains(IntOf(row[knr])))
            rows.push_back(row);
    const TAccountRules rules(copy, groups, counts);
    for (TTableRow& row : rows)
        rules.Apply(row);
}

bool GroupRecordsKept(const db::DbfFile& file, const char* records, int count, const QString& folder,
                      QHash<QByteArray, int>& numbers) {
    numbers.clear();
    TStored r(file);
    const int gnr = r.Field("GNR"), gart = r.Field("GART"), gaus = r.Field("GAUS"), gein = r.Field("GEIN"),
              sdel = r.Field("SDEL"), srec = r.Field("SREC");
    const int length = file.recordLength();
    QSet<int> seen;
    for (int i = 0; i < count; ++i) {
        r.Point(records + qsizetype(i) * length);
        if (!r.Plain(gnr) || !r.Plain(gart))
            return false;
        // one row per number, none of 3 to 9, the number right-aligned
        const int n = r.Int(gnr);
        char aligned[16];
        if ((n >= 3 && n <= 9) || seen.contains(n) || !r.Is(gnr, RightAlignedBytes(n, 3, aligned)))
            return false;
        seen.insert(n);
        numbers.insert(r.Bytes(gnr).toByteArray(), i);
        const char k = r.First(gart);
        if (k == '1' || k == '2' || !r.AllAsWritten({srec}) || !r.IsAmount(gaus, 0) || !r.IsAmount(gein, 0) ||
            !r.Is(sdel, n < 10 ? "T" : "F"))
            return false;
    }
    const QSet<int>& system = SystemNumbers(folder, file.path(), TTableKind::Gliederung, "GNR");
    return std::all_of(system.begin(), system.end(), [&](int n) { return seen.contains(n); });
}

bool BookingTypeRecordsKept(const db::DbfFile& file, const char* records, int count, int year) {
    const QByteArray currency = CurrencyOfYear(year).toLatin1();
    TStored r(file);
    const int bba = r.Field("BBA"), abr = r.Field("ABR"), srec = r.Field("SREC"), afwc = r.Field("AFWC");
    const std::array<int, 3> flags{r.Field("AART"), r.Field("ACO"), r.Field("ASALDO")};
    const std::array<int, 3> amounts{r.Field("ABR_H"), r.Field("ASA_A"), r.Field("ASA_H")};
    const int length = file.recordLength();
    bool system = false;
    for (int i = 0; i < count; ++i) {
        r.Point(records + qsizetype(i) * length);
        if (!r.Plain(bba) || r.Blank(bba) || !r.AllAsWritten({abr, srec}) || !r.Is(afwc, currency))
            return false;
        for (const int f : flags)
            if (!r.Flag(f))
                return false;
        for (const int f : amounts)
            if (!r.Amount(f))
                return false;
        system = system || r.Text(bba) == BelegSystem.toLatin1();
    }
    return system; // a table without the system row (an empty one too) gets it
}

bool AccountRecordsKept(const db::DbfFile& file, const char* records, int count, const QString& folder,
                        const QHash<QByteArray, int>& groups, std::vector<int>& counts) {
    std::fill(counts.begin(), counts.end(), 0);
    TStored r(file);
    const int knr = r.Field("KNR"), kart = r.Field("KART"), kms = r.Field("KMS"), ksz = r.Field("KSZ"),
              kvs = r.Field("KVS"), kea = r.Field("KEA"), gnr = r.Field("GNR"), kkz = r.Field("KKZ"),
              kbrVor = r.Field("KBR_VOR"), km2 = r.Field("KM2");
    // the values the reorganisation adds anew
    const std::vector<int> later{r.Field("KBR"),   r.Field("KNE"),   r.Field("KST"),  r.Field("KBR_H"),
                                 r.Field("KNE_H"), r.Field("KST_H"), r.Field("SREC"), r.Field("KTE")};
    const std::array<int, 3> flags{r.Field("KL1"), r.Field("KL2"), r.Field("KL3")};
    const int length = file.recordLength();
    QSet<int> seen;
    for (int i = 0; i < count; ++i) {
        r.Point(records + qsizetype(i) * length);
        for (const int f : {knr, kart, kms, ksz, kvs, kea, gnr, kkz, km2})
            if (!r.Plain(f))
                return false;
        const int n = r.Int(knr);
        char aligned[16];
        if (!r.Is(knr, RightAlignedBytes(n, 4, aligned)) || !r.AllAsWritten(later))
            return false;
        seen.insert(n);
        const char u = r.First(kea); // the kind as stored
        const char w = r.First(ksz); // the tax kind as stored; 0: none
        if (u < '0' || u > '7')
            return false; // the repair refuses it with its message
        const bool system = n == kKtoSplit || n == kKtoVStInvest || n == kKtoUStPaid;
        const QChar letter = system ? u'A' : GetKurzKontoArt(QChar(u));
        const char k = char(letter.unicode());
        if (!r.Is(kart, QByteArrayView(&k, 1)) || !r.Amount(kbrVor))
            return false;
        const QByteArrayView vs = r.Text(kvs);
        if (vs.isEmpty() || vs.compare("2") > 0)
            return false;
        for (const int f : flags)
            if (!r.Flag(f))
                return false;
        if ((n == kKtoSplit || n == kKtoUStPaid) && !r.Is(kea, "5"))
            return false;
        // VAT code, tax kind and form code by the kind, as ByKind sets them
        const bool turnoverOrNone = w == 0 || w == char(kTaxKindTurnover.unicode());
        const bool codeKept = !r.Blank(kkz); // "   0" when empty
        bool kept = true;
        switch (u) {
        case '0':
            kept = r.Blank(kms) && r.Blank(ksz) && codeKept;
            break;
        case '1':
            kept = !r.Blank(kms) && r.Is(ksz, r.Is(kms, "N") ? "N" : "U") && codeKept;
            break;
        case '2':
            kept = !(w == 'V' && r.Text(kms).compare("7") > 0) && !turnoverOrNone && codeKept;
            break;
        case '3':
        case '4':
            kept = !turnoverOrNone && r.Blank(kkz);
            break;
        case '5':
            kept = r.Blank(kms) && r.Blank(ksz) && (system ? codeKept : r.Blank(kkz)) && !r.Blank(km2);
            break;
        case '6':
            kept = !r.Blank(kms) && r.Is(ksz, "U") && r.Blank(kkz);
            break;
        case '7':
            kept = !r.Blank(kms) && r.Is(ksz, "U");
            break;
        default:
            break;
        }
        if (!kept)
            return false;
        // the group: its own when it exists, else a system group by the kind letter
        int g = r.Int(gnr);
        if (g == 0 && (u == '1' || u == '2'))
            g = u - '0';
        const QByteArrayView number = RightAlignedBytes(g, 3, aligned);
        auto group = groups.constFind(QByteArray::fromRawData(number.data(), number.size()));
        if (group == groups.constEnd())
            group = groups.constFind((k == 'E' ? GnrIncome : k == 'A' ? GnrExpense : GnrNone).toLatin1());
        if (group == groups.constEnd() || !r.Is(gnr, group.key()))
            return false;
        if (size_t(group.value()) < counts.size())
            ++counts[size_t(group.value())];
    }
    const QSet<int>& system = SystemNumbers(folder, file.path(), TTableKind::Konten, "KNR");
    return std::all_of(system.begin(), system.end(), [&](int n) { return seen.contains(n); });
}

void RepairAccountGroupsFile(const QString& file, bool spareOldCopy) {
    const QString folder = FolderOf(file);
    const TRowsRewrite repair = [&](std::vector<TTableRow>& rows, const TRowCopy& copy) {
        RepairAccountGroupRows(rows, copy, folder);
    };
    RewriteTableRows(file, TTableKind::Gliederung, repair, spareOldCopy);
}

void RepairBookingTypesFile(const QString& file, bool spareOldCopy) {
    const int year = YearOfYearFile(file);
    const QString folder = FolderOf(file);
    const TRowsRewrite repair = [&](std::vector<TTableRow>& rows, const TRowCopy& copy) {
        RepairBookingTypeRows(rows, copy, folder, year);
    };
    ResettingSums(file, [&] { RewriteTableRows(file, TTableKind::Belegart, repair, spareOldCopy); });
}

void RepairAccountsFile(const QString& accountsFile, const QString& groupsFile, bool spareOldCopy) {
    std::unique_ptr<db::DbfFile> groups;
    try {
        groups = db::DbfFile::Open(groupsFile, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        RaiseNotOpened(groupsFile, e.kind(), e.message());
    }
    // The groups by number, each its first row.
    QHash<QString, uint32_t> groupOf;
    std::vector<uint32_t> groupRecords;
    db::RecordScan scan(*groups);
    const int gnr = scan.Field("GNR");
    const int srec = scan.Field("SREC");
    for (scan.Start(); scan.Next();) {
        groupRecords.push_back(scan.recno());
        const QString number = groups->Value(scan.record(), gnr).toString();
        if (!groupOf.contains(number))
            groupOf.insert(number, scan.recno());
    }
    const QString folder = FolderOf(accountsFile);
    QHash<uint32_t, int> counts;
    const TRowsRewrite repair = [&](std::vector<TTableRow>& rows, const TRowCopy& copy) {
        RepairAccountRows(rows, copy, folder, groupOf, counts);
    };
    ResettingSums(accountsFile,
                  [&] { RewriteTableRows(accountsFile, TTableKind::Konten, repair, spareOldCopy); });
    for (const uint32_t recno : groupRecords)
        groups->Update(recno, {{srec, counts.value(recno, 0)}});
}

void RepairAccountGroups(db::Table& groups) {
    KeepingOpenState(groups, [&groups] { RepairAccountGroupsFile(groups.path()); });
}

void RepairBookingTypes(db::Table& types) {
    KeepingOpenState(types, [&types] { RepairBookingTypesFile(types.path()); });
}

void RepairAccounts(db::Table& accounts, db::Table& groups) {
    accounts.Close();
    groups.Close();
    groups.SetIndexField({});
    RepairAccountsFile(accounts.path(), groups.path());
}
