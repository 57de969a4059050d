#pragma once

#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// A table cursor over one DBF file: an order (a key column or record order), an optional range on the
// key column and filter, a current record, and editing with the events the forms hang their logic on.
//
//   db::Table t(path);
//   t.SetIndexField("KNR");
//   t.Open();
//   t.SetRange("1000", "1999");
//   for (t.First(); !t.Eof(); t.Next()) ... t.AsString("KBE") ...
//
// The visible records (live, in range, passing the filter) are listed when the table opens and again
// after each change made through it, SetRange, SetFilter and Refresh; changes by others show after Refresh.
namespace db {

class KeyIndex;

// One record as a filter sees it.
class RecordView {
public:
    RecordView(const DbfFile& file, const char* record, uint32_t recno)
        : file_(file), record_(record), recno_(recno) {}
    uint32_t recno() const { return recno_; }
    QVariant Value(int field) const { return file_.Value(record_, field); }
    QVariant Value(const QString& name) const; // throws AppException when the field is missing

private:
    const DbfFile& file_;
    const char* record_;
    uint32_t recno_;
};

class Table {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(Table&)>;
    using Filter = std::function<bool(const RecordView&)>;
    using Bookmark = uint32_t; // a record number

    explicit Table(const QString& path = {});
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    void SetPath(const QString& path); // only while closed
    const QString& path() const { return path_; }

    // Opens the file (the path is looked up without regard to case). Exclusive fails at once while anyone
    // else has the table open. The current record is the first.
    void Open(OpenMode mode = OpenMode::Shared, bool readOnly = false);
    void Close();
    bool active() const { return file_ != nullptr; }
    State state() const { return state_; }
    DbfFile& file() const; // the open file; throws when closed
    const std::vector<FieldDef>& fields() const { return file().fields(); }
    int FieldIndex(const QString& name) const; // -1 when missing

    // Order: by a column's key order, or record order for an empty name.
    void SetIndexField(const QString& column);
    const QString& indexField() const { return indexName_; }
    // Range on the key column, both ends included; a null end is open.
    void SetRange(const QVariant& low, const QVariant& high);
    void CancelRange();
    // Filters: a predicate on each record, and an SQL condition ("(knr = '1000') AND (bm1 < 98)") run on a
    // connection to the table's folder (not with an exclusive open). An empty one is none.
    void SetFilter(Filter filter);
    void SetFilterSql(const QString& condition);
    // Lists the visible records again (others' changes), staying on the current record when it is still
    // there.
    void Refresh();

    // Navigation. First sets Bof, Last sets Eof; Next on the last record sets Eof and stays, Prior on the
    // first sets Bof.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // answers how far it moved
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return rows_.empty(); }
    int RecordCount() const { return int(rows_.size()); }
    uint32_t RecNo() const;               // record number of the current record; 0 when there is none
    int Position() const { return pos_; } // in the visible order, 0-based; -1 when empty

    // The visible records by position, for grids: record number and the values as stored.
    uint32_t RecordAt(int pos) const { return rows_.at(size_t(pos)); }
    std::vector<QVariant> RowValues(int pos) const;

    Bookmark GetBookmark() const { return RecNo(); }
    bool BookmarkValid(Bookmark bookmark) const;
    void GotoBookmark(Bookmark bookmark); // throws AppException when the record is not visible

    // Moves to the first visible record (in the current order) whose field equals the value; false and no
    // move when there is none. Text compares after trimming trailing blanks.
    bool Locate(const QString& field, const QVariant& value, bool caseInsensitive = false,
                bool partialKey = false);
    // Key lookups on the key column: the first record with that key / the first at or after it.
    bool FindKey(const QVariant& key);
    void FindNearest(const QVariant& key);

    // The current record's values (in Edit and Insert: the values being edited).
    QVariant FieldByName(const QString& name) const;
    QVariant Value(int field) const;
    QString AsString(const QString& name) const;
    double AsFloat(const QString& name) const;
    Money AsMoney(const QString& name) const; // AsFloat to the nearest 1/10000 (Money::FromDouble)
    qint64 AsInteger(const QString& name) const;
    bool AsBool(const QString& name) const;
    QDate AsDate(const QString& name) const;

    // Editing. Navigating away from an edit posts it when something was changed, cancels it otherwise.
    void Append();
    void Edit();
    void SetFieldValue(const QString& name, const QVariant& value);
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const std::vector<QVariant>& values); // by field index
    bool modified() const { return modified_; }

    // Events. A Before... handler may throw to stop the action.
    Event BeforePost, AfterPost, BeforeDelete, AfterDelete, AfterScroll, AfterOpen, BeforeClose;

    // Listeners for the controls bound to the table: any number of them, beside the events above.
    enum class Notice {
        RecordChanged, // another record is current or its values read anew (move, open, close, post, cancel)
        StateChanged,  // inactive, browse, edit or insert
        UpdateRecord,  // a post begins: bound controls write what they hold; a listener may throw to stop it
        FieldChanged,  // SetFieldValue changed the field whose index comes along
        Destroyed,     // the table goes away; forget it
    };
    using Listener = std::function<void(Table&, Notice, int field)>;
    int AddListener(Listener listener); // answers an id for RemoveListener
    void RemoveListener(int id);

private:
    void RequireActive() const;
    void RequireBrowse() const;
    void BuildRows();
    void MoveToPos(int pos);
    void ReadCurrent();
    void CheckBrowseMode();
    void Scrolled();
    int PositionOfRecord(uint32_t recno) const;
    int RequireField(const QString& name) const;
    std::shared_ptr<const KeyIndex> Index() const;
    void Notify(Notice notice, int field = -1);

    QString path_;                                    // the DBF file
    std::unique_ptr<DbfFile> file_;                   // open while active
    OpenMode mode_ = OpenMode::Shared;                // how it was opened
    QString indexName_;                               // key column; empty for record order
    int indexField_ = -1;                             // its field index while open
    bool rangeActive_ = false;                        // SetRange was called
    QVariant rangeLow_, rangeHigh_;                   // the range's ends (null: open)
    Filter filter_;                                   // predicate filter, may be empty
    QString filterSql_;                               // SQL condition filter, may be empty
    std::vector<uint32_t> rows_;                      // visible record numbers in order
    int pos_ = -1;                                    // current position in rows_
    bool eof_ = true, bof_ = true;                    // Eof and Bof as the navigation left them
    QByteArray current_;                              // the current record's bytes
    State state_ = State::Inactive;                   // browse, edit or insert
    std::vector<QVariant> buffer_;                    // values being edited
    std::vector<QVariant> original_;                  // values when Edit began
    bool modified_ = false;                           // SetFieldValue since Append/Edit
    std::vector<std::pair<int, Listener>> listeners_; // by id, in the order added
    int nextListenerId_ = 1;                          // id of the next listener
};

} // namespace db
