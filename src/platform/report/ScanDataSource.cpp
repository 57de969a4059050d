#include "platform/report/ScanDataSource.h"

#include "platform/base/AppException.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace rpt {

namespace {

// Records closer together than this many bytes are fetched in one read, the gap read along.
constexpr qint64 kJoinGapBytes = 4096;
// Bytes read at most in one call.
constexpr qint64 kRunBytes = 256 * 1024;
// Key bytes compared as one number.
constexpr int kHeadBytes = 16;

// A number's place in the order as 8 big-endian bytes: negative ones reversed, the sign bit set for the
// others.
void PutOrdered(double value, char* out) {
    if (value == 0)
        value = 0; // -0 sorts as 0
    quint64 bits = std::bit_cast<quint64>(value);
    bits = (bits & 0x8000000000000000ULL) ? ~bits : bits | 0x8000000000000000ULL;
    for (int i = 7; i >= 0; --i, bits >>= 8)
        out[i] = char(bits & 0xff);
}

bool AllDigits(const char* p, int width) {
    for (int i = 0; i < width; ++i)
        if (p[i] < '0' || p[i] > '9')
            return false;
    return true;
}

// Compares as memcmp does, eight bytes at a time without a call: the pick compares two dates and a key a row.
inline int CompareBytes(const char* a, const char* b, int n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        quint64 x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            x = qFromBigEndian(x);
            y = qFromBigEndian(y);
            return x < y ? -1 : 1;
        }
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
    return 0;
}

int Number(const char* p, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + (p[i] - '0');
    return n;
}

} // namespace

