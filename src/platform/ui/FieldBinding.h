#pragma once

#include "platform/db/Table.h"

#include <QString>
#include <QVariant>
#include <functional>

class QKeyEvent;
class QWidget;

namespace ui {
bool IsEditKey(const QKeyEvent& key);
}

// Binds one control to one field of a table: the control shows the field of the current record and
// follows navigation; what the user changes starts editing the record and is written into it when the
// record is posted (or earlier, when the control asks). The control supplies two hooks: one that shows a
// value and one that answers the value it holds.
//
//   ui::FieldBinding link([&](const QVariant& v) { edit.setText(v.toString()); },
//                         [&] { return QVariant(edit.text()); });
//   link.SetTable(&table);
//   link.SetField("KBE");
//
// The binding must not outlive its control; it lets go of a table that goes away first.
namespace ui {

class FieldBinding {
public:
    using ShowHook = std::function<void(const QVariant& value)>;
    using ReadHook = std::function<QVariant()>;

    FieldBinding(ShowHook show, ReadHook read);
    ~FieldBinding();
    FieldBinding(const FieldBinding&) = delete;
    FieldBinding& operator=(const FieldBinding&) = delete;

    // Either may change at any time; the control shows the field at once.
    void SetTable(db::Table* table);
    db::Table* table() const { return table_; }
    void SetField(const QString& name);
    const QString& field() const { return field_; }

    // The table is open and has the field.
    bool Active() const;
    // The bound field's definition; nullptr when not active.
    const db::FieldDef* Field() const;
    // The field's value in the current record (the edited value while editing); null when not active.
    QVariant StoredValue() const;
    // The table is in edit or insert mode.
    bool Editing() const;
    // No edits through the control while set.
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ReadOnly() const { return readOnly_; }

    // Puts the table into edit mode (an empty table into insert mode) unless it is there already; false
    // when the binding is read-only or not active. Throws AppException when the table refuses.
    bool Edit();
    // The user changed the control's value: edits the record when needed and marks the value to be written.
    // False (and the stored value shown again) when editing is not possible.
    bool Modified();
    bool IsModified() const { return modified_; }
    // Writes the control's value into the record when it was changed. Throws AppException when the field
    // refuses it (a number that does not fit); the value stays marked as changed then.
    void UpdateRecord();
    // Shows the stored value again and forgets the change.
    void Reset();

    // For the controls' event handlers, which must not throw: errors show in the error box.
    // Before a key is handled: a key that changes the text starts editing; false when the key must be
    // refused (read-only, the field missing, or the table refused to edit). Without a table the control
    // is a plain one and takes every key.
    bool KeyStartsEdit(const QKeyEvent& key) { return StartEditFor(IsEditKey(key)); }
    bool StartEditFor(bool changesValue);
    // Modified, answering false after showing the error.
    bool TryModified();
    // UpdateRecord, answering false after showing the error.
    bool TryUpdateRecord();

    // The start of a bound control's key handler. Escape gives back the stored value of a changed control
    // (Reset); a key that changes the value starts editing, and one that may not is swallowed (Refused,
    // the event accepted). Pass: the control handles the key as usual. `stepKeys`: the arrow and page keys
    // change the value too (lists, spin boxes, date pickers).
    enum class KeyOutcome { Pass, Reset, Refused };
    KeyOutcome PreviewKey(QKeyEvent& key, bool stepKeys);
    // The focus left the control: its value goes into the record; when the field refuses it, the control
    // takes the focus back.
    void FocusLeft(QWidget& control);

    // Called after the table's state changed (browse, edit, insert, closed).
    std::function<void()> OnStateChange;

private:
    void Listen(db::Table::Notice notice, int field);
    void ShowField();
    void Detach();

    ShowHook show_;              // shows a value in the control
    ReadHook read_;              // the value the control holds
    db::Table* table_ = nullptr; // the data set, may be null
    int listener_ = 0;           // id of our listener at the table
    QString field_;              // field name
    bool readOnly_ = false;      // refuse edits
    bool modified_ = false;      // the control holds a value not yet written
    bool writing_ = false;       // UpdateRecord is writing: its own FieldChanged is no news
    bool keepShown_ = false;     // Modified starts editing: the control keeps what the user entered
};

// Keys that change an edit's text: printable text, backspace, delete, Ctrl+V, Ctrl+X.
bool IsEditKey(const QKeyEvent& key);

// A field value as an edit shows it: text trimmed at the end, numbers in the user's format, dates as
// short dates, null as empty.
QString FieldText(const db::FieldDef& field, const QVariant& value);
// The text of an edit as a value of the field: empty gives null. Throws AppException for a text that is
// no number or date of the user's format.
QVariant FieldValueFromText(const db::FieldDef& field, const QString& text);

// The least and greatest number a numeric field holds (N and F by width and decimals); false for other
// fields.
bool FieldBounds(const db::FieldDef& field, double& minValue, double& maxValue);
// A numeric field without decimals.
bool IsIntegerField(const db::FieldDef& field);

} // namespace ui
