#pragma once

#include "core/controls/BtnEdit.h"
#include "platform/ui/LineEditBinding.h"

// The button edit bound to a field, as TClrDBEdit; disabled it shows the inactive-border colour.
class TDBBtnEdit : public TBtnEdit {
    Q_OBJECT
public:
    explicit TDBBtnEdit(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table) { binding_.SetTable(table); }
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field) { binding_.SetField(field); }
    const QString& DataField() const { return binding_.field(); }
    ui::FieldBinding& Binding() { return binding_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    ui::LineEditBinding binding_; // the field shown
};