bool ScanDataSource::IsStoredDate(const char* p, int width) {
    if (width != 8 || !AllDigits(p, 8))
        return false;
    const int year = Number(p, 4), month = Number(p + 4, 2), day = Number(p + 6, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<QDate> ScanDataSource::StoredDate(const char* p, int width) {
    if (!IsStoredDate(p, width))
        return std::nullopt;
    const QDate d(Number(p, 4), Number(p + 4, 2), Number(p + 6, 2));
    if (!d.isValid())
        return std::nullopt;
    return d;
}

namespace {

unsigned __int128 HeadOf(const char* key, int width) {
    unsigned __int128 head = 0;
    for (int i = 0; i < kHeadBytes; ++i)
        head = (head << 8) | (i < width ? static_cast<unsigned char>(key[i]) : 0);
    return head;
}

} // namespace

ScanDataSource::ScanDataSource(QString path, QStringList fields)
    : path_(std::move(path)), names_(std::move(fields)) {}

ScanDataSource::~ScanDataSource() = default;

int ScanDataSource::FieldIndex(const QString& field) const {
    for (int i = 0; i < names_.size(); ++i)
        if (names_[i].compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void ScanDataSource::KeepDatesBetween(const QString& field, const QDate& from, const QDate& to) {
    dateField_ = field;
    dateFrom_ = from.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    dateTo_ = to.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

void ScanDataSource::Open() {
    Close();
    file_ = db::DbfFile::Open(sys::FindPathNoCase(path_), db::OpenMode::Shared, true);
    auto fieldOf = [&](const QString& name) {
        const int field = file_->FieldIndex(name);
        if (field < 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld '%2'.").arg(path_, name.toUpper()));
        return field;
    };
    if (names_.isEmpty() || allFields_) {
        allFields_ = true;
        names_.clear();
        for (const db::FieldDef& f : file_->fields())
            names_ << f.name;
    }
    for (const QString& name : std::as_const(names_))
        columns_.push_back(fieldOf(name));
    int offset = 0;
    for (const QString& name : std::as_const(orderBy)) {
        const int field = fieldOf(name);
        const db::FieldDef& f = file_->fields()[size_t(field)];
        KeyPart part{field, offset, f.width, f.offset, f.width, f.type};
        if (f.type == 'D')
            part.width = 8;
        else if (f.type == 'N' || f.type == 'F')
            part.width = 9; // a mark for NULL, then the number
        else if (f.type != 'C')
            RaiseError(QStringLiteral("Nach dem Feld '%1' der Tabelle '%2' kann nicht sortiert werden.")
                           .arg(name.toUpper(), path_));
        key_.push_back(part);
        offset += part.width;
    }
    if (rowsGiven_) {
        recnos_ = given_;
        ChooseReadBack();
        return;
    }
    Pick();
}

namespace {

// Keys of digits (dates, booking orders): each key byte one digit of base 11, the padding of a text 0 and
// '0'..'9' 1..10, so the number's order is the bytes' order. Keys of up to 18 bytes fit 64 bits.
constexpr quint64 kDigitBase = 11;
constexpr int kMostDigits = 18;

// A key's number from its bytes, as the pick builds them (a text without its trailing blanks and NUL bytes,
// then NULs); false when a byte is neither a digit nor trailing padding.
inline bool DigitsOf(const char* p, int width, quint64& number) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // eight digits at once: each byte's digit + 1, then pairs, fours and eights of base 11 combined
        constexpr quint64 kOnes = 0x0101010101010101ULL;
        for (; i + 8 <= width; i += 8) {
            quint64 x = 0;
            std::memcpy(&x, p + i, 8);
            const quint64 d = x - 0x30 * kOnes;
            if ((x & 0xF0 * kOnes) != 0x30 * kOnes || ((d + 6 * kOnes) & 0xF0 * kOnes) != 0)
                break;
            quint64 e = d + kOnes;
            e = (e & 0x00FF00FF00FF00FFULL) * kDigitBase + ((e >> 8) & 0x00FF00FF00FF00FFULL);
            e = (e & 0x0000FFFF0000FFFFULL) * (kDigitBase * kDigitBase) + ((e >> 16) & 0x0000FFFF0000FFFFULL);
            constexpr quint64 k4 = kDigitBase * kDigitBase * kDigitBase * kDigitBase;
            number = number * (k4 * k4) + (e & 0xFFFFFFFFULL) * k4 + (e >> 32);
        }
    }
    for (; i < width; ++i) {
        const unsigned digit = unsigned(static_cast<unsigned char>(p[i])) - '0';
        if (digit > 9)
            break;
        number = number * kDigitBase + digit + 1;
    }
    for (; i < width; ++i) {
        if (p[i] != ' ' && p[i] != '\0')
            return false;
        number *= kDigitBase;
    }
    return true;
}

// The key bytes of a number DigitsOf made.
void BytesOfDigits(quint64 number, char* out, int width) {
    for (int i = width - 1; i >= 0; --i, number /= kDigitBase) {
        const int digit = int(number % kDigitBase);
        out[i] = digit == 0 ? '\0' : char('0' + digit - 1);
    }
}

// Sorts words by their bits low .. low + bits - 1, a stable sort: least significant digits first, the
// counts of every pass taken in one sweep.
void SortWordsByBits(std::vector<quint64>& words, int low, int bits) {
    if (bits <= 0 || words.size() < 2)
        return;
    constexpr int kMostBits = 12; // counts of one pass: 32 KB
    const int passes = (bits + kMostBits - 1) / kMostBits;
    const int width = (bits + passes - 1) / passes;
    const quint64 mask = (quint64(1) << width) - 1;
    std::vector<uint32_t> counts(size_t(passes) << width);
    for (const quint64 w : words)
        for (int pass = 0; pass < passes; ++pass)
            ++counts[(size_t(pass) << width) + ((w >> (low + pass * width)) & mask)];
    std::vector<quint64> other(words.size());
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t* at = counts.data() + (size_t(pass) << width);
        uint32_t sum = 0;
        for (size_t v = 0; v <= mask; ++v)
            sum += std::exchange(at[v], sum);
        const int shift = low + pass * width;
        for (const quint64 w : words)
            other[at[(w >> shift) & mask]++] = w;
        words.swap(other);
    }
}

} // namespace

// A part of the pick: its rows in record order, or sorted by key (packed).
struct ScanDataSource::PickedPart {
    std::vector<uint32_t> recnos; // the rows' records, in record order (none once packed)
    std::vector<quint64> numbers; // digit keys: each row's key; packed: key and record number, sorted
    QByteArray keys;              // other keys: each row's key bytes
    bool digits = false;          // the keys are in `numbers`
    bool packed = false;          // `numbers` hold (key - least) << recnoBits | record number, sorted
    int recnoBits = 0;            // bits of the part's highest record number
    quint64 least = std::numeric_limits<quint64>::max(), most = 0; // of the digit keys
    bool plainBytes = true; // every text key ASCII: the stored bytes are in the order of their UTF-8
    bool inOrder = true;    // the keys ascending, equal keys in record order
};

bool KnownDays::IsDay(const char* field, quint64 word, uint32_t& number) {
    Known& k = known_[size_t((word * 0x9E3779B97F4A7C15ULL) >> 55)];
    if (!k.set || k.word != word) {
        if (!ScanDataSource::IsStoredDate(field, 8))
            return false;
        uint32_t n = 0;
        for (int i = 0; i < 8; ++i)
            n = n * 10 + uint32_t(field[i] - '0');
        k = {word, n, true};
    }
    number = k.number;
    return true;
}

void ScanDataSource::Pick() {
    const int keyWidth = key_.empty() ? 0 : key_.back().offset + key_.back().width;
    // dates compare as their stored text "yyyymmdd"; an invalid bound (a blank date) keeps nothing
    int dateAt = -1;
    if (!dateField_.isEmpty()) {
        const int field = file_->FieldIndex(dateField_);
        const db::FieldDef* f = field < 0 ? nullptr : &file_->fields()[size_t(field)];
        if (f == nullptr || f->type != 'D' || f->width != 8)
            RaiseError(QStringLiteral("Das Feld '%1' der Tabelle '%2' ist kein Datumsfeld.")
                           .arg(dateField_.toUpper(), path_));
        if (dateFrom_.size() != 8 || dateTo_.size() != 8)
            return;
        dateAt = f->offset;
    }
    // Keys of dates and texts of digits are kept as numbers (DigitsOf): 8 bytes a row, and sorted as numbers.
    bool digitKeys = keyWidth > 0 && keyWidth <= kMostDigits;
    for (const KeyPart& part : key_)
        digitKeys = digitKeys && (part.type == 'C' || part.type == 'D');
    // The year is picked in parts read at once, each a contiguous range of records: a part's rows and keys
    // in record order, so the parts one after another are the rows of a single pass. A part of digit keys
    // sorts its own rows, and the parts are merged.
    std::vector<PickedPart> parts(size_t(db::ScanParts(*file_)));
    const quint64 from = dateAt >= 0 ? db::DateWord(dateFrom_.constData()) : 0;
    const quint64 to = dateAt >= 0 ? db::DateWord(dateTo_.constData()) : 0;
    const size_t perPart = file_->RecordCount() / parts.size() + 1;
    db::ScanInParts(*file_, int(parts.size()), [&](int part, db::RecordScan& scan) {
        PickedPart& own = parts[size_t(part)];
        own.digits = digitKeys;
        own.recnos.reserve(perPart); // only the pages written count as memory
        if (digitKeys)
            own.numbers.reserve(perPart);
        KnownDays days;
        if (where)
            where(scan);
        scan.Start();
        while (scan.Next()) {
            if (dateAt >= 0) {
                const char* d = scan.record() + dateAt;
                const quint64 word = db::DateWord(d);
                if (word < from || word > to)
                    continue;
                if (uint32_t day = 0; !days.IsDay(d, word, day))
                    continue;
            }
            if (keep && !keep(scan))
                continue;
            if (own.digits) {
                quint64 number = 0;
                if (DigitKey(scan.record(), number)) {
                    if (!own.numbers.empty() && number < own.numbers.back())
                        own.inOrder = false;
                    own.least = std::min(own.least, number);
                    own.most = std::max(own.most, number);
                    own.recnos.push_back(scan.recno());
                    own.numbers.push_back(number);
                    continue;
                }
                ToBytes(own, keyWidth); // a key of other bytes: this part's keys as bytes from here on
            }
            own.recnos.push_back(scan.recno());
            if (keyWidth > 0)
                AppendKey(scan, own, keyWidth);
        }
        if (own.digits)
            PackAndSort(own);
    });
    if (keyWidth > 0 &&
        std::all_of(parts.begin(), parts.end(), [](const PickedPart& p) { return p.packed; })) {
        MergeParts(parts);
        ChooseReadBack();
        return;
    }
    // Keys as bytes, joined in file order, each part let go of once appended: the rows' memory is held
    // about once. A part sorted already keeps equal keys in record order, so the stable sort below keeps it.
    for (PickedPart& part : parts)
        if (part.digits)
            ToBytes(part, keyWidth);
    recnos_ = std::move(parts.front().recnos);
    QByteArray keys = std::move(parts.front().keys);
    bool plainBytes = parts.front().plainBytes, inOrder = parts.front().inOrder;
    for (size_t i = 1; i < parts.size(); ++i) {
        PickedPart& part = parts[i];
        plainBytes = plainBytes && part.plainBytes;
        // in order across the seam too: the last row so far against the part's first
        inOrder =
            inOrder && part.inOrder &&
            (keys.isEmpty() || part.keys.isEmpty() ||
             CompareBytes(keys.constData() + keys.size() - keyWidth, part.keys.constData(), keyWidth) <= 0);
        recnos_.insert(recnos_.end(), part.recnos.begin(), part.recnos.end());
        keys.append(part.keys);
        part = PickedPart();
    }
    if (keyWidth > 0 && (!inOrder || !plainBytes) && !(plainBytes && SortByBytes(keys, keyWidth)))
        Sort(keys, keyWidth, plainBytes);
    ChooseReadBack();
}

bool ScanDataSource::DigitKey(const char* record, quint64& number) const {
    for (const KeyPart& part : key_) {
        const char* p = record + part.at;
        if (part.type == 'D') {
            if (IsStoredDate(p, part.fieldWidth)) {
                if (!DigitsOf(p, 8, number))
                    return false;
            } else {
                for (int i = 0; i < 8; ++i)
                    number *= kDigitBase;
            }
        } else if (!DigitsOf(p, part.width, number)) {
            return false;
        }
    }
    return true;
}

void ScanDataSource::AppendKey(const db::RecordScan& scan, PickedPart& own, int keyWidth) const {
    const qsizetype at = own.keys.size();
    own.keys.resize(at + keyWidth);
    char* out = own.keys.data() + at;
    for (const KeyPart& part : key_) {
        const db::FieldDef& f = file_->fields()[size_t(part.field)];
        const char* p = scan.record() + f.offset;
        char* k = out + part.offset;
        switch (part.type) {
        case 'C': {
            int len = f.width;
            while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
                --len;
            std::memcpy(k, p, size_t(len));
            std::memset(k + len, 0, size_t(f.width - len));
            for (int i = 0; i < len && own.plainBytes; ++i)
                own.plainBytes = static_cast<unsigned char>(p[i]) < 0x80;
            break;
        }
        case 'D':
            if (IsStoredDate(p, f.width))
                std::memcpy(k, p, 8);
            else
                std::memset(k, 0, 8);
            break;
        default: {
            const db::NumericField n = db::DecodeNumeric(p, f.width, f.type == 'N' && f.decimals == 0);
            if (n.kind == db::NumericField::Kind::Invalid)
                scan.NotANumber(part.field);
            k[0] = n.kind == db::NumericField::Kind::Empty ? 0 : 1;
            PutOrdered(n.kind == db::NumericField::Kind::Integer ? double(n.integer) : n.real, k + 1);
            if (n.kind == db::NumericField::Kind::Empty)
                std::memset(k + 1, 0, 8);
        }
        }
    }
    // rows already in key order (ties in record order) need no sort
    if (own.inOrder && at > 0 && CompareBytes(out - keyWidth, out, keyWidth) > 0)
        own.inOrder = false;
}

void ScanDataSource::ToBytes(PickedPart& part, int keyWidth) {
    if (part.packed) {
        // sorted already: record numbers and keys back out of the words
        const quint64 mask = (quint64(1) << part.recnoBits) - 1;
        part.recnos.resize(part.numbers.size());
        for (size_t i = 0; i < part.numbers.size(); ++i) {
            part.recnos[i] = uint32_t(part.numbers[i] & mask);
            part.numbers[i] = (part.numbers[i] >> part.recnoBits) + part.least;
        }
        part.inOrder = true; // ascending, equal keys in record order
    }
    part.keys.resize(qsizetype(part.numbers.size()) * keyWidth);
    for (size_t i = 0; i < part.numbers.size(); ++i)
        BytesOfDigits(part.numbers[i], part.keys.data() + qsizetype(i) * keyWidth, keyWidth);
    part.numbers = {};
    part.digits = false;
    part.packed = false;
}

void ScanDataSource::PackAndSort(PickedPart& part) {
    // each row one word, its key above its record number: sorted by the key bits alone, stable, equal keys
    // keep the record order
    if (part.recnos.empty()) {
        part.packed = true;
        return;
    }
    part.recnoBits = std::bit_width(part.recnos.back()); // the part's highest record number
    const int keyBits = std::bit_width(part.most - part.least);
    if (keyBits + part.recnoBits > 64)
        return; // left as numbers, sorted as bytes
    for (size_t i = 0; i < part.numbers.size(); ++i)
        part.numbers[i] = ((part.numbers[i] - part.least) << part.recnoBits) | part.recnos[i];
    part.recnos = {};
    if (!part.inOrder)
        SortWordsByBits(part.numbers, part.recnoBits, keyBits);
    part.packed = true;
}

void ScanDataSource::MergeParts(std::vector<PickedPart>& parts) {
    // Each part sorted, the parts contiguous ranges of records: a row of a lower part goes first on equal
    // keys. Rows booked about in key order make each part's rows follow the last part's nearly whole, so
    // the merge moves long runs of one part and compares only near the seams.
    struct Run {
        const quint64* at;
        const quint64* end;
        quint64 least;
        int recnoBits;
        quint64 Key(const quint64* w) const { return (*w >> recnoBits) + least; }
    };
    std::vector<Run> runs;
    size_t total = 0;
    for (const PickedPart& part : parts)
        if (!part.numbers.empty()) {
            runs.push_back(
                {part.numbers.data(), part.numbers.data() + part.numbers.size(), part.least, part.recnoBits});
            total += part.numbers.size();
        }
    recnos_.resize(total);
    uint32_t* out = recnos_.data();
    // before(a, b): run a's head goes out before run b's
    auto before = [&](size_t a, size_t b) {
        const quint64 ka = runs[a].Key(runs[a].at), kb = runs[b].Key(runs[b].at);
        return ka < kb || (ka == kb && a < b);
    };
    for (;;) {
        size_t first = runs.size(), second = runs.size();
        for (size_t r = 0; r < runs.size(); ++r) {
            if (runs[r].at == runs[r].end)
                continue;
            if (first == runs.size() || before(r, first)) {
                second = first;
                first = r;
            } else if (second == runs.size() || before(r, second)) {
                second = r;
            }
        }
        if (first == runs.size())
            break;
        Run& run = runs[first];
        const quint64* stop = run.end;
        if (second != runs.size()) {
            // the first run's rows up to the second run's head
            const quint64 bound = runs[second].Key(runs[second].at);
            const bool tiesFirst = first < second;
            stop = std::partition_point(run.at, run.end, [&](const quint64& w) {
                const quint64 k = run.Key(&w);
                return k < bound || (k == bound && tiesFirst);
            });
        }
        const quint64 mask = (quint64(1) << run.recnoBits) - 1;
        for (; run.at != stop; ++run.at)
            *out++ = uint32_t(*run.at & mask);
    }
    for (PickedPart& part : parts)
        part = PickedPart();
}

void ScanDataSource::ChooseReadBack() {
    if (readBack == ReadBack::ByOrder) {
        // Each piece read about once, and worth its read: a read call costs about as much as copying 32
        // records, so a few rows spread over the file are read alone.
        const uint32_t per = window_.PerPiece(*file_);
        const auto [loads, pieces] = RecordWindow::Loads(recnos_, per);
        inWindow_ = loads <= pieces + pieces / 4 && recnos_.size() * 32 >= pieces * per;
    } else {
        inWindow_ = readBack == ReadBack::Window;
    }
}

void ScanDataSource::Sort(const QByteArray& keys, int keyWidth, bool plainBytes) {
    struct Entry {
        unsigned __int128 head; // the key's first bytes as one number
        uint32_t recno;
        uint32_t pos; // of the key in `keys`
    };
    std::vector<Entry> entries(recnos_.size());
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {HeadOf(keys.constData() + qsizetype(i) * keyWidth, keyWidth), recnos_[i], uint32_t(i)};
    const char* base = keys.constData();
    // Texts with other than ASCII compare by their UTF-8, as SQL compares them.
    auto slow = [&](const Entry& a, const Entry& b) {
        const char* ka = base + qsizetype(a.pos) * keyWidth;
        const char* kb = base + qsizetype(b.pos) * keyWidth;
        for (const KeyPart& part : key_) {
            const char* pa = ka + part.offset;
            const char* pb = kb + part.offset;
            int c = 0;
            if (part.type == 'C' && !plainBytes) {
                auto text = [&](const char* p) {
                    int len = part.width;
                    while (len > 0 && p[len - 1] == '\0')
                        --len;
                    return file_->DecodeText(p, len).toUtf8();
                };
                const QByteArray ta = text(pa), tb = text(pb);
                c = std::memcmp(ta.constData(), tb.constData(), size_t(std::min(ta.size(), tb.size())));
                if (c == 0)
                    c = ta.size() < tb.size() ? -1 : ta.size() > tb.size() ? 1 : 0;
            } else {
                c = std::memcmp(pa, pb, size_t(part.width));
            }
            if (c != 0)
                return c < 0;
        }
        return a.recno < b.recno;
    };
    const bool headOnly = plainBytes && keyWidth <= kHeadBytes;
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (plainBytes && a.head != b.head)
            return a.head < b.head;
        if (headOnly)
            return a.recno < b.recno;
        return slow(a, b);
    });
    for (size_t i = 0; i < entries.size(); ++i)
        recnos_[i] = entries[i].recno;
}

bool ScanDataSource::SortByBytes(const QByteArray& keys, int keyWidth) {
    // Each key byte by its rank among the values that byte takes in the rows, the ranks of a key one number
    // of mixed radix (a date and a document number of digits take about 23 bits): sorted by that number in
    // passes of 12 bits from the lowest, a stable sort, so equal keys keep the pick's record order.
    const size_t n = recnos_.size();
    if (n < 2)
        return true;
    const char* base = keys.constData();
    std::vector<std::array<uint8_t, 256>> present(static_cast<size_t>(keyWidth));
    for (auto& p : present)
        p.fill(0);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* k = reinterpret_cast<const unsigned char*>(base) + qsizetype(i) * keyWidth;
        for (int pos = 0; pos < keyWidth; ++pos)
            present[size_t(pos)][k[pos]] = 1;
    }
    // ranks and weights; a byte with one value counts for nothing
    std::vector<std::array<quint64, 256>> value(static_cast<size_t>(keyWidth));
    quint64 weight = 1;
    for (int pos = keyWidth - 1; pos >= 0; --pos) {
        quint64 rank = 0;
        for (int v = 0; v < 256; ++v)
            if (present[size_t(pos)][size_t(v)])
                value[size_t(pos)][size_t(v)] = weight * rank++;
        if (rank > 1 && weight > std::numeric_limits<quint64>::max() / rank)
            return false; // more than 64 bits: compared key by key
        weight *= rank;
    }
    struct Row {
        quint64 key;
        uint32_t recno;
    };
    std::vector<Row> rows(n), next(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* k = reinterpret_cast<const unsigned char*>(base) + qsizetype(i) * keyWidth;
        quint64 key = 0;
        for (int pos = 0; pos < keyWidth; ++pos)
            key += value[size_t(pos)][k[pos]];
        rows[i] = {key, recnos_[i]};
    }
    constexpr int kBits = 12;
    std::vector<size_t> at((1 << kBits) + 1);
    for (int shift = 0; shift < 64 && (weight - 1) >> shift != 0; shift += kBits) {
        std::fill(at.begin(), at.end(), 0);
        for (const Row& r : rows)
            ++at[((r.key >> shift) & ((1 << kBits) - 1)) + 1];
        for (int v = 0; v < (1 << kBits); ++v)
            at[size_t(v) + 1] += at[size_t(v)];
        for (const Row& r : rows)
            next[at[(r.key >> shift) & ((1 << kBits) - 1)]++] = r;
        rows.swap(next);
    }
    for (size_t i = 0; i < n; ++i)
        recnos_[i] = rows[i].recno;
    return true;
}

