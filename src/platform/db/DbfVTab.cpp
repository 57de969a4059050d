#include "platform/db/DbfVTab.h"

#include "platform/base/AppException.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/KeyIndex.h"
#include "platform/db/RecordScan.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <sqlite3.h>

namespace db {

namespace {

constexpr qint64 kImageMaxBytes = 64 << 20;      // tables up to this size are read whole into memory
constexpr qint64 kStatementImageBytes = 4 << 20; // ... and up to this size even when just changed
constexpr qint64 kImagesBytes = 192 << 20;       // all images kept together at most
constexpr double kUnknownRows = 100000;          // cost estimate before the first scan
constexpr double kKeyShare = 0.25;               // a key range over more of the table is scanned in full
constexpr size_t kFewRecords = 64;               // a key range this small goes by the key order anyway

// idxNum of a plan by key order: (field + 1) << 8 | these flags.
constexpr int kKeyEq = 1;         // argv holds the key
constexpr int kKeyLow = 2;        // argv holds a lower bound
constexpr int kKeyHigh = 4;       // argv holds an upper bound (after the lower one, if any)
constexpr int kLowIncl = 8;       // the lower bound is >=
constexpr int kHighIncl = 16;     // the upper bound is <=
constexpr int kRowidEq = 1 << 24; // idxNum of a plan by record number: argv holds it

IndexTagResolver& Resolver() {
    static IndexTagResolver resolver;
    return resolver;
}

} // namespace

void SetIndexTagResolver(IndexTagResolver resolver) {
    Resolver() = std::move(resolver);
}

QString IndexTagFor(const QString& bareFileName) {
    return Resolver() ? Resolver()(bareFileName) : QString();
}

VTabCounters& VTabStats() {
    static VTabCounters counters;
    return counters;
}

// The images of the tables read lately, kept between statements: a sum over one account after every
// posting then reads only its records, from memory. An image serves while the file's stamp is unchanged.
// It is kept only when the file had been unchanged for a while before it was read, so a change by
// another process within the same tick of the file clock can never hide behind an equal stamp.
class TableImages {
public:
    static std::shared_ptr<const TableImage> Get(DbfFile& file) {
        TableImages& self = Instance();
        const DbfFile::Stamp stamp = file.CurrentStamp();
        const QString key = file.canonicalPath().isEmpty() ? file.path() : file.canonicalPath();
        {
            std::lock_guard<std::mutex> guard(self.mutex_);
            const auto it = self.entries_.find(key);
            if (it != self.entries_.end()) {
                if (it->second.image->stamp == stamp) {
                    it->second.lastUse = ++self.tick_;
                    return it->second.image;
                }
                self.bytes_ -= it->second.image->records.size();
                self.entries_.erase(it); // stale
            }
        }
        auto image = std::make_shared<TableImage>();
        image->stamp = stamp;
        const uint32_t count = file.RecordCount();
        image->count = count == 0 ? 0 : file.ReadRecords(1, count, image->records);
        ++VTabStats().tableReads;
        if (!stamp.Settled())
            return image; // for this statement only
        std::lock_guard<std::mutex> guard(self.mutex_);
        auto& entry = self.entries_[key];
        self.bytes_ -= entry.image ? entry.image->records.size() : 0;
        entry = {image, ++self.tick_};
        self.bytes_ += image->records.size();
        while (self.bytes_ > kImagesBytes && self.entries_.size() > 1) {
            auto oldest = std::min_element(
                self.entries_.begin(), self.entries_.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            self.bytes_ -= oldest->second.image->records.size();
            self.entries_.erase(oldest);
        }
        return image;
    }

private:
    struct Entry {
        std::shared_ptr<const TableImage> image; // the records
        uint64_t lastUse = 0;                    // tick of the last use, for evicting the oldest
    };
    static TableImages& Instance() {
        static TableImages images;
        return images;
    }
    std::mutex mutex_;                 // guards everything below
    std::map<QString, Entry> entries_; // canonical path -> image
    qint64 bytes_ = 0;                 // records held by all images
    uint64_t tick_ = 0;                // use counter
};

// One attached DBF table.
struct DbfVTab : sqlite3_vtab {
    DbfModule* module = nullptr;             // the module of the database handle, which lists this table
    QString name;                            // the table's name in the database
    QString path;                            // the DBF file
    std::vector<FieldDef> fields;            // as declared to SQLite
    std::vector<int> keyFields;              // fields whose key order answers conditions
    std::shared_ptr<DbfFile> file;           // the open file while statements run; opened on demand otherwise
    std::shared_ptr<const TableImage> image; // the records in memory for the running statement, if read whole
    double lastCount = kUnknownRows;         // record count at the last scan, for the cost estimates
    // What the running statements learnt of the file once, so that a join's inner lookups read neither
    // the header nor the file's status again; forgotten with the file and after every change through SQL.
    const DbfFile* checkedFile = nullptr;                     // `file`, its layout found as declared
    std::optional<uint32_t> count;                            // the record count at the first scan
    std::map<int, std::shared_ptr<const KeyIndex>> keyOrders; // key orders by field
    bool imageDecided = false;                                // whether `image` is to be taken
    void Forget() {
        checkedFile = nullptr;
        count.reset();
        keyOrders.clear();
        imageDecided = false;
    }
};

// One scan over a table.
struct DbfCursor : sqlite3_vtab_cursor {
    DbfVTab* table = nullptr;       // the table scanned
    std::shared_ptr<DbfFile> file;  // its file, as long as the scan runs
    std::optional<RecordScan> scan; // the records, read through the one record scan
    bool eof = true;                // no current record
    uint32_t recno = 0;             // the current record number
    const char* record = nullptr;   // its bytes
};

// ---- module host ---------------------------------------------------------------------------------------

void DbfModule::Provide(const QString& table, std::shared_ptr<DbfFile> file) {
    const QString key = table.toLower();
    if (DbfVTab* vt = tables_.value(key)) {
        vt->file = std::move(file);
        vt->image.reset();
        vt->Forget();
    } else {
        provided_.insert(key, std::move(file));
    }
}

void DbfModule::ReleaseFiles() {
    for (DbfVTab* vt : std::as_const(tables_)) {
        vt->file.reset();
        vt->image.reset();
        vt->Forget();
    }
    provided_.clear();
}

const std::vector<FieldDef>* DbfModule::Fields(const QString& table) const {
    const DbfVTab* vt = tables_.value(table.toLower());
    return vt ? &vt->fields : nullptr;
}

std::shared_ptr<DbfFile> DbfModule::TakeProvided(const QString& table) {
    return provided_.take(table.toLower());
}

void DbfModule::Remove(const QString& table, DbfVTab* vtab) {
    const QString key = table.toLower();
    if (tables_.value(key) == vtab)
        tables_.remove(key);
}

namespace {

// ---- values --------------------------------------------------------------------------------------------

int SetError(sqlite3_vtab* vt, const QString& message) {
    sqlite3_free(vt->zErrMsg);
    vt->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

QString OutOfMemoryText(const DbfVTab* vt) {
    return QStringLiteral("Für das Lesen der Tabelle '%1' ist nicht genug Arbeitsspeicher frei.")
        .arg(vt->path);
}

bool SameLayout(const std::vector<FieldDef>& a, const std::vector<FieldDef>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].width != b[i].width ||
            a[i].decimals != b[i].decimals || a[i].offset != b[i].offset)
            return false;
    return true;
}

DbfFile& FileOf(DbfVTab* vt) {
    if (!vt->file) {
        if (auto provided = vt->module->TakeProvided(vt->name))
            vt->file = std::move(provided);
        else
            vt->file = DbfFile::Open(vt->path, OpenMode::Shared, !QFileInfo(vt->path).isWritable());
    }
    if (vt->checkedFile != vt->file.get()) {
        vt->Forget();
        if (!SameLayout(vt->file->fields(), vt->fields))
            RaiseError(QStringLiteral("Der Aufbau der Tabelle '%1' hat sich geändert.").arg(vt->path));
        vt->checkedFile = vt->file.get();
    }
    return *vt->file;
}

// The field of the scan's current record as SQLite value. A numeric field that is not a number fails the
// statement with the scan's message.
void ResultField(sqlite3_context* ctx, const RecordScan& scan, int index, const FieldDef& f) {
    const DbfFile& file = scan.file();
    const char* record = scan.record();
    const char* p = record + f.offset;
    switch (f.type) {
    case 'C': {
        int len = f.width;
        while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
            --len;
        bool ascii = true;
        for (int i = 0; i < len && ascii; ++i)
            ascii = static_cast<unsigned char>(p[i]) < 0x80;
        if (ascii) {
            sqlite3_result_text(ctx, p, len, SQLITE_TRANSIENT);
        } else {
            const QByteArray utf8 = file.DecodeText(p, len).toUtf8();
            sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        return;
    }
    case 'N':
    case 'F': {
        const NumericField n = DecodeNumeric(p, f.width, f.type == 'N' && f.decimals == 0);
        if (n.kind == NumericField::Kind::Integer)
            sqlite3_result_int64(ctx, n.integer);
        else if (n.kind == NumericField::Kind::Real)
            sqlite3_result_double(ctx, n.real);
        else if (n.kind == NumericField::Kind::Empty)
            sqlite3_result_null(ctx);
        else
            try {
                scan.NotANumber(index);
            } catch (const AppException& e) {
                const QByteArray message = e.message().toUtf8();
                sqlite3_result_error(ctx, message.constData(), int(message.size()));
            }
        return;
    }
    case 'D': {
        char iso[10];
        bool digits = f.width == 8;
        for (int i = 0; i < 8 && digits; ++i)
            digits = p[i] >= '0' && p[i] <= '9';
        if (!digits) {
            sqlite3_result_null(ctx);
            return;
        }
        std::memcpy(iso, p, 4);
        iso[4] = '-';
        std::memcpy(iso + 5, p + 4, 2);
        iso[7] = '-';
        std::memcpy(iso + 8, p + 6, 2);
        auto number = [p](int from, int count) {
            int n = 0;
            for (int i = from; i < from + count; ++i)
                n = n * 10 + (p[i] - '0');
            return n;
        };
        if (!QDate::isValid(number(0, 4), number(4, 2), number(6, 2))) {
            sqlite3_result_null(ctx);
            return;
        }
        sqlite3_result_text(ctx, iso, 10, SQLITE_TRANSIENT);
        return;
    }
    case 'L':
        if (const auto v = DecodeLogical(p, f.width))
            sqlite3_result_int(ctx, *v ? 1 : 0);
        else
            sqlite3_result_null(ctx);
        return;
    default: {
        const QByteArray stored = file.RawValue(record, index);
        const QByteArray raw = file.DecodeText(stored.constData(), stored.size()).toUtf8();
        sqlite3_result_text(ctx, raw.constData(), int(raw.size()), SQLITE_TRANSIENT);
    }
    }
}

// An SQLite value as the file writes it into a field.
QVariant ToFieldValue(sqlite3_value* v, const FieldDef& f) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER: {
        const qlonglong i = sqlite3_value_int64(v);
        if (f.type == 'L')
            return i != 0;
        if (f.type == 'C')
            return QString::number(i);
        return i;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (f.type == 'L')
            return d != 0;
        if (f.type == 'C')
            return QString::number(d, 'g', 15);
        return d;
    }
    default: {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (f.type == 'D') {
            static const QRegularExpression german(
                QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
            const auto m = german.match(text);
            if (m.hasMatch()) {
                const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
                if (d.isValid())
                    return d;
            }
        }
        return text;
    }
    }
}

// A constraint's value as a key of the field's order; nothing when the order cannot answer it (SQLite
// would compare it differently).
std::optional<QVariant> KeyValue(sqlite3_value* v, const FieldDef& f, bool range) {
    const int type = sqlite3_value_type(v);
    switch (f.type) {
    case 'C': {
        if (type != SQLITE_TEXT)
            return std::nullopt;
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
        if (range) {
            // the key order follows code page 850; only ASCII bounds order alike in UTF-8
            for (const QChar c : text)
                if (c.unicode() >= 0x80)
                    return std::nullopt;
        }
        return QVariant(text);
    }
    case 'N':
    case 'F':
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return std::nullopt;
        return QVariant(sqlite3_value_double(v));
    case 'D': {
        if (type != SQLITE_TEXT)
            return std::nullopt;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)));
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (!d.isValid() || text.size() != 10)
            return std::nullopt;
        return QVariant(d);
    }
    case 'L':
        if (type != SQLITE_INTEGER)
            return std::nullopt;
        return QVariant(sqlite3_value_int64(v) != 0);
    default:
        return std::nullopt;
    }
}

