#include "platform/db/DbfFile.h"

#include "platform/base/AppException.h"
#include "platform/base/DecimalText.h"
#include "platform/base/FileStore.h"
#include "platform/base/Parts.h"
#include "platform/base/SystemErrorText.h"
#include "platform/base/WholeIo.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfLock.h"
#include "platform/system/Clock.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace db {
namespace {

// Header layout.
constexpr int kHeaderFixed = 32;    // bytes before the first field descriptor
constexpr int kDescriptorSize = 32; // one field descriptor
constexpr char kTerminator = 0x0D;  // after the last descriptor
constexpr char kEndMark = 0x1A;     // after the last record
constexpr uint8_t kVersionWritten = 0x03;
constexpr uint8_t kCodePage850 = 0x02;
constexpr int kMaxFields = 255;
constexpr int kMaxCharWidth = 254;
constexpr int kMaxNumericWidth = 20;
constexpr int kSignificantDigits = 15; // a double carries 15 decimal digits reliably
constexpr int kOpenAttempts = 5;       // reopen when a pack replaced the file between open and lock
constexpr uint32_t kPackBatch = 4096;  // records per read while packing

// Version bytes of the dBASE/FoxPro family whose header and descriptors have the dBASE III layout.
bool KnownVersion(uint8_t v) {
    switch (v) {
    case 0x02:
    case 0x03:
    case 0x05:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x7B:
    case 0x83:
    case 0x8B:
    case 0x8E:
    case 0xB3:
    case 0xCB:
    case 0xE5:
    case 0xF5:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

uint32_t GetU32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint16_t GetU16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}
void PutU32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
void PutU16(char* p, uint16_t v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void PutDate(char* p, const QDate& d) {
    p[0] = char(std::clamp(d.year() - 1900, 0, 255));
    p[1] = char(d.month());
    p[2] = char(d.day());
}

// The reason of a failed system call, in German.
QString ErrnoText(int err) {
    return ::SystemErrorText(err);
}

[[noreturn]] void Damaged(const QString& path, const QString& detail) {
    RaiseError(QStringLiteral("Die Tabelle '%1' ist beschädigt: %2.").arg(store::ShownPath(path), detail));
}

[[noreturn]] void InUse(const QString& path) {
    RaiseError(ErrorKind::InUse, QStringLiteral("Tabelle '%1' wird von einem anderen Benutzer verwendet.")
                                     .arg(store::ShownPath(path)));
}

// Reads up to n bytes at off; answers how many (fewer only at the end of the file).
qint64 ReadAt(int fd, char* buf, qint64 n, qint64 off, const QString& path) {
    const qint64 done = io::ReadAt(fd, buf, n, off);
    if (done < 0)
        RaiseError(
            QStringLiteral("Lesefehler in Tabelle '%1': %2").arg(store::ShownPath(path), ErrnoText(errno)));
    return done;
}

void WriteAt(int fd, const char* buf, qint64 n, qint64 off, const QString& path) {
    if (!io::WriteAt(fd, buf, n, off))
        RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': %2")
                       .arg(store::ShownPath(path), ErrnoText(errno)));
}

// The tests' hook at the moments of a change where a killed writer leaves a state of its own.
ChangeStepHook g_stepHook = nullptr;

// Where the notices of rebuilt index files go; changes and readers on other threads take a copy.
std::mutex g_noticeMutex;
NoticeHandler g_noticeHandler;

NoticeHandler CurrentNoticeHandler() {
    std::lock_guard<std::mutex> guard(g_noticeMutex);
    return g_noticeHandler;
}

// Generation of each file (device, inode) changed through this process; values come from one counter, so
// they never repeat for a file even when all its opens were closed in between.
std::atomic<uint64_t> g_changeCounter{0};

std::atomic<uint64_t>* GenerationOf(dev_t dev, ino_t ino) {
    static std::mutex mutex;
    static std::map<std::pair<uint64_t, uint64_t>, std::atomic<uint64_t>> generations;
    std::lock_guard<std::mutex> guard(mutex);
    return &generations.try_emplace({uint64_t(dev), uint64_t(ino)}, 0).first->second;
}

bool IsBlankByte(char c) {
    return c == ' ' || c == '\0';
}

// Trims trailing blanks, and leading ones too when `leading`.
QByteArrayView Trimmed(const char* p, int width, bool leading) {
    int end = width;
    while (end > 0 && IsBlankByte(p[end - 1]))
        --end;
    int begin = 0;
    if (leading)
        while (begin < end && IsBlankByte(p[begin]))
            ++begin;
    return QByteArrayView(p + begin, end - begin);
}

std::optional<QDate> ParseDate8(QByteArrayView text) {
    if (text.size() != 8)
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int lens[3] = {4, 2, 2};
    int pos = 0;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < lens[k]; ++i, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9')
                return std::nullopt;
            parts[k] = parts[k] * 10 + (c - '0');
        }
    const QDate d(parts[0], parts[1], parts[2]);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// A decimal number as digits: value = 0.d1d2d3... * 10^intDigits (sign apart).
struct Decimal {
    bool negative = false;
    std::string digits;
    int intDigits = 0;
};

Decimal FromDouble(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, v); // "-1.23456789012345e+03"
    Decimal d;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    d.intDigits = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    return d;
}

Decimal FromInteger(qlonglong v) {
    Decimal d;
    d.negative = v < 0;
    const unsigned long long u =
        d.negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    d.digits = std::to_string(u);
    d.intDigits = int(d.digits.size());
    return d;
}

// Plain decimal text ("-12.345", "1e3"); nullopt when it is none.
std::optional<Decimal> FromText(const QString& text) {
    const QByteArray s = text.trimmed().toLatin1();
    const auto parts = dec::Scan(std::string_view(s.constData(), size_t(s.size())), dec::Syntax{'.', true});
    if (!parts || std::abs(parts->exponentValue) > 400)
        return std::nullopt;
    Decimal d;
    d.negative = parts->negative;
    d.digits.assign(parts->intDigits);
    d.digits.append(parts->fracDigits);
    d.intDigits = int(parts->intDigits.size()) + parts->exponentValue;
    return d;
}

// The decimal text of `d` rounded half away from zero to `decimals` places.
std::string RoundedText(Decimal d, int decimals) {
    const int keep = d.intDigits + decimals; // digits left of the rounding place
    std::string scaled;                      // the value times 10^decimals, rounded
    if (keep >= 0) {
        if (keep < int(d.digits.size())) {
            const bool up = d.digits[size_t(keep)] >= '5';
            scaled = d.digits.substr(0, size_t(keep));
            if (up) {
                int i = keep - 1;
                for (; i >= 0 && scaled[size_t(i)] == '9'; --i)
                    scaled[size_t(i)] = '0';
                if (i >= 0)
                    ++scaled[size_t(i)];
                else
                    scaled.insert(scaled.begin(), '1');
            }
        } else {
            scaled = d.digits + std::string(size_t(keep) - d.digits.size(), '0');
        }
    }
    const size_t firstNonZero = scaled.find_first_not_of('0');
    scaled = firstNonZero == std::string::npos ? std::string() : scaled.substr(firstNonZero);
    const bool negative = d.negative && !scaled.empty();
    if (scaled.size() < size_t(decimals) + 1)
        scaled.insert(0, size_t(decimals) + 1 - scaled.size(), '0');
    if (decimals > 0)
        scaled.insert(scaled.size() - size_t(decimals), 1, '.');
    return negative ? "-" + scaled : scaled;
}

bool ValidFieldName(const QString& name) {
    if (name.isEmpty() || name.size() > 10 || !(name[0].isLetter() && name[0].unicode() < 0x80))
        return false;
    for (QChar c : name)
        if (c.unicode() >= 0x80 || !(c.isLetterOrNumber() || c == QLatin1Char('_')))
            return false;
    return true;
}

// The parsed header of a table.
struct Layout {
    uint8_t version = 0;
    uint32_t recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    uint8_t flags = 0;
    uint8_t codePage = 0;
    CodePage textCodePage = CodePage::Cp850; // what codePage names
    std::vector<FieldDef> fields;
};

// Reads and checks the header; throws naming the file when anything in it does not add up. A record count
// beyond the file size can be another workstation's append in flight (a file server need not show the
// record before the count): unless `settled`, that answers nullopt, for the caller to read again under the
// change lock, which waits for the append to end.
std::optional<Layout> ReadLayout(int fd, const QString& path, bool settled) {
    // Enough for the most descriptors plus the terminator, whatever the header length claims; first the
    // descriptors of the usual tables, the rest only when their terminator is not among them.
    constexpr int kUsualFields = 63;
    QByteArray head(kHeaderFixed + kDescriptorSize * (kUsualFields + 1) + 1, Qt::Uninitialized);
    qint64 got = ReadAt(fd, head.data(), head.size(), 0, path);
    const auto terminated = [&] {
        for (qint64 p = kHeaderFixed; p < got; p += kDescriptorSize)
            if (head[p] == kTerminator)
                return true;
        return false;
    };
    if (got == head.size() && !terminated()) {
        head = QByteArray(kHeaderFixed + kDescriptorSize * (kMaxFields + 1) + 1, '\0');
        got = ReadAt(fd, head.data(), head.size(), 0, path);
    }
    head.truncate(got);
    // The size only after the header: an append writes its record before the count, so a count read first
    // never runs ahead of the size read afterwards, while another workstation appends at any moment.
    struct stat st;
    if (::fstat(fd, &st) != 0)
        RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden: %2")
                       .arg(store::ShownPath(path), ErrnoText(errno)));
    const qint64 fileSize = st.st_size;
    if (got < kHeaderFixed)
        Damaged(path, QStringLiteral("der Tabellenkopf ist unvollständig (%1 Bytes)").arg(got));