void ScanDataSource::Close() {
    file_.reset();
    columns_.clear();
    key_.clear();
    recnos_.clear();
    recnos_.shrink_to_fit();
    blocks_.Clear();
    window_.Clear();
    inWindow_ = false;
    lastText_.clear();
}

void RecordBlocks::Clear() {
    first_ = -1;
    at_.clear();
    records_.clear();
    run_.clear();
    wanted_.clear();
}

void RecordBlocks::Load(db::DbfFile& file, const std::vector<uint32_t>& recnos, int first) {
    const int last = std::min(int(recnos.size()), first + std::max(1, blockRows));
    wanted_.assign(recnos.begin() + first, recnos.begin() + last);
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    const int length = file.recordLength();
    records_.resize(qsizetype(wanted_.size()) * length);
    const uint32_t gap = uint32_t(std::max<qint64>(1, kJoinGapBytes / length));
    for (size_t i = 0; i < wanted_.size();) {
        // a run of records close together, read at once
        size_t j = i;
        while (j + 1 < wanted_.size() && wanted_[j + 1] - wanted_[j] <= gap)
            ++j;
        // read in pieces of at most kRunBytes, each record wanted of a piece kept
        const uint32_t piece = uint32_t(std::max<qint64>(1, kRunBytes / length));
        for (size_t k = i; k <= j;) {
            const uint32_t from = wanted_[k], count = std::min(piece, wanted_[j] - from + 1);
            if (file.ReadRecords(from, count, run_) != count)
                RaiseError(QStringLiteral("Die Tabelle '%1' enthält den Satz %2 nicht mehr.")
                               .arg(file.path())
                               .arg(from));
            for (; k <= j && wanted_[k] < from + count; ++k)
                std::memcpy(records_.data() + qsizetype(k) * length,
                            run_.constData() + qsizetype(wanted_[k] - from) * length, size_t(length));
        }
        i = j + 1;
    }
    at_.resize(size_t(last - first));
    for (int row = first; row < last; ++row) {
        const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), recnos[size_t(row)]);
        at_[size_t(row - first)] = uint32_t(it - wanted_.begin()) * uint32_t(length);
    }
    first_ = first;
}