// 'text' -> text; false unless the argument is one single-quoted literal.
bool ParseQuotedArgument(const char* arg, QString& out) {
    const QString s = QString::fromUtf8(arg).trimmed();
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'')
        return false;
    const QString inner = s.mid(1, s.size() - 2);
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\'')
            continue;
        if (i + 1 < inner.size() && inner[i + 1] == '\'') {
            ++i;
            continue;
        }
        return false; // a lone quote: two arguments run together
    }
    out = inner;
    out.replace(QLatin1String("''"), QLatin1String("'"));
    return !out.isEmpty();
}

QString DeclaredType(const FieldDef& f) {
    switch (f.type) {
    case 'C':
        return "TEXT";
    case 'N':
        return "NUMERIC";
    case 'F':
        return "REAL";
    case 'D':
        return "DATE";
    case 'L':
        return "LOGICAL";
    default:
        return "TEXT";
    }
}

// ---- the module's functions ----------------------------------------------------------------------------

int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** ppVtab, char** pzErr) {
    if (argc != 4) {
        *pzErr = sqlite3_mprintf("dbf: genau ein Argument erwartet, der Pfad der Tabelle");
        return SQLITE_ERROR;
    }
    QString path;
    if (!ParseQuotedArgument(argv[3], path)) {
        *pzErr = sqlite3_mprintf("dbf: der Pfad der Tabelle muss als '...' angegeben sein: %s", argv[3]);
        return SQLITE_ERROR;
    }
    auto* module = static_cast<DbfModule*>(aux);
    const QString name = QString::fromUtf8(argv[2]);
    std::shared_ptr<DbfFile> file;
    bool provided = false;
    try {
        file = module->TakeProvided(name);
        provided = file != nullptr;
        if (!file)
            file = DbfFile::Open(path, OpenMode::Shared, true); // only for the layout
    } catch (const AppException& e) {
        *pzErr = sqlite3_mprintf("%s", e.message().toUtf8().constData());
        return SQLITE_ERROR;
    }

    QString schema = "CREATE TABLE x(";
    const std::vector<FieldDef>& fields = file->fields();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            schema += ", ";
        schema += '"' + QString(fields[i].name).replace('"', "\"\"") + "\" " + DeclaredType(fields[i]);
    }
    schema += ")";
    const int rc = sqlite3_declare_vtab(db, schema.toUtf8().constData());
    if (rc != SQLITE_OK) {
        *pzErr = sqlite3_mprintf("dbf: %s", sqlite3_errmsg(db));
        return rc;
    }

    auto* vt = new DbfVTab();
    vt->module = module;
    vt->name = name;
    vt->path = file->path();
    vt->fields = fields;
    if (provided)
        vt->file = file;
    vt->lastCount = std::max<double>(1, file->RecordCount());
    const QString tag = IndexTagFor(QFileInfo(path).fileName());
    for (const QString& column : tag.split(',', Qt::SkipEmptyParts)) {
        const int index = file->FieldIndex(column.trimmed());
        if (index >= 0)
            vt->keyFields.push_back(index);
    }
    module->Add(name, vt);
    *ppVtab = vt;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* pVtab) {
    auto* vt = static_cast<DbfVTab*>(pVtab);
    vt->module->Remove(vt->name, vt);
    delete vt;
    return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* pVtab, sqlite3_index_info* info) {
    auto* vt = static_cast<DbfVTab*>(pVtab);
    // rowid = n: one record read directly
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->idxNum = kRowidEq;
            info->aConstraintUsage[i].argvIndex = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    int bestField = -1, bestScore = 0, bestEq = -1, bestLow = -1, bestHigh = -1;
    for (const int field : vt->keyFields) {
        int eq = -1, low = -1, high = -1;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.iColumn != field)
                continue;
            const char* collation = sqlite3_vtab_collation(info, i);
            if (collation && sqlite3_stricmp(collation, "BINARY") != 0)
                continue;
            switch (c.op) {
            case SQLITE_INDEX_CONSTRAINT_EQ:
                eq = i;
                break;
            case SQLITE_INDEX_CONSTRAINT_GT:
            case SQLITE_INDEX_CONSTRAINT_GE:
                low = i;
                break;
            case SQLITE_INDEX_CONSTRAINT_LT:
            case SQLITE_INDEX_CONSTRAINT_LE:
                high = i;
                break;
            default:
                break;
            }
        }
        const int score = eq >= 0 ? 3 : (low >= 0 && high >= 0) ? 2 : (low >= 0 || high >= 0) ? 1 : 0;
        if (score > bestScore) {
            bestScore = score;
            bestField = field;
            bestEq = eq;
            bestLow = eq >= 0 ? -1 : low;
            bestHigh = eq >= 0 ? -1 : high;
        }
    }
    const double rows = vt->lastCount;
    if (bestField < 0) {
        info->idxNum = 0;
        info->estimatedCost = rows + 10;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }
    int flags = 0, arg = 0;
    // SQLite checks every row again (omit stays 0): the order only has to find a superset.
    if (bestEq >= 0) {
        flags |= kKeyEq;
        info->aConstraintUsage[bestEq].argvIndex = ++arg;
        info->estimatedCost = 10;
        info->estimatedRows = 10;
    } else {
        if (bestLow >= 0) {
            flags |= kKeyLow;
            if (info->aConstraint[bestLow].op == SQLITE_INDEX_CONSTRAINT_GE)
                flags |= kLowIncl;
            info->aConstraintUsage[bestLow].argvIndex = ++arg;
        }
        if (bestHigh >= 0) {
            flags |= kKeyHigh;
            if (info->aConstraint[bestHigh].op == SQLITE_INDEX_CONSTRAINT_LE)
                flags |= kHighIncl;
            info->aConstraintUsage[bestHigh].argvIndex = ++arg;
        }
        const double share = bestScore == 2 ? 0.1 : 0.3;
        info->estimatedCost = 10 + rows * share;
        info->estimatedRows = sqlite3_int64(std::max(1.0, rows * share));
    }
    info->idxNum = (bestField + 1) << 8 | flags;
    return SQLITE_OK;
}