    Layout l;
    l.version = uint8_t(head[0]);
    if (!KnownVersion(l.version))
        RaiseError(QStringLiteral("Die Datei '%1' ist keine DBF-Tabelle (Kennung 0x%2).")
                       .arg(store::ShownPath(path))
                       .arg(l.version, 2, 16, QLatin1Char('0')));
    l.recordCount = GetU32(head.constData() + 4);
    l.headerLength = GetU16(head.constData() + 8);
    l.recordLength = GetU16(head.constData() + 10);
    l.flags = uint8_t(head[28]);
    l.codePage = uint8_t(head[29]);
    if (const auto cp = CodePageOfMark(l.codePage))
        l.textCodePage = *cp;
    else
        RaiseError(QStringLiteral("Die Tabelle '%1' ist mit der Codepage-Kennung 0x%2 markiert, deren "
                                  "Zeichensatz das Programm nicht umsetzen kann.")
                       .arg(store::ShownPath(path))
                       .arg(l.codePage, 2, 16, QLatin1Char('0')));

    int terminator = -1;
    for (int p = kHeaderFixed; p < got; p += kDescriptorSize)
        if (head[p] == kTerminator) {
            terminator = p;
            break;
        }
    if (terminator < 0) {
        if (fileSize < l.headerLength)
            Damaged(path, QStringLiteral("die Datei endet im Tabellenkopf"));
        Damaged(path, QStringLiteral("das Ende der Feldbeschreibungen (0x0D) fehlt"));
    }
    const int fieldCount = (terminator - kHeaderFixed) / kDescriptorSize;
    if (fieldCount == 0)
        Damaged(path, QStringLiteral("die Tabelle hat keine Felder"));
    if (l.headerLength < terminator + 1)
        Damaged(path, QStringLiteral("die Kopflänge %1 ist zu klein für %2 Feldbeschreibungen")
                          .arg(l.headerLength)
                          .arg(fieldCount));
    if (fileSize < l.headerLength)
        Damaged(path, QStringLiteral("die Datei endet im Tabellenkopf"));

    int offset = 1;
    l.fields.reserve(size_t(fieldCount));
    for (int i = 0; i < fieldCount; ++i) {
        const char* d = head.constData() + kHeaderFixed + i * kDescriptorSize;
        FieldDef f;
        f.name = FromCp850(d, qsizetype(::strnlen(d, 11))).trimmed();
        f.type = d[11];
        f.width = static_cast<unsigned char>(d[16]);
        f.decimals = static_cast<unsigned char>(d[17]);
        f.offset = offset;
        const auto typeText = [&f] {
            return QString(QChar(Cp850ToUnicode(static_cast<unsigned char>(f.type))));
        };
        switch (f.type) {
        case 'C':
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            break;
        case 'D':
            if (f.width != 8)
                Damaged(path,
                        QStringLiteral("das Datumsfeld '%1' hat die Breite %2").arg(f.name).arg(f.width));
            break;
        case 'L':
            if (f.width != 1)
                Damaged(path,
                        QStringLiteral("das logische Feld '%1' hat die Breite %2").arg(f.name).arg(f.width));
            break;
        default:
            RaiseError(QStringLiteral(
                           "Die Tabelle '%1' hat im Feld '%2' den Feldtyp '%3', der nicht unterstützt wird.")
                           .arg(store::ShownPath(path), f.name, typeText()));
        }
        if (f.width == 0)
            Damaged(path, QStringLiteral("das Feld '%1' hat die Breite 0").arg(f.name));
        offset += f.width;
        l.fields.push_back(std::move(f));
    }
    if (l.recordLength != offset)
        Damaged(path, QStringLiteral("die Satzlänge %1 passt nicht zur Summe der Feldbreiten (%2)")
                          .arg(l.recordLength)
                          .arg(offset));
    const qint64 needed = qint64(l.headerLength) + qint64(l.recordCount) * l.recordLength;
    if (needed > fileSize) {
        if (!settled)
            return std::nullopt;
        Damaged(path, QStringLiteral("die Satzanzahl %1 übersteigt die Dateigröße").arg(l.recordCount));
    }
    return l;
}

// The index files this process found it could not rebuild: each is told once, until one is written again.
std::mutex g_unwritableMutex;
QSet<QString> g_unwritableIndexes;

// Answers whether the index file is newly found unwritable.
bool IndexUnwritable(const QString& cdxPath) {
    const std::lock_guard<std::mutex> guard(g_unwritableMutex);
    if (g_unwritableIndexes.contains(cdxPath))
        return false;
    g_unwritableIndexes.insert(cdxPath);
    return true;
}

void IndexWritten(const QString& cdxPath) {
    const std::lock_guard<std::mutex> guard(g_unwritableMutex);
    g_unwritableIndexes.remove(cdxPath);
}

} // namespace

struct DbfFile::Impl {
    QString path; // as spelt on disk
    // symbolic links resolved, looked up on first use (it costs a look at every folder of the path)
    mutable QString canonicalPath;
    mutable bool canonicalKnown = false;
    mutable std::mutex canonicalMutex;
    OpenMode mode = OpenMode::Shared;            // how the open lock is held
    bool readOnly = false;                       // opened O_RDONLY; every write refused
    int fd = -1;                                 // the open file description carrying our locks
    Layout layout;                               // header as read on opening (count refreshed)
    QDate dateWritten;                           // header date this object wrote last
    std::atomic<uint64_t>* generation = nullptr; // changes of this file through this process
    QStringList notices;                         // index files rebuilt, to tell once the locks are off
    // The index file as last opened and checked: kept from call to call (a posting's lookups and append,
    // a bulk writer's appends) while the file shows no change but this object's.
    std::unique_ptr<cdx::Index> index;
    bool indexUnwritable = false; // a rebuild failed for want of room or write access: read without it

    // The change lock: needless when we hold the file exclusively.
    int changeLockFd() const { return mode == OpenMode::Exclusive && !readOnly ? -1 : fd; }

    void CheckWritable() const {
        if (readOnly)
            RaiseError(
                QStringLiteral("Die Tabelle '%1' ist nur zum Lesen geöffnet.").arg(store::ShownPath(path)));
    }

    uint32_t ReadCount() {
        char buf[4];
        if (ReadAt(fd, buf, 4, 4, path) != 4)
            Damaged(path, QStringLiteral("der Tabellenkopf ist unvollständig"));
        return GetU32(buf);
    }

