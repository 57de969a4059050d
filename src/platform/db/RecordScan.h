#pragma once

#include "platform/base/Money.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one way of reading the records of a table: in batches, in file order or by a list of record numbers,
// deleted records skipped, with conditions tested on the stored bytes. The SQL virtual table reads through
// it, and so do the passes that need a whole year quickly (the VAT return, the filtered journal).
//
// Conditions mean what they mean in SQL: a blank number or date is NULL (no comparison with it holds), a
// blank text is '' and text is compared byte by byte as stored in the table's code page. Numbers are
// compared exactly in 1/10000 (Money's count). A numeric field whose bytes are not a number is an error
// naming the table, the record and the field, never a blank or 0.
namespace db {

// A table's records in memory, as one read gave them.
struct TableImage {
    DbfFile::Stamp stamp; // the file before it was read
    QByteArray records;   // records 1..count, deletion flags included
    uint32_t count = 0;   // records held
};

class RecordScan {
public:
    enum class Op : unsigned char { Eq, Ne, Lt, Le, Gt, Ge };

    // Reads `file`, from `image` where it holds the records. `looked`, when given, counts every record
    // looked at (deleted ones included).
    explicit RecordScan(DbfFile& file, std::shared_ptr<const TableImage> image = {},
                        std::atomic<uint64_t>* looked = nullptr);

    // The field of that name (without regard to case); throws naming the table when it has none.
    int Field(const char* name) const;

    // Conditions, all of which a record must meet. A text field against a text, a numeric field against
    // an amount; other pairings throw.
    void WhereText(int field, Op op, const QString& value);
    void WhereTextBetween(int field, const QString& low, const QString& high);
    void WhereAmount(int field, Op op, Money value);

    // Limits the scans in file order that Start() begins to records first..last (a part of the table).
    void LimitTo(uint32_t first, uint32_t last) {
        limitFirst_ = first;
        limitLast_ = last;
    }
    // Starts over: every record up to the count the header says now (within the limit), in file order.
    void Start();
    // Makes Start() take this record count instead of reading the header again: the lookups of one
    // statement see the table as its first one did.
    void UseCount(uint32_t count) { knownCount_ = count; }
    // Starts over with these records (ascending record numbers, as a key order found them); numbers past
    // the count are left out.
    void StartRecords(std::vector<uint32_t> recnos);
    // Moves to the next live record that meets the conditions; false at the end.
    bool Next() {
        // in file order the next records of the batch read last, without a call per record
        if (inBatch_ && looked_ == nullptr) {
            const uint32_t end = batchFirst_ + batchCount_;
            while (recno_ + 1 < end) {
                ++recno_;
                record_ += length_;
                if (!DbfFile::IsDeleted(record_) && (conditions_.empty() || Meets(record_)))
                    return true;
            }
        }
        return NextLoading();
    }

    uint32_t recno() const { return recno_; }
    const char* record() const { return record_; }
    DbfFile& file() const { return file_; }
    const std::shared_ptr<const TableImage>& image() const { return image_; }

    // Values of the current record.
    // The stored bytes, trailing blanks removed (leading ones too for N, F, D and L).
    QByteArrayView Text(int field) const {
        const FieldDef& f = fields_[size_t(field)];
        if (f.type != 'C')
            return file_.RawView(record_, field);
        return TrimmedText(record_ + f.offset, f.width);
    }
    // The first character that is not blank; 0 for a blank field.
    char FirstChar(int field) const {
        const FieldDef& f = fields_[size_t(field)];
        const char* p = record_ + f.offset;
        for (int i = 0; i < f.width; ++i)
            if (p[i] != ' ' && p[i] != '\0')
                return p[i];
        return 0;
    }
    // A numeric field in 1/10000; blank is 0.
    [[gnu::always_inline]] Money Amount(int field) const {
        qint64 scaled = 0;
        if (Quick(field, record_, scaled))
            return Money::FromScaled(scaled);
        return OtherAmount(field);
    }
    // A numeric field as SQL reads it: blank is 0, whole numbers of a field without decimals exactly.
    double Real(int field) const {
        if (IsNarrow(fields_[size_t(field)]))
            if (const Recent* recent = RecentOf(field, record_))
                return recent->real;
        return OtherReal(field);
    }
    qint64 Integer(int field) const;
    // The value as DbfFile::Value gives it, except that a numeric field that is not a number throws.
    QVariant Value(int field) const;

