#include "platform/db/CdxIndex.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/base/SystemErrorText.h"
#include "platform/base/WholeIo.h"
#include "platform/db/DbfCodec.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace db::cdx {
namespace {

constexpr int kPage = 512;                 // one node
constexpr int kHeader = 1024;              // the file header and every tag header
constexpr int kLeafHead = 24;              // node head and compression masks of a leaf
constexpr int kInteriorHead = 12;          // node head of an interior node
constexpr qint64 kReadAhead = 64 * 1024;   // bytes read at once along a tag's leaves
constexpr int kTagNameLength = 10;         // key length of the tag directory
constexpr uint32_t kNone = 0xFFFFFFFF;     // no sibling, no free list
constexpr uint16_t kAttrRoot = 1;          // node attributes
constexpr uint16_t kAttrLeaf = 2;          //
constexpr uint8_t kOptionsCompound = 0xE0; // compact, compound, the file header
constexpr uint8_t kOptionsTag = 0x60;      // compact, compound
constexpr int kMaxDepth = 16;              // a deeper tree is damaged
constexpr int kStampAt = 40;               // our stamp in the reserved part of the file header:
constexpr int kStampCount = kStampAt + 4;  // the table's record count (kNone: out of date),
constexpr int kStampGeneration = 56;       // then layout, name hash and the count of changes
constexpr int kStampLength = 20;           //
constexpr char kStampMagic[4] = {'Z', 'W', 'X', '1'};
constexpr qint64 kMaxFileSize = qint64(1) << 32; // offsets are 32 bits

uint32_t GetLE32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint16_t GetLE16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}
uint32_t GetBE32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}
void PutLE32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
void PutLE16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void PutBE32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Bits needed for the values 0..v.
int BitsFor(uint64_t v) {
    return v == 0 ? 1 : int(std::bit_width(v));
}

[[noreturn]] void Bad(const QString& why) {
    throw Invalid{why};
}

QString Errno() {
    return SystemErrorText(errno);
}

// One key with its record number; in interior nodes also the child's offset.
struct Entry {
    QByteArray key;
    uint32_t recno = 0;
    uint32_t child = 0;
};

int Compare(const QByteArray& ak, uint32_t ar, const QByteArray& bk, uint32_t br) {
    const int c = std::memcmp(ak.constData(), bk.constData(), size_t(std::min(ak.size(), bk.size())));
    if (c != 0)
        return c;
    return ar < br ? -1 : (ar > br ? 1 : 0);
}

struct Node {
    uint16_t attrs = 0;
    uint32_t left = kNone, right = kNone;
    std::vector<Entry> entries;
    bool leaf() const { return attrs & kAttrLeaf; }
    bool root() const { return attrs & kAttrRoot; }
};

// Trailing pad bytes of a key.
int TrailOf(const QByteArray& key, int keyLength, char pad) {
    int trail = 0;
    while (trail < keyLength && key[keyLength - 1 - trail] == pad)
        ++trail;
    return trail;
}

// How a leaf stores a key after `prev` (none for the first): bytes shared with it, trailing pad bytes.
// Shared bytes come only from the bytes `prev` stores, not from its trailing pad: other readers rebuild
// a key from the stored bytes alone.
std::pair<int, int> Compression(const QByteArray* prev, const QByteArray& key, int keyLength, char pad) {
    const int trail = TrailOf(key, keyLength, pad);
    int dup = 0;
    if (prev) {
        const int shared = std::min(keyLength - trail, keyLength - TrailOf(*prev, keyLength, pad));
        while (dup < shared && (*prev)[dup] == key[dup])
            ++dup;
    }
    return {dup, trail};
}

// Bytes of a leaf entry: record number, shared count and trailing count, each count wide enough for
// the key length.
int EntryBytesFor(const std::vector<Entry>& entries, int keyLength) {
    uint32_t maxRecno = 0;
    for (const Entry& e : entries)
        maxRecno = std::max(maxRecno, e.recno);
    return (BitsFor(maxRecno) + 2 * BitsFor(uint64_t(keyLength)) + 7) / 8;
}

// A leaf as 512 bytes; nullopt when the entries do not fit.
std::optional<QByteArray> EncodeLeaf(const Node& node, int keyLength, char pad) {
    const int keyBits = BitsFor(uint64_t(keyLength));
    const int entryBytes = EntryBytesFor(node.entries, keyLength);
    const int recnoBits = entryBytes * 8 - 2 * keyBits;
    QByteArray page(kPage, '\0');
    char* p = page.data();
    int keyEnd = kPage; // key bytes grow down from the end
    const int n = int(node.entries.size());
    const int tableEnd = kLeafHead + n * entryBytes;
    if (tableEnd > kPage)
        return std::nullopt;
    const QByteArray* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        const Entry& e = node.entries[size_t(i)];
        const auto [dup, trail] = Compression(prev, e.key, keyLength, pad);
        const int stored = keyLength - dup - trail;
        keyEnd -= stored;
        if (keyEnd < tableEnd)
            return std::nullopt;
        std::memcpy(p + keyEnd, e.key.constData() + dup, size_t(stored));
        const uint64_t bits =
            uint64_t(e.recno) | uint64_t(dup) << recnoBits | uint64_t(trail) << (recnoBits + keyBits);
        for (int b = 0; b < entryBytes; ++b)
            p[kLeafHead + i * entryBytes + b] = char((bits >> (8 * b)) & 0xFF);
        prev = &e.key;
    }
    PutLE16(p, node.attrs);
    PutLE16(p + 2, uint16_t(n));
    PutLE32(p + 4, node.left);
    PutLE32(p + 8, node.right);
    PutLE16(p + 12, uint16_t(keyEnd - tableEnd));
    PutLE32(p + 14, recnoBits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << recnoBits) - 1);
    p[18] = char((1 << keyBits) - 1);
    p[19] = char((1 << keyBits) - 1);
    p[20] = char(recnoBits);
    p[21] = char(keyBits);
    p[22] = char(keyBits);
    p[23] = char(entryBytes);
    return page;
}

std::optional<QByteArray> EncodeInterior(const Node& node, int keyLength) {
    const int n = int(node.entries.size());
    if (kInteriorHead + n * (keyLength + 8) > kPage)
        return std::nullopt;
    QByteArray page(kPage, '\0');
    char* p = page.data();
    PutLE16(p, node.attrs);
    PutLE16(p + 2, uint16_t(n));
    PutLE32(p + 4, node.left);
    PutLE32(p + 8, node.right);
    for (int i = 0; i < n; ++i) {
        char* at = p + kInteriorHead + i * (keyLength + 8);
        const Entry& e = node.entries[size_t(i)];
        std::memcpy(at, e.key.constData(), size_t(keyLength));
        PutBE32(at + keyLength, e.recno);
        PutBE32(at + keyLength + 4, e.child);
    }
    return page;
}

std::optional<QByteArray> Encode(const Node& node, int keyLength, char pad) {
    return node.leaf() ? EncodeLeaf(node, keyLength, pad) : EncodeInterior(node, keyLength);
}

// Reads a node, checking every count, mask and offset against the node and the file.
// A node's head: attributes, entry count and sibling links, checked against the file.
struct NodeHead {
    uint16_t attrs = 0;
    int count = 0;
    uint32_t left = kNone, right = kNone;
    bool leaf() const { return attrs & kAttrLeaf; }
};

