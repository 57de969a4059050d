#pragma once

#include "core/controls/ClrState.h"
#include "platform/ui/FieldBinding.h"

#include <QSpinBox>

// The data-aware integer spin edit of the family, on a cream background. Bound to a numeric field it
// takes that field's bounds; typing or spinning starts editing the record.
class TClrDBSpinEdit : public TClrControl<QSpinBox> {
    Q_OBJECT
public:
    explicit TClrDBSpinEdit(QWidget* parent = nullptr);

    void SetDataSource(db::Table* table);
    db::Table* DataSource() const { return binding_.table(); }
    void SetDataField(const QString& field);
    const QString& DataField() const { return binding_.field(); }
    ui::FieldBinding& Binding() { return binding_; }

    // A click selects the whole text first when set.
    bool AutoSelClick() const { return autoSelClick_; }
    void SetAutoSelClick(bool on) { autoSelClick_ = on; }

    void stepBy(int steps) override;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FieldBound();

    ui::FieldBinding binding_;  // the field shown
    bool autoSelClick_ = false; // select all on a click
    bool showing_ = false;      // the field is being shown: no change of the user's
};
