#pragma once

#include "core/controls/ClrState.h"

#include <QComboBox>
#include <QStringList>

// A combo box whose items pair a display text with a value, given as "text<Tab>value"; it shows the text
// and stands for the value. The text colour follows the enabled state too.
class TClrwwComboBox : public TClrControl<QComboBox> {
    Q_OBJECT
public:
    explicit TClrwwComboBox(QWidget* parent = nullptr);

    // Replaces the items; an item without a tab is its own value.
    void SetItemPairs(const QStringList& items);
    void AddItemPair(const QString& item);
    QString ItemValue(int index) const;

    // The current value: that of the selected item; empty when none is selected.
    QString Value() const;
    // Selects the first item with that value; none when there is no such item.
    void SetValue(const QString& value);
    // The display text of the first item whose value equals the current value; empty when none is selected.
    QString SelValue() const;
    // The current value as an integer, 0 when it is no number.
    int ValueInt() const;

    QColor FontNormalColor() const { return fontNormalColor_; }
    void SetFontNormalColor(const QColor& c);
    QColor FontDisableColor() const { return fontDisableColor_; }
    void SetFontDisableColor(const QColor& c);

    void Recolour() override;

private:
    QColor fontNormalColor_ = clr::WindowText();  // text colour when enabled
    QColor fontDisableColor_ = clr::WindowText(); // text colour when disabled
};