NodeHead DecodeHead(const char* p, qint64 fileSize) {
    NodeHead h;
    h.attrs = GetLE16(p);
    if (h.attrs > 3)
        Bad(QStringLiteral("ein Knoten hat unbekannte Merkmale"));
    h.count = GetLE16(p + 2);
    h.left = GetLE32(p + 4);
    h.right = GetLE32(p + 8);
    for (uint32_t sibling : {h.left, h.right})
        if (sibling != kNone && (sibling % kPage != 0 || qint64(sibling) + kPage > fileSize))
            Bad(QStringLiteral("ein Knoten zeigt aus der Datei hinaus"));
    return h;
}

// The entries of a leaf in stored order, checked: `fn(i, recno, dup, stored bytes, stored length, trail)`.
template <typename Fn> void ForEachLeafEntry(const char* p, int n, int keyLength, Fn&& fn) {
    const uint32_t recnoMask = GetLE32(p + 14);
    const int dupMask = uchar(p[18]), trailMask = uchar(p[19]);
    const int recnoBits = uchar(p[20]), dupBits = uchar(p[21]), trailBits = uchar(p[22]);
    const int entryBytes = uchar(p[23]);
    if (entryBytes < 1 || entryBytes > 8 || recnoBits + dupBits + trailBits > entryBytes * 8 ||
        recnoBits > 32 || dupBits > 8 || trailBits > 8 || kLeafHead + n * entryBytes > kPage)
        Bad(QStringLiteral("ein Blatt hat eine ungültige Verdichtung"));
    int keyEnd = kPage;
    for (int i = 0; i < n; ++i) {
        uint64_t bits = 0;
        for (int b = 0; b < entryBytes; ++b)
            bits |= uint64_t(uchar(p[kLeafHead + i * entryBytes + b])) << (8 * b);
        const auto recno = uint32_t(bits & recnoMask);
        const int dup = int((bits >> recnoBits) & uint64_t(dupMask));
        const int trail = int((bits >> (recnoBits + dupBits)) & uint64_t(trailMask));
        const int stored = keyLength - dup - trail;
        if (stored < 0 || (i == 0 && dup > 0))
            Bad(QStringLiteral("ein Blatt hat ungültige Schlüssellängen"));
        keyEnd -= stored;
        if (keyEnd < kLeafHead + n * entryBytes)
            Bad(QStringLiteral("die Schlüssel eines Blatts überlappen"));
        fn(i, recno, dup, p + keyEnd, stored, trail);
    }
}

Node Decode(const char* p, int keyLength, char pad, qint64 fileSize) {
    const NodeHead head = DecodeHead(p, fileSize);
    Node node;
    node.attrs = head.attrs;
    node.left = head.left;
    node.right = head.right;
    const int n = head.count;
    node.entries.resize(size_t(n));
    if (!node.leaf()) {
        if (kInteriorHead + n * (keyLength + 8) > kPage || n == 0)
            Bad(QStringLiteral("ein innerer Knoten hat %1 Schlüssel").arg(n));
        for (int i = 0; i < n; ++i) {
            const char* at = p + kInteriorHead + i * (keyLength + 8);
            Entry& e = node.entries[size_t(i)];
            e.key = QByteArray(at, keyLength);
            e.recno = GetBE32(at + keyLength);
            e.child = GetBE32(at + keyLength + 4);
            if (e.child % kPage != 0 || e.child < kHeader || qint64(e.child) + kPage > fileSize)
                Bad(QStringLiteral("ein Knoten zeigt aus der Datei hinaus"));
        }
        return node;
    }
    const char* prev = nullptr; // the key before, which the first `dup` bytes repeat
    ForEachLeafEntry(p, n, keyLength,
                     [&](int i, uint32_t recno, int dup, const char* bytes, int stored, int) {
                         Entry& e = node.entries[size_t(i)];
                         e.recno = recno;
                         e.key = QByteArray(keyLength, pad); // the trailing pad bytes with it
                         char* key = e.key.data();
                         if (dup > 0)
                             std::memcpy(key, prev, size_t(dup));
                         std::memcpy(key + dup, bytes, size_t(stored));
                         prev = key;
                     });
    return node;
}

// The checks Decode makes of a node, without keeping its entries.
void CheckNode(const char* p, int keyLength, qint64 fileSize) {
    const NodeHead head = DecodeHead(p, fileSize);
    const int n = head.count;
    if (!head.leaf()) {
        if (kInteriorHead + n * (keyLength + 8) > kPage || n == 0)
            Bad(QStringLiteral("ein innerer Knoten hat %1 Schlüssel").arg(n));
        for (int i = 0; i < n; ++i) {
            const uint32_t child = GetBE32(p + kInteriorHead + i * (keyLength + 8) + keyLength + 4);
            if (child % kPage != 0 || child < kHeader || qint64(child) + kPage > fileSize)
                Bad(QStringLiteral("ein Knoten zeigt aus der Datei hinaus"));
        }
        return;
    }
    ForEachLeafEntry(p, n, keyLength, [](int, uint32_t, int, const char*, int, int) {});
}

// A tag: ours index one column each; a file written by another tool may hold others, which are read but
// not used (`unusable` says why).
struct Tag {
    QString name;        // upper case
    int field = -1;      // column of the table; -1: the expression is not one column
    int keyLength = 0;   // bytes of a key
    char pad = ' ';      // the byte trailing counts stand for
    uint32_t header = 0; // offset of the tag header
    uint32_t root = 0;   // offset of the root node
    QString expression;  // as stored
    QString condition;   // the FOR condition; empty: none
    bool descending = false;
    bool unique = false;
    QString unusable; // why the program neither reads nor keeps this tag; empty: it does
};

char PadOf(const FieldDef& f) {
    return f.type == 'C' || f.type == 'L' ? ' ' : '\0';
}

// A tag as its header `th` (kHeader bytes) describes it. The program reads and keeps a tag whose key is one
// column of the table as the column's bytes, ascending, over every record; any other tag is read only as
// far as its nodes go and is marked unusable.
Tag DecodeTag(const Entry& e, const char* th, const std::vector<FieldDef>& fields) {
    Tag t;
    t.name = QString::fromLatin1(e.key).trimmed().remove(QChar(0)).toUpper();
    t.header = e.recno;
    t.root = GetLE32(th);
    t.keyLength = GetLE16(th + 12);
    // A key must fit an interior node with its record number and child.
    if (t.keyLength < 1 || t.keyLength > kPage - kInteriorHead - 8)
        Bad(QStringLiteral("die Indexmarke %1 hat eine ungültige Schlüssellänge").arg(t.name));
    // The expressions' pool follows the header's first half: key expression and FOR condition, each at
    // its position with its length (the closing zero byte counted).
    const auto text = [&](int atField, int lengthField) {
        const int at = GetLE16(th + atField), length = GetLE16(th + lengthField);
        if (at >= kPage || length <= 0)
            return QString();
        const int most = std::min(length, kPage - at);
        const char* p = th + kPage + at;
        return QString::fromLatin1(p, int(::strnlen(p, size_t(most)))).trimmed();
    };
    t.expression = text(508, 510);
    t.condition = text(504, 506);
    t.descending = GetLE16(th + 502) != 0;
    t.unique = uchar(th[14]) & 0x01;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(t.expression, Qt::CaseInsensitive) == 0)
            t.field = int(i);
    if (t.field >= 0)
        t.pad = PadOf(fields[size_t(t.field)]);
    if (!t.condition.isEmpty() || (uchar(th[14]) & 0x08))
        t.unusable = QStringLiteral("die Indexmarke %1 hat eine Bedingung").arg(t.name);
    else if (t.field < 0 || !QByteArrayView("CLNFD").contains(fields[size_t(t.field)].type))
        t.unusable = QStringLiteral("die Indexmarke %1 hat den Ausdruck '%2'").arg(t.name, t.expression);
    else if (KeyLength(fields[size_t(t.field)]) != t.keyLength)
        t.unusable = QStringLiteral("die Indexmarke %1 passt nicht zur Tabelle").arg(t.name);
    else if (t.descending)
        t.unusable = QStringLiteral("die Indexmarke %1 ist absteigend").arg(t.name);
    else if (t.unique)
        t.unusable = QStringLiteral("die Indexmarke %1 ist eindeutig").arg(t.name);
    if (!t.unusable.isEmpty())
        t.field = -1;
    return t;
}