uint32_t RecordWindow::PerPiece(const db::DbfFile& file) const {
    if (pieceRecords > 0)
        return uint32_t(pieceRecords);
    return uint32_t(std::max<qint64>(1, kPieceBytes / file.recordLength()));
}

std::pair<size_t, size_t> RecordWindow::Loads(const std::vector<uint32_t>& recnos, uint32_t per) {
    uint32_t held[kPieces];
    uint64_t used[kPieces] = {};
    std::fill(std::begin(held), std::end(held), UINT32_MAX);
    size_t loads = 0, pieces = 0;
    uint32_t last = UINT32_MAX;
    uint64_t clock = 0;
    std::vector<bool> seen;
    for (const uint32_t recno : recnos) {
        const uint32_t piece = (recno - 1) / per;
        if (piece == last)
            continue;
        last = piece;
        if (piece >= seen.size())
            seen.resize(size_t(piece) + 1);
        if (!seen[piece]) {
            seen[piece] = true;
            ++pieces;
        }
        int slot = 0;
        for (int i = 0; i < kPieces; ++i) {
            if (held[i] == piece) {
                slot = -1 - i;
                break;
            }
            if (used[i] < used[slot])
                slot = i;
        }
        if (slot >= 0) {
            held[slot] = piece;
            ++loads;
        } else {
            slot = -1 - slot;
        }
        used[slot] = ++clock;
    }
    return {loads, pieces};
}