    // Throws the error of a numeric field of the current record that is not a number.
    [[noreturn]] void NotANumber(int field) const;

private:
    // Text without its trailing blanks and NUL bytes.
    static QByteArrayView TrimmedText(const char* p, int width) {
        int end = width;
        while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0'))
            --end;
        return QByteArrayView(p, end);
    }
    // The value in 1/10000 by the short paths: the layout this program writes (FixedScaled, all bytes at
    // once where the record holds 16 bytes up to the field's end), else the usual right-aligned form
    // (PlainScaled). False for every other form, which the full syntax then reads.
    [[gnu::always_inline]] static bool QuickOf(const FieldDef& f, const char* p, qint64& scaled) {
        const bool fixed = f.offset + f.width >= 16 ? FixedScaled16(p, f.width, f.decimals, scaled)
                                                    : FixedScaled(p, f.width, f.decimals, scaled);
        return fixed || PlainScaled(p, f.width, scaled);
    }
    // Values read of each narrow numeric field by the short paths, with their bytes: a few of them by a hash
    // of the bytes, as a field's rates or codes come in turns.
    struct Recent {
        quint64 bytes = 0;
        qint64 scaled = 0;
        double real = 0; // scaled / 10^4
        bool held = false;
    };
    // Fields of at most 8 bytes (codes, rates) hold few distinct values: their values are kept by bytes.
    static bool IsNarrow(const FieldDef& f) {
        return std::endian::native == std::endian::little && f.width <= 8 && f.offset + f.width >= 8;
    }
    // The values of a narrow field's bytes by the short paths, the ones read kept; nullptr when the
    // short paths refuse the bytes.
    [[gnu::always_inline]] const Recent* RecentOf(int field, const char* record) const {
        const FieldDef& f = fields_[size_t(field)];
        const char* p = record + f.offset;
        quint64 bytes = 0; // the field's bytes; the record's bytes before it shifted out
        std::memcpy(&bytes, p + f.width - 8, 8);
        bytes >>= 8 * (8 - f.width);
        Recent& recent = recent_[size_t(field)][(bytes * 0x9E3779B97F4A7C15ULL) >> (64 - kRecentBits)];
        if (recent.held && recent.bytes == bytes)
            return &recent;
        qint64 scaled = 0;
        if (!QuickOf(f, p, scaled))
            return nullptr;
        // at most 8 digits: the double of the text, exactly as the full syntax gives it
        recent = {bytes, scaled, double(scaled) / double(Money::kScale), true};
        return &recent;
    }
    // QuickOf, for narrow fields through RecentOf.
    [[gnu::always_inline]] bool Quick(int field, const char* record, qint64& scaled) const {
        const FieldDef& f = fields_[size_t(field)];
        if (!IsNarrow(f))
            return QuickOf(f, record + f.offset, scaled);
        const Recent* recent = RecentOf(field, record);
        if (recent == nullptr)
            return false;
        scaled = recent->scaled;
        return true;
    }
    Money OtherAmount(int field) const;
    double OtherReal(int field) const;

    struct Condition {
        int field = 0;
        Op op = Op::Eq;
        bool text = false;  // compares text, else amounts
        bool never = false; // a text without a stored form: no equality holds
        QByteArray low;     // text (trimmed as stored)
        QByteArray high;    // upper bound of BETWEEN
        bool between = false;
        qint64 amount = 0; // 1/10000
        // texts of at most 8 bytes without bytes below the blank, in a field of at most 8 bytes: the
        // bounds as words (ShortWordOf)
        bool isShort = false;
        quint64 shortLow = 0;
        quint64 shortHigh = 0;
        unsigned char holds = 0; // bit order + 1 set for each order (-1, 0, 1) for which op holds
    };
    static bool Holds(const Condition& c, int order) { return (c.holds >> (order + 1)) & 1; }
    static bool ShortFits(const FieldDef& f, const QByteArray& text);
    static quint64 ShortWordOf(const FieldDef& f, const QByteArray& text);
    bool Meets(const char* record) const;
    bool NextLoading();
    bool Load(uint32_t recno);
    const FieldDef& Def(int field) const;
    [[noreturn]] void NotANumber(const char* record, uint32_t recno, int field) const;

    static constexpr int kRecentBits = 3;
    mutable std::vector<std::array<Recent, 1 << kRecentBits>> recent_; // by field

    DbfFile& file_;
    std::shared_ptr<const TableImage> image_;
    std::atomic<uint64_t>* looked_;
    const std::vector<FieldDef>& fields_;
    int length_;
    std::vector<Condition> conditions_;
    // where the scan is
    bool keyed_ = false;
    std::vector<uint32_t> wanted_; // keyed: the records to read
    size_t next_ = 0;              // keyed: the next of them
    uint32_t count_ = 0;           // file order: the last record to read (the count when the scan began)
    std::optional<uint32_t> knownCount_; // UseCount's
    uint32_t limitFirst_ = 1;            // file order: the records LimitTo set
    uint32_t limitLast_ = UINT32_MAX;
    uint32_t recno_ = 0;           // the current record
    const char* record_ = nullptr; // its bytes
    bool inBatch_ = false;         // file order, record_ in batch_
    QByteArray batch_;             // records batchFirst_ .. batchFirst_ + batchCount_ - 1
    uint32_t batchFirst_ = 0;
    uint32_t batchCount_ = 0;
    QByteArray one_; // a record read singly
};

// The records of `file` split into `parts` ranges read at once, a whole year's pass on several cores:
// fn(part, scan) for each part, with a scan limited to the part's records (its conditions still to be set
// and Start() to be called). The first part reads through `file`; every other opens the table once more,
// so each holds its own locks, as another workstation's reader does. Errors as par::RunParts gives them:
// those of the lowest part, the one a single pass would have met first.
void ScanInParts(DbfFile& file, int parts, const std::function<void(int part, RecordScan& scan)>& fn);
// The parts for a pass over the whole of `file`: one per few megabytes.
int ScanParts(DbfFile& file);

} // namespace db
