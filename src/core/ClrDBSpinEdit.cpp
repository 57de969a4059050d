#include "core/ClrDBSpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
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
    if (e->key() == Qt::Key_Escape && binding_.IsModified()) {
        binding_.Reset();
        selectAll();
        return;
    }
    const bool changes = ui::IsEditKey(*e) || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down ||
                         e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown;
    if (!binding_.StartEditFor(changes)) {
        e->accept();
        return;
    }
    TClrControl::keyPressEvent(e);
}

void TClrDBSpinEdit::stepBy(int steps) {
    if (binding_.StartEditFor(true))
        TClrControl::stepBy(steps);
}

void TClrDBSpinEdit::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    if (!binding_.TryUpdateRecord())
        setFocus();
}

bool TClrDBSpinEdit::eventFilter(QObject* watched, QEvent* e) {
    // a click lands on the text part, which is a child
    if (watched == lineEdit() && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        if (autoSelClick_)
            selectAll();
        emit Click();
    }
    return TClrControl::eventFilter(watched, e);
}
