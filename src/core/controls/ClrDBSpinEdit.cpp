#include "core/controls/ClrDBSpinEdit.h"

#include "core/controls/SpinTextClick.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <cmath>
#include <limits>

TClrDBSpinEdit::TClrDBSpinEdit(QWidget* parent)
    : TClrControl<QSpinBox>(parent), binding_(
                                         [this](const QVariant& value) {
                                             showing_ = true;
                                             setValue(int(value.toDouble()));
                                             showing_ = false;
                                         },
                                         [this]() -> QVariant { return value(); }) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (!showing_)
            binding_.TryModified();
    });
    lineEdit()->installEventFilter(this);
    Recolour();
}

void TClrDBSpinEdit::SetDataSource(db::Table* table) {
    binding_.SetTable(table);
    FieldBound();
}

void TClrDBSpinEdit::SetDataField(const QString& field) {
    binding_.SetField(field);
    FieldBound();
}

void TClrDBSpinEdit::FieldBound() {
    double lo = 0, hi = 0;
    const db::FieldDef* f = binding_.Field();
    if (f && ui::FieldBounds(*f, lo, hi)) {
        showing_ = true;
        setRange(int(std::max(lo, double(std::numeric_limits<int>::min()))),
                 int(std::min(hi, double(std::numeric_limits<int>::max()))));
        showing_ = false;
    }
    binding_.Reset();
}

void TClrDBSpinEdit::keyPressEvent(QKeyEvent* e) {
    const auto outcome = binding_.PreviewKey(*e, true);
    if (outcome == ui::FieldBinding::KeyOutcome::Reset)
        selectAll();
    if (outcome == ui::FieldBinding::KeyOutcome::Pass)
        TClrControl::keyPressEvent(e);
}

void TClrDBSpinEdit::stepBy(int steps) {
    if (binding_.StartEditFor(true))
        TClrControl::stepBy(steps);
}

void TClrDBSpinEdit::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    binding_.FocusLeft(*this);
}

bool TClrDBSpinEdit::eventFilter(QObject* watched, QEvent* e) {
    // a click lands on the text part, which is a child
    if (SpinTextClicked(*this, lineEdit(), watched, e, autoSelClick_))
        emit Click();
    return TClrControl::eventFilter(watched, e);
}
