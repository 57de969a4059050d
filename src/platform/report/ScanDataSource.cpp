#include "platform/report/ScanDataSource.h"

#include "platform/base/AppException.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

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

int Number(const char* p, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n = n * 10 + (p[i] - '0');
    return n;
}

} // namespace

std::optional<QDate> ScanDataSource::StoredDate(const char* p, int width) {
    if (width != 8 || !AllDigits(p, 8))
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
        KeyPart part{field, offset, f.width, f.type};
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
    Pick();
}

void ScanDataSource::Pick() {
    const int keyWidth = key_.empty() ? 0 : key_.back().offset + key_.back().width;
    QByteArray keys;
    bool plainBytes = true; // every text key ASCII: the stored bytes are in the order of their UTF-8
    db::RecordScan scan(*file_);
    if (where)
        where(scan);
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
    scan.Start();
    while (scan.Next()) {
        if (dateAt >= 0) {
            const char* d = scan.record() + dateAt;
            if (std::memcmp(d, dateFrom_.constData(), 8) < 0 || std::memcmp(d, dateTo_.constData(), 8) > 0 ||
                !StoredDate(d, 8))
                continue;
        }
        if (keep && !keep(scan))
            continue;
        recnos_.push_back(scan.recno());
        if (keyWidth == 0)
            continue;
        const qsizetype at = keys.size();
        keys.resize(at + keyWidth);
        char* out = keys.data() + at;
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
                for (int i = 0; i < len && plainBytes; ++i)
                    plainBytes = static_cast<unsigned char>(p[i]) < 0x80;
                break;
            }
            case 'D':
                if (StoredDate(p, f.width))
                    std::memcpy(k, p, 8);
                else
                    std::memset(k, 0, 8);
                break;
            default: {
                const db::NumericField n = db::DecodeNumeric(p, f.width, f.type == 'N' && f.decimals == 0);
                if (n.kind == db::NumericField::Kind::Invalid)
                    NotANumber(scan.recno(), part.field);
                k[0] = n.kind == db::NumericField::Kind::Empty ? 0 : 1;
                PutOrdered(n.kind == db::NumericField::Kind::Integer ? double(n.integer) : n.real, k + 1);
                if (n.kind == db::NumericField::Kind::Empty)
                    std::memset(k + 1, 0, 8);
            }
            }
        }
    }
    if (keyWidth > 0)
        Sort(keys, keyWidth, plainBytes);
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

void ScanDataSource::Close() {
    file_.reset();
    columns_.clear();
    key_.clear();
    recnos_.clear();
    recnos_.shrink_to_fit();
    blocks_.Clear();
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
    const char* p = blocks_.Record(*file_, recnos_, row) + f.offset;
    switch (f.type) {
    case 'C': {
        int len = f.width;
        while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
            --len;
        return file_->DecodeText(p, len);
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
