#pragma once

#include "core/controls/ClrState.h"

#include <QDoubleSpinBox>
#include <optional>

class QToolButton;

// The value of a calculator line: numbers in the user's format joined by + - * / (times and division
// first, then left to right); std::nullopt for anything else or a division by zero.
std::optional<double> CalcEvaluate(const QString& expression);

// The text a double edit shows while it has no focus: `decimals` places (padded or cut), thousands
// separators every three digits when asked, "0" for an empty integer part, the sign's prefix and suffix
// around the digits (zero counts as non-negative); cut to maxLength when that is above 0.
struct SpinDblLook {
    int decimals = 2;
    bool thousSeparator = true;
    QString negPrefix = "-", negSuffix, posPrefix, posSuffix;
    int maxLength = 0;
};
QString SpinDblText(double value, const SpinDblLook& look);

// The double edit with spin buttons and a calculator drop-down. Numbers in the user's format (decimal
// comma); text that is no number is refused as it is typed; a value beyond the bounds is brought back to
// the nearest bound when the edit is left. MinValue and MaxValue both 0 mean no bounds. Negative values
// show in their own colours while the edit has no focus. Entering the edit other than by a click selects
// its text, so what is typed replaces the value.
class TCustomSpinDblEdit : public TClrControl<QDoubleSpinBox> {
    Q_OBJECT
public:
    explicit TCustomSpinDblEdit(QWidget* parent = nullptr);

    double Value() const { return value(); }
    void SetValue(double v) { setValue(v); }
    int Decimals() const { return look_.decimals; }
    void SetDecimals(int decimals);
    double MinValue() const { return minValue_; }
    double MaxValue() const { return maxValue_; }
    void SetMinValue(double v);
    void SetMaxValue(double v);
    bool ThousSeparator() const { return look_.thousSeparator; }
    void SetThousSeparator(bool on);
    void SetSignTexts(const QString& negPrefix, const QString& negSuffix, const QString& posPrefix,
                      const QString& posSuffix);
    void SetMaxLength(int length);
    // Background and text colours of negative and non-negative values while unfocused; an invalid
    // NegColor keeps the normal colour.
    void SetNegColor(const QColor& c);
    void SetNegFontColor(const QColor& c);
    void SetPosFontColor(const QColor& c);
    // The colour takes effect at the next change of state.
    void SetActiveColor(const QColor& c) { colors_.activeColor = c; }

    bool AutoSelClick() const { return autoSelClick_; }
    void SetAutoSelClick(bool on) { autoSelClick_ = on; }
    QToolButton* CalcButton() const { return calcButton_; }
    // The width at which the edit shows `text` whole beside its calculator button.
    int WidthForText(const QString& text) const;
    // Opens the calculator below the edit; the calculator's result becomes the value.
    void ShowCalculator();

    void Recolour() override;
    QValidator::State validate(QString& input, int& pos) const override;
    QString textFromValue(double value) const override;
    double valueFromText(const QString& text) const override;
    void fixup(QString& input) const override;

signals:
    void Click();

protected:
    // The calculator's result; a data-aware edit must start editing first.
    virtual void ApplyCalcValue(double value);
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    QString PlainText(const QString& text) const;
    void ApplyBounds();

private:
    void PlaceCalcButton();

    SpinDblLook look_;    // how the value shows unfocused
    double minValue_ = 0; // bounds; both 0: none
    double maxValue_ = 0;
    QColor negColor_; // background of negative values
    QColor negFontColor_ = clr::Red();
    QColor posFontColor_ = clr::WindowText();
    bool autoSelClick_ = true;          // select all on a click
    QToolButton* calcButton_ = nullptr; // opens the calculator
};

// The kit's own double edit on the forms.
class TSpinDblEdit : public TCustomSpinDblEdit {
    Q_OBJECT
public:
    explicit TSpinDblEdit(QWidget* parent = nullptr) : TCustomSpinDblEdit(parent) {}
};

// An amount edit of the dialogs: two decimals, up to ±999,999,999.99, under the given object name.
TSpinDblEdit* NewAmountEdit(QWidget* parent, const char* name);
