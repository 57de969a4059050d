#pragma once

#include "platform/report/ReportData.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class DbfFile;
class RecordScan;
} // namespace db

namespace rpt {

// The records of a list of record numbers in report order, held a block of rows at a time: each block's
// records are fetched in ascending order, records close together in one read of at most 256 KB. Rows in
// file order want small blocks; rows spread over the file (an account's bookings) large ones, so that
// their records lie close enough to be read together.
class RecordBlocks {
public:
    // The record of `row`; `recnos` holds the record number of every row. Throws when the file no longer
    // holds a record.
    const char* Record(db::DbfFile& file, const std::vector<uint32_t>& recnos, int row) {
        if (first_ < 0 || row < first_ || row >= first_ + int(at_.size()))
            Load(file, recnos, row - row % std::max(1, blockRows));
        return records_.constData() + at_[size_t(row - first_)];
    }
    // Forgets the block held.
    void Clear();

    int blockRows = 1024; // rows whose records are held at a time

private:
    void Load(db::DbfFile& file, const std::vector<uint32_t>& recnos, int first);

    int first_ = -1;               // the block's first row; -1 none
    std::vector<uint32_t> at_;     // per row of the block: offset of its record in records_
    QByteArray records_;           // the block's records
    QByteArray run_;               // one read's records
    std::vector<uint32_t> wanted_; // the block's record numbers, ascending
};

// The records of one table a report runs over, picked by one pass of the record scan and put in the order
// of key fields; only the record numbers are kept, and the records are read back a block of rows at a
// time as the report reaches them, adjacent records in one read. A year's report then costs one read of
// its file for the pick and about one more for the printed rows, and its memory does not grow with the rows.
//
// The values are those the SQL engine gives for the same columns: a text trimmed, a whole number of a
// field without decimals as an integer, a blank number or date as NULL, a logical as a bool. The order is
// that of "ORDER BY <fields>, rowid": texts by their UTF-8 bytes with trailing blanks ignored, blank
// numbers and dates first.
class ScanDataSource : public DataSource {
public:
    // `path`: the table file, found without regard to case. `fields`: the columns the report reads; none
    // for every field of the table (known once open).
    ScanDataSource(QString path, QStringList fields);
    ~ScanDataSource() override;

    // Sets the scan's conditions before the pass.
    std::function<void(db::RecordScan& scan)> where;
    // Keeps only records whose date field lies in from..to, both included (a blank date never does), as
    // "(field >= :from) AND (field <= :to)" does.
    void KeepDatesBetween(const QString& field, const QDate& from, const QDate& to);
    // A further test of each record that meets them; every such record is kept when unset.
    std::function<bool(const db::RecordScan& scan)> keep;
    // The order: these fields ascending (C, D, N or F), then the record number.
    QStringList orderBy;
    // Rows whose records are held at a time (1024 unless set).
    void SetBlockRows(int rows) { blocks_.blockRows = rows; }

    void Open() override;
    void Close() override;
    int RecordCount() const override { return int(recnos_.size()); }
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;

    // A stored date as SQL reads it: "yyyymmdd" of a valid day; nullopt for anything else (NULL).
    static std::optional<QDate> StoredDate(const char* field, int width);

    // The record number of a row.
    uint32_t RecordNumber(int row) const { return recnos_[size_t(row)]; }
    // The open table (between Open and Close).
    db::DbfFile& file() const { return *file_; }

private:
    struct KeyPart {
        int field = 0;  // of the table
        int offset = 0; // in the row's key
        int width = 0;  // bytes in the key
        char type = 'C';
    };
    void Pick();
    void Sort(const QByteArray& keys, int keyWidth, bool plainBytes);
    [[noreturn]] void NotANumber(uint32_t recno, int field) const;

    QString path_;
    QString dateField_; // KeepDatesBetween's field, when set
    QByteArray dateFrom_, dateTo_;
    QStringList names_;
    bool allFields_ = false; // names_ are the table's fields
    std::unique_ptr<db::DbfFile> file_;
    std::vector<int> columns_; // field of the table per column
    std::vector<KeyPart> key_;
    std::vector<uint32_t> recnos_; // the rows' records, in report order
    mutable RecordBlocks blocks_;  // the rows' records as they are read
};

} // namespace rpt
