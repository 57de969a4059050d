#pragma once

#include "core/controls/ClrState.h"
#include "platform/ui/LineEditBinding.h"

#include <QLineEdit>

// The data-aware edit of the family, on a cream background: it shows one field of the table's current
// record; typing starts editing the record, leaving the edit writes the value into it and posting the
// table writes it too. Escape gives back the stored value. A numeric field takes only a number.
class TClrDBEdit : public TClrControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TClrDBEdit(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table);
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field);
    const QString& DataField() const { return binding_.field(); }
    void SetReadOnly(bool on);
    ui::FieldBinding& Binding() { return binding_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void FieldBound();

    ui::LineEditBinding binding_; // the field shown
};