void RecordWindow::Clear() {
    for (Piece& p : pieces_)
        p = Piece(); // the memory too
    current_ = 0;
    length_ = 0;
    clock_ = 0;
}

const char* RecordWindow::Load(db::DbfFile& file, uint32_t recno) {
    length_ = file.recordLength();
    const uint32_t per = PerPiece(file);
    int slot = 0;
    for (int i = 0; i < kPieces; ++i) {
        Piece& p = pieces_[i];
        if (recno - p.first < p.count) {
            slot = i;
            break;
        }
        if (p.used < pieces_[slot].used)
            slot = i;
    }
    Piece& p = pieces_[slot];
    if (!(recno - p.first < p.count)) {
        p.first = (recno - 1) / per * per + 1;
        p.count = file.ReadRecords(p.first, per, p.records);
        if (recno - p.first >= p.count) {
            p.count = 0;
            RaiseError(QStringLiteral("Die Tabelle '%1' enthält den Satz %2 nicht mehr.")
                           .arg(file.path())
                           .arg(recno));
        }
    }
    p.used = ++clock_;
    current_ = slot;
    return p.records.constData() + qsizetype(recno - p.first) * length_;
}

void ScanDataSource::NotANumber(uint32_t recno, int field) const {
    db::RecordScan scan(*file_);
    scan.StartRecords({recno});
    if (scan.Next())
        scan.NotANumber(field);
    RaiseError(QStringLiteral("Die Tabelle '%1' enthält den Satz %2 nicht mehr.").arg(path_).arg(recno));
}

