/*
 * Joins a check box to its field through two callbacks, one showing the field's value and one
 * reading the checked state. setChecked emits toggled just as a click does, so showing_ keeps a
 * displayed record from being marked as modified.
 */
#include "core/controls/DBCheckBox.h"

TDBCheckBox::TDBCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent), binding_(
                                   [this](const QVariant& v) {
                                       showing_ = true;
                                       setChecked(v.toBool());
                                       showing_ = false;
                                   },
                                   [this] { return QVariant(isChecked()); }) {
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!showing_)
            binding_.TryModified();
    });
}

TDBCheckBox::~TDBCheckBox() = default;