// The 1024 bytes of a header: root, key length, options, key expression.
QByteArray HeaderBytes(uint32_t root, int keyLength, uint8_t options, const QByteArray& expression) {
    QByteArray h(kHeader, '\0');
    char* p = h.data();
    PutLE32(p, root);
    PutLE32(p + 4, kNone);
    PutLE16(p + 12, uint16_t(keyLength));
    p[14] = char(options);
    p[15] = 1; // signature
    const int exprLength = int(expression.size()) + 1;
    PutLE16(p + 502, 0);                    // ascending
    PutLE16(p + 504, uint16_t(exprLength)); // the condition's text right after the expression's
    PutLE16(p + 506, 1);                    // no condition: its empty text
    PutLE16(p + 510, uint16_t(exprLength));
    std::memcpy(p + 512, expression.constData(), size_t(expression.size()));
    return h;
}

// The sorted entries of one column of the table, deleted records included.
std::vector<Entry> TableEntries(const TableView& table, const FieldDef& f) {
    std::vector<Entry> entries;
    entries.reserve(table.count);
    QByteArray buffer;
    const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / table.recordLength));
    for (uint32_t first = 1; first <= table.count;) {
        const uint32_t got = table.read(first, std::min(batch, table.count - first + 1), buffer);
        if (got == 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' ist kürzer als ihre Satzanzahl.").arg(table.path));
        for (uint32_t i = 0; i < got; ++i)
            entries.push_back(
                {KeyOf(f, buffer.constData() + qsizetype(i) * table.recordLength), first + i, 0});
        first += got;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::memcmp(a.key.constData(), b.key.constData(), size_t(a.key.size())) < 0;
    });
    return entries;
}

// Appends the nodes of one tree (leaves first, root last) to `out` from offset `base`; answers the root.
uint32_t AppendTree(QByteArray& out, const std::vector<Entry>& sorted, int keyLength, char pad) {
    std::vector<std::vector<Entry>> level(1);
    // Leaves: as many entries as fit, counted as they would be stored.
    {
        const int entryBytes = EntryBytesFor(sorted, keyLength);
        int used = kLeafHead;
        const QByteArray* prev = nullptr;
        for (const Entry& e : sorted) {
            const auto [dup, trail] = Compression(prev, e.key, keyLength, pad);
            int need = entryBytes + keyLength - dup - trail;
            if (used + need > kPage) {
                level.emplace_back();
                used = kLeafHead;
                need = entryBytes + keyLength - trail;
            }
            used += need;
            level.back().push_back(e);
            prev = &e.key;
        }
    }
    bool leaves = true;
    const int perInterior = (kPage - kInteriorHead) / (keyLength + 8);
    for (;;) {
        const uint32_t first = uint32_t(out.size());
        const size_t count = level.size();
        std::vector<Entry> parents;
        for (size_t i = 0; i < count; ++i) {
            Node node;
            node.attrs = uint16_t((leaves ? kAttrLeaf : 0) | (count == 1 ? kAttrRoot : 0));
            node.left = i == 0 ? kNone : first + uint32_t(i - 1) * kPage;
            node.right = i + 1 == count ? kNone : first + uint32_t(i + 1) * kPage;
            node.entries = std::move(level[i]);
            const auto page = Encode(node, keyLength, pad);
            if (!page)
                RaiseError(QStringLiteral("Interner Fehler beim Aufbau eines Index."));
            out.append(*page);
            if (!node.entries.empty())
                parents.push_back(
                    {node.entries.back().key, node.entries.back().recno, first + uint32_t(i) * kPage});
        }
        if (count == 1)
            return first;
        level.clear();
        for (size_t i = 0; i < parents.size(); ++i) {
            if (i % size_t(perInterior) == 0)
                level.emplace_back();
            level.back().push_back(parents[i]);
        }
        leaves = false;
    }
}

std::mutex g_resolverMutex;
TagResolver& Resolver() {
    static TagResolver resolver;
    return resolver;
}

// The table's bare name, upper case, hashed (FNV-1a): an index file copied beside another table of the
// same layout and size is still not taken for its own.
uint32_t NameHash(const QString& tablePath) {
    uint32_t h = 2166136261u;
    for (char c : QFileInfo(tablePath).fileName().toUpper().toUtf8()) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

} // namespace

void SetTagResolver(TagResolver resolver) {
    std::lock_guard<std::mutex> guard(g_resolverMutex);
    Resolver() = std::move(resolver);
}

QStringList TagsFor(const QString& tablePath, const std::vector<FieldDef>& fields) {
    QStringList wanted;
    {
        std::lock_guard<std::mutex> guard(g_resolverMutex);
        if (!Resolver())
            return {};
        wanted = Resolver()(QFileInfo(tablePath).fileName());
    }
    QStringList tags;
    for (const QString& tag : wanted)
        for (const FieldDef& f : fields)
            if (f.name.compare(tag, Qt::CaseInsensitive) == 0 && !tags.contains(f.name) &&
                f.name.size() <= kTagNameLength)
                tags << f.name;
    return tags;
}

bool WantsIndex(const QString& tablePath) {
    std::lock_guard<std::mutex> guard(g_resolverMutex);
    return Resolver() && !Resolver()(QFileInfo(tablePath).fileName()).isEmpty();
}

QString PathBeside(const QString& tablePath) {
    const QFileInfo info(tablePath);
    const QString stem = tablePath.left(tablePath.size() - info.suffix().size());
    return stem + (info.suffix() == info.suffix().toLower() && !info.suffix().isEmpty()
                       ? QStringLiteral("cdx")
                       : QStringLiteral("CDX"));
}

QString PathFor(const QString& tablePath) {
    return sys::FindPathNoCase(PathBeside(tablePath));
}

int KeyLength(const FieldDef& field) {
    return field.type == 'C' || field.type == 'L' ? field.width : 8;
}

namespace {
void NumberKeyInto(double v, char* out) {
    if (v == 0)
        v = 0; // no negative zero
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    for (int i = 0; i < 8; ++i)
        out[i] = char((bits >> (56 - 8 * i)) & 0xFF);
}

QByteArray NumberKey(double v) {
    QByteArray key(8, '\0');
    NumberKeyInto(v, key.data());
    return key;
}

double DateNumber(const char* p) {
    int v = 0;
    for (int i = 0; i < 8; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        v = v * 10 + (p[i] - '0');
    }
    const QDate d(v / 10000, v / 100 % 100, v % 100);
    return d.isValid() ? double(d.toJulianDay()) : 0;
}

// The key of a record, written into `out` (KeyLength(field) bytes).
void KeyInto(const FieldDef& field, const char* record, char* out) {
    const char* p = record + field.offset;
    switch (field.type) {
    case 'C':
    case 'L':
        std::memcpy(out, p, size_t(field.width));
        return;
    case 'D':
        NumberKeyInto(DateNumber(p), out);
        return;
    default: {
        // a whole number as the program writes it (a running number) the short way; the same value
        qint64 scaled = 0;
        if (field.decimals == 0 && FixedScaled(p, field.width, 0, scaled)) {
            NumberKeyInto(double(scaled / 10000), out);
            return;
        }
        NumberKeyInto(DecodeNumber(p, field.width).value_or(0), out);
    }
    }
}

} // namespace

