/*
 * Moves a number between a field and a double spin edit, with the binding deciding when the edit
 * may be changed. Binding a table or field first sets decimals and bounds, then resets the shown
 * value and updates the read-only state. Keys and calculator results ask the binding to start
 * editing before they touch the value. showing_ marks the changes that come from the program.
 */
#include "core/controls/DBSpinDblEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>

TDBSpinDblEdit::TDBSpinDblEdit(QWidget* parent)
    : TCustomSpinDblEdit(parent), binding_(
                                      [this](const QVariant& value) {
                                          showing_ = true;
                                          const db::FieldDef* f = binding_.Field();
                                          // A missing field or one of another type shows 0.
                                          const bool number = f && (f->type == 'N' || f->type == 'F');
                                          setValue(number ? value.toDouble() : 0);
                                          showing_ = false;
                                      },
                                      [this]() -> QVariant {
                                          const db::FieldDef* f = binding_.Field();
                                          // Truncation goes toward zero: 3.9 is handed over as 3,
                                          // -3.9 as -3.
                                          if (f && ui::IsIntegerField(*f))
                                              return QVariant(qlonglong(std::trunc(value())));
                                          return value();
                                      }) {
    binding_.OnStateChange = [this] { StateChanged(); };
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!showing_ && binding_.Editing())
            binding_.TryModified();
    });
}

void TDBSpinDblEdit::SetDataSource(db::Table* table) {
    binding_.SetTable(table);
    FieldBound();
}

void TDBSpinDblEdit::SetDataField(const QString& field) {
    binding_.SetField(field);
    FieldBound();
}

void TDBSpinDblEdit::SetReadOnly(bool on) {
    binding_.SetReadOnly(on);
    StateChanged();
}

void TDBSpinDblEdit::FieldBound() {
    const db::FieldDef* f = binding_.Field();
    double lo = 0, hi = 0;
    // New decimals or bounds may round or clamp the value still shown, which must not count as the
    // user's change.
    showing_ = true;
    if (f && ui::FieldBounds(*f, lo, hi)) {
        SetDecimals(ui::IsIntegerField(*f) ? 0 : 2);
        SetMinValue(lo);
        SetMaxValue(hi);
    } else {
        SetDecimals(2);
        SetMinValue(0);
        SetMaxValue(0);
    }
    showing_ = false;
    // Comes after the bounds, so the field's value is not limited by those of the field before.
    binding_.Reset();
    StateChanged();
}

void TDBSpinDblEdit::StateChanged() {
    // without a table it is a plain double edit
    setReadOnly(binding_.ReadOnly() || (binding_.table() && !binding_.Editing()));
}

bool TDBSpinDblEdit::IsEditStartKey(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut))
        return true;
    if (key.key() == Qt::Key_Backspace)
        return true;
    const QString text = key.text();
    return text.size() == 1 && (text[0].isDigit() || text[0] == ' ' || text[0] == '+' || text[0] == '-');
}

void TDBSpinDblEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        binding_.Reset();
        selectAll();
        return;
    }
    // Must precede the base call: a read-only edit would drop the very key that starts the
    // editing.
    if (IsEditStartKey(*e))
        binding_.StartEditFor(true);
    TCustomSpinDblEdit::keyPressEvent(e);
}

void TDBSpinDblEdit::stepBy(int steps) {
    // Qt's stepBy changes the value even in a read-only spin box, so the state is checked here.
    if (!isReadOnly())
        TCustomSpinDblEdit::stepBy(steps);
}

void TDBSpinDblEdit::ApplyCalcValue(double value) {
    // When editing cannot start, the calculated value is dropped and the edit stays as it was.
    if (binding_.StartEditFor(true)) {
        TCustomSpinDblEdit::ApplyCalcValue(value);
        binding_.TryModified();
    }
}

void TDBSpinDblEdit::focusOutEvent(QFocusEvent* e) {
    // The base class goes first, so that text still being typed is turned into the value before
    // the binding handles the leaving.
    TCustomSpinDblEdit::focusOutEvent(e);
    binding_.FocusLeft(*this);
}
