#pragma once

#include "bookkeeping/ledger/YearFiles.h"
#include "core/model/YContext.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

// Walks the live records of a bookings file in 256 KB batches; `fn(recno, record)` answers whether to go on.
template <typename Fn> void ForEachRecord(db::DbfFile& file, Fn&& fn) {
    const uint32_t count = file.RecordCount();
    const int length = file.recordLength();
    const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / length));
    QByteArray buffer;
    for (uint32_t first = 1; first <= count; first += batch) {
        const uint32_t n = file.ReadRecords(first, std::min(batch, count - first + 1), buffer);
        for (uint32_t i = 0; i < n; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * length;
            if (!db::DbfFile::IsDeleted(rec) && !fn(first + i, rec))
                return;
        }
        if (n == 0)
            break;
    }
}

// The highest running number REC_NO of the records shown to it. REC_NO is a right-aligned whole number:
// as text of its fixed width the larger number is the larger text (blanks sort below digits), so the
// maximum needs no parsing of every row.
class TMaxRecNo {
public:
    explicit TMaxRecNo(const db::DbfFile& file)
        : def_(file.fields()[size_t(file.FieldIndex(QStringLiteral("REC_NO")))]), max_(def_.width, ' ') {}

    void Add(const char* record) {
        const char* text = record + def_.offset;
        const char* max = max_.constData(); // read without a detach check per byte
        int i = 0;
        while (i < def_.width && text[i] == max[i])
            ++i;
        if (i < def_.width && uchar(text[i]) > uchar(max[i]) && text[def_.width - 1] != ' ')
            std::memcpy(max_.data(), text, size_t(def_.width));
    }
    // The highest number seen; 0 when none.
    qint32 Value() const { return qint32(max_.trimmed().toLong()); }

private:
    const db::FieldDef& def_;
    QByteArray max_;
};

// A numeric column's stored text ("  -123.45", right-aligned) as money, exactly; blank is 0. The usual
// form is read by the codec's quick path (postings read every amount of their rows through here).
inline Money AmountOf(QByteArrayView text) {
    qint64 scaled = 0;
    if (db::PlainScaled(text.data(), text.size(), scaled))
        return Money::FromScaled(scaled);
    return Money::TryFromDecimalBytes(text).value_or(Money());
}

// The bytes of a field in a raw record.
inline QByteArrayView FieldBytes(const db::DbfFile& file, const char* rec, int field) {
    const db::FieldDef& f = file.fields()[size_t(field)];
    return QByteArrayView(rec + f.offset, f.width);
}

// The sums that the tax context's aggregate queries give for accounts ("(u.knr = ...)": BBR, BNE, BST,
// BST_1, BBR_H1, BBR_H2, BBR_SPL, count) and booking types ("(u.bba = ...)": BBR_H1, BBR_H2, count), over
// every live row shown to Add; collected record by record so a change needs one read of the year.
class TPassSums {
public:
    struct TType {
        QString BBA;
        Money receipts, payments;
        int count = 0;
    };

    TPassSums(const db::DbfFile& file, const QStringList& knrs, const QStringList& bbas);
    void Add(const char* rec) {
        AddToAccounts(rec);
        AddToTypes(rec);
    }
    void AddToAccounts(const char* rec);
    void AddToTypes(const char* rec);

    std::vector<TKto> kto;    // in the order of the accounts given
    std::vector<TType> types; // in the order of the types given

private:
    int knrAt_ = 0, bbaAt_ = 0;                 // offsets of the key columns in a record
    std::vector<QByteArray> knrKeys_, bbaKeys_; // the column's bytes as stored
    struct TSpan {
        int offset, width, decimals;
    };
    TSpan amounts_[7] = {}; // BBR, BNE, BST, BST_1, BBR_H1, BBR_H2, BBR_SPL
    Money Amount(const char* rec, int i) const {
        // the layout this program writes, all digits at once (the record's earlier bytes make the 16)
        const TSpan& s = amounts_[i];
        qint64 scaled = 0;
        if (s.offset + s.width >= 16 && db::FixedScaled16(rec + s.offset, s.width, s.decimals, scaled))
            return Money::FromScaled(scaled);
        return AmountOf(QByteArrayView(rec + s.offset, s.width));
    }
};

// New values of some fields of one record, with the values they replace.
struct TRecordChange {
    db::DbfFile* file = nullptr;
    uint32_t recno = 0;
    std::vector<std::pair<int, QVariant>> values, old;
};

// Writes every change or none. All values are encoded before the first write, so a value that does not fit
// its field is refused with nothing written; when a write fails on the way, the records written so far get
// their old values back and the failure is raised. The caller holds the files' writers' locks from reading
// the old values until this returns.
void WriteAllOrNothing(const std::vector<TRecordChange>& changes);

// Adds to `sums` the live rows of its accounts and booking types that the year's KNR and BBA index tags
// point to, reading only those rows; false, with nothing added, when the year has no usable index (the
// caller reads the year whole then).
bool AddIndexedRows(db::DbfFile& file, TPassSums& sums);