QByteArray KeyOf(const FieldDef& field, const char* record) {
    const char* p = record + field.offset;
    switch (field.type) {
    case 'C':
    case 'L':
        return QByteArray(p, field.width);
    case 'D':
        return NumberKey(DateNumber(p));
    default:
        return NumberKey(DecodeNumber(p, field.width).value_or(0));
    }
}

QByteArray KeyOfValue(const FieldDef& field, const QVariant& value) {
    switch (field.type) {
    case 'C':
    case 'L': {
        QByteArray key = field.type == 'C' ? ToCp850(value.toString()) : value.toString().toLatin1();
        key = key.left(field.width);
        key.append(QByteArray(field.width - key.size(), ' '));
        return key;
    }
    case 'D': {
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate()
                                                           : QDate::fromString(value.toString(), Qt::ISODate);
        return NumberKey(d.isValid() ? double(d.toJulianDay()) : 0);
    }
    default:
        return NumberKey(value.isNull() ? 0 : value.toDouble());
    }
}

void Build(const QString& path, const TableView& table, const QStringList& tags) {
    std::vector<Tag> defs;
    for (const QString& name : tags) {
        const auto& fields = *table.fields;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                Tag t;
                t.name = fields[i].name.toUpper();
                t.field = int(i);
                t.keyLength = KeyLength(fields[i]);
                t.pad = PadOf(fields[i]);
                defs.push_back(t);
            }
    }
    std::sort(defs.begin(), defs.end(), [](const Tag& a, const Tag& b) { return a.name < b.name; });

    QByteArray out(kHeader + kPage, '\0'); // file header and tag directory, filled in at the end
    Node directory;
    directory.attrs = kAttrRoot | kAttrLeaf;
    for (Tag& t : defs) {
        t.header = uint32_t(out.size());
        out.append(QByteArray(kHeader, '\0'));
        const FieldDef& f = (*table.fields)[size_t(t.field)];
        t.root = AppendTree(out, TableEntries(table, f), t.keyLength, t.pad);
        out.replace(t.header, kHeader, HeaderBytes(t.root, t.keyLength, kOptionsTag, t.name.toLatin1()));
        QByteArray name = t.name.toLatin1();
        name.append(QByteArray(kTagNameLength - name.size(), ' '));
        directory.entries.push_back({name, t.header, 0});
    }
    if (out.size() >= kMaxFileSize)
        RaiseError(QStringLiteral("Der Index der Tabelle '%1' wird zu groß.").arg(table.path));
    out.replace(kHeader, kPage, *EncodeLeaf(directory, kTagNameLength, ' '));
    QByteArray head = HeaderBytes(kHeader, kTagNameLength, kOptionsCompound, {});
    std::memcpy(head.data() + kStampAt, kStampMagic, 4);
    PutLE32(head.data() + kStampAt + 4, table.count);
    PutLE32(head.data() + kStampAt + 8, table.signature);
    PutLE32(head.data() + kStampAt + 12, NameHash(table.path));
    out.replace(0, kHeader, head);

    // Complete under a private name, then renamed: a reader sees the old file or the new one.
    const QFileInfo info(path);
    const store::PrivateHold hold(info.absolutePath());
    const QString built =
        QStringLiteral("%1/.%2.new-%3").arg(info.absolutePath(), info.fileName(), store::PrivateTag());
    const QByteArray builtName = QFile::encodeName(built);
    const int fd = ::open(builtName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        RaiseError(QStringLiteral("Der Index '%1' kann nicht geschrieben werden: %2")
                       .arg(store::ShownPath(path), Errno()));
    if (!io::WriteAt(fd, out.constData(), out.size(), 0)) {
        const QString why = Errno();
        ::close(fd);
        ::unlink(builtName.constData());
        RaiseError(QStringLiteral("Der Index '%1' kann nicht geschrieben werden: %2")
                       .arg(store::ShownPath(path), why));
    }
    ::close(fd);
    try {
        store::PublishFile(built, path);
    } catch (const AppException& e) {
        RaiseError(QStringLiteral("Der Index '%1' kann nicht geschrieben werden: %2")
                       .arg(store::ShownPath(path), e.message()));
    }
}

// Whether the index file `bytes` (`size` bytes, its tags `fileTags`) is what Build would write of `tags` for
// the table: see Index::Holds.
bool LeavesHold(const char* bytes, qint64 size, const std::vector<Tag>& fileTags, const TableView& table,
                const QStringList& tags, const char* records) {
    QStringList wanted;
    for (const QString& name : tags)
        wanted << name.toUpper();
    wanted.sort();
    if (size_t(wanted.size()) != fileTags.size())
        return false;
    for (size_t i = 0; i < fileTags.size(); ++i) {
        const Tag& t = fileTags[i];
        if (!t.unusable.isEmpty() || t.name != wanted[qsizetype(i)] || t.field < 0)
            return false;
        const FieldDef& f = (*table.fields)[size_t(t.field)];
        if (f.name.compare(t.name, Qt::CaseInsensitive) != 0 || t.keyLength != KeyLength(f))
            return false;
    }
    // Every tag's keys of the table in one read of it, side by side in one buffer per tag.
    const uint32_t count = table.count;
    std::vector<QByteArray> keys(fileTags.size());
    for (size_t i = 0; i < fileTags.size(); ++i)
        keys[i].resize(qsizetype(count) * fileTags[i].keyLength);
    {
        const auto keysOf = [&](const char* from, uint32_t first, uint32_t got) {
            for (size_t i = 0; i < fileTags.size(); ++i) {
                const Tag& t = fileTags[i];
                const FieldDef& f = (*table.fields)[size_t(t.field)];
                for (uint32_t r = 0; r < got; ++r)
                    KeyInto(f, from + qsizetype(r) * table.recordLength,
                            keys[i].data() + qsizetype(first - 1 + r) * t.keyLength);
            }
        };
        if (records != nullptr && count > 0)
            keysOf(records, 1, count);
        QByteArray buffer;
        const uint32_t batch = uint32_t(std::max(1, (256 * 1024) / table.recordLength));
        for (uint32_t first = 1; records == nullptr && first <= count;) {
            const uint32_t got = table.read(first, std::min(batch, count - first + 1), buffer);
            if (got == 0)
                RaiseError(
                    QStringLiteral("Die Tabelle '%1' ist kürzer als ihre Satzanzahl.").arg(table.path));
            keysOf(buffer.constData(), first, got);
            first += got;
        }
    }
    // The leaves compared with the keys in place.
    const auto page = [&](uint32_t offset) {
        if (offset % kPage != 0 || offset < uint32_t(kHeader) || qint64(offset) + kPage > size)
            Bad(QStringLiteral("ein Verweis zeigt aus der Datei hinaus"));
        return bytes + offset;
    };
    // Each entry must hold its record's key and come after the one before it in (key, record) order, every
    // record once: then the entries are the table's keys in key order, equal keys in record order.
    std::vector<bool> seen(count);
    QByteArray current;
    for (size_t i = 0; i < fileTags.size(); ++i) {
        const Tag& t = fileTags[i];
        const int length = t.keyLength;
        const char* tagKeys = keys[i].constData();
        const auto keyOf = [&](uint32_t recno) { return tagKeys + qsizetype(recno - 1) * length; };
        std::fill(seen.begin(), seen.end(), false);
        uint32_t previous = 0;
        const char* p = page(t.root);
        for (int depth = 0; !DecodeHead(p, size).leaf(); ++depth) {
            const int n = DecodeHead(p, size).count;
            if (depth > kMaxDepth || n == 0 || kInteriorHead + n * (length + 8) > kPage)
                Bad(QStringLiteral("ein innerer Knoten ist beschädigt"));
            p = page(GetBE32(p + kInteriorHead + length + 4));
        }
        current.fill(t.pad, length);
        uint32_t k = 0;
        bool same = true;
        for (qint64 leaves = 1;; ++leaves) {
            const NodeHead head = DecodeHead(p, size);
            if (!head.leaf())
                Bad(QStringLiteral("ein Blatt zeigt auf einen inneren Knoten"));
            ForEachLeafEntry(p, head.count, length,
                             [&](int, uint32_t recno, int dup, const char* stored, int n, int trail) {
                                 std::memcpy(current.data() + dup, stored, size_t(n));
                                 std::memset(current.data() + dup + n, t.pad, size_t(trail));
                                 if (!same || recno < 1 || recno > count || seen[recno - 1] ||
                                     std::memcmp(current.constData(), keyOf(recno), size_t(length)) != 0) {
                                     same = false;
                                     return;
                                 }
                                 if (previous != 0) {
                                     const int order =
                                         std::memcmp(keyOf(previous), keyOf(recno), size_t(length));
                                     same = order < 0 || (order == 0 && previous < recno);
                                 }
                                 seen[recno - 1] = true;
                                 previous = recno;
                                 ++k;
                             });
            if (!same || head.right == kNone)
                break;
            if (leaves > size / kPage)
                Bad(QStringLiteral("die Blätter bilden einen Kreis"));
            p = page(head.right);
        }
        if (!same || k != count)
            return false;
    }
    return true;
}

