#include "platform/db/Table.h"

#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/KeyIndex.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace db {

namespace {

// Locate's comparison of a field value with the value looked for.
bool Matches(const QVariant& fieldValue, const QVariant& wanted, char type, bool caseInsensitive,
             bool partialKey) {
    if (wanted.isNull() || (wanted.typeId() == QMetaType::QString && wanted.toString().isEmpty()))
        return fieldValue.isNull() ||
               (fieldValue.typeId() == QMetaType::QString && fieldValue.toString().isEmpty());
    if (fieldValue.isNull())
        return false;
    switch (type) {
    case 'N':
    case 'F': {
        bool ok = false;
        const double w = wanted.toDouble(&ok);
        return ok && fieldValue.toDouble() == w;
    }
    case 'D': {
        const QDate w = wanted.typeId() == QMetaType::QDate
                            ? wanted.toDate()
                            : QDate::fromString(wanted.toString(), Qt::ISODate);
        return fieldValue.toDate() == w;
    }
    case 'L':
        return fieldValue.toBool() == wanted.toBool();
    default: {
        QString have = fieldValue.toString();
        QString want = wanted.toString();
        while (want.endsWith(' '))
            want.chop(1);
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partialKey ? have.startsWith(want, cs) : have.compare(want, cs) == 0;
    }
    }
}

} // namespace

QVariant RecordView::Value(const QString& name) const {
    const int field = file_.FieldIndex(name);
    if (field < 0)
        RaiseError(ErrorKind::NotFound, QStringLiteral("Feld '%1' nicht gefunden.").arg(name));
    return file_.Value(record_, field);
}

Table::Table(const QString& path) : path_(path) {}

Table::~Table() {
    // no events while the object goes: the handlers may belong to a form that is gone already
    BeforeClose = nullptr;
    Close();
    // a copy: a listener may let go of itself
    const auto listeners = listeners_;
    listeners_.clear();
    for (const auto& [id, listener] : listeners)
        listener(*this, Notice::Destroyed, -1);
}

int Table::AddListener(Listener listener) {
    const int id = nextListenerId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Table::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Table::Notify(Notice notice, int field) {
    // Listeners may come and go while they are told; one removed meanwhile is not called any more.
    std::vector<int> ids;
    for (const auto& entry : listeners_)
        ids.push_back(entry.first);
    for (int id : ids) {
        const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                     [id](const auto& entry) { return entry.first == id; });
        if (it == listeners_.end())
            continue;
        const Listener listener = it->second;
        listener(*this, notice, field);
    }
}

void Table::SetPath(const QString& path) {
    if (active())
        RaiseError(QStringLiteral("Die Tabelle '%1' ist geöffnet.").arg(path_));
    path_ = path;
}

DbfFile& Table::file() const {
    RequireActive();
    return *file_;
}

void Table::RequireActive() const {
    if (!file_)
        RaiseError(QStringLiteral("Die Tabelle '%1' ist nicht geöffnet.").arg(path_));
}

void Table::RequireBrowse() const {
    RequireActive();
    if (state_ != State::Browse)
        RaiseError(ErrorKind::InUse, QStringLiteral("Die Tabelle '%1' wird gerade bearbeitet.").arg(path_));
}

int Table::FieldIndex(const QString& name) const {
    return file_ ? file_->FieldIndex(name) : -1;
}

int Table::RequireField(const QString& name) const {
    RequireActive();
    const int field = file_->FieldIndex(name);
    if (field < 0)
        RaiseError(ErrorKind::NotFound,
                   QStringLiteral("Feld '%1' nicht gefunden in Tabelle '%2'.").arg(name, path_));
    return field;
}

void Table::Open(OpenMode mode, bool readOnly) {
    if (active())
        return;
    file_ = DbfFile::Open(path_, mode, readOnly);
    path_ = file_->path();
    mode_ = mode;
    state_ = State::Browse;
    try {
        indexField_ = -1;
        if (!indexName_.isEmpty())
            indexField_ = RequireField(indexName_);
        BuildRows();
    } catch (...) {
        file_.reset();
        state_ = State::Inactive;
        throw;
    }
    MoveToPos(0);
    Notify(Notice::StateChanged);
    if (AfterOpen)
        AfterOpen(*this);
    Scrolled();
}