QVariant ScanDataSource::Value(int row, int column) const {
    if (!file_ || row < 0 || row >= RecordCount() || column < 0 || column >= int(columns_.size()))
        return {};
    const int field = columns_[size_t(column)];
    const db::FieldDef& f = file_->fields()[size_t(field)];
    const char* p = RecordOf(row) + f.offset;
    switch (f.type) {
    case 'C': {
        if (lastText_.size() != columns_.size())
            lastText_.assign(columns_.size(), {});
        LastText& last = lastText_[size_t(column)];
        if (last.bytes.size() == f.width && CompareBytes(last.bytes.constData(), p, f.width) == 0)
            return last.value;
        int len = f.width;
        while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
            --len;
        last.bytes.resize(f.width); // the same buffer from row to row
        std::memcpy(last.bytes.data(), p, size_t(f.width));
        last.value = file_->DecodeText(p, len);
        return last.value;
    }
    case 'N':
    case 'F': {
        const db::NumericField n = db::DecodeNumeric(p, f.width, f.type == 'N' && f.decimals == 0);
        switch (n.kind) {
        case db::NumericField::Kind::Integer:
            return qlonglong(n.integer);
        case db::NumericField::Kind::Real:
            return n.real;
        case db::NumericField::Kind::Empty:
            return {};
        case db::NumericField::Kind::Invalid:
            break;
        }
        NotANumber(recnos_[size_t(row)], field);
    }
    case 'D':
        if (const auto d = StoredDate(p, f.width))
            return *d;
        return {};
    case 'L':
        if (const auto v = db::DecodeLogical(p, f.width))
            return *v;
        return {};
    default:
        return file_->DecodeText(p, f.width);
    }
}

} // namespace rpt
