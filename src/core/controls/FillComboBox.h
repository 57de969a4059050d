#pragma once

#include "core/controls/ClrState.h"

#include <QComboBox>

// A combo box of the integers from MinValue to MaxValue (counting down when MinValue is the greater),
// one item when both are equal, none when both are 0. It is enabled exactly when it has items.
class TFillComboBox : public TClrControl<QComboBox> {
    Q_OBJECT
public:
    explicit TFillComboBox(QWidget* parent = nullptr);

    int MinValue() const { return minValue_; }
    int MaxValue() const { return maxValue_; }
    // Each refills the items when the value changes and selects the first (with IndexPos: the last) item;
    // MaxValue also limits the text length to its number of characters.
    void SetMinValue(int value);
    void SetMaxValue(int value);
    bool IndexPos() const { return indexPos_; }
    void SetIndexPos(bool last);

    // The text of the selected item, and that text as a number (raises when nothing is selected).
    QString ValueStr() const;
    int Value() const;

private:
    void Refill();
    void Reselect();

    int minValue_ = 0;      // first item
    int maxValue_ = 0;      // last item
    bool indexPos_ = false; // select the last item instead of the first
};
