#pragma once

#include "core/controls/ClrState.h"
#include "platform/ui/FieldBinding.h"

#include <QComboBox>

// The data-aware combo box of the family: its text is the field of the current record; choosing an item
// or typing starts editing the record, which takes the text when it is posted or the combo is left.
class TClrDBComboBox : public TClrControl<QComboBox> {
    Q_OBJECT
public:
    explicit TClrDBComboBox(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table) { binding_.SetTable(table); }
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field) { binding_.SetField(field); }
    const QString& DataField() const { return binding_.field(); }
    ui::FieldBinding& Binding() { return binding_; }

    // The text of the selected item; empty when none is selected.
    QString SelValue() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void ShowValue(const QVariant& value);

    ui::FieldBinding binding_; // the field shown
    bool showing_ = false;     // the field is being shown: no change of the user's
};