void Table::Close() {
    if (!active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    file_.reset();
    state_ = State::Inactive;
    rows_.clear();
    pos_ = -1;
    eof_ = bof_ = true;
    current_.clear();
    buffer_.clear();
    original_.clear();
    modified_ = false;
    Notify(Notice::StateChanged);
    Notify(Notice::RecordChanged);
}

std::shared_ptr<const KeyIndex> Table::Index() const {
    return KeyIndex::Get(*file_, indexField_, false);
}

void Table::BuildRows() {
    rows_.clear();
    DbfFile& f = *file_;
    if (indexField_ >= 0) {
        const auto index = Index();
        size_t begin = 0, end = index->size();
        if (rangeActive_) {
            if (!rangeLow_.isNull())
                begin = index->LowerBound(rangeLow_);
            if (!rangeHigh_.isNull())
                end = index->UpperBound(rangeHigh_);
        }
        if (begin < end)
            rows_.assign(index->records().begin() + qsizetype(begin),
                         index->records().begin() + qsizetype(end));
        if (filter_) {
            QByteArray raw;
            std::vector<uint32_t> kept;
            for (const uint32_t recno : rows_)
                if (f.ReadRecord(recno, raw) && filter_(RecordView(f, raw.constData(), recno)))
                    kept.push_back(recno);
            rows_ = std::move(kept);
        }
    } else {
        RecordScan scan(f);
        for (scan.Start(); scan.Next();)
            if (!filter_ || filter_(RecordView(f, scan.record(), scan.recno())))
                rows_.push_back(scan.recno());
    }
    if (!filterSql_.isEmpty()) {
        Connection connection(QFileInfo(path_).absolutePath());
        Query q(connection,
                QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(QuoteSqlName(path_), filterSql_));
        q.Open();
        std::unordered_set<uint32_t> passing;
        for (int i = 0; i < q.RecordCount(); ++i)
            passing.insert(uint32_t(q.Value(i, 0).toLongLong()));
        std::erase_if(rows_, [&](uint32_t recno) { return !passing.count(recno); });
    }
}

void Table::ReadCurrent() {
    current_.clear();
    if (pos_ >= 0 && !file_->ReadRecord(rows_[size_t(pos_)], current_))
        current_.clear();
}

void Table::MoveToPos(int pos) {
    if (rows_.empty()) {
        pos_ = -1;
        eof_ = bof_ = true;
        current_.clear();
        return;
    }
    bof_ = pos <= 0;
    eof_ = false;
    pos_ = std::clamp(pos, 0, RecordCount() - 1);
    ReadCurrent();
}

void Table::Scrolled() {
    if (AfterScroll)
        AfterScroll(*this);
    Notify(Notice::RecordChanged);
}

void Table::CheckBrowseMode() {
    RequireActive();
    if (state_ == State::Edit || state_ == State::Insert) {
        if (modified_)
            Post();
        else
            Cancel();
    }
}

int Table::PositionOfRecord(uint32_t recno) const {
    const auto it = std::find(rows_.begin(), rows_.end(), recno);
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

void Table::SetIndexField(const QString& column) {
    if (active()) {
        CheckBrowseMode();
        const int field = column.isEmpty() ? -1 : RequireField(column);
        const uint32_t recno = RecNo();
        indexName_ = column;
        indexField_ = field;
        rangeActive_ = false;
        BuildRows();
        const int pos = PositionOfRecord(recno);
        MoveToPos(pos < 0 ? 0 : pos);
        Scrolled();
    } else {
        indexName_ = column;
    }
}

void Table::SetRange(const QVariant& low, const QVariant& high) {
    RequireActive();
    if (indexField_ < 0)
        RaiseError(QStringLiteral("Für die Tabelle '%1' ist keine Sortierung gesetzt.").arg(path_));
    CheckBrowseMode();
    rangeActive_ = true;
    rangeLow_ = low;
    rangeHigh_ = high;
    BuildRows();
    MoveToPos(0);
    Scrolled();
}

void Table::CancelRange() {
    RequireActive();
    CheckBrowseMode();
    rangeActive_ = false;
    const uint32_t recno = RecNo();
    BuildRows();
    const int pos = PositionOfRecord(recno);
    MoveToPos(pos < 0 ? 0 : pos);
    Scrolled();
}

void Table::SetFilter(Filter filter) {
    filter_ = std::move(filter);
    if (active())
        Refresh();
}

void Table::SetFilterSql(const QString& condition) {
    filterSql_ = condition.trimmed();
    if (active())
        Refresh();
}

void Table::Refresh() {
    CheckBrowseMode();
    const uint32_t recno = RecNo();
    const int oldPos = pos_;
    BuildRows();
    const int pos = PositionOfRecord(recno);
    MoveToPos(pos >= 0 ? pos : std::max(0, oldPos));
    Notify(Notice::RecordChanged);
}

void Table::First() {
    CheckBrowseMode();
    MoveToPos(0);
    Scrolled();
}

void Table::Last() {
    CheckBrowseMode();
    MoveToPos(RecordCount() - 1);
    eof_ = true;
    Scrolled();
}

void Table::Next() {
    MoveBy(1);
}

void Table::Prior() {
    MoveBy(-1);
}

int Table::MoveBy(int distance) {
    CheckBrowseMode();
    if (rows_.empty()) {
        eof_ = bof_ = true;
        return 0;
    }
    const int target = pos_ + distance;
    const int clamped = std::clamp(target, 0, RecordCount() - 1);
    const int moved = clamped - pos_;
    pos_ = clamped;
    eof_ = target > clamped;
    bof_ = target < clamped;
    if (moved != 0)
        ReadCurrent();
    Scrolled();
    return moved;
}

uint32_t Table::RecNo() const {
    if (state_ == State::Insert || pos_ < 0 || rows_.empty())
        return 0;
    return rows_[size_t(pos_)];
}

std::vector<QVariant> Table::RowValues(int pos) const {
    RequireActive();
    QByteArray raw;
    std::vector<QVariant> values;
    if (!file_->ReadRecord(RecordAt(pos), raw))
        return values;
    for (int i = 0; i < int(file_->fields().size()); ++i)
        values.push_back(file_->Value(raw.constData(), i));
    return values;
}

bool Table::BookmarkValid(Bookmark bookmark) const {
    return active() && PositionOfRecord(bookmark) >= 0;
}

void Table::GotoBookmark(Bookmark bookmark) {
    CheckBrowseMode();
    const int pos = PositionOfRecord(bookmark);
    if (pos < 0)
        RaiseError(ErrorKind::NotFound,
                   QStringLiteral("Datensatz %1 nicht gefunden in Tabelle '%2'.").arg(bookmark).arg(path_));
    MoveToPos(pos);
    Scrolled();
}

bool Table::Locate(const QString& field, const QVariant& value, bool caseInsensitive, bool partialKey) {
    CheckBrowseMode();
    const int index = RequireField(field);
    const char type = file_->fields()[size_t(index)].type;
    QByteArray raw;
    for (size_t pos = 0; pos < rows_.size(); ++pos) {
        if (!file_->ReadRecord(rows_[pos], raw))
            continue;
        if (Matches(file_->Value(raw.constData(), index), value, type, caseInsensitive, partialKey)) {
            MoveToPos(int(pos));
            Scrolled();
            return true;
        }
    }
    return false;
}

bool Table::FindKey(const QVariant& key) {
    CheckBrowseMode();
    if (indexField_ < 0)
        RaiseError(QStringLiteral("Für die Tabelle '%1' ist keine Sortierung gesetzt.").arg(path_));
    const auto index = Index();
    const auto [begin, end] = index->EqualRange(key);
    for (size_t i = begin; i < end; ++i) {
        const int pos = PositionOfRecord(index->RecordAt(i));
        if (pos >= 0) {
            MoveToPos(pos);
            Scrolled();
            return true;
        }
    }
    return false;
}

void Table::FindNearest(const QVariant& key) {
    CheckBrowseMode();
    if (indexField_ < 0)
        RaiseError(QStringLiteral("Für die Tabelle '%1' ist keine Sortierung gesetzt.").arg(path_));
    const auto index = Index();
    for (size_t i = index->LowerBound(key); i < index->size(); ++i) {
        const int pos = PositionOfRecord(index->RecordAt(i));
        if (pos >= 0) {
            MoveToPos(pos);
            Scrolled();
            return;
        }
    }
    MoveToPos(RecordCount() - 1);
    eof_ = true;
    Scrolled();
}

QVariant Table::Value(int field) const {
    RequireActive();
    if (field < 0 || field >= int(file_->fields().size()))
        RaiseError(QStringLiteral("Die Tabelle '%1' hat kein Feld Nr. %2.").arg(path_).arg(field));
    if (state_ == State::Edit || state_ == State::Insert)
        return buffer_[size_t(field)];
    if (current_.isEmpty())
        return {};
    return file_->Value(current_.constData(), field);
}

QVariant Table::FieldByName(const QString& name) const {
    return Value(RequireField(name));
}

QString Table::AsString(const QString& name) const {
    return ValueAsString(FieldByName(name));
}

double Table::AsFloat(const QString& name) const {
    const QVariant v = FieldByName(name);
    return v.isNull() ? 0 : v.toDouble();
}

Money Table::AsMoney(const QString& name) const {
    return Money::FromDouble(AsFloat(name));
}

qint64 Table::AsInteger(const QString& name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        bool ok = text.isEmpty();
        const qint64 i = ok ? 0 : text.toLongLong(&ok);
        if (!ok)
            RaiseError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
        return i;
    }
    return qint64(std::llround(v.toDouble()));
}

bool Table::AsBool(const QString& name) const {
    return FieldByName(name).toBool();
}

QDate Table::AsDate(const QString& name) const {
    return FieldByName(name).toDate();
}

void Table::Append() {
    CheckBrowseMode();
    if (file_->readOnly())
        RaiseError(QStringLiteral("Die Tabelle '%1' ist nur zum Lesen geöffnet.").arg(path_));
    buffer_.assign(file_->fields().size(), QVariant());
    original_.clear();
    modified_ = false;
    state_ = State::Insert;
    Notify(Notice::StateChanged);
    Notify(Notice::RecordChanged);
}

void Table::Edit() {
    CheckBrowseMode();
    if (rows_.empty())
        RaiseError(QStringLiteral("Die Tabelle '%1' hat keinen Datensatz zum Bearbeiten.").arg(path_));
    if (file_->readOnly())
        RaiseError(QStringLiteral("Die Tabelle '%1' ist nur zum Lesen geöffnet.").arg(path_));
    ReadCurrent(); // edit the record as it is now, not as it was read
    if (current_.isEmpty() || DbfFile::IsDeleted(current_.constData()))
        RaiseError(
            QStringLiteral("Der Datensatz %1 der Tabelle '%2' wurde gelöscht.").arg(RecNo()).arg(path_));
    original_.clear();
    for (int i = 0; i < int(file_->fields().size()); ++i)
        original_.push_back(file_->Value(current_.constData(), i));
    buffer_ = original_;
    modified_ = false;
    state_ = State::Edit;
    Notify(Notice::StateChanged);
}

void Table::SetFieldValue(const QString& name, const QVariant& value) {
    const int field = RequireField(name);
    if (state_ != State::Edit && state_ != State::Insert)
        RaiseError(QStringLiteral("Die Tabelle '%1' ist nicht im Bearbeitungsmodus.").arg(path_));
    file_->Encode(field, value); // refuses a value that does not fit, before anything is written
    buffer_[size_t(field)] = value;
    modified_ = true;
    Notify(Notice::FieldChanged, field);
}

void Table::Post() {
    RequireActive();
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    Notify(Notice::UpdateRecord);
    if (BeforePost)
        BeforePost(*this);
    uint32_t recno = 0;
    if (state_ == State::Insert) {
        recno = file_->Append(buffer_);
    } else {
        recno = RecNo();
        // only what was changed here, so others' changes to other fields stay
        std::vector<std::pair<int, QVariant>> changes;
        for (size_t i = 0; i < buffer_.size(); ++i)
            if (buffer_[i] != original_[i] || buffer_[i].typeId() != original_[i].typeId())
                changes.emplace_back(int(i), buffer_[i]);
        if (!changes.empty())
            file_->Update(recno, changes);
    }
    state_ = State::Browse;
    modified_ = false;
    buffer_.clear();
    original_.clear();
    const int oldPos = pos_;
    BuildRows();
    const int pos = PositionOfRecord(recno);
    MoveToPos(pos >= 0 ? pos : std::max(0, oldPos));
    Notify(Notice::StateChanged);
    Notify(Notice::RecordChanged);
    if (AfterPost)
        AfterPost(*this);
}

void Table::Cancel() {
    RequireActive();
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    const bool wasInsert = state_ == State::Insert;
    state_ = State::Browse;
    modified_ = false;
    buffer_.clear();
    original_.clear();
    MoveToPos(pos_);
    Notify(Notice::StateChanged);
    if (wasInsert)
        Scrolled();
    else
        Notify(Notice::RecordChanged);
}

void Table::Delete() {
    RequireActive();
    if (state_ == State::Insert) {
        Cancel();
        return;
    }
    if (state_ == State::Edit)
        Cancel();
    if (rows_.empty())
        RaiseError(QStringLiteral("Die Tabelle '%1' hat keinen Datensatz zum Löschen.").arg(path_));
    if (BeforeDelete)
        BeforeDelete(*this);
    const int pos = pos_;
    file_->SetDeleted(RecNo(), true);
    BuildRows();
    MoveToPos(pos);
    if (AfterDelete)
        AfterDelete(*this);
    Scrolled();
}

void Table::AppendRecord(const std::vector<QVariant>& values) {
    Append();
    for (size_t i = 0; i < values.size() && i < buffer_.size(); ++i) {
        file_->Encode(int(i), values[i]);
        buffer_[i] = values[i];
    }
    modified_ = true;
    Post();
}

} // namespace db