// Opens an index file and checks its size; the caller closes the descriptor. Throws Invalid.
int OpenIndexFile(const QString& path, bool writable, struct stat& st) {
    const int fd = ::open(QFile::encodeName(path).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        Bad(errno == ENOENT ? QStringLiteral("nicht vorhanden")
            : writable && (errno == EACCES || errno == EPERM || errno == EROFS)
                ? QStringLiteral("nicht beschreibbar (%1)").arg(Errno())
                : QStringLiteral("nicht lesbar (%1)").arg(Errno()));
    ScopeGuard closer([fd] { ::close(fd); });
    if (::fstat(fd, &st) != 0)
        Bad(QStringLiteral("nicht lesbar (%1)").arg(Errno()));
    if (st.st_size < kHeader + kPage || st.st_size % kPage != 0 || st.st_size >= kMaxFileSize)
        Bad(QStringLiteral("unvollständig oder von falscher Größe (%1 Bytes)").arg(qint64(st.st_size)));
    closer.Dismiss();
    return fd;
}

// Reads `length` bytes at `offset` whole; a file shorter than that is damaged.
void ReadWhole(int fd, char* out, qint64 length, qint64 offset) {
    if (io::ReadAt(fd, out, length, offset) != length)
        Bad(QStringLiteral("die Datei ist kürzer als gedacht"));
}

// Checks the file header `h` against the table; answers whether it bears our stamp (a file without it was
// written by another tool).
bool CheckedHead(const char* h, const TableView& table) {
    if (GetLE16(h + 12) != kTagNameLength || (uchar(h[14]) & 0x60) != 0x60)
        Bad(QStringLiteral("keine Indexdatei mit Indexmarken"));
    const bool stamped = std::memcmp(h + kStampAt, kStampMagic, 4) == 0;
    if (stamped &&
        (GetLE32(h + kStampAt + 8) != table.signature || GetLE32(h + kStampAt + 12) != NameHash(table.path)))
        Bad(QStringLiteral("gehört zu einer anderen Tabelle"));
    if (stamped && GetLE32(h + kStampCount) != table.count)
        Bad(QStringLiteral("nicht auf dem Stand der Tabelle"));
    return stamped;
}

// The entries of the tag directory (one leaf or a small tree naming each tag's header) from its root;
// `read` decodes the directory's node at an offset.
template <typename Read> std::vector<Entry> DirectoryEntries(uint32_t root, Read&& read) {
    std::vector<Entry> names;
    Node node = read(root);
    std::set<uint32_t> seen;
    for (int depth = 0; !node.leaf(); ++depth) {
        if (depth > kMaxDepth)
            Bad(QStringLiteral("das Verzeichnis der Indexmarken ist beschädigt"));
        node = read(node.entries.front().child);
    }
    for (int hops = 0;; ++hops) {
        names.insert(names.end(), node.entries.begin(), node.entries.end());
        if (node.right == kNone)
            break;
        if (hops > 64 || !seen.insert(node.right).second)
            Bad(QStringLiteral("das Verzeichnis der Indexmarken ist beschädigt"));
        node = read(node.right);
    }
    return names;
}

struct Index::Impl {
    QString path;            // the index file
    TableView table;         // its table
    int fd = -1;             // open file
    qint64 size = 0;         // bytes of the file
    std::vector<Tag> tags;   // in the order of the directory
    dev_t device = 0;        // the file's identity: a rebuilt file is another one
    ino_t inode = 0;         //
    uint32_t generation = 0; // the stamp's count of changes as last read or written
    bool changing = false;   // marked out of date by BeginChange until Change has moved the keys
    QByteArray image;        // the whole file as read at the open, until Holds or a write
    // Nodes decoded on the way down the trees, by tag and offset: valid while the file shows only our
    // changes.
    std::unordered_map<uint64_t, Node> nodes;
    static constexpr size_t kCachedNodes = 1024;

    ~Impl() {
        if (fd >= 0)
            ::close(fd);
    }

    // A node of a tag is decoded with that tag's key length: a damaged file whose tags share a node never
    // hands one tag the other's decoding.
    static uint64_t NodeKey(const Tag& t, uint32_t offset) { return uint64_t(t.header) << 32 | offset; }

    QByteArray ReadPage(uint32_t offset, int length = kPage) {
        if (offset % kPage != 0 || qint64(offset) + length > size)
            Bad(QStringLiteral("ein Verweis zeigt aus der Datei hinaus"));
        if (qint64(offset) + length <= image.size())
            return image.mid(offset, length);
        QByteArray page(length, '\0');
        ReadWhole(fd, page.data(), length, offset);
        return page;
    }

    // A page through a window of the file read ahead: a walk along leaves that lie side by side, as a
    // rebuilt tag's do, reads them in a few calls instead of one per page.
    const char* WindowPage(uint32_t offset, QByteArray& window, qint64& windowAt) {
        if (windowAt < 0 || offset < windowAt || qint64(offset) + kPage > windowAt + window.size()) {
            if (qint64(offset) + kPage > size)
                Bad(QStringLiteral("ein Verweis zeigt aus der Datei hinaus"));
            window = ReadPage(offset, int(std::min<qint64>(kReadAhead, size - offset)));
            windowAt = offset;
        }
        return window.constData() + (offset - windowAt);
    }

    void WriteAt(const QByteArray& bytes, qint64 offset) {
        image.clear();
        if (!io::WriteAt(fd, bytes.constData(), bytes.size(), offset))
            RaiseError(QStringLiteral("Schreibfehler im Index '%1': %2").arg(path, Errno()));
        size = std::max(size, offset + bytes.size());
    }

    // A node on the way down a tree, decoded once and kept; the reference lasts until the next call.
    const Node& CachedNode(const Tag& t, uint32_t offset) {
        if (const auto it = nodes.find(NodeKey(t, offset)); it != nodes.end())
            return it->second;
        Node node = ReadNode(t, offset);
        if (nodes.size() >= kCachedNodes)
            nodes.clear();
        return nodes.emplace(NodeKey(t, offset), std::move(node)).first->second;
    }

    // A node, from the cache when it is there (a walk along the leaves does not fill the cache).
    Node ReadNode(const Tag& t, uint32_t offset) {
        if (offset < kHeader)
            Bad(QStringLiteral("ein Verweis zeigt in den Dateikopf"));
        if (const auto it = nodes.find(NodeKey(t, offset)); it != nodes.end())
            return it->second;
        return Decode(ReadPage(offset).constData(), t.keyLength, t.pad, size);
    }

    // Writes a node encoded as `page`; the cache keeps what was written.
    void WriteNode(const Tag& t, uint32_t offset, const Node& node, const QByteArray& page) {
        WriteAt(page, offset);
        nodes.insert_or_assign(NodeKey(t, offset), node);
    }
    void WriteNode(const Tag& t, uint32_t offset, const Node& node) {
        const auto page = Encode(node, t.keyLength, t.pad);
        if (!page)
            Bad(QStringLiteral("ein Knoten lässt sich nicht teilen"));
        WriteNode(t, offset, node, *page);
    }

    uint32_t Allocate() {
        const qint64 at = (size + kPage - 1) / kPage * kPage;
        if (at + kPage >= kMaxFileSize)
            RaiseError(QStringLiteral("Der Index '%1' wird zu groß.").arg(path));
        size = at + kPage;
        return uint32_t(at);
    }

    // The node above the one being stored, taken off the path; its chosen entry must still be there.
    Node PopParent(const Tag& t, std::vector<std::pair<uint32_t, size_t>>& path) {
        const auto [offset, slot] = path.back();
        path.pop_back();
        Node parent = CachedNode(t, offset);
        if (slot >= parent.entries.size())
            Bad(QStringLiteral("ein innerer Knoten hat sich geändert"));
        return parent;
    }

    // Writes a node changed at the end of `path` (offsets and chosen entries of the nodes above it),
    // splitting it when it overflows and carrying its new highest entry and any new sibling up.
    void Store(Tag& t, std::vector<std::pair<uint32_t, size_t>>& path, uint32_t offset, Node node) {
        for (;;) {
            if (auto page = Encode(node, t.keyLength, t.pad)) {
                WriteNode(t, offset, node, *page);
                // The parent's entry for this node holds its highest key.
                if (path.empty() || node.entries.empty())
                    return;
                auto [parentOffset, slot] = path.back();
                Node parent = PopParent(t, path);
                Entry& e = parent.entries[slot];
                const Entry& last = node.entries.back();
                if (Compare(e.key, e.recno, last.key, last.recno) >= 0)
                    return; // still an upper bound
                e.key = last.key;
                e.recno = last.recno;
                offset = parentOffset;
                node = std::move(parent);
                continue;
            }
            // Split: the upper half goes to a new node to the right, written before anything points to it.
            Node right;
            right.attrs = node.attrs & kAttrLeaf;
            const size_t half = node.entries.size() / 2;
            right.entries.assign(node.entries.begin() + qsizetype(half), node.entries.end());
            node.entries.resize(half);
            const uint32_t rightOffset = Allocate();
            right.left = offset;
            right.right = node.right;
            const bool wasRoot = node.root();
            node.attrs &= uint16_t(~kAttrRoot);
            node.right = rightOffset;
            WriteNode(t, rightOffset, right);
            if (right.right != kNone) {
                // Only the neighbour's left link changes: patched in place, its cached copy dropped.
                QByteArray neighbour = ReadPage(right.right);
                PutLE32(neighbour.data() + 4, rightOffset);
                WriteAt(neighbour, right.right);
                nodes.erase(NodeKey(t, right.right));
            }
            WriteNode(t, offset, node);
            const Entry leftLast{node.entries.back().key, node.entries.back().recno, offset};
            const Entry rightLast{right.entries.back().key, right.entries.back().recno, rightOffset};
            if (wasRoot) {
                Node root;
                root.attrs = kAttrRoot;
                root.entries = {leftLast, rightLast};
                const uint32_t rootOffset = Allocate();
                WriteNode(t, rootOffset, root);
                QByteArray pointer(4, '\0');
                PutLE32(pointer.data(), rootOffset);
                WriteAt(pointer, t.header);
                t.root = rootOffset;
                return;
            }
            auto [parentOffset, slot] = path.back();
            Node parent = PopParent(t, path);
            Entry& upper = parent.entries[slot];
            const bool raise = Compare(upper.key, upper.recno, rightLast.key, rightLast.recno) < 0;
            const Entry keep = raise ? rightLast : Entry{upper.key, upper.recno, rightOffset};
            upper = leftLast;
            parent.entries.insert(parent.entries.begin() + qsizetype(slot) + 1, keep);
            offset = parentOffset;
            node = std::move(parent);
        }
    }

    // Descends to the leaf where (key, recno) belongs; `path` gets the interior nodes and chosen slots.
    uint32_t Descend(const Tag& t, const QByteArray& key, uint32_t recno,
                     std::vector<std::pair<uint32_t, size_t>>& path, Node& leaf) {
        uint32_t offset = t.root;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth)
                Bad(QStringLiteral("der Baum ist zu tief"));
            const Node& node = CachedNode(t, offset);
            if (node.leaf()) {
                leaf = node;
                return offset;
            }
            size_t slot = 0;
            while (slot + 1 < node.entries.size() &&
                   Compare(node.entries[slot].key, node.entries[slot].recno, key, recno) < 0)
                ++slot;
            path.emplace_back(offset, slot);
            offset = node.entries[slot].child;
        }
    }

    void InsertKey(Tag& t, const QByteArray& key, uint32_t recno) {
        std::vector<std::pair<uint32_t, size_t>> path;
        Node leaf;
        const uint32_t offset = Descend(t, key, recno, path, leaf);
        auto at = std::lower_bound(
            leaf.entries.begin(), leaf.entries.end(), Entry{key, recno, 0},
            [](const Entry& a, const Entry& b) { return Compare(a.key, a.recno, b.key, b.recno) < 0; });
        leaf.entries.insert(at, Entry{key, recno, 0});
        Store(t, path, offset, std::move(leaf));
    }

    void RemoveKey(Tag& t, const QByteArray& key, uint32_t recno) {
        std::vector<std::pair<uint32_t, size_t>> path;
        Node leaf;
        const uint32_t offset = Descend(t, key, recno, path, leaf);
        auto it = std::find_if(leaf.entries.begin(), leaf.entries.end(),
                               [&](const Entry& e) { return e.recno == recno && e.key == key; });
        if (it == leaf.entries.end())
            Bad(QStringLiteral("ein Eintrag fehlt"));
        leaf.entries.erase(it);
        if (leaf.entries.empty() && !leaf.root())
            Bad(QStringLiteral("ein Blatt würde leer")); // rebuilt instead of merging nodes
        path.clear(); // the highest key only falls: the entries above stay upper bounds
        Store(t, path, offset, std::move(leaf));
    }

    // The offset of the leaf where entries >= key begin.
    uint32_t FirstLeaf(const Tag& t, const QByteArray& key) {
        uint32_t offset = t.root;
        for (int depth = 0;; ++depth) {
            if (depth > kMaxDepth)
                Bad(QStringLiteral("der Baum ist zu tief"));
            const Node& node = CachedNode(t, offset);
            if (node.leaf())
                return offset;
            size_t slot = 0;
            while (slot + 1 < node.entries.size() &&
                   std::memcmp(node.entries[slot].key.constData(), key.constData(), size_t(t.keyLength)) < 0)
                ++slot;
            offset = node.entries[slot].child;
        }
    }

    // A tag as its header describes it (DecodeTag), its root node read and checked.
    Tag ReadTag(const Entry& e, const std::vector<FieldDef>& fields) {
        const Tag t = DecodeTag(e, ReadPage(e.recno, kHeader).constData(), fields);
        CachedNode(t, t.root);
        return t;
    }

    // Why a change cannot keep every tag current (a tag the program does not read); empty: it can.
    QString Maintainable() const {
        for (const Tag& t : tags)
            if (!t.unusable.isEmpty())
                return t.unusable;
        return {};
    }

    // Every entry of a tag in stored order: down by the first child of each level, then along the leaves.
    // With `ascending` the entries must rise strictly (key, then record number).
    void Walk(const Tag& t, bool ascending, const std::function<void(const Entry&)>& fn) {
        Node node = ReadNode(t, t.root);
        for (int depth = 0; !node.leaf(); ++depth) {
            if (depth > kMaxDepth)
                Bad(QStringLiteral("der Baum ist zu tief"));
            node = ReadNode(t, node.entries.front().child);
        }
        std::set<uint32_t> seen;
        Entry last;
        bool first = true;
        for (;;) {
            for (const Entry& e : node.entries) {
                if (ascending && !first && Compare(last.key, last.recno, e.key, e.recno) >= 0)
                    Bad(QStringLiteral("die Schlüssel der Indexmarke %1 sind nicht sortiert").arg(t.name));
                fn(e);
                last = e;
                first = false;
            }
            if (node.right == kNone)
                return;
            if (!seen.insert(node.right).second || seen.size() > size_t(size / kPage))
                Bad(QStringLiteral("die Blätter bilden einen Kreis"));
            node = ReadNode(t, node.right);
        }
    }

    // Our stamp with the table's record count (kNone while a change is under way) and the count of
    // changes, which every change raises before its first node is written: another process's open index
    // sees by it that the file is no longer as it left it.
    void WriteStamp(uint32_t count) {
        QByteArray stamp(kStampLength, '\0');
        std::memcpy(stamp.data(), kStampMagic, 4);
        PutLE32(stamp.data() + 4, count);
        PutLE32(stamp.data() + 8, table.signature);
        PutLE32(stamp.data() + 12, NameHash(table.path));
        PutLE32(stamp.data() + 16, generation);
        WriteAt(stamp, kStampAt);
    }
};

