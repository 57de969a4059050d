/*
 * Walks the live records of a table and stops at those whose stored bytes meet the conditions. A
 * caller resolves its fields, adds conditions, calls Start or StartRecords and then loops on Next.
 * When the batch in memory runs out, NextLoading has Load point record_ at bytes from the image, a
 * batch or a single read, and Meets decides on them. The value readers decode straight from
 * record_, so views taken from a record should be used before the scan moves on. At the end
 * ScanInParts splits one pass into ranges, each with a scan of its own.
 */
#include "platform/db/RecordScan.h"

#include "platform/base/AppException.h"
#include "platform/base/Parts.h"
#include "platform/db/DbfCodec.h"

#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace db {
namespace {

constexpr int kBatchBytes = 256 * 1024; // a scan in file order reads about this much at a time
constexpr size_t kDenseShare = 8;       // a keyed scan reads a window whole when 1/8 of it is wanted
constexpr size_t kDenseRecords = 64;    // ... or when the window holds this many wanted records

// Bytes compare as unsigned, so letters from 0x80 up in the code page sort after ASCII. When one
// text is the start of the other the shorter sorts first: "AB" before "ABC".
int Compare(QByteArrayView a, QByteArrayView b) {
    const int n = int(std::min(a.size(), b.size()));
    constexpr int kShort = 16; // codes and marks: a loop beats the call
    if (n <= kShort) {
        for (int i = 0; i < n; ++i)
            if (a[i] != b[i])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    } else if (const int c = std::memcmp(a.data(), b.data(), size_t(n)); c != 0) {
        return c;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Whether `op` holds for an order (-1, 0, 1): bit order + 1 of the op's mask.
unsigned char OrdersHolding(RecordScan::Op op) {
    // Ge, for example, is 0b110: order 0 tests bit 1 and order 1 tests bit 2, both set, while
    // order -1 tests bit 0 and fails.
    switch (op) {
    case RecordScan::Op::Eq:
        return 0b010;
    case RecordScan::Op::Ne:
        return 0b101;
    case RecordScan::Op::Lt:
        return 0b001;
    case RecordScan::Op::Le:
        return 0b011;
    case RecordScan::Op::Gt:
        return 0b100;
    case RecordScan::Op::Ge:
        return 0b110;
    }
    return 0;
}

// Short texts as one word whose order as a number is the order of the bytes: up to 8 bytes padded with
// blanks, the first byte the most significant. Between texts without bytes below the blank, comparing
// them so is comparing the trimmed texts (a trimmed text that is a prefix of the other sorts first either
// way).
constexpr quint64 kBlankWord = 0x2020202020202020ULL;
constexpr quint64 kLowBits = 0x0101010101010101ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

// Taking 0x20 from a byte below it borrows and sets its high bit: 0x1F becomes 0xFF. `~word` drops
// bytes that had the high bit already, such as 0xFC. A borrow can mark the byte above wrongly, but
// only when a lower byte really is below the blank, so the answer for the whole word holds. NUL
// counts as below.
bool HasByteBelowBlank(quint64 word) {
    return ((word - kLowBits * 0x20) & ~word & kHighBits) != 0;
}

// `width` must be 0 to 8, or the copy overruns the word; ShortFits tests the size before it calls
// this. "AB" gives the bytes 41 42 20 20 20 20 20 20, which qFromBigEndian turns into
// 0x4142202020202020.
quint64 ShortWord(const char* p, int width) {
    quint64 word = kBlankWord;
    std::memcpy(&word, p, size_t(width));
    return word;
}

[[noreturn]] void OutOfMemory(const QString& path) {
    RaiseError(
        QStringLiteral("Für das Lesen der Tabelle '%1' ist nicht genug Arbeitsspeicher frei.").arg(path));
}

} // namespace

// The scan refers to `file` and its field list, so the file must outlive it, as must `looked`; the
// image is shared. Until Start or StartRecords runs, count_ is 0 and Next finds nothing.
RecordScan::RecordScan(DbfFile& file, std::shared_ptr<const TableImage> image, std::atomic<uint64_t>* looked)
    : recent_(file.fields().size()), file_(file), image_(std::move(image)), looked_(looked),
      fields_(file.fields()), length_(file.recordLength()) {}

const FieldDef& RecordScan::Def(int field) const {
    if (field < 0 || field >= int(fields_.size()))
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.").arg(file_.path()).arg(field));
    return fields_[size_t(field)];
}

int RecordScan::Field(const char* name) const {
    const int index = file_.FieldIndex(QString::fromLatin1(name));
    if (index < 0)
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld '%2'.")
                       .arg(file_.path(), QString::fromLatin1(name).toUpper()));
    return index;
}

void RecordScan::WhereText(int field, Op op, const QString& value) {
    const FieldDef& f = Def(field);
    if (f.type != 'C')
        RaiseError(
            QStringLiteral("Das Feld %1 der Tabelle '%2' ist kein Textfeld.").arg(f.name, file_.path()));
    Condition c;
    c.field = field;
    c.op = op;
    c.holds = OrdersHolding(op);
    c.text = true;
    // Encoding and decoding again shows whether the code page holds the text: a character it lacks
    // comes back different and sets `never`. The bound is trimmed like the stored fields, so "AB
    // " and "AB" make the same condition.
    const QByteArray stored = file_.EncodeText(value);
    // a text the code page cannot hold equals no stored text
    c.never = file_.DecodeText(stored.constData(), stored.size()) != value;
    c.low = TrimmedText(stored.constData(), int(stored.size())).toByteArray();
    c.isShort = ShortFits(f, c.low);
    c.shortLow = ShortWordOf(f, c.low);
    conditions_.push_back(std::move(c));
}

// Meets loads the 8 bytes that end with the field, so the field must end at byte 8 of the record
// or later: width 3 at offset 10 reads bytes 5 to 12, but at offset 1 it would start before the
// record. The shifts there also need little-endian order.
bool RecordScan::ShortFits(const FieldDef& f, const QByteArray& text) {
    return std::endian::native == std::endian::little && f.width <= 8 && f.offset + f.width >= 8 &&
           text.size() <= f.width && !HasByteBelowBlank(ShortWord(text.constData(), int(text.size())));
}

quint64 RecordScan::ShortWordOf(const FieldDef& f, const QByteArray& text) {
    return ShortFits(f, text) ? qFromBigEndian(ShortWord(text.constData(), int(text.size()))) : 0;
}

// Adds a Ge condition and completes it in place with an inclusive upper bound. The short path
// needs both bounds to fit, so isShort is worked out again once `high` is known.
void RecordScan::WhereTextBetween(int field, const QString& low, const QString& high) {
    WhereText(field, Op::Ge, low);
    Condition& c = conditions_.back();
    const QByteArray stored = file_.EncodeText(high);
    c.high = TrimmedText(stored.constData(), int(stored.size())).toByteArray();
    c.between = true;
    c.shortHigh = ShortWordOf(fields_[size_t(field)], c.high);
    c.isShort = ShortFits(fields_[size_t(field)], c.low) && ShortFits(fields_[size_t(field)], c.high);
}

void RecordScan::WhereAmount(int field, Op op, Money value) {
    const FieldDef& f = Def(field);
    if (f.type != 'N' && f.type != 'F')
        RaiseError(
            QStringLiteral("Das Feld %1 der Tabelle '%2' ist kein Zahlenfeld.").arg(f.name, file_.path()));
    Condition c;
    c.field = field;
    c.op = op;
    c.holds = OrdersHolding(op);
    c.text = false;
    c.amount = value.Scaled();
    conditions_.push_back(std::move(c));
}

// Tests the conditions in the order they were added and stops at the first that fails, so a later
// numeric field with bad bytes raises its error only when the earlier ones hold. recno_ must
// already be this record's number, as the error names it.
bool RecordScan::Meets(const char* record) const {
    for (const Condition& c : conditions_) {
        const FieldDef& f = fields_[size_t(c.field)];
        const char* p = record + f.offset;
        if (c.text) {
            if (c.isShort && !c.never) {
                // the field's bytes padded with blanks, the bytes of the record before it shifted out
                quint64 word = 0;
                std::memcpy(&word, p + f.width - 8, 8);
                // For width 3 the shift by 40 drops the five bytes before the field, and blanks
                // fill the upper five. Width 8 needs no filling, and shifting by 64 would be
                // undefined.
                word = (word >> (8 * (8 - f.width))) | (f.width < 8 ? kBlankWord << (8 * f.width) : 0);
                // With a byte below the blank, padded order can differ from trimmed order, so such
                // a field falls through to the comparison by bytes.
                if (!HasByteBelowBlank(word)) {
                    const quint64 key = qFromBigEndian(word);
                    if (!Holds(c, key < c.shortLow ? -1 : key > c.shortLow ? 1 : 0))
                        return false;
                    if (c.between && key > c.shortHigh)
                        return false;
                    continue;
                }
            }
            // Only equality is settled here: Eq fails and Ne holds for every record, blank ones
            // included. The ordering operators go on with the encoded form.
            if (c.never && (c.op == Op::Eq || c.op == Op::Ne)) {
                if (c.op == Op::Eq)
                    return false;
                continue;
            }
            const QByteArrayView text = TrimmedText(p, f.width);
            if (!Holds(c, Compare(text, c.low)))
                return false;
            if (c.between && Compare(text, c.high) > 0)
                return false;
        } else {
            qint64 quick = 0;
            if (Quick(c.field, record, quick)) {
                if (!Holds(c, quick < c.amount ? -1 : quick > c.amount ? 1 : 0))
                    return false;
                continue;
            }
            const ScaledField n = DecodeScaled(p, f.width);
            // This goes for Ne too: a blank field does not meet "<> 0", although Amount would read
            // it as 0.
            if (n.kind == NumericField::Kind::Empty)
                return false; // NULL: no comparison holds
            if (n.kind == NumericField::Kind::Invalid)
                NotANumber(record, recno_, c.field);
            if (!Holds(c, n.scaled < c.amount ? -1 : n.scaled > c.amount ? 1 : 0))
                return false;
        }
    }
    return true;
}

// Conditions, limits and UseCount's number survive a restart. The batch is dropped, so records
// outside the image are read from the file again.
void RecordScan::Start() {
    keyed_ = false;
    inBatch_ = false;
    wanted_.clear();
    next_ = 0;
    record_ = nullptr;
    batchFirst_ = batchCount_ = 0;
    count_ =
        std::min(knownCount_ ? *knownCount_ : file_.RecordCount(), limitLast_); // others may have appended
    // One before the first record, as NextLoading adds 1. With the limit starting at 501 and only
    // 300 records, this gives 300, equal to count_, and the scan ends at once.
    recno_ = std::min(limitFirst_, count_ + 1) - 1;
}

void RecordScan::StartRecords(std::vector<uint32_t> recnos) {
    // Start comes first: it sets count_, needed for the cut below, and clears the list. As the
    // numbers ascend, dropping from the back is enough.
    Start();
    keyed_ = true;
    recno_ = 0;
    wanted_ = std::move(recnos);
    while (!wanted_.empty() && wanted_.back() > count_)
        wanted_.pop_back();
}

// Makes `recno` the current record; false when the file holds fewer records than its count said.
bool RecordScan::Load(uint32_t recno) {
    // Next steps record_ by one record length while this is set, which is right only inside
    // batch_; a record from the image or a single read must leave it false.
    inBatch_ = false;
    const TableImage* image = image_.get();
    if (image && recno <= image->count) {
        record_ = image->records.constData() + qsizetype(recno - 1) * length_;
        recno_ = recno;
        return true;
    }
    try {
        if (recno < batchFirst_ || recno >= batchFirst_ + batchCount_) {
            if (keyed_) {
                // records close together are read in one go, lone ones singly
                const uint32_t window = uint32_t(std::max(1, kBatchBytes / length_));
                // NextLoading has already moved next_ on, so `recno` stands at next_ - 1.
                size_t last = next_ - 1;
                while (last + 1 < wanted_.size() && wanted_[last + 1] < recno + window)
                    ++last;
                const size_t inWindow = last - (next_ - 1) + 1;
                // Records of 1000 bytes give a window of 262, so 33 wanted ones are enough (33 * 8
                // = 264). Records of 200 bytes give 1310, and there the 64 come first. The read
                // ends at the last wanted record, not at the window's end.
                if (inWindow * kDenseShare >= window || inWindow >= kDenseRecords) {
                    batchFirst_ = recno;
                    batchCount_ = file_.ReadRecords(recno, wanted_[last] - recno + 1, batch_);
                } else {
                    // An empty batch makes the range test below fail, so the record is read
                    // singly.
                    batchFirst_ = batchCount_ = 0;
                }
            } else {
                const uint32_t want =
                    std::min<uint32_t>(uint32_t(std::max(1, kBatchBytes / length_)), count_ - recno + 1);
                batchFirst_ = recno;
                batchCount_ = file_.ReadRecords(recno, want, batch_);
            }
        }
        if (recno >= batchFirst_ && recno < batchFirst_ + batchCount_) {
            record_ = batch_.constData() + qsizetype(recno - batchFirst_) * length_;
            inBatch_ = !keyed_;
        } else if (keyed_ && file_.ReadRecord(recno, one_)) {
            record_ = one_.constData();
        } else {
            return false;
        }
    } catch (const std::bad_alloc&) {
        OutOfMemory(file_.path());
    }
    recno_ = recno;
    return true;
}

// The slower half of Next. With looked_ set Next always comes here, so that each record is
// counted.
bool RecordScan::NextLoading() {
    if (keyed_) {
        while (next_ < wanted_.size()) {
            const uint32_t recno = wanted_[next_++];
            if (looked_)
                ++*looked_;
            // A listed record that cannot be loaded is passed over and the list goes on, while
            // file order stops there. The deletion flag is tested before Meets, so bad numbers in
            // deleted records raise no error.
            if (Load(recno) && !DbfFile::IsDeleted(record_) && Meets(record_))
                return true;
        }
    } else {
        while (recno_ < count_) {
            const uint32_t recno = recno_ + 1;
            if (!Load(recno))
                break; // the file holds fewer records than its count said
            if (looked_)
                ++*looked_;
            if (!DbfFile::IsDeleted(record_) && Meets(record_))
                return true;
        }
    }
    // After the end there is no current record, and the value readers must not be called.
    record_ = nullptr;
    inBatch_ = false;
    return false;
}

Money RecordScan::OtherAmount(int field) const {
    const FieldDef& f = fields_[size_t(field)];
    // the fixed layout is refused already
    if (qint64 plain = 0; PlainScaled(record_ + f.offset, f.width, plain))
        return Money::FromScaled(plain);
    const ScaledField n = DecodeScaled(record_ + f.offset, f.width);
    if (n.kind == NumericField::Kind::Invalid)
        NotANumber(field);
    return Money::FromScaled(n.scaled);
}

double RecordScan::OtherReal(int field) const {
    const FieldDef& f = fields_[size_t(field)];
    // an amount of at most four decimals divided by 10^4 is the correctly rounded double of its text
    qint64 scaled = 0;
    // Below 2^53 the scaled count is exact as a double, so the division rounds only once. Larger
    // amounts, from about 9 * 10^11, go through the full syntax.
    if (Quick(field, record_, scaled) && std::abs(scaled) < (qint64(1) << 53))
        return double(scaled) / double(Money::kScale);
    const NumericField n = DecodeNumeric(record_ + f.offset, f.width, f.decimals == 0);
    switch (n.kind) {
    case NumericField::Kind::Integer:
        return double(n.integer);
    case NumericField::Kind::Real:
        return n.real;
    case NumericField::Kind::Invalid:
        NotANumber(field);
    case NumericField::Kind::Empty:
        break;
    }
    return 0;
}

qint64 RecordScan::Integer(int field) const {
    const FieldDef& f = fields_[size_t(field)];
    qint64 scaled = 0;
    // -3.7 is held as -37000 and gives -3.
    if (Quick(field, record_, scaled))
        return scaled / Money::kScale; // toward zero, as SQL turns a real into an integer
    const NumericField n = DecodeNumeric(record_ + f.offset, f.width, true);
    switch (n.kind) {
    case NumericField::Kind::Integer:
        return n.integer;
    case NumericField::Kind::Real:
        // Converting a double beyond the range of qint64 is undefined, so 1e20 becomes 9.2e18.
        return qint64(std::clamp(n.real, -9.2e18, 9.2e18));
    case NumericField::Kind::Invalid:
        NotANumber(field);
    case NumericField::Kind::Empty:
        break;
    }
    return 0;
}

QVariant RecordScan::Value(int field) const {
    const FieldDef& f = fields_[size_t(field)];
    // Decoded here for its kind alone; the value itself comes from DbfFile::Value.
    if ((f.type == 'N' || f.type == 'F') &&
        DecodeNumeric(record_ + f.offset, f.width, false).kind == NumericField::Kind::Invalid)
        NotANumber(field);
    return file_.Value(record_, field);
}

void RecordScan::NotANumber(int field) const {
    NotANumber(record_, recno_, field);
}

void RecordScan::NotANumber(const char* record, uint32_t recno, int field) const {
    const FieldDef& f = fields_[size_t(field)];
    const QString bytes = file_.DecodeText(record + f.offset, f.width).trimmed();
    // Field name and bytes go in with one arg call, so a "%1" among the stored bytes is not taken
    // for a placeholder.
    RaiseError(QStringLiteral("Die Tabelle '%1' enthält im Satz %2 im Feld %3 keine gültige Zahl ('%4').")
                   .arg(file_.path())
                   .arg(recno)
                   .arg(f.name, bytes));
}

int ScanParts(DbfFile& file) {
    // a part reads a few megabytes: its own open and thread cost a small share of that
    constexpr qint64 kBytesPerPart = 4 << 20;
    // Widened before multiplying, as the size of a large table can pass 32 bits.
    return par::PartsFor(qint64(file.RecordCount()) * file.recordLength(), kBytesPerPart);
}

void ScanInParts(DbfFile& file, int parts, const std::function<void(int part, RecordScan& scan)>& fn) {
    // Counted once for all parts, so their ranges meet without gap or overlap: 10 records in 3
    // parts give 1-3, 4-6 and 7-10. With more parts than records some ranges are empty and their
    // scans end at once. `fn` may run on several threads together, so what it gathers must be kept
    // per part.
    const uint32_t count = file.RecordCount();
    parts = std::max(1, parts);
    par::RunParts(parts, [&](int part) {
        const uint32_t first = uint32_t(qint64(count) * part / parts) + 1;
        const uint32_t last = uint32_t(qint64(count) * (part + 1) / parts);
        // records appended after the count was taken belong to the last part, as to a single scan
        const uint32_t limit = part + 1 == parts ? UINT32_MAX : last;
        // Declared before the scan, so the table is closed only after the scan that refers to it
        // is gone.
        std::unique_ptr<DbfFile> own;
        if (part > 0)
            own = DbfFile::Open(file.path(), OpenMode::Shared, true);
        RecordScan scan(own ? *own : file);
        scan.LimitTo(first, limit);
        fn(part, scan);
    });
}

} // namespace db
