#pragma once

#include "platform/db/DbfFile.h"

#include <QByteArray>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The key order of one column of a table: its record numbers sorted by the column's value, as an xBase
// index tag orders them. Text compares as the stored bytes without trailing blanks, numbers numerically,
// dates chronologically, logicals false before true; blank values come first, equal keys in record order.
namespace db {

class KeyIndex {
public:
    // Reads the whole table in large batches and sorts. `withDeleted` keeps deleted records in the order.
    KeyIndex(DbfFile& file, int field, bool withDeleted);

    // The order from a cache of this process, keyed by the table's canonical path, the field and
    // `withDeleted`; rebuilt when the table's stamp has changed since it was built.
    static std::shared_ptr<const KeyIndex> Get(DbfFile& file, int field, bool withDeleted);
    static void ClearCache();

    int field() const { return field_; }
    char type() const { return type_; }
    bool withDeleted() const { return withDeleted_; }
    const DbfFile::Stamp& stamp() const { return stamp_; }

    size_t size() const { return records_.size(); }
    uint32_t RecordAt(size_t pos) const { return records_[pos]; }
    const std::vector<uint32_t>& records() const { return records_; }
    // The position of a record in the order; npos when the order does not hold it.
    static constexpr size_t npos = size_t(-1);
    size_t PositionOf(uint32_t recno) const;

    // Positions in the order for a key given as the program holds values (QString, number, QDate or ISO
    // date text, bool); a null key is the blank key. A key that cannot be a value of the column (text
    // that is no number for a numeric column) matches nothing and sorts after everything.
    size_t LowerBound(const QVariant& key) const; // first key >= key
    size_t UpperBound(const QVariant& key) const; // first key > key
    std::pair<size_t, size_t> EqualRange(const QVariant& key) const;
    // Text columns: the keys that begin with `prefix` (as xBase seeks a partial key).
    std::pair<size_t, size_t> PrefixRange(const QString& prefix) const;

private:
    struct Probe; // a lookup key in the stored form
    Probe MakeProbe(const QVariant& key) const;
    int Compare(size_t pos, const Probe& probe) const; // key at pos against the probe: <0, 0, >0
    size_t Bound(const QVariant& key, bool upper) const;
    QByteArrayView TextAt(size_t pos) const {
        return QByteArrayView(text_.constData() + qsizetype(pos) * width_, textLength_[pos]);
    }

    int field_ = 0;                   // column in the table
    char type_ = 'C';                 // its type
    int width_ = 0;                   // its width: the stride of text_
    bool withDeleted_ = false;        // deleted records are in the order
    DbfFile::Stamp stamp_;            // the table as it was when the order was read
    std::vector<uint32_t> records_;   // record numbers in key order
    std::vector<uint32_t> positions_; // position + 1 of each record number - 1 (0: not in the order)
    QByteArray text_;                 // text keys in key order, width_ bytes each
    std::vector<uint8_t> textLength_; // their lengths without trailing blanks
    std::vector<double> numbers_;     // other keys in key order; -infinity for blank

    CodePage codePage_ = CodePage::Cp850; // of the table's text, for the keys looked for
};

} // namespace db