Index::Index(const QString& path, const TableView& table, bool writable, bool stampForeign, bool readWhole)
    : d_(std::make_unique<Impl>()) {
    Impl& d = *d_;
    d.path = path;
    d.table = table;
    struct stat st;
    d.fd = OpenIndexFile(path, writable, st);
    d.size = st.st_size;
    d.device = st.st_dev;
    d.inode = st.st_ino;
    if (readWhole)
        d.image = d.ReadPage(0, int(d.size));
    const QByteArray head = d.ReadPage(0, kHeader);
    const char* h = head.constData();
    const bool stamped = CheckedHead(h, table);
    d.generation = stamped ? GetLE32(h + kStampGeneration) : 0;

    Tag directory;
    directory.keyLength = kTagNameLength;
    directory.root = GetLE32(h);
    const std::vector<Entry> names =
        DirectoryEntries(directory.root, [&](uint32_t offset) { return d.ReadNode(directory, offset); });
    for (const Entry& e : names)
        d.tags.push_back(d.ReadTag(e, *table.fields));
    if (d.tags.empty())
        Bad(QStringLiteral("ohne Indexmarken"));
    if (!stamped) {
        // Written by another tool: trusted only when every tag the program reads holds exactly the table's
        // keys; the others are walked node by node, so a damaged one is found all the same.
        for (size_t i = 0; i < d.tags.size(); ++i) {
            const Tag& t = d.tags[i];
            if (!t.unusable.isEmpty()) {
                d.Walk(t, false, [](const Entry&) {});
                continue;
            }
            const auto expected = TableEntries(table, (*table.fields)[size_t(t.field)]);
            size_t k = 0;
            bool same = true;
            d.Walk(t, true, [&](const Entry& e) {
                same =
                    same && k < expected.size() && expected[k].key == e.key && expected[k].recno == e.recno;
                ++k;
            });
            if (!same || k != expected.size())
                Bad(QStringLiteral("nicht auf dem Stand der Tabelle"));
        }
        if (writable && stampForeign && d.Maintainable().isEmpty())
            d.WriteStamp(table.count);
    }
}