    // Whether the file holds `count` records after its header now.
    bool CountFits(uint32_t count) const {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden: %2")
                           .arg(store::ShownPath(path), ErrnoText(errno)));
        return qint64(layout.headerLength) + qint64(count) * layout.recordLength <= qint64(st.st_size);
    }

    void Changed() { generation->store(++g_changeCounter); }

    // The header date is today's after every change; written only when it differs from the last write.
    void TouchDate() {
        const QDate today = sys::Today();
        if (today == dateWritten)
            return;
        char buf[3];
        PutDate(buf, today);
        WriteAt(fd, buf, 3, 1, path);
        dateWritten = today;
    }

    // Header byte 28 as on disk now: another workstation may have set or cleared the index flag.
    uint8_t ReadFlags() {
        char flags = 0;
        if (ReadAt(fd, &flags, 1, 28, path) != 1)
            Damaged(path, QStringLiteral("der Tabellenkopf ist unvollständig"));
        return uint8_t(flags);
    }

    // The table as its index file sees it: `count` records, read without taking a lock (the caller holds
    // the change lock).
    cdx::TableView View(uint32_t count) {
        cdx::TableView view;
        view.path = path;
        view.fields = &layout.fields;
        view.recordLength = layout.recordLength;
        view.count = count;
        view.signature = uint32_t(layout.headerLength) << 16 | uint32_t(layout.recordLength);
        view.read = [this, count](uint32_t first, uint32_t n, QByteArray& buffer) -> uint32_t {
            if (first == 0 || first > count || n == 0)
                return 0;
            n = std::min(n, count - first + 1);
            const qint64 len = layout.recordLength;
            buffer.resize(qsizetype(n * len));
            const qint64 got =
                ReadAt(fd, buffer.data(), n * len, layout.headerLength + qint64(first - 1) * len, path);
            return uint32_t(got / len);
        };
        return view;
    }

    // Writes the index file anew from the table's `count` records and sets the index flag; with no tags
    // the file goes and the flag is cleared. Under the exclusive change lock (or exclusive use).
    void BuildIndex(const QStringList& tags, uint32_t count) {
        index.reset();
        const QString cdxPath = cdx::PathFor(path);
        const uint8_t flags = ReadFlags();
        if (tags.isEmpty()) {
            ::unlink(QFile::encodeName(cdxPath).constData());
            const char cleared = char(flags & ~uint8_t(0x01));
            WriteAt(fd, &cleared, 1, 28, path);
            layout.flags = uint8_t(cleared);
            return;
        }
        cdx::Build(cdxPath, View(count), tags); // published and its folder synced
        if (!(flags & 0x01)) {
            const char set = char(flags | 0x01);
            WriteAt(fd, &set, 1, 28, path);
        }
        layout.flags = uint8_t(flags | 0x01);
    }

    // What a change found of the index file before its row was written.
    enum class IndexFound {
        NoFlag,    // the table has no index flag
        Trusted,   // open in `index`, checked against the table (and marked for an update)
        Untrusted, // missing, damaged or out of date: rebuilt after the row
        Unopened,  // a file of another tool that could not be stamped: left as it is, checked whole on use
    };

    // Keeping the index file current across a change under the exclusive change lock, in two steps around
    // the change's writes. The first checks the index against the table of `countBefore` records and hands
    // it to `prepare` (an update marks it out of date there when keys move, so that a writer killed after
    // its row leaves an index known to be stale); it throws when `prepare` cannot write its mark, and the
    // row must then stay as it is.
    IndexFound BeginIndexChange(uint32_t countBefore, const std::function<void(cdx::Index&)>& prepare,
                                QString& why) {
        if (!(ReadFlags() & 0x01))
            return IndexFound::NoFlag;
        cdx::Index* open = nullptr;
        try {
            open = &OpenIndex(countBefore, true);
        } catch (const cdx::Invalid& bad) {
            index.reset();
            why = bad.why;
            return IndexFound::Untrusted;
        } catch (const AppException&) {
            index.reset();
            return IndexFound::Unopened;
        }
        if (!prepare)
            return IndexFound::Trusted;
        try {
            prepare(*open);
        } catch (const cdx::Invalid& bad) {
            index.reset();
            why = bad.why;
            return IndexFound::Untrusted;
        } catch (...) {
            index.reset();
            throw;
        }
        return IndexFound::Trusted;
    }

    // The second step, once the change is written: `change` gets the index the first step trusted; one
    // that cannot be trusted is rebuilt from the `countAfter` records (with a message, shown once the locks
    // are released). A table without index flag gets its first index file when the program names tags for
    // it.
    void EndIndexChange(IndexFound found, QString why, uint32_t countAfter,
                        const std::function<void(cdx::Index&)>& change) {
        const QStringList wanted = cdx::TagsFor(path, layout.fields);
        switch (found) {
        case IndexFound::NoFlag:
            if (!wanted.isEmpty())
                BuildIndex(wanted, countAfter);
            return;
        case IndexFound::Unopened:
            return; // still without our stamp: compared with the table entry by entry on its next use
        case IndexFound::Trusted:
            try {
                change(*index);
                return;
            } catch (const cdx::Invalid& bad) {
                index.reset();
                why = bad.why;
            } catch (const AppException&) {
                // The row is written; an index that could not follow (a full disk) is marked out of date
                // and rebuilt on its next use.
                const auto failed = std::move(index);
                try {
                    failed->Invalidate();
                } catch (const AppException&) {
                }
                return;
            }
            break;
        case IndexFound::Untrusted:
            break;
        }
        if (wanted.isEmpty())
            return; // tags unknown to this process: the next writer that knows them rebuilds
        try {
            BuildIndex(wanted, countAfter);
            IndexWritten(cdx::PathFor(path));
            notices << IndexNotice(cdx::PathFor(path), why);
        } catch (const AppException& e) {
            // The old file stays, untrusted as it is, and is rebuilt on its next use.
            if (IndexUnwritable(cdx::PathFor(path)))
                notices << UnwritableNotice(cdx::PathFor(path), e.message());
        }
    }

    // The index file checked against the table of `count` records, under the change lock: the open one
    // while it is current, else opened anew; `change` for a change (exclusive lock), which stamps a file
    // written by another tool once it is found right. Throws cdx::Invalid.
    // `whole`: the file read in one go, for a check of all of it.
    cdx::Index& OpenIndex(uint32_t count, bool change, bool whole = false) {
        if (index && index->Current(count))
            return *index;
        index.reset();
        // under the name the program writes first; another spelling only when there is no such file
        const QString beside = cdx::PathBeside(path);
        try {
            index = std::make_unique<cdx::Index>(beside, View(count), !readOnly, change, whole);
        } catch (const cdx::Invalid&) {
            if (QFileInfo::exists(beside))
                throw;
            index = std::make_unique<cdx::Index>(cdx::PathFor(path), View(count), !readOnly, change, whole);
        }
        return *index;
    }

    bool WithIndex(const QString& tag, const std::function<void(cdx::Index&, int tag, uint32_t count)>& use);

    static QString IndexNotice(const QString& cdxPath, const QString& why) {
        return QStringLiteral("Der Index '%1' wurde neu aufgebaut (%2).").arg(store::ShownPath(cdxPath), why);
    }

    static QString UnwritableNotice(const QString& cdxPath, const QString& cause) {
        return QStringLiteral(
                   "Der Index '%1' ist nicht aktuell und kann jetzt nicht geschrieben werden; die "
                   "Tabelle wird ohne ihn gelesen, und er wird neu aufgebaut, sobald er geschrieben "
                   "werden kann.\n%2")
            .arg(store::ShownPath(cdxPath), cause);
    }

    // Hands the messages of rebuilt index files to the notice handler; called with no lock held.
    void ShowNotices() {
        const QStringList pending = std::exchange(notices, {});
        if (pending.isEmpty())
            return;
        const NoticeHandler handler = CurrentNoticeHandler();
        for (const QString& text : pending) {
            if (handler)
                handler(text);
            else
                qWarning("%s", qPrintable(text));
        }
    }

    [[noreturn]] void NoRecord(uint32_t recno) const {
        RaiseError(QStringLiteral("Den Satz %1 gibt es in der Tabelle '%2' nicht.")
                       .arg(recno)
                       .arg(store::ShownPath(path)));
    }

    void EncodeInto(int field, const QVariant& value, char* dst) const;
};

void DbfFile::Impl::EncodeInto(int field, const QVariant& value, char* dst) const {
    const FieldDef& f = layout.fields.at(size_t(field));
    std::memset(dst, ' ', size_t(f.width));
    if (value.isNull())
        return;
    switch (f.type) {
    case 'C': {
        const QByteArray bytes = db::EncodeText(layout.textCodePage, value.toString());
        std::memcpy(dst, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), f.width)));
        return;
    }
    case 'N':
    case 'F': {
        Decimal dec;
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::UShort:
            dec = FromInteger(value.toLongLong());
            break;
        case QMetaType::Bool:
            dec = FromInteger(value.toBool() ? 1 : 0);
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            const QString text = value.toString();
            if (text.trimmed().isEmpty())
                return;
            const auto parsed = FromText(text);
            if (!parsed)
                RaiseError(QStringLiteral("'%1' ist keine gültige Zahl für das Feld %2 der Tabelle '%3'.")
                               .arg(text, f.name, store::ShownPath(path)));
            dec = *parsed;
            break;
        }
        default: {
            bool ok = false;
            const double v = value.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                RaiseError(QStringLiteral("'%1' ist keine gültige Zahl für das Feld %2 der Tabelle '%3'.")
                               .arg(value.toString(), f.name, store::ShownPath(path)));
            dec = FromDouble(v);
        }
        }
        const std::string text = RoundedText(dec, f.decimals);
        if (text.size() > size_t(f.width))
            RaiseError(
                QStringLiteral(
                    "Der Wert %1 passt nicht in das Feld %2 (Breite %3, %4 Dezimalen) der Tabelle '%5'.")
                    .arg(QString::fromStdString(text), f.name)
                    .arg(f.width)
                    .arg(f.decimals)
                    .arg(store::ShownPath(path)));
        std::memcpy(dst + f.width - int(text.size()), text.data(), text.size());
        return;
    }
    case 'D': {
        QDate d;
        if (value.typeId() == QMetaType::QDate)
            d = value.toDate();
        else if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return;
            d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                if (const auto d8 = ParseDate8(QByteArrayView(text.toLatin1())))
                    d = *d8;
            if (!d.isValid())
                RaiseError(QStringLiteral("'%1' ist kein gültiges Datum für das Feld %2 der Tabelle '%3'.")
                               .arg(text, f.name, store::ShownPath(path)));
        }
        if (!d.isValid())
            return;
        if (d.year() < 1 || d.year() > 9999)
            RaiseError(QStringLiteral("Das Datum %1 passt nicht in das Feld %2 der Tabelle '%3'.")
                           .arg(d.toString(Qt::ISODate), f.name, store::ShownPath(path)));
        const QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        std::memcpy(dst, text.constData(), 8);
        return;
    }
    case 'L': {
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
            const QString text = value.toString().trimmed();
            if (text.isEmpty() || text == QLatin1String("?"))
                return;
            const QChar c = text[0].toUpper();
            if (c == 'T' || c == 'Y' || c == 'J' || c == '1')
                dst[0] = 'T';
            else if (c == 'F' || c == 'N' || c == '0')
                dst[0] = 'F';
            else
                RaiseError(
                    QStringLiteral("'%1' ist kein gültiger Wahrheitswert für das Feld %2 der Tabelle '%3'.")
                        .arg(text, f.name, path));
            return;
        }
        dst[0] = value.toBool() ? 'T' : 'F';
        return;
    }
    }
}

