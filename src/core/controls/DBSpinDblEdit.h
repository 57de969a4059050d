#pragma once

#include "core/controls/SpinDblEdit.h"
#include "platform/ui/FieldBinding.h"

// The double edit bound to one numeric field. Binding sets the format: a field without decimals gives
// 0 decimals, one with decimals 2, each with the field's least and greatest number as bounds; any other
// field 2 decimals and no bounds. The edit is read-only while the table is not being edited: backspace,
// Ctrl+V, Ctrl+X, blank, '+', '-' and the digits start editing; Escape gives back the stored value.
// Leaving the edit writes the value into the record (an integer field takes it truncated); when that
// fails the edit keeps the focus and the error shows.
class TDBSpinDblEdit : public TCustomSpinDblEdit {
    Q_OBJECT
public:
    explicit TDBSpinDblEdit(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table);
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field);
    const QString& DataField() const { return binding_.field(); }
    void SetReadOnly(bool on);
    ui::FieldBinding& Binding() { return binding_; }

    void stepBy(int steps) override;

    // The keys that start editing the record.
    static bool IsEditStartKey(const QKeyEvent& key);

protected:
    void ApplyCalcValue(double value) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void FieldBound();
    void StateChanged();

    ui::FieldBinding binding_; // the field shown
    bool showing_ = false;     // the field is being shown: no change of the user's
};
