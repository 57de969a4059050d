/*
 * Shows a field's value by checking the button at the same index in values_, and reads the value
 * back by that index. Both a click and Show() end in the idToggled handler, which always announces
 * the new choice but marks the record modified only outside Show().
 */
#include "core/controls/DBRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TDBRadioGroup::TDBRadioGroup(const QString& title, const QStringList& captions, const QStringList& values,
                             QWidget* parent)
    : QGroupBox(title, parent), values_(values), group_(new QButtonGroup(this)),
      binding_([this](const QVariant& v) { Show(v); }, [this] { return QVariant(Value()); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(0);
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], this);
        // The id is the index into values_, on which Value() and Show() rely.
        group_->addButton(button, i);
        layout->addWidget(button);
    }
    connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // A change of choice toggles two buttons; only the one switched on counts, so Changed
        // comes once.
        if (!checked)
            return;
        if (!showing_)
            binding_.TryModified();
        emit Changed();
    });
}

TDBRadioGroup::~TDBRadioGroup() = default;

QString TDBRadioGroup::Value() const {
    const int id = group_->checkedId();
    return id >= 0 && id < values_.size() ? values_[id] : QString();
}

QRadioButton* TDBRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(group_->button(index));
}

void TDBRadioGroup::Show(const QVariant& value) {
    showing_ = true;
    const int index = values_.indexOf(value.toString().trimmed());
    if (index >= 0) {
        group_->button(index)->setChecked(true);
    } else if (group_->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the moment. The handler ignores the switching off, hence the explicit Changed.
        group_->setExclusive(false);
        group_->checkedButton()->setChecked(false);
        group_->setExclusive(true);
        emit Changed();
    }
    showing_ = false;
}
