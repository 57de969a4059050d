#include "platform/db/KeyIndex.h"

#include "platform/base/AppException.h"
#include "platform/db/DbfCodec.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

namespace db {
namespace {

constexpr double kBlank = -std::numeric_limits<double>::infinity(); // blank keys sort first
constexpr qsizetype kBatchBytes = 256 * 1024; // bytes read per batch: small enough to stay in cache
constexpr size_t kMaxCached = 64;             // orders kept by the cache

int CompareBytes(QByteArrayView a, QByteArrayView b) {
    const int n = int(std::min(a.size(), b.size()));
    if (const int c = n ? std::memcmp(a.data(), b.data(), size_t(n)) : 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QByteArrayView TrimRight(QByteArrayView v) {
    qsizetype n = v.size();
    while (n > 0 && (v[n - 1] == ' ' || v[n - 1] == '\0'))
        --n;
    return v.first(n);
}

// YYYYMMDD as a number; blank when it is no valid date.
double DateKey(QByteArrayView raw) {
    if (raw.size() != 8)
        return kBlank;
    int v = 0;
    for (char c : raw) {
        if (c < '0' || c > '9')
            return kBlank;
        v = v * 10 + (c - '0');
    }
    return QDate(v / 10000, v / 100 % 100, v % 100).isValid() ? double(v) : kBlank;
}

double LogicalKey(QByteArrayView raw) {
    if (const auto v = DecodeLogical(raw.data(), raw.size()))
        return *v ? 1 : 0;
    return kBlank;
}

// Sorts entries by their 8-byte head, least significant byte first (a stable radix sort): entries with equal
// heads keep the order they came in. Passes over a byte that is the same in every entry are skipped.
template <class Entry> void SortByHead(std::vector<Entry>& entries) {
    if (entries.size() < 2)
        return;
    std::vector<Entry> scratch(entries.size());
    for (int shift = 0; shift < 64; shift += 8) {
        size_t count[257] = {};
        for (const Entry& e : entries)
            ++count[((e.head >> shift) & 0xff) + 1];
        if (count[((entries.front().head >> shift) & 0xff) + 1] == entries.size())
            continue;
        for (int b = 0; b < 256; ++b)
            count[b + 1] += count[b];
        for (const Entry& e : entries)
            scratch[count[(e.head >> shift) & 0xff]++] = e;
        entries.swap(scratch);
    }
}

struct Cache {
    struct Entry {
        std::shared_ptr<const KeyIndex> index; // the order
        uint64_t lastUse = 0;                  // tick of the last hit, for eviction
        bool reusable = false;                 // built on a settled file: later statements may use it
    };
    std::mutex mutex;
    std::map<std::tuple<QString, int, bool>, Entry> entries;
    uint64_t tick = 0;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

} // namespace

struct KeyIndex::Probe {
    bool valid = true; // false: the key cannot occur in the column
    QByteArray text;   // text columns: code page 850, trailing blanks removed
    double number = kBlank;
};

KeyIndex::KeyIndex(DbfFile& file, int field, bool withDeleted) : field_(field), withDeleted_(withDeleted) {
    if (field < 0 || field >= int(file.fields().size()))
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.").arg(file.path()).arg(field));
    const FieldDef& f = file.fields()[size_t(field)];
    type_ = f.type;
    width_ = f.width;
    codePage_ = file.codePage();
    const bool isText = type_ == 'C';

    // The stamp before reading: a change during the scan makes the next Get() build anew.
    stamp_ = file.CurrentStamp();
    const uint32_t count = file.RecordCount();
    const int recLen = file.recordLength();
    const uint32_t batch = uint32_t(std::max<qsizetype>(1, kBatchBytes / recLen));

    // Keys in record order first. Text keys carry their first 8 bytes as a big-endian number, so most
    // comparisons of the sort are one integer comparison.
    struct TextEntry {
        uint64_t head;  // first 8 bytes, zero-padded
        uint32_t entry; // index into recnos
        uint8_t length; // without trailing blanks
    };
    struct NumberEntry {
        double key;
        uint32_t entry;
    };
    std::vector<uint32_t> recnos;
    QByteArray scanText;
    std::vector<TextEntry> texts;
    std::vector<NumberEntry> numbers;
    recnos.reserve(count);
    if (isText) {
        scanText.resize(qsizetype(count) * width_);
        texts.reserve(count);
    } else {
        numbers.reserve(count);
    }
    QByteArray buffer;
    for (uint32_t first = 1; first <= count;) {
        const uint32_t got = file.ReadRecords(first, batch, buffer);
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * recLen;
            if (!withDeleted && DbfFile::IsDeleted(rec))
                continue;
            const auto e = uint32_t(recnos.size());
            recnos.push_back(first + i);
            if (isText) {
                char* key = scanText.data() + qsizetype(e) * width_;
                std::memcpy(key, rec + f.offset, size_t(width_));
                const auto length = uint8_t(TrimRight(QByteArrayView(key, width_)).size());
                uint64_t head = 0;
                for (int k = 0; k < 8; ++k)
                    head = head << 8 | (k < length ? static_cast<unsigned char>(key[k]) : 0u);
                texts.push_back({head, e, length});
            } else if (type_ == 'D') {
                numbers.push_back({DateKey(file.RawView(rec, field)), e});
            } else if (type_ == 'L') {
                numbers.push_back({LogicalKey(file.RawView(rec, field)), e});
            } else {
                numbers.push_back({file.Number(rec, field).value_or(kBlank), e});
            }
        }
        first += got;
    }

    // Sort; equal keys stay in record order.
    const size_t n = recnos.size();
    std::vector<uint32_t> order(n);
    if (isText) {
        const char* base = scanText.constData();
        const auto less = [&](const TextEntry& a, const TextEntry& b) {
            if (a.head != b.head)
                return a.head < b.head;
            if (a.length > 8 || b.length > 8) {
                // Trailing blanks are trimmed, so equal heads of keys up to 8 bytes mean equal keys.
                const int c = CompareBytes(QByteArrayView(base + qsizetype(a.entry) * width_, a.length),
                                           QByteArrayView(base + qsizetype(b.entry) * width_, b.length));
                if (c != 0)
                    return c < 0;
            }
            return a.entry < b.entry;
        };
        // The order of the table's index file when it has a tag on the column, taken only when it agrees
        // with the keys just read.
        std::vector<uint32_t> tagOrder;
        bool ordered = false;
        if (file.TagOrder(f.name, tagOrder) && tagOrder.size() == count) {
            std::vector<uint32_t> entryOf(count, UINT32_MAX);
            for (size_t e = 0; e < recnos.size(); ++e)
                entryOf[recnos[e] - 1] = uint32_t(e);
            std::vector<TextEntry> sorted;
            sorted.reserve(texts.size());
            for (uint32_t r : tagOrder)
                if (entryOf[r - 1] != UINT32_MAX)
                    sorted.push_back(texts[entryOf[r - 1]]);
            ordered = sorted.size() == texts.size() && std::is_sorted(sorted.begin(), sorted.end(), less);
            if (ordered)
                texts.swap(sorted);
        }
        if (!ordered) {
            if (width_ <= 8)
                SortByHead(texts); // the head is the whole key; the entries come in record order
            else
                std::sort(texts.begin(), texts.end(), less);
        }
        for (size_t pos = 0; pos < n; ++pos)
            order[pos] = texts[pos].entry;
    } else {
        std::sort(numbers.begin(), numbers.end(), [](const NumberEntry& a, const NumberEntry& b) {
            return a.key != b.key ? a.key < b.key : a.entry < b.entry;
        });
        for (size_t pos = 0; pos < n; ++pos)
            order[pos] = numbers[pos].entry;
    }

    records_.resize(n);
    positions_.assign(count, 0);
    if (isText) {
        text_.resize(qsizetype(n) * width_);
        textLength_.resize(n);
    } else {
        numbers_.resize(n);
    }
    for (size_t pos = 0; pos < n; ++pos) {
        const uint32_t e = order[pos];
        records_[pos] = recnos[e];
        positions_[recnos[e] - 1] = uint32_t(pos + 1);
        if (isText) {
            std::memcpy(text_.data() + qsizetype(pos) * width_, scanText.constData() + qsizetype(e) * width_,
                        size_t(width_));
            textLength_[pos] = texts[pos].length;
        } else {
            numbers_[pos] = numbers[pos].key;
        }
    }
}

std::shared_ptr<const KeyIndex> KeyIndex::Get(DbfFile& file, int field, bool withDeleted) {
    const DbfFile::Stamp stamp = file.CurrentStamp();
    const QString path = file.canonicalPath().isEmpty() ? file.path() : file.canonicalPath();
    const auto key = std::make_tuple(path, field, withDeleted);
    Cache& cache = TheCache();
    {
        std::lock_guard<std::mutex> guard(cache.mutex);
        auto it = cache.entries.find(key);
        if (it != cache.entries.end() && it->second.reusable && it->second.index->stamp() == stamp) {
            it->second.lastUse = ++cache.tick;
            return it->second.index;
        }
    }
    auto built = std::make_shared<const KeyIndex>(file, field, withDeleted);
    // A file changed just now may change again by another program within the same tick of the file
    // clock, unseen by the stamp: its order serves this statement only. It is still kept until the next
    // build, which then reuses its memory instead of asking the system for fresh pages.
    const bool reusable = built->stamp().Settled();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.entries[key] = {built, ++cache.tick, reusable};
    while (cache.entries.size() > kMaxCached) {
        auto oldest =
            std::min_element(cache.entries.begin(), cache.entries.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
        cache.entries.erase(oldest);
    }
    return built;
}

void KeyIndex::ClearCache() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.mutex);
    cache.entries.clear();
}

size_t KeyIndex::PositionOf(uint32_t recno) const {
    if (recno == 0 || recno > positions_.size() || positions_[recno - 1] == 0)
        return npos;
    return positions_[recno - 1] - 1;
}

KeyIndex::Probe KeyIndex::MakeProbe(const QVariant& key) const {
    Probe p;
    if (key.isNull())
        return p; // the blank key: "" or -infinity
    switch (type_) {
    case 'C': {
        QByteArray bytes = db::EncodeText(codePage_, key.toString());
        if (bytes.size() > width_)
            p.valid = false; // longer than the column: no stored key equals it
        p.text = TrimRight(bytes).toByteArray();
        return p;
    }
    case 'D': {
        QDate d;
        if (key.typeId() == QMetaType::QDate)
            d = key.toDate();
        else if (key.typeId() == QMetaType::QDateTime)
            d = key.toDateTime().date();
        else {
            const QString text = key.toString().trimmed();
            if (text.isEmpty())
                return p;
            d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        }
        if (!d.isValid()) {
            p.valid = false;
            return p;
        }
        p.number = d.year() * 10000.0 + d.month() * 100 + d.day();
        return p;
    }
    case 'L': {
        if (key.typeId() == QMetaType::QString) {
            const QByteArray text = key.toString().trimmed().toLatin1();
            if (text.isEmpty())
                return p;
            p.number = LogicalKey(text.first(1));
            p.valid = p.number != kBlank;
            return p;
        }
        p.number = key.toBool() ? 1 : 0;
        return p;
    }
    default: {
        if (key.typeId() == QMetaType::QString && key.toString().trimmed().isEmpty())
            return p;
        bool ok = false;
        p.number = key.toDouble(&ok);
        p.valid = ok && std::isfinite(p.number);
        return p;
    }
    }
}

int KeyIndex::Compare(size_t pos, const Probe& probe) const {
    if (type_ == 'C')
        return CompareBytes(TextAt(pos), probe.text);
    const double v = numbers_[pos];
    return v < probe.number ? -1 : (v > probe.number ? 1 : 0);
}

size_t KeyIndex::LowerBound(const QVariant& key) const {
    return Bound(key, false);
}
size_t KeyIndex::UpperBound(const QVariant& key) const {
    return Bound(key, true);
}

// First position whose key is above the probe (upper) or not below it (lower).
size_t KeyIndex::Bound(const QVariant& key, bool upper) const {
    const Probe probe = MakeProbe(key);
    if (!probe.valid && type_ != 'C')
        return size();
    size_t lo = 0, hi = size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = Compare(mid, probe);
        if (c < 0 || (upper && c == 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::pair<size_t, size_t> KeyIndex::EqualRange(const QVariant& key) const {
    if (!MakeProbe(key).valid)
        return {size(), size()};
    return {LowerBound(key), UpperBound(key)};
}

std::pair<size_t, size_t> KeyIndex::PrefixRange(const QString& prefix) const {
    if (type_ != 'C')
        RaiseError(QStringLiteral("Teilschlüssel gibt es nur für Textfelder."));
    const QByteArray p = TrimRight(db::EncodeText(codePage_, prefix)).toByteArray();
    const size_t lo = LowerBound(prefix);
    // Keys beginning with p follow each other from lo on.
    size_t a = lo, b = size();
    while (a < b) {
        const size_t mid = a + (b - a) / 2;
        const QByteArrayView k = TextAt(mid);
        if (k.size() >= p.size() && std::memcmp(k.data(), p.constData(), size_t(p.size())) == 0)
            a = mid + 1;
        else
            b = mid;
    }
    return {lo, a};
}

} // namespace db