int Open(sqlite3_vtab* pVtab, sqlite3_vtab_cursor** ppCursor) {
    auto* cursor = new DbfCursor();
    cursor->table = static_cast<DbfVTab*>(pVtab);
    *ppCursor = cursor;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cur) {
    delete static_cast<DbfCursor*>(cur);
    return SQLITE_OK;
}

// Moves to the next live record (or the first, right after a filter).
void Advance(DbfCursor* c) {
    if (c->scan && c->scan->Next()) {
        c->recno = c->scan->recno();
        c->record = c->scan->record();
        c->eof = false;
        return;
    }
    c->eof = true;
    c->record = nullptr;
}

// The cursor's scan over `file` as the running statement reads it: the one of its last filter where the
// file and the image are the same (a join's inner lookups), else a new one.
void ScanOf(DbfCursor* c, DbfFile& file, uint32_t count) {
    DbfVTab* vt = c->table;
    if (!c->scan || &c->scan->file() != &file || c->scan->image() != vt->image)
        c->scan.emplace(file, vt->image, &VTabStats().rowsRead);
    c->scan->UseCount(count);
}

int Filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv) {
    auto* c = static_cast<DbfCursor*>(cur);
    DbfVTab* vt = c->table;
    try {
        DbfFile& file = FileOf(vt);
        c->eof = true;
        c->record = nullptr;
        c->recno = 0;
        // other writers may have appended since the last statement; within one, the count of its first scan
        if (!vt->count)
            vt->count = file.RecordCount();
        const uint32_t count = *vt->count;
        vt->lastCount = std::max<double>(1, count);
        ++VTabStats().scans;
        c->file = vt->file;
        if (idxNum == kRowidEq && argc == 1 && sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
            const sqlite3_int64 recno = sqlite3_value_int64(argv[0]);
            ScanOf(c, file, count);
            std::vector<uint32_t> wanted;
            if (recno >= 1 && recno <= sqlite3_int64(count))
                wanted.push_back(uint32_t(recno));
            c->scan->StartRecords(std::move(wanted));
            Advance(c);
            return SQLITE_OK;
        }
        if (!vt->image && !vt->imageDecided) {
            // a settled table is taken into memory to be kept; a small one for this statement at least,
            // so that joins over it do not read it again for every outer row
            const qint64 bytes = qint64(count) * file.recordLength();
            if (bytes <= kStatementImageBytes ||
                (vt->module->TableImages() && bytes <= kImageMaxBytes && file.CurrentStamp().Settled()))
                vt->image = TableImages::Get(file);
            vt->imageDecided = true;
        }
        ScanOf(c, file, count);

        const int field = (idxNum >> 8) - 1;
        const int flags = idxNum & 0xff;
        if (field >= 0 && field < int(vt->fields.size())) {
            const FieldDef& f = vt->fields[size_t(field)];
            int arg = 0;
            std::optional<QVariant> eq, low, high;
            bool usable = true, empty = false;
            auto take = [&](bool range, std::optional<QVariant>& out) {
                if (arg >= argc) {
                    usable = false;
                    return;
                }
                sqlite3_value* v = argv[arg++];
                if (sqlite3_value_type(v) == SQLITE_NULL) {
                    empty = true; // no comparison with NULL is ever true
                    return;
                }
                out = KeyValue(v, f, range);
                if (!out)
                    usable = false;
            };
            if (flags & kKeyEq)
                take(false, eq);
            if (flags & kKeyLow)
                take(true, low);
            if (flags & kKeyHigh)
                take(true, high);
            if (empty)
                return SQLITE_OK;
            if (usable) {
                std::shared_ptr<const KeyIndex>& index = vt->keyOrders[field];
                if (!index)
                    index = KeyIndex::Get(file, field, false);
                size_t first = 0, last = index->size();
                if (eq) {
                    std::tie(first, last) = index->EqualRange(*eq);
                } else {
                    if (low)
                        first = (flags & kLowIncl) ? index->LowerBound(*low) : index->UpperBound(*low);
                    if (high)
                        last = (flags & kHighIncl) ? index->UpperBound(*high) : index->LowerBound(*high);
                }
                last = std::max(first, last);
                // a key that covers much of the table is read faster in record order
                if (last - first <= kFewRecords || double(last - first) <= double(count) * kKeyShare) {
                    ++VTabStats().keyScans;
                    std::vector<uint32_t> wanted(index->records().begin() + qsizetype(first),
                                                 index->records().begin() + qsizetype(last));
                    std::sort(wanted.begin(), wanted.end()); // file order: SQLite sorts as asked anyway
                    c->scan->StartRecords(std::move(wanted));
                    Advance(c);
                    return SQLITE_OK;
                }
            }
        }
        c->scan->Start();
        Advance(c);
        return SQLITE_OK;
    } catch (const AppException& e) {
        return SetError(vt, e.message());
    } catch (const std::bad_alloc&) {
        return SetError(vt, OutOfMemoryText(vt));
    } catch (const std::exception& e) {
        return SetError(vt, QString::fromUtf8(e.what()));
    }
}