DbfFile::DbfFile() : d_(std::make_unique<Impl>()) {}

DbfFile::~DbfFile() {
    if (d_->fd >= 0)
        ::close(d_->fd); // drops our locks
}

std::unique_ptr<DbfFile> DbfFile::Open(const QString& path, OpenMode mode, bool readOnly) {
    const int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    // A path spelt as on disk opens at once; only a missing one is looked up without regard to case.
    const bool plainPath = !path.isEmpty() && !path.contains(QLatin1Char('\\'));
    QByteArray native = plainPath ? QFile::encodeName(path) : QByteArray();
    int first = plainPath ? ::open(native.constData(), flags) : -1;
    const QString resolved = first >= 0 ? path : sys::FindPathNoCase(path);
    if (first < 0)
        native = QFile::encodeName(resolved);
    std::unique_ptr<DbfFile> file(new DbfFile());
    Impl& d = *file->d_;
    d.path = resolved;
    d.mode = mode;
    d.readOnly = readOnly;

    struct stat st;
    for (int attempt = 0;; ++attempt) {
        const int fd = first >= 0 ? std::exchange(first, -1) : ::open(native.constData(), flags);
        if (fd < 0) {
            if (errno == ENOENT)
                RaiseError(
                    ErrorKind::NotFound,
                    QStringLiteral("Die Tabelle '%1' wurde nicht gefunden.").arg(store::ShownPath(resolved)));
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht geöffnet werden: %2")
                           .arg(store::ShownPath(resolved), ErrnoText(errno)));
        }
        d.fd = fd;
        const bool exclusive = mode == OpenMode::Exclusive;
        const auto kind = exclusive && !readOnly ? lock::Kind::Exclusive : lock::Kind::Shared;
        if (!lock::TryLock(fd, lock::kOpenByte, kind, resolved) ||
            (exclusive && readOnly && lock::OthersHold(fd, lock::kOpenByte, resolved)))
            InUse(resolved);
        // A pack may have renamed a new file over the name between our open and our lock.
        struct stat onDisk;
        if (::fstat(fd, &st) != 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden: %2")
                           .arg(store::ShownPath(resolved), ErrnoText(errno)));
        if (::stat(native.constData(), &onDisk) == 0 && onDisk.st_dev == st.st_dev &&
            onDisk.st_ino == st.st_ino)
            break;
        ::close(fd);
        d.fd = -1;
        if (attempt + 1 >= kOpenAttempts)
            InUse(resolved);
    }
    auto layout = ReadLayout(d.fd, resolved, false);
    if (!layout) {
        lock::ScopedChangeLock settled(d.fd, lock::Kind::Shared, resolved);
        layout = ReadLayout(d.fd, resolved, true);
    }
    d.layout = std::move(*layout);
    d.generation = GenerationOf(st.st_dev, st.st_ino);
    return file;
}

void DbfFile::Create(const QString& path, const std::vector<FieldDef>& fields) {
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = int(normal.lastIndexOf(QLatin1Char('/')));
    const QString name = normal.mid(slash + 1);
    const QString folder = slash >= 0 ? sys::FindPathNoCase(normal.left(slash + 1)) : QString();
    const QString target = folder + name;
    auto invalid = [&](const QString& field, const QString& why) {
        RaiseError(QStringLiteral("Ungültiges Feld '%1' für die Tabelle '%2': %3.").arg(field, target, why));
    };
    if (fields.empty() || int(fields.size()) > kMaxFields)
        RaiseError(QStringLiteral("Die Tabelle '%1' braucht 1 bis %2 Felder.")
                       .arg(store::ShownPath(target))
                       .arg(kMaxFields));

    QByteArray bytes(kHeaderFixed + kDescriptorSize * int(fields.size()) + 1, '\0');
    int recordLength = 1;
    QStringList seen;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef& f = fields[i];
        const QString upper = f.name.toUpper();
        if (!ValidFieldName(upper))
            invalid(f.name, QStringLiteral("der Name muss aus 1 bis 10 Buchstaben, Ziffern oder _ bestehen"));
        if (seen.contains(upper))
            invalid(f.name, QStringLiteral("der Name kommt zweimal vor"));
        seen << upper;
        switch (f.type) {
        case 'C':
            if (f.width < 1 || f.width > kMaxCharWidth || f.decimals != 0)
                invalid(f.name, QStringLiteral("Textfelder sind 1 bis %1 Zeichen breit").arg(kMaxCharWidth));
            break;
        case 'N':
        case 'F':
            if (f.width < 1 || f.width > kMaxNumericWidth || f.decimals < 0 ||
                (f.decimals > 0 && f.decimals > f.width - 2))
                invalid(
                    f.name,
                    QStringLiteral("Breite %1 und Dezimalen %2 passen nicht").arg(f.width).arg(f.decimals));
            break;
        case 'D':
            if (f.width != 8 || f.decimals != 0)
                invalid(f.name, QStringLiteral("Datumsfelder sind 8 Zeichen breit"));
            break;
        case 'L':
            if (f.width != 1 || f.decimals != 0)
                invalid(f.name, QStringLiteral("logische Felder sind 1 Zeichen breit"));
            break;
        default:
            invalid(f.name,
                    QStringLiteral("der Feldtyp '%1' wird nicht unterstützt").arg(QChar::fromLatin1(f.type)));
        }
        char* desc = bytes.data() + kHeaderFixed + kDescriptorSize * int(i);
        const QByteArray nameBytes = upper.toLatin1();
        std::memcpy(desc, nameBytes.constData(), size_t(nameBytes.size()));
        desc[11] = f.type;
        desc[16] = char(f.width);
        desc[17] = char(f.decimals);
        recordLength += f.width;
    }
    bytes[0] = char(kVersionWritten);
    PutDate(bytes.data() + 1, sys::Today());
    PutU32(bytes.data() + 4, 0);
    PutU16(bytes.data() + 8, uint16_t(bytes.size()));
    PutU16(bytes.data() + 10, uint16_t(recordLength));
    bytes[28] = 0; // no structural index
    bytes[29] = char(kCodePage850);
    bytes[bytes.size() - 1] = kTerminator;
    bytes.append(kEndMark);

    // A file of another spelling counts as the same table.
    const QString existing = sys::FindPathNoCase(target);
    if (QFileInfo::exists(existing))
        RaiseError(QStringLiteral("Die Tabelle '%1' gibt es schon.").arg(store::ShownPath(existing)));
    // Written under a private name first: a workstation opening the table at the moment of its creation
    // finds no file or a whole one, never an empty one.
    const store::PrivateHold hold(QFileInfo(target).absolutePath());
    QString built;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        built = QStringLiteral("%1.%2.new-%3").arg(folder, name, store::PrivateTag());
        fd = ::open(QFile::encodeName(built).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= kOpenAttempts))
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht angelegt werden: %2")
                           .arg(store::ShownPath(target), ErrnoText(errno)));
    }
    try {
        WriteAt(fd, bytes.constData(), bytes.size(), 0, built);
    } catch (...) {
        ::close(fd);
        ::unlink(QFile::encodeName(built).constData());
        throw;
    }
    ::close(fd);
    if (!Publish(built, target))
        RaiseError(QStringLiteral("Die Tabelle '%1' gibt es schon.").arg(store::ShownPath(target)));
}

