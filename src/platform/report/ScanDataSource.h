#pragma once

#include "platform/report/ReportData.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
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

// The records of a file read in aligned pieces, the last few pieces kept: rows that come in record order or
// nearly (a year booked about in date order, read in booking order) read each piece about once, in file
// order, and a record costs no copy of its own.
class RecordWindow {
public:
    // The record `recno`; throws when the file no longer holds it.
    const char* Record(db::DbfFile& file, uint32_t recno) {
        const Piece& p = pieces_[size_t(current_)];
        if (recno - p.first < p.count)
            return p.records.constData() + qsizetype(recno - p.first) * length_;
        return Load(file, recno);
    }
    // How many pieces a read of these records in this order loads, and how many different pieces they lie
    // in: the window pays where the two are about equal.
    // `perPiece`: records a piece holds.
    static std::pair<size_t, size_t> Loads(const std::vector<uint32_t>& recnos, uint32_t perPiece);
    // Records a piece of a file holds.
    uint32_t PerPiece(const db::DbfFile& file) const;
    // Forgets the pieces held.
    void Clear();

    static constexpr int kPieces = 8;                 // kept at a time
    static constexpr qint64 kPieceBytes = 128 * 1024; // records of a piece, at most
    int pieceRecords = 0;                             // records of a piece; 0: as many as fit kPieceBytes

private:
    struct Piece {
        uint32_t first = 0, count = 0; // records first .. first + count - 1
        uint64_t used = 0;             // when last asked for
        QByteArray records;
    };
    const char* Load(db::DbfFile& file, uint32_t recno);

    Piece pieces_[kPieces];
    int current_ = 0;
    int length_ = 0;
    uint64_t clock_ = 0;
};

// Stored dates ("yyyymmdd") already found days of the calendar, by a hash of their bytes: a year's bookings
// hold few dates, so a pass checks each about once. One memo per thread.
class KnownDays {
public:
    // Whether the stored date at `field` (8 bytes; `word` its db::DateWord) is a day of the calendar, as
    // ScanDataSource::IsStoredDate says; `number` then holds it as the number yyyymmdd.
    bool IsDay(const char* field, quint64 word, uint32_t& number);

private:
    struct Known {
        quint64 word = 0;
        uint32_t number = 0;
        bool set = false;
    };
    std::array<Known, 512> known_{};
};

// The records of one table a report runs over, picked by a pass of the record scan (in parts read at once,
// as db::ScanInParts splits it) and put in the order of key fields; only the record numbers are kept, and
// the records are read back a block of rows at a time as the report reaches them, adjacent records in one
// read. A year's report then costs one read of its file for the pick and about one more for the printed
// rows, and its memory does not grow with the rows.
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

    // Sets the scan's conditions before the pass: on each part's scan, the parts at once.
    std::function<void(db::RecordScan& scan)> where;
    // Keeps only records whose date field lies in from..to, both included (a blank date never does), as
    // "(field >= :from) AND (field <= :to)" does.
    void KeepDatesBetween(const QString& field, const QDate& from, const QDate& to);
    // A further test of each record that meets them; every such record is kept when unset. Called from the
    // parts at once: it must not change what it shares.
    std::function<bool(const db::RecordScan& scan)> keep;
    // The order: these fields ascending (C, D, N or F), then the record number.
    QStringList orderBy;
    // The rows in report order, as the caller picked them: Open then makes no pass of its own (conditions
    // and order are the caller's). Their records must not be deleted before the report is done.
    void UseRows(std::vector<uint32_t> recnos) {
        given_ = std::move(recnos);
        rowsGiven_ = true;
    }
    // Rows whose records are held at a time (1024 unless set), where the rows are read in blocks.
    void SetBlockRows(int rows) { blocks_.blockRows = rows; }
    // How the rows' records are read back: through a window of the file where their order is the record
    // order or nearly (RecordWindow), else in blocks of rows (RecordBlocks); or always one way.
    enum class ReadBack { ByOrder, Blocks, Window };
    ReadBack readBack = ReadBack::ByOrder;
    // Records of a piece of the window (as many as fit 128 KB unless set).
    void SetPieceRecords(int records) { window_.pieceRecords = records; }
    // Whether the rows' records are read through the window. Known once open.
    bool readsThroughWindow() const { return inWindow_; }

    void Open() override;
    void Close() override;
    int RecordCount() const override { return int(recnos_.size()); }
    int FieldIndex(const QString& field) const override;
    QVariant Value(int row, int column) const override;

    // A stored date as SQL reads it: "yyyymmdd" of a valid day; nullopt for anything else (NULL).
    static std::optional<QDate> StoredDate(const char* field, int width);
    // Whether StoredDate gives a date, without making one.
    static bool IsStoredDate(const char* field, int width);

    // The record number of a row.
    uint32_t RecordNumber(int row) const { return recnos_[size_t(row)]; }
    // The open table (between Open and Close).
    db::DbfFile& file() const { return *file_; }

private:
    struct KeyPart {
        int field = 0;      // of the table
        int offset = 0;     // in the row's key
        int width = 0;      // bytes in the key
        int at = 0;         // the field's offset in the record
        int fieldWidth = 0; // the field's bytes in the record
        char type = 'C';
    };
    struct PickedPart;
    void Pick();
    // The key of a record as one number when its fields hold digits only (dates, booking orders).
    bool DigitKey(const char* record, quint64& number) const;
    void AppendKey(const db::RecordScan& scan, PickedPart& part, int keyWidth) const;
    static void ToBytes(PickedPart& part, int keyWidth);
    static void PackAndSort(PickedPart& part);
    void MergeParts(std::vector<PickedPart>& parts);
    void ChooseReadBack();
    void Sort(const QByteArray& keys, int keyWidth, bool plainBytes);
    bool SortByBytes(const QByteArray& keys, int keyWidth);
    const char* RecordOf(int row) const {
        return inWindow_ ? window_.Record(*file_, recnos_[size_t(row)])
                         : blocks_.Record(*file_, recnos_, row);
    }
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
    std::vector<uint32_t> given_;  // UseRows's
    bool rowsGiven_ = false;
    mutable RecordBlocks blocks_; // the rows' records as they are read, rows in another order
    mutable RecordWindow window_; // the same, rows in record order or nearly
    bool inWindow_ = false;
    // Per text column the last text decoded: a text that repeats (the year, an account, a type) is no new
    // string.
    struct LastText {
        QByteArray bytes;
        QVariant value;
    };
    mutable std::vector<LastText> lastText_;
};

} // namespace rpt