int Next(sqlite3_vtab_cursor* cur) {
    auto* c = static_cast<DbfCursor*>(cur);
    try {
        Advance(c);
        return SQLITE_OK;
    } catch (const AppException& e) {
        return SetError(c->table, e.message());
    } catch (const std::bad_alloc&) {
        return SetError(c->table, OutOfMemoryText(c->table));
    } catch (const std::exception& e) {
        return SetError(c->table, QString::fromUtf8(e.what()));
    }
}

int Eof(sqlite3_vtab_cursor* cur) {
    return static_cast<DbfCursor*>(cur)->eof;
}

int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    auto* c = static_cast<DbfCursor*>(cur);
    if (sqlite3_vtab_nochange(ctx))
        return SQLITE_OK; // an UPDATE leaves this column as it is
    if (!c->record || !c->scan || i < 0 || i >= int(c->table->fields.size())) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    ResultField(ctx, *c->scan, i, c->table->fields[size_t(i)]);
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* pRowid) {
    *pRowid = static_cast<DbfCursor*>(cur)->recno;
    return SQLITE_OK;
}

int Update(sqlite3_vtab* pVtab, int argc, sqlite3_value** argv, sqlite3_int64* pRowid) {
    auto* vt = static_cast<DbfVTab*>(pVtab);
    try {
        DbfFile& file = FileOf(vt);
        vt->image.reset(); // no longer the table as it is
        vt->Forget();
        if (argc == 1) {
            file.SetDeleted(uint32_t(sqlite3_value_int64(argv[0])), true);
            return SQLITE_OK;
        }
        const int columns = argc - 2;
        if (columns != int(vt->fields.size()))
            return SetError(
                vt, QStringLiteral("dbf: %1 Werte für %2 Felder").arg(columns).arg(vt->fields.size()));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            // INSERT: the record number is the next one, whatever rowid was asked for
            std::vector<QVariant> values;
            values.reserve(size_t(columns));
            for (int i = 0; i < columns; ++i)
                values.push_back(ToFieldValue(argv[2 + i], vt->fields[size_t(i)]));
            *pRowid = file.Append(values);
            return SQLITE_OK;
        }
        const sqlite3_int64 recno = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != recno)
            return SetError(vt,
                            QStringLiteral("Die Satznummer einer DBF-Tabelle kann nicht geändert werden."));
        std::vector<std::pair<int, QVariant>> changes;
        for (int i = 0; i < columns; ++i) {
            if (sqlite3_value_nochange(argv[2 + i]))
                continue;
            changes.emplace_back(i, ToFieldValue(argv[2 + i], vt->fields[size_t(i)]));
        }
        if (!changes.empty())
            file.Update(uint32_t(recno), changes);
        return SQLITE_OK;
    } catch (const AppException& e) {
        return SetError(vt, e.message());
    } catch (const std::bad_alloc&) {
        return SetError(vt, OutOfMemoryText(vt));
    } catch (const std::exception& e) {
        return SetError(vt, QString::fromUtf8(e.what()));
    }
}

sqlite3_module MakeModule() {
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = Column;
    m.xRowid = Rowid;
    m.xUpdate = Update;
    return m;
}

} // namespace

DbfModule* DbfModule::Register(sqlite3* db) {
    static const sqlite3_module module = MakeModule();
    auto* host = new DbfModule();
    const int rc = sqlite3_create_module_v2(db, "dbf", &module, host,
                                            [](void* p) { delete static_cast<DbfModule*>(p); });
    if (rc != SQLITE_OK)
        RaiseError(QStringLiteral("Das Tabellenmodul kann nicht angemeldet werden: %1")
                       .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    return host;
}

} // namespace db