// A table just put under its name gets the index file the program names tags for; the first writer
// builds it otherwise.
void DbfFile::IndexPublished(const QString& path) {
    if (!cdx::WantsIndex(path))
        return;
    try {
        auto file = Open(path);
        if (!(file->tableFlags() & 0x01))
            file->RebuildIndex();
    } catch (const AppException&) {
    }
}

void DbfFile::RebuildIndex() {
    Impl& d = *d_;
    d.CheckWritable();
    {
        lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Exclusive, d.path);
        d.BuildIndex(cdx::TagsFor(d.path, d.layout.fields), d.ReadCount());
    }
    d.Changed();
}

bool DbfFile::IndexMatches(const QByteArray* records) {
    Impl& d = *d_;
    const QStringList tags = cdx::TagsFor(d.path, d.layout.fields);
    lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Shared, d.path);
    // An exclusively held table changes only through this object: its header is as read or written last.
    const bool held = d.mode == OpenMode::Exclusive;
    const bool flagged = (held ? d.layout.flags : d.ReadFlags()) & 0x01;
    if (tags.isEmpty())
        return !flagged && !QFileInfo::exists(cdx::PathFor(d.path));
    if (!flagged)
        return false;
    try {
        const uint32_t count = held ? d.layout.recordCount : d.ReadCount();
        const bool inHand = records != nullptr && records->size() == qsizetype(count) * d.layout.recordLength;
        const char* keys = inHand ? records->constData() : nullptr;
        if (!d.index) {
            // none open: the file's one read checked without keeping it open, under the name the program
            // writes first as OpenIndex looks for it
            const QString beside = cdx::PathBeside(d.path);
            std::optional<bool> holds;
            try {
                holds = cdx::Index::FileHolds(beside, d.View(count), !d.readOnly, tags, keys);
            } catch (const cdx::Invalid&) {
                if (QFileInfo::exists(beside))
                    throw;
                holds = cdx::Index::FileHolds(cdx::PathFor(d.path), d.View(count), !d.readOnly, tags, keys);
            }
            if (holds)
                return *holds;
        }
        return d.OpenIndex(count, false, true).Holds(tags, keys);
    } catch (const cdx::Invalid&) {
        d.index.reset();
        return false;
    } catch (const AppException&) {
        d.index.reset();
        return false;
    }
}

void DbfFile::Renamed(const QString& path) {
    Impl& d = *d_;
    if (d.mode != OpenMode::Exclusive)
        RaiseError(
            QStringLiteral("Die Tabelle '%1' ist nicht exklusiv geöffnet.").arg(store::ShownPath(d.path)));
    d.index.reset();
    d.path = path;
    {
        const std::lock_guard<std::mutex> guard(d.canonicalMutex);
        d.canonicalKnown = false;
    }
}

bool DbfFile::Impl::WithIndex(const QString& tag,
                              const std::function<void(cdx::Index&, int tag, uint32_t count)>& use) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString why;
        {
            lock::ScopedChangeLock guard(changeLockFd(), lock::Kind::Shared, path);
            const uint32_t count = ReadCount();
            if (ReadFlags() & 0x01) {
                try {
                    cdx::Index& open = OpenIndex(count, false);
                    const int t = open.TagOf(tag, &why);
                    if (t >= 0) {
                        use(open, t, count);
                        return true;
                    }
                } catch (const cdx::Invalid& bad) {
                    index.reset();
                    why = bad.why;
                }
            }
        }
        const QStringList wanted = cdx::TagsFor(path, layout.fields);
        if (readOnly || indexUnwritable || !wanted.contains(tag, Qt::CaseInsensitive))
            return false;
        try {
            lock::ScopedChangeLock guard(changeLockFd(), lock::Kind::Exclusive, path);
            BuildIndex(wanted, ReadCount());
            if (!why.isEmpty())
                notices << IndexNotice(cdx::PathFor(path), why);
            IndexWritten(cdx::PathFor(path));
        } catch (const AppException& e) {
            // A full disk or a read-only medium: the table is read without its index, which is built once
            // it can be written.
            if (e.kind() == ErrorKind::InUse)
                throw;
            indexUnwritable = true;
            if (IndexUnwritable(cdx::PathFor(path)))
                notices << UnwritableNotice(cdx::PathFor(path), e.message());
            ShowNotices();
            return false;
        }
        Changed();
        ShowNotices();
    }
    return false;
}

bool DbfFile::ForEachByTag(const QString& tag, const QVariant& key,
                           const std::function<bool(uint32_t recno, const char* record)>& fn) {
    Impl& d = *d_;
    const int field = FieldIndex(tag);
    if (field < 0)
        return false;
    const FieldDef& f = d.layout.fields[size_t(field)];
    const QByteArray wanted = cdx::KeyOfValue(f, key);
    const qint64 len = d.layout.recordLength;
    std::vector<uint32_t> recnos;
    QByteArray records;
    // Records closer together than this are read in one call with the ones between: a key that holds a
    // large share of the table is then read about as fast as the whole table, a rare one record by record.
    constexpr qint64 kGapBytes = 2048;
    // A key held by more than this share of the records is read faster by one pass over the table.
    constexpr uint32_t kDenseShare = 8;
    bool dense = false;
    const bool indexed = d.WithIndex(tag, [&](cdx::Index& index, int t, uint32_t count) {
        // Equal keys come in record order; counting stops as soon as the key is found too frequent.
        recnos = index.Equal(t, wanted, std::max<size_t>(4096, count / kDenseShare));
        dense = recnos.size() > 4096 && recnos.size() > count / kDenseShare;
        if (dense)
            return;
        records.resize(qsizetype(recnos.size() * size_t(len)));
        // runs of records [first, end) read in one call each
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = 0; i < recnos.size();) {
            size_t j = i + 1;
            while (j < recnos.size() && recnos[j] > recnos[j - 1] &&
                   qint64(recnos[j] - recnos[j - 1] - 1) * len <= kGapBytes &&
                   qint64(recnos[j] - recnos[i]) * len < (qint64(1) << 20))
                ++j;
            runs.emplace_back(i, j);
            i = j;
        }
        // A rare key's records lie apart, one call each: on a file server every call waits for its answer,
        // so several parts ask at once (the change lock, held here, covers them all).
        constexpr qint64 kRunsPerPart = 256;
        const int parts = par::PartsFor(qint64(runs.size()), kRunsPerPart);
        char* const out = records.data();
        par::RunParts(parts, [&](int part) {
            QByteArray span;
            const size_t from = runs.size() * size_t(part) / size_t(parts);
            const size_t to = runs.size() * size_t(part + 1) / size_t(parts);
            for (size_t r = from; r < to; ++r) {
                const auto [i, j] = runs[r];
                const qint64 bytes = qint64(recnos[j - 1] - recnos[i] + 1) * len;
                span.resize(qsizetype(bytes));
                if (ReadAt(d.fd, span.data(), bytes, d.layout.headerLength + qint64(recnos[i] - 1) * len,
                           d.path) != bytes)
                    throw cdx::Invalid{QStringLiteral("zeigt über das Ende der Tabelle hinaus")};
                for (size_t k = i; k < j; ++k) {
                    const char* rec = span.constData() + qint64(recnos[k] - recnos[i]) * len;
                    // The row must carry the key the index gives it.
                    const bool same =
                        f.type == 'C' ? std::memcmp(rec + f.offset, wanted.constData(), size_t(f.width)) == 0
                                      : cdx::KeyOf(f, rec) == wanted;
                    if (!same)
                        throw cdx::Invalid{QStringLiteral("nicht auf dem Stand der Tabelle")};
                    std::memcpy(out + qsizetype(k) * len, rec, size_t(len));
                }
            }
        });
    });
    if (!indexed || dense)
        return false;
    for (size_t i = 0; i < recnos.size(); ++i) {
        const char* rec = records.constData() + qsizetype(i) * len;
        if (!IsDeleted(rec) && !fn(recnos[i], rec))
            break;
    }
    return true;
}

bool DbfFile::TagOrder(const QString& tag, std::vector<uint32_t>& recnos) {
    Impl& d = *d_;
    if (FieldIndex(tag) < 0)
        return false;
    return d.WithIndex(tag, [&](cdx::Index& index, int t, uint32_t count) {
        recnos = index.Order(t);
        // Each record exactly once: anything else is an index off the table's state.
        std::vector<bool> seen(count, false);
        bool whole = recnos.size() == count;
        for (size_t i = 0; whole && i < recnos.size(); ++i) {
            whole = recnos[i] >= 1 && recnos[i] <= count && !seen[recnos[i] - 1];
            if (whole)
                seen[recnos[i] - 1] = true;
        }
        if (!whole)
            throw cdx::Invalid{QStringLiteral("nicht auf dem Stand der Tabelle")};
    });
}

