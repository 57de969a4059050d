#pragma once

#include "platform/ui/FieldBinding.h"

#include <QCheckBox>

// A check box bound to one logical field: a click starts editing the record; the value is written when
// the record is posted.
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString& text, QWidget* parent = nullptr);
    ~TDBCheckBox() override;

    void SetDataSource(db::Table* table) { binding_.SetTable(table); }
    void SetDataField(const QString& field) { binding_.SetField(field); }
    ui::FieldBinding& Binding() { return binding_; }

private:
    ui::FieldBinding binding_; // the field shown
    bool showing_ = false;     // the field is being shown: no change of the user's
};