// Calls `fn(recno, record)` with every live row of a small key table (accounts by KNR, booking types by
// BBA) whose key column holds `key` exactly as an SQL condition "(column = key)" finds it, in record order,
// found through the table's index tag; only those rows and index pages are read. False, with nothing called,
// when the table has no usable tag for the column (the caller goes through SQL then).
bool ForEachKeyRow(db::DbfFile& table, const QString& column, const QString& key,
                   const std::function<void(uint32_t recno, const char* record)>& fn);

// A column's value of one row by the column's name, as SQL hands it out; throws for a missing column.
using TColumnValue = std::function<QVariant(const char* column)>;

// Calls `fn` with the first row (in record order) of a small key table whose key column holds `key`, as
// ForEachKeyRow finds it, and not at all when there is none. False when the table cannot be opened, has no
// usable tag or lacks a column `fn` asks for (the caller goes through SQL then): `fn` should keep what it
// makes only once it has made all of it.
bool WithFirstKeyRow(const QString& tableFile, const QString& column, const QString& key,
                     const std::function<void(const TColumnValue& value)>& fn);

// New values of columns by name.
using TFieldValues = std::vector<std::pair<QString, QVariant>>;

// Writes `values(table, record)` into every row of a small key table whose key column holds `key` (as
// ForEachKeyRow finds them), by record number under the table's change lock, as an SQL update of those
// columns "WHERE (column = key)" writes them. False, with nothing written, when the table cannot be opened,
// has no usable tag or lacks a column named (the caller goes through SQL then).
bool UpdateKeyRows(const QString& tableFile, const QString& column, const QString& key,
                   const std::function<TFieldValues(const db::DbfFile&, const char* record)>& values);

// An account's sums (KBR, KNE, KST, SREC) into the accounts table, with `more` columns (texts) in the same
// update: by record number through the KNR tag, else through SQL.
void WriteKontoSums(const QString& kontoFile, const TKto& kto, const TFieldValues& more = {});

// A booking type's balance (its opening balance plus net) and row count into the booking types table: by
// record number through the BBA tag, else through SQL.
void WriteBelegSums(const QString& belegFile, const QString& bba, Money net, int count);

// The sums of the accounts and booking types of `sums` into the year's accounts and booking-type tables.
void WriteSums(const TYearFiles& files, const TPassSums& sums);
// Recomputes the sums of the given accounts and booking types from their rows (by the index tags, else in
// one read of the year's bookings).
void RecomputeSums(const TYearFiles& files, db::DbfFile& file, const QStringList& accounts,
                   const QStringList& types);

// The rows of a booking type that its running balance runs over: every row, or those dated from `from` to
// `to` (an invalid date leaves that end open); with `withoutSplitParts` the rows with BBR_SPL 0 are left out.
struct TBelegBalanceScope {
    QDate from, to;
    bool withoutSplitParts = false;
};

// The running balance BSA of the booking type `code` over its rows of the scope in an open bookings file,
// in CHRON order (rows of the same CHRON in file order) starting from `start`; with `clearFirst` every
// other row gets BSA 0. Computed only: the changes of the rows whose BSA differs, for WriteAllOrNothing;
// `inScope` (when given) learns how many rows the balance runs over.
std::vector<TRecordChange> BelegRunningBalanceChanges(db::DbfFile& file, const QString& code, bool clearFirst,
                                                      Money start, const TBelegBalanceScope& scope = {},
                                                      int* inScope = nullptr);

// A row of a booking type's running balance: its record, its balance and the balance it holds.
struct TBelegBalanceRow {
    uint32_t recno;
    uint32_t key; // where its CHRON lies in the pass that found it
    Money value, old;
};

// The running balance of BelegRunningBalanceChanges without the clearing of other rows, computed in one
// pass that keeps 36 bytes a row of the scope and written in batches of records, each batch under one change
// lock: the memory of the write does not grow with the year's other bookings and holds no change list. The
// caller holds the file's writers' lock from the computing until Write (and any TakeBack) returned.
class TBelegBalanceWrite {
public:
    TBelegBalanceWrite(db::DbfFile& file, const QString& code, Money start, const TBelegBalanceScope& scope);

    // The rows the balance runs over, and those whose stored balance differs.
    int rows() const { return rows_; }
    int changed() const { return int(changes_.size()); }
    // Writes the balances that differ. A balance that does not fit the field is refused before anything is
    // written; when a write fails, the rows written get their old balances back and the failure is raised.
    void Write();
    // Gives the rows that Write wrote their old balances back (when a later step fails).
    void TakeBack();

    static int batchRows; // records written under one change lock

private:
    void WriteBatch(size_t first, size_t end, bool old);

    db::DbfFile& file_;
    int bsa_;
    int rows_ = 0;
    std::vector<TBelegBalanceRow> changes_; // record order
    size_t written_ = 0;                    // changes_[0, written_) are written, or may be
};