bool DbfFile::TagEqual(const QString& tag, const QVariant& key, std::vector<uint32_t>& recnos) {
    Impl& d = *d_;
    const int field = FieldIndex(tag);
    if (field < 0)
        return false;
    const QByteArray wanted = cdx::KeyOfValue(d.layout.fields[size_t(field)], key);
    return d.WithIndex(tag, [&](cdx::Index& index, int t, uint32_t) { recnos = index.Equal(t, wanted); });
}

bool DbfFile::LastByTag(const QString& tag, QByteArray& record) {
    Impl& d = *d_;
    const int field = FieldIndex(tag);
    if (field < 0)
        return false;
    const FieldDef& f = d.layout.fields[size_t(field)];
    const int len = d.layout.recordLength;
    return d.WithIndex(tag, [&](cdx::Index& index, int t, uint32_t) {
        record.clear();
        QByteArray rec(len, ' ');
        index.Descending(t, [&](const QByteArray& key, uint32_t recno) {
            if (ReadAt(d.fd, rec.data(), len, d.layout.headerLength + qint64(recno - 1) * len, d.path) != len)
                throw cdx::Invalid{QStringLiteral("zeigt über das Ende der Tabelle hinaus")};
            if (cdx::KeyOf(f, rec.constData()) != key)
                throw cdx::Invalid{QStringLiteral("nicht auf dem Stand der Tabelle")};
            if (IsDeleted(rec.constData()))
                return true;
            record = rec;
            return false;
        });
    });
}

bool DbfFile::Publish(const QString& built, const QString& path) {
    const QByteArray from = QFile::encodeName(built);
    const QByteArray to = QFile::encodeName(path);
    struct Cleanup {
        const QByteArray& name;
        ~Cleanup() { ::unlink(name.constData()); }
    } cleanup{from};
    if (QFileInfo::exists(sys::FindPathNoCase(path)))
        return false;
    // Its bytes on the disk before it has its name: a power cut never leaves a named table without them.
    store::SyncFile(built, path);
    // A rename that must not replace, which leaves no second name of the table; where the file system
    // cannot do that, a hard link (which never replaces a file either), and where it has none, a plain
    // rename just after the look above.
    const auto unsupported = [](int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; };
    int err =
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (unsupported(err) || err == EINVAL) {
        err = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
        if (unsupported(err))
            err = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (err == EEXIST)
        return false;
    if (err != 0)
        RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht angelegt werden: %2")
                       .arg(store::ShownPath(path), ErrnoText(err)));
    // The private name goes before the folder is synced, so that neither name outlives the other on the
    // disk alone.
    ::unlink(from.constData());
    store::SyncFolder(QFileInfo(path).absolutePath());
    IndexPublished(path);
    return true;
}

void DbfFile::Pack(const QString& path) {
    auto file = Open(path, OpenMode::Exclusive);
    Impl& d = *file->d_;
    const QFileInfo info(d.path);
    const QString folder = info.absolutePath();
    const QString prefix = QStringLiteral(".%1.pack-").arg(info.fileName());

    // Left behind by a pack that was killed: nobody else can be packing while we hold the table.
    for (const QString& stale :
         QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        QFile::remove(folder + QLatin1Char('/') + stale);

    QByteArray head(d.layout.headerLength, '\0');
    if (ReadAt(d.fd, head.data(), head.size(), 0, d.path) != head.size())
        Damaged(d.path, QStringLiteral("der Tabellenkopf ist unvollständig"));
    const uint32_t count = file->RecordCount();

    QByteArray tmpl = QFile::encodeName(folder + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
    const int out = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (out < 0)
        RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gepackt werden: %2")
                       .arg(store::ShownPath(d.path), ErrnoText(errno)));
    const QString tmpName = QFile::decodeName(tmpl);
    bool outOpen = true;
    try {
        const int recLen = d.layout.recordLength;
        QByteArray in, outBuf;
        qint64 outPos = d.layout.headerLength;
        uint32_t live = 0;
        for (uint32_t first = 1; first <= count;) {
            const uint32_t got = file->ReadRecords(first, std::min(kPackBatch, count - first + 1), in);
            // Nobody else writes while we hold the table exclusively: a short file is damaged.
            if (got == 0)
                Damaged(d.path, QStringLiteral("die Satzanzahl %1 übersteigt die Dateigröße").arg(count));
            outBuf.resize(0);
            for (uint32_t i = 0; i < got; ++i) {
                const char* rec = in.constData() + qsizetype(i) * recLen;
                if (!IsDeleted(rec)) {
                    outBuf.append(rec, recLen);
                    ++live;
                }
            }
            WriteAt(out, outBuf.constData(), outBuf.size(), outPos, tmpName);
            outPos += outBuf.size();
            first += got;
        }
        WriteAt(out, &kEndMark, 1, outPos, tmpName);
        // The old header with its descriptors and flags; only the date and the count are new.
        PutDate(head.data() + 1, sys::Today());
        PutU32(head.data() + 4, live);
        WriteAt(out, head.constData(), head.size(), 0, tmpName);

        // The index of the packed records, complete before the table takes its place: nobody else has the
        // table open to read one without the other.
        const QStringList tags = cdx::TagsFor(d.path, d.layout.fields);
        if (!tags.isEmpty() || (d.layout.flags & 0x01)) {
            if (::fsync(out) != 0)
                RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': %2")
                               .arg(store::ShownPath(d.path), ErrnoText(errno)));
            DbfFile packed;
            packed.d_->path = d.path;
            packed.d_->fd = out;
            packed.d_->mode = OpenMode::Exclusive;
            packed.d_->layout = d.layout;
            packed.d_->layout.recordCount = live;
            try {
                packed.d_->BuildIndex(tags, live); // no tags known here: no index file and the flag clear
            } catch (...) {
                packed.d_->fd = -1;
                throw;
            }
            packed.d_->fd = -1;
        }
        struct stat st;
        if (::fstat(d.fd, &st) == 0)
            ::fchmod(out, st.st_mode & 07777);
        outOpen = false;
        if (::close(out) != 0)
            RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': %2")
                           .arg(store::ShownPath(d.path), ErrnoText(errno)));
        store::PublishFile(tmpName, d.path);
    } catch (...) {
        if (outOpen)
            ::close(out);
        ::unlink(tmpl.constData());
        throw;
    }
    d.Changed();
}

const QString& DbfFile::path() const {
    return d_->path;
}
const QString& DbfFile::canonicalPath() const {
    const std::lock_guard<std::mutex> guard(d_->canonicalMutex);
    if (!d_->canonicalKnown)
        d_->canonicalPath = QFileInfo(d_->path).canonicalFilePath();
    d_->canonicalKnown = true;
    return d_->canonicalPath;
}
bool DbfFile::readOnly() const {
    return d_->readOnly;
}
OpenMode DbfFile::mode() const {
    return d_->mode;
}
const std::vector<FieldDef>& DbfFile::fields() const {
    return d_->layout.fields;
}