Index::~Index() = default;

QStringList Index::tags() const {
    QStringList names;
    for (const Tag& t : d_->tags)
        names << t.name;
    return names;
}

int Index::TagOf(const QString& name, QString* why) const {
    for (size_t i = 0; i < d_->tags.size(); ++i) {
        const Tag& t = d_->tags[i];
        if (t.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The program's tag of a name indexes the column of that name.
        QString unusable = t.unusable;
        if (unusable.isEmpty() &&
            (*d_->table.fields)[size_t(t.field)].name.compare(name, Qt::CaseInsensitive) != 0)
            unusable = QStringLiteral("die Indexmarke %1 hat den Ausdruck '%2'").arg(t.name, t.expression);
        if (unusable.isEmpty())
            return int(i);
        if (why)
            *why = unusable;
        return -1;
    }
    if (why)
        *why = QStringLiteral("ohne die Indexmarke %1").arg(name);
    return -1;
}

std::vector<TagInfo> Index::Describe() const {
    std::vector<TagInfo> out;
    for (const Tag& t : d_->tags) {
        char type = 0;
        for (const FieldDef& f : *d_->table.fields)
            if (f.name.compare(t.expression, Qt::CaseInsensitive) == 0)
                type = f.type == 'L' ? 'C' : (f.type == 'F' ? 'N' : f.type);
        out.push_back(
            {t.name, t.expression, t.condition, t.keyLength, type, t.descending, t.unique, t.unusable});
    }
    return out;
}

bool Index::Current(uint32_t count) {
    Impl& d = *d_;
    struct stat open, named;
    if (::fstat(d.fd, &open) != 0 || open.st_size != d.size ||
        ::stat(QFile::encodeName(d.path).constData(), &named) != 0 || named.st_dev != d.device ||
        named.st_ino != d.inode)
        return false;
    // Between BeginChange and Change the file carries our own mark of a change under way.
    char stamp[kStampLength];
    if (::pread(d.fd, stamp, kStampLength, kStampAt) != kStampLength ||
        std::memcmp(stamp, kStampMagic, 4) != 0 || GetLE32(stamp + 4) != (d.changing ? kNone : count) ||
        GetLE32(stamp + 16) != d.generation)
        return false;
    d.table.count = count;
    return true;
}

void Index::Insert(const char* record, uint32_t recno, uint32_t newCount) {
    if (const QString why = d_->Maintainable(); !why.isEmpty())
        Bad(why);
    // Until the stamp names the new count the file does not match the table, which counts the record
    // already: a writer killed on the way leaves a file that is rebuilt.
    ++d_->generation;
    for (Tag& t : d_->tags)
        d_->InsertKey(t, KeyOf((*d_->table.fields)[size_t(t.field)], record), recno);
    d_->table.count = newCount;
    d_->WriteStamp(newCount);
}

namespace {

bool SameBytes(const FieldDef& f, const char* a, const char* b) {
    return std::memcmp(a + f.offset, b + f.offset, size_t(f.width)) == 0;
}

} // namespace

bool Index::BeginChange(const char* oldRecord, const char* newRecord) {
    if (const QString why = d_->Maintainable(); !why.isEmpty())
        Bad(why);
    if (d_->changing)
        return true;
    for (const Tag& t : d_->tags) {
        const FieldDef& f = (*d_->table.fields)[size_t(t.field)];
        if (SameBytes(f, oldRecord, newRecord))
            continue; // the key is made of the field's bytes alone
        if (KeyOf(f, oldRecord) != KeyOf(f, newRecord)) {
            Invalidate();
            d_->changing = true;
            return true;
        }
    }
    return false;
}

void Index::Change(const char* oldRecord, const char* newRecord, uint32_t recno) {
    // Out of date while the keys move: a writer killed between them leaves a file that is rebuilt.
    if (!BeginChange(oldRecord, newRecord))
        return;
    for (Tag& t : d_->tags) {
        const FieldDef& f = (*d_->table.fields)[size_t(t.field)];
        if (SameBytes(f, oldRecord, newRecord))
            continue;
        const QByteArray before = KeyOf(f, oldRecord), after = KeyOf(f, newRecord);
        if (before != after) {
            d_->RemoveKey(t, before, recno);
            d_->InsertKey(t, after, recno);
        }
    }
    d_->WriteStamp(d_->table.count);
    d_->changing = false;
}

void Index::Invalidate() {
    ++d_->generation;
    d_->WriteStamp(kNone);
}

std::vector<uint32_t> Index::Equal(int tag, const QByteArray& key, size_t limit) {
    const Tag& t = d_->tags.at(size_t(tag));
    std::vector<uint32_t> out;
    if (key.size() != t.keyLength)
        return out;
    uint32_t offset = d_->FirstLeaf(t, key);
    // Along the leaves, each key put together in one buffer from the bytes it shares with the one before:
    // an account's thousands of entries allocate nothing.
    QByteArray current(t.keyLength, t.pad);
    char* const cur = current.data();
    for (size_t hops = 0;; ++hops) {
        if (offset < kHeader)
            Bad(QStringLiteral("ein Verweis zeigt in den Dateikopf"));
        const QByteArray page = d_->ReadPage(offset);
        const char* p = page.constData();
        const NodeHead head = DecodeHead(p, d_->size);
        if (!head.leaf())
            Bad(QStringLiteral("ein Blatt hat einen Nachbarn, der kein Blatt ist"));
        bool past = false;
        ForEachLeafEntry(p, head.count, t.keyLength,
                         [&](int, uint32_t recno, int dup, const char* bytes, int stored, int trail) {
                             if (past)
                                 return;
                             std::memcpy(cur + dup, bytes, size_t(stored));
                             std::memset(cur + dup + stored, t.pad, size_t(trail));
                             const int c = std::memcmp(cur, key.constData(), size_t(t.keyLength));
                             if (c > 0)
                                 past = true;
                             else if (c == 0 && recno >= 1 && recno <= d_->table.count)
                                 out.push_back(recno);
                         });
        if (past || out.size() > limit || head.right == kNone)
            return out;
        if (hops > size_t(d_->size / kPage) || head.right == offset)
            Bad(QStringLiteral("die Blätter bilden einen Kreis"));
        offset = head.right;
    }
}

void Index::Descending(int tag, const std::function<bool(const QByteArray& key, uint32_t recno)>& fn) {
    const Tag& t = d_->tags.at(size_t(tag));
    uint32_t offset = t.root;
    Node node = d_->ReadNode(t, offset);
    for (int depth = 0; !node.leaf(); ++depth) {
        if (depth > kMaxDepth)
            Bad(QStringLiteral("der Baum ist zu tief"));
        node = d_->ReadNode(t, node.entries.back().child);
    }
    std::set<uint32_t> seen;
    for (;;) {
        for (auto it = node.entries.rbegin(); it != node.entries.rend(); ++it)
            if (it->recno >= 1 && it->recno <= d_->table.count && !fn(it->key, it->recno))
                return;
        if (node.left == kNone)
            return;
        if (!seen.insert(node.left).second)
            Bad(QStringLiteral("die Blätter bilden einen Kreis"));
        node = d_->ReadNode(t, node.left);
    }
}

std::vector<uint32_t> Index::Order(int tag) {
    const Tag& t = d_->tags.at(size_t(tag));
    std::vector<uint32_t> out;
    out.reserve(d_->table.count);
    uint32_t offset = t.root;
    Node node = d_->ReadNode(t, offset);
    for (int depth = 0; !node.leaf(); ++depth) {
        if (depth > kMaxDepth)
            Bad(QStringLiteral("der Baum ist zu tief"));
        offset = node.entries.front().child;
        node = d_->ReadNode(t, offset);
    }
    // Along the leaves by their right neighbours, record numbers only: no key is put together.
    QByteArray window;
    qint64 windowAt = -1;
    for (size_t hops = 0;; ++hops) {
        const char* p = d_->WindowPage(offset, window, windowAt);
        const NodeHead head = DecodeHead(p, d_->size);
        if (!head.leaf())
            Bad(QStringLiteral("ein Blatt hat einen Nachbarn, der kein Blatt ist"));
        ForEachLeafEntry(p, head.count, t.keyLength,
                         [&](int, uint32_t recno, int, const char*, int, int) { out.push_back(recno); });
        if (head.right == kNone)
            return out;
        if (hops > size_t(d_->size / kPage) || head.right == offset)
            Bad(QStringLiteral("die Blätter bilden einen Kreis"));
        offset = head.right;
    }
}

bool Index::Holds(const QStringList& tags, const char* records) {
    Impl& d = *d_;
    QByteArray whole = std::exchange(d.image, QByteArray()); // the open's read of the file, if it made one
    const QByteArray file = whole.size() == d.size ? whole : d.ReadPage(0, int(d.size));
    return LeavesHold(file.constData(), d.size, d.tags, d.table, tags, records);
}

std::optional<bool> Index::FileHolds(const QString& path, const TableView& table, bool writable,
                                     const QStringList& tags, const char* records) {
    struct stat st;
    const int fd = OpenIndexFile(path, writable, st);
    QByteArray file(qsizetype(st.st_size), Qt::Uninitialized);
    {
        const ScopeGuard closer([fd] { ::close(fd); });
        ReadWhole(fd, file.data(), file.size(), 0);
    }
    const qint64 size = file.size();
    const char* h = file.constData();
    // a page or node of the file, checked as ReadPage and ReadNode check it
    const auto at = [&](uint32_t offset, int length) {
        if (offset % kPage != 0 || qint64(offset) + length > size)
            Bad(QStringLiteral("ein Verweis zeigt aus der Datei hinaus"));
        return h + offset;
    };
    const auto node = [&](uint32_t offset) {
        if (offset < kHeader)
            Bad(QStringLiteral("ein Verweis zeigt in den Dateikopf"));
        return at(offset, kPage);
    };
    if (!CheckedHead(h, table))
        return std::nullopt;
    const std::vector<Entry> names = DirectoryEntries(
        GetLE32(h), [&](uint32_t offset) { return Decode(node(offset), kTagNameLength, Tag().pad, size); });
    std::vector<Tag> fileTags;
    for (const Entry& e : names) {
        fileTags.push_back(DecodeTag(e, at(e.recno, kHeader), *table.fields));
        CheckNode(node(fileTags.back().root), fileTags.back().keyLength, size);
    }
    if (fileTags.empty())
        Bad(QStringLiteral("ohne Indexmarken"));
    return LeavesHold(h, size, fileTags, table, tags, records);
}

std::vector<std::pair<QByteArray, uint32_t>> Index::Entries(int tag) {
    const Tag& t = d_->tags.at(size_t(tag));
    std::vector<std::pair<QByteArray, uint32_t>> out;
    d_->Walk(t, t.unusable.isEmpty(), [&](const Entry& e) { out.emplace_back(e.key, e.recno); });
    return out;
}

} // namespace db::cdx
