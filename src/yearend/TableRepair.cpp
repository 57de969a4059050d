#include "yearend/TableRepair.h"

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/Table.h"
#include "platform/system/PathLookup.h"
#include "yearend/TableStructure.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <map>
#include <mutex>

namespace {

constexpr int kWritersWaitMs = 10000; // for a posting of another workstation to end

int IntOf(const QVariant& value) {
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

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
    const db::WritersLock lock(*file, kWritersWaitMs);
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
// change, and each is made in a scratch table.
std::vector<TTableRow> SystemRowsOnce(const QString& folder, TTableKind kind, const QString& currency = {}) {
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
        it = made.emplace(key, SystemRows(folder, kind, insert)).first;
    }
    return it->second;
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
    for (const TTableRow& row : SystemRowsOnce(folder, TTableKind::Gliederung))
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
    const QString currency = year < 2002 ? QStringLiteral("ATS") : QStringLiteral("EUR");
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
        for (const TTableRow& row : SystemRowsOnce(folder, TTableKind::Belegart, systemCurrency))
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
    for (const TTableRow& row : SystemRowsOnce(folder, TTableKind::Konten))
        if (!numbers.contains(IntOf(row[knr])))
            rows.push_back(row);
    const TAccountRules rules(copy, groups, counts);
    for (TTableRow& row : rows)
        rules.Apply(row);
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