int DbfFile::FieldIndex(const QString& name) const {
    const auto& fields = d_->layout.fields;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int DbfFile::recordLength() const {
    return d_->layout.recordLength;
}
int DbfFile::headerLength() const {
    return d_->layout.headerLength;
}
int DbfFile::signature() const {
    return int(d_->layout.fields.size()) + d_->layout.recordLength;
}
uint8_t DbfFile::versionByte() const {
    return d_->layout.version;
}
uint8_t DbfFile::tableFlags() const {
    return d_->layout.flags;
}
uint8_t DbfFile::codePageMark() const {
    return d_->layout.codePage;
}
CodePage DbfFile::codePage() const {
    return d_->layout.textCodePage;
}
QString DbfFile::DecodeText(const char* data, qsizetype size) const {
    return db::DecodeText(d_->layout.textCodePage, data, size);
}
QByteArray DbfFile::EncodeText(const QString& text) const {
    return db::EncodeText(d_->layout.textCodePage, text);
}

void DbfFile::SetTableFlags(uint8_t flags) {
    d_->CheckWritable();
    {
        lock::ScopedChangeLock guard(d_->changeLockFd(), lock::Kind::Exclusive, d_->path);
        const char byte = char(flags);
        WriteAt(d_->fd, &byte, 1, 28, d_->path);
        d_->TouchDate();
    }
    d_->layout.flags = flags;
    d_->Changed();
}

uint32_t DbfFile::RecordCount() {
    Impl& d = *d_;
    // Checked against the file size like the count read on opening: nothing is ever read or allocated
    // for records the file does not hold.
    uint32_t count = d.ReadCount();
    if (!d.CountFits(count)) {
        // Another workstation's append in flight writes its record before its count; the change lock
        // waits for it to end.
        lock::ScopedChangeLock settled(d.changeLockFd(), lock::Kind::Shared, d.path);
        count = d.ReadCount();
        if (!d.CountFits(count))
            Damaged(d.path, QStringLiteral("die Satzanzahl %1 übersteigt die Dateigröße").arg(count));
    }
    d.layout.recordCount = count;
    return count;
}

bool DbfFile::ReadRecord(uint32_t recno, QByteArray& raw) {
    if (recno == 0 || recno > d_->layout.recordCount)
        return false;
    const int len = d_->layout.recordLength;
    raw.resize(len);
    lock::ScopedChangeLock guard(d_->changeLockFd(), lock::Kind::Shared, d_->path);
    return ReadAt(d_->fd, raw.data(), len, d_->layout.headerLength + qint64(recno - 1) * len, d_->path) ==
           len;
}

uint32_t DbfFile::ReadRecords(uint32_t first, uint32_t count, QByteArray& buffer) {
    const uint32_t total = d_->layout.recordCount;
    if (first == 0 || first > total || count == 0) {
        buffer.resize(0);
        return 0;
    }
    const uint32_t n = std::min(count, total - first + 1);
    const qint64 len = d_->layout.recordLength;
    buffer.resize(qsizetype(n * len));
    qint64 got = 0;
    {
        lock::ScopedChangeLock guard(d_->changeLockFd(), lock::Kind::Shared, d_->path);
        got = ReadAt(d_->fd, buffer.data(), n * len, d_->layout.headerLength + qint64(first - 1) * len,
                     d_->path);
    }
    const uint32_t whole = uint32_t(got / len);
    buffer.resize(qsizetype(whole * len));
    return whole;
}

QByteArrayView DbfFile::RawView(const char* record, int field) const {
    const FieldDef& f = d_->layout.fields[size_t(field)];
    return Trimmed(record + f.offset, f.width, f.type != 'C');
}

QByteArray DbfFile::RawValue(const char* record, int field) const {
    return RawView(record, field).toByteArray();
}

bool DbfFile::IsBlank(const char* record, int field) const {
    return RawView(record, field).isEmpty();
}

std::optional<double> DbfFile::Number(const char* record, int field) const {
    const FieldDef& f = d_->layout.fields[size_t(field)];
    return DecodeNumber(record + f.offset, f.width);
}

QVariant DbfFile::Value(const char* record, int field) const {
    return FieldValue(record + d_->layout.fields[size_t(field)].offset, field);
}

QVariant DbfFile::FieldValue(const char* bytes, int field) const {
    const FieldDef& f = d_->layout.fields[size_t(field)];
    const QByteArrayView raw = Trimmed(bytes, f.width, f.type != 'C');
    switch (f.type) {
    case 'C':
        return DecodeText(raw.data(), raw.size());
    case 'N':
    case 'F':
        if (const auto v = DecodeNumber(raw.data(), raw.size()))
            return *v;
        return {};
    case 'D':
        if (const auto v = ParseDate8(raw))
            return *v;
        return {};
    case 'L':
        if (const auto v = DecodeLogical(raw.data(), raw.size()))
            return *v;
        return {};
    }
    return {};
}

bool DbfFile::AsWritten(const char* record, int field) const {
    const FieldDef& f = d_->layout.fields[size_t(field)];
    const char* p = record + f.offset;
    switch (f.type) {
    case 'C': {
        // trailing blanks come back as spaces; every other byte must come back as itself
        static const std::array<std::array<bool, 256>, 2> kept = [] {
            std::array<std::array<bool, 256>, 2> all{};
            for (const CodePage cp : {CodePage::Cp850, CodePage::Cp1252})
                for (int b = 0; b < 256; ++b) {
                    const char c = char(b);
                    const QByteArray back = db::EncodeText(cp, db::DecodeText(cp, &c, 1));
                    all[size_t(cp)][size_t(b)] = back.size() == 1 && back[0] == c;
                }
            return all;
        }();
        int end = f.width;
        while (end > 0 && IsBlankByte(p[end - 1])) {
            if (p[end - 1] != ' ')
                return false;
            --end;
        }
        const std::array<bool, 256>& round = kept[size_t(d_->layout.textCodePage)];
        int i = 0;
        // printable ASCII (0x20 to 0x7E) comes back as itself in both code pages: eight bytes at a time
        constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
        for (uint64_t w; i + 8 <= end; i += 8) {
            std::memcpy(&w, p + i, 8);
            if (((w - kOnes * 0x20) | (w + kOnes * 0x01) | w) & kHigh)
                break;
        }
        for (; i < end; ++i)
            if (!round[static_cast<unsigned char>(p[i])])
                return false;
        return true;
    }
    case 'N':
    case 'F': {
        if (std::all_of(p, p + f.width, [](char c) { return c == ' '; }))
            return true;
        qint64 scaled = 0;
        const bool fixed = f.offset + f.width >= 16 ? FixedScaled16(p, f.width, f.decimals, scaled)
                                                    : FixedScaled(p, f.width, f.decimals, scaled);
        if (!fixed)
            return PlainScaled(p, f.width, scaled) && HoldsScaled(p, f.width, f.decimals, scaled);
        // in its place already: written so unless a '-' stands before 0, a 0 before other integer digits
        // or no integer digit before the decimals
        int i = 0;
        while (p[i] == ' ')
            ++i;
        if (p[i] == '-' && (scaled == 0 || p[++i] == '.'))
            return false;
        const int integerEnd = f.decimals > 0 ? f.width - f.decimals - 1 : f.width;
        return i < integerEnd && (p[i] != '0' || i + 1 == integerEnd);
    }
    case 'L':
        return p[0] == ' ' || p[0] == 'T' || p[0] == 'F';
    case 'D': {
        if (std::all_of(p, p + f.width, [](char c) { return c == ' '; }))
            return true;
        const auto date = f.width == 8 ? ParseDate8(QByteArrayView(p, 8)) : std::nullopt;
        return date && date->toString(QStringLiteral("yyyyMMdd")).toLatin1() == QByteArrayView(p, 8);
    }
    }
    return false;
}

QByteArray DbfFile::Encode(int field, const QVariant& value) const {
    if (field < 0 || field >= int(d_->layout.fields.size()))
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.")
                       .arg(store::ShownPath(d_->path))
                       .arg(field));
    QByteArray out(d_->layout.fields[size_t(field)].width, ' ');
    d_->EncodeInto(field, value, out.data());
    return out;
}

uint32_t DbfFile::Append(const std::vector<QVariant>& values) {
    Impl& d = *d_;
    d.CheckWritable();
    if (values.size() > d.layout.fields.size())
        RaiseError(QStringLiteral("Zu viele Werte (%1) für die Tabelle '%2'.")
                       .arg(values.size())
                       .arg(store::ShownPath(d.path)));
    // Everything encoded before anything is written.
    QByteArray rec(d.layout.recordLength, ' ');
    for (size_t i = 0; i < values.size(); ++i)
        d.EncodeInto(int(i), values[i], rec.data() + d.layout.fields[i].offset);
    return AppendRecords(rec);
}

uint32_t DbfFile::AppendRecords(const QByteArray& records) {
    Impl& d = *d_;
    d.CheckWritable();
    const int len = d.layout.recordLength;
    if (records.size() % len != 0)
        RaiseError(
            QStringLiteral("Unvollständige Datensätze für die Tabelle '%1'.").arg(store::ShownPath(d.path)));
    const uint32_t n = uint32_t(records.size() / len);
    if (n == 0)
        return d.layout.recordCount;
    // Records and end mark in one write.
    QByteArray out = records;
    out.append(kEndMark);
    uint32_t last = 0;
    {
        lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Exclusive, d.path);
        const uint32_t count = d.ReadCount();
        if (count > UINT32_MAX - n)
            RaiseError(QStringLiteral("Die Tabelle '%1' ist voll.").arg(store::ShownPath(d.path)));
        QString why;
        const Impl::IndexFound found = d.BeginIndexChange(count, {}, why);
        WriteAt(d.fd, out.constData(), out.size(), d.layout.headerLength + qint64(count) * len, d.path);
        if (g_stepHook)
            g_stepHook(ChangeStep::AppendRowWritten, d.path);
        // Then the count (with the date in the same write): before it lands the records are invisible to the
        // program; other xBase readers, which read up to the end mark, see them until TrimToRecordCount.
        last = count + n;
        char head[7];
        const QDate today = sys::Today();
        PutDate(head, today);
        PutU32(head + 3, last);
        WriteAt(d.fd, head, 7, 1, d.path);
        d.dateWritten = today;
        // The index last: a reader under the change lock sees rows and keys together, and an index file
        // without the keys (a writer killed here) no longer matches the table's count and is rebuilt.
        d.layout.recordCount = last;
        d.EndIndexChange(found, why, last, [&](cdx::Index& index) {
            for (uint32_t i = 0; i < n; ++i)
                index.Insert(records.constData() + qsizetype(i) * len, count + 1 + i, count + 1 + i);
        });
    }
    d.layout.recordCount = last;
    d.Changed();
    d.ShowNotices();
    return last;
}

void DbfFile::Update(uint32_t recno, const std::vector<std::pair<int, QVariant>>& changes) {
    UpdateRecords({recno}, changes);
}

void DbfFile::UpdateRecords(std::vector<uint32_t> recnos,
                            const std::vector<std::pair<int, QVariant>>& changes) {
    Impl& d = *d_;
    d.CheckWritable();
    if (changes.empty() || recnos.empty())
        return;
    const int len = d.layout.recordLength;
    // Everything encoded before anything is written.
    QByteArray encoded(len, ' ');
    int lo = len, hi = 0; // the changed bytes of a record lie in [lo, hi)
    for (const auto& [field, value] : changes) {
        if (field < 0 || field >= int(d.layout.fields.size()))
            RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.")
                           .arg(store::ShownPath(d.path))
                           .arg(field));
        const FieldDef& f = d.layout.fields[size_t(field)];
        d.EncodeInto(field, value, encoded.data() + f.offset);
        lo = std::min(lo, f.offset);
        hi = std::max(hi, f.offset + f.width);
    }
    std::sort(recnos.begin(), recnos.end());
    recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
    WriteRecords(recnos, lo, hi, [&](size_t, char* record) {
        for (const auto& change : changes) {
            const FieldDef& f = d.layout.fields[size_t(change.first)];
            std::memcpy(record + f.offset, encoded.constData() + f.offset, size_t(f.width));
        }
    });
}

void DbfFile::UpdateFieldOfRecords(int field, const std::vector<uint32_t>& recnos,
                                   const std::vector<QVariant>& values) {
    Impl& d = *d_;
    d.CheckWritable();
    if (field < 0 || field >= int(d.layout.fields.size()))
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.")
                       .arg(store::ShownPath(d.path))
                       .arg(field));
    if (values.size() != recnos.size())
        RaiseError(QStringLiteral("Werte und Sätze der Tabelle '%1' passen nicht zusammen.")
                       .arg(store::ShownPath(d.path)));
    if (recnos.empty())
        return;
    for (size_t k = 1; k < recnos.size(); ++k)
        if (recnos[k] <= recnos[k - 1])
            RaiseError(QStringLiteral("Die Sätze der Tabelle '%1' sind nicht aufsteigend.")
                           .arg(store::ShownPath(d.path)));
    // Everything encoded before anything is written.
    const FieldDef& f = d.layout.fields[size_t(field)];
    QByteArray encoded(qsizetype(values.size()) * f.width, ' ');
    for (size_t k = 0; k < values.size(); ++k)
        d.EncodeInto(field, values[k], encoded.data() + qsizetype(k) * f.width);
    WriteRecords(recnos, f.offset, f.offset + f.width, [&](size_t k, char* record) {
        std::memcpy(record + f.offset, encoded.constData() + qsizetype(k) * f.width, size_t(f.width));
    });
}

void DbfFile::WriteRecords(const std::vector<uint32_t>& recnos, int lo, int hi,
                           const std::function<void(size_t k, char* record)>& patch) {
    Impl& d = *d_;
    const int len = d.layout.recordLength;
    // Records that lie close together are read and written as one block of at most 256 KB.
    const uint32_t window = uint32_t(std::max(1, (256 * 1024) / len));
    {
        lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Exclusive, d.path);
        const uint32_t count = d.ReadCount();
        if (recnos.front() == 0)
            d.NoRecord(0);
        if (recnos.back() > count)
            d.NoRecord(recnos.back());
        QByteArray before, after;
        for (size_t i = 0; i < recnos.size();) {
            const uint32_t first = recnos[i];
            size_t end = i + 1;
            while (end < recnos.size() && recnos[end] - first < window)
                ++end;
            const qint64 size = qint64(recnos[end - 1] - first + 1) * len;
            const qint64 pos = d.layout.headerLength + qint64(first - 1) * len;
            // The records as they are now: the bytes between the changed fields go into the one write, and
            // the index learns the keys before and after.
            before.resize(qsizetype(size));
            if (ReadAt(d.fd, before.data(), size, pos, d.path) != size)
                d.NoRecord(first);
            after = before;
            const auto at = [&](uint32_t recno) { return qsizetype(recno - first) * len; };
            for (size_t k = i; k < end; ++k)
                patch(k, after.data() + at(recnos[k]));
            // Keys that move mark the index out of date before the rows change: a writer killed anywhere
            // between leaves an index that is current or known to be stale, never one that only looks
            // current.
            QString why;
            const Impl::IndexFound found = d.BeginIndexChange(
                count,
                [&](cdx::Index& index) {
                    for (size_t k = i; k < end; ++k)
                        index.BeginChange(before.constData() + at(recnos[k]),
                                          after.constData() + at(recnos[k]));
                },
                why);
            // Each record's changed bytes lie within the one write, never split over two.
            try {
                WriteAt(d.fd, after.constData() + lo, size - len + hi - lo, pos + lo, d.path);
            } catch (...) {
                d.index.reset(); // still marked on disk: rebuilt on its next use
                throw;
            }
            d.TouchDate();
            if (g_stepHook)
                g_stepHook(ChangeStep::UpdateRowWritten, d.path);
            d.EndIndexChange(found, why, count, [&](cdx::Index& index) {
                for (size_t k = i; k < end; ++k)
                    index.Change(before.constData() + at(recnos[k]), after.constData() + at(recnos[k]),
                                 recnos[k]);
            });
            i = end;
        }
    }
    d.Changed();
    d.ShowNotices();
}

void DbfFile::SetDeleted(uint32_t recno, bool deleted) {
    Impl& d = *d_;
    d.CheckWritable();
    {
        lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Exclusive, d.path);
        if (recno == 0 || recno > d.ReadCount())
            d.NoRecord(recno);
        const char flag = deleted ? '*' : ' ';
        WriteAt(d.fd, &flag, 1, d.layout.headerLength + qint64(recno - 1) * d.layout.recordLength, d.path);
        d.TouchDate();
    }
    d.Changed();
}

bool DbfFile::TrimToRecordCount() {
    Impl& d = *d_;
    d.CheckWritable();
    {
        lock::ScopedChangeLock guard(d.changeLockFd(), lock::Kind::Exclusive, d.path);
        const uint32_t count = d.ReadCount();
        if (!d.CountFits(count))
            Damaged(d.path, QStringLiteral("die Satzanzahl %1 übersteigt die Dateigröße").arg(count));
        const qint64 end = d.layout.headerLength + qint64(count) * d.layout.recordLength;
        struct stat st;
        if (::fstat(d.fd, &st) != 0)
            RaiseError(QStringLiteral("Die Tabelle '%1' kann nicht gelesen werden: %2")
                           .arg(store::ShownPath(d.path), ErrnoText(errno)));
        char mark = 0;
        if (st.st_size <= end ||
            (st.st_size == end + 1 && ReadAt(d.fd, &mark, 1, end, d.path) == 1 && mark == kEndMark))
            return false;
        // The end mark first: a reader that stops at it no longer sees the rest, even before it is gone.
        WriteAt(d.fd, &kEndMark, 1, end, d.path);
        while (::ftruncate(d.fd, off_t(end + 1)) != 0)
            if (errno != EINTR)
                RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': %2")
                               .arg(store::ShownPath(d.path), ErrnoText(errno)));
        d.layout.recordCount = count;
    }
    d.Changed();
    return true;
}

void SetChangeStepHook(ChangeStepHook hook) {
    g_stepHook = hook;
}

NoticeHandler SetNoticeHandler(NoticeHandler handler) {
    std::lock_guard<std::mutex> guard(g_noticeMutex);
    return std::exchange(g_noticeHandler, std::move(handler));
}

bool DbfFile::LockWriters(int timeoutMs) {
    Impl& d = *d_;
    d.CheckWritable();
    // An exclusive open shuts every other writer out already.
    if (d.mode == OpenMode::Exclusive)
        return true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (lock::TryLock(d.fd, lock::kWriterByte, lock::Kind::Exclusive, d.path))
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        ::usleep(2000);
    }
}

void DbfFile::UnlockWriters() {
    if (d_->mode != OpenMode::Exclusive)
        lock::Unlock(d_->fd, lock::kWriterByte);
}

DbfFile::Stamp DbfFile::CurrentStamp() {
    Stamp s;
    struct stat st;
    if (::fstat(d_->fd, &st) == 0) {
        s.inode = uint64_t(st.st_ino);
        s.size = uint64_t(st.st_size);
        s.mtimeNs = uint64_t(st.st_mtim.tv_sec) * 1000000000ULL + uint64_t(st.st_mtim.tv_nsec);
    }
    s.localGeneration = d_->generation->load();
    return s;
}

} // namespace db

namespace db {

bool DbfFile::Stamp::Settled() const {
    constexpr qint64 kSettleNs = 2'000'000'000;
    return sys::NowMSecs() * 1'000'000 - qint64(mtimeNs) >= kSettleNs;
}

} // namespace db
