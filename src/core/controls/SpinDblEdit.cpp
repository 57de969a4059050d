/*
 * Provides a number edit with two looks of one value: plain digits while focused_ is set,
 * otherwise the text of SpinDblText() with separators and sign texts. Qt's spin box calls
 * validate(), fixup(), valueFromText() and textFromValue() to go between text and value; the
 * reading ones strip the look through PlainText() first. Changes of sign texts, separators or
 * focus rewrite the line edit from the value. The calculator popup evaluates its line with
 * CalcEvaluate() and hands the result to ApplyCalcValue().
 */
#include "core/controls/SpinDblEdit.h"

#include "core/controls/SpinTextClick.h"

#include "platform/system/Format.h"

#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <cmath>

namespace {

// the largest magnitude when no bounds are set: 15 significant digits stay exact
constexpr double kNoBound = 1e13;
constexpr int kCalcButtonWidth = 16; // at most; a narrow edit gives it a third of its text

// The calculator drop-down: a line for the arithmetic and a pad of keys; Enter or "=" hands the result over.
class TCalcPopup : public QFrame {
public:
    TCalcPopup(QWidget* owner, double start, std::function<void(double)> done)
        : QFrame(owner, Qt::Popup), done_(std::move(done)) {
        setObjectName("FmCalc");
        setFrameShape(QFrame::Box);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setSpacing(1);
        line_ = new QLineEdit(this);
        line_->setObjectName("EdCalc");
        line_->setAlignment(Qt::AlignRight);
        line_->setText(txt::FloatToStr(start));
        grid->addWidget(line_, 0, 0, 1, 4);
        const QString decimal = txt::UserSettings().decimalSeparator;
        const QStringList keys = {"7", "8", "9", "/", "4",     "5", "6", "*", "1",
                                  "2", "3", "-", "0", decimal, "=", "+", "C"};
        for (int i = 0; i < keys.size(); ++i) {
            auto* key = new QPushButton(keys[i], this);
            key->setFocusPolicy(Qt::NoFocus);
            key->setFixedSize(26, 22);
            grid->addWidget(key, 1 + i / 4, i % 4);
            connect(key, &QPushButton::clicked, this, [this, k = keys[i]] { Key(k); });
        }
        line_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == line_ && e->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(e);
            // A typed "=" is caught here before the line would take it as text; it and both Enter
            // keys act like the "=" of the pad.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == "=") {
                Key("=");
                return true;
            }
        }
        return QFrame::eventFilter(watched, e);
    }

private:
    // A line that cannot be evaluated leaves the popup open with its text for correction. After
    // close() the members are still valid, since WA_DeleteOnClose deletes the popup later, from
    // the event loop.
    void Key(const QString& key) {
        if (key == "C") {
            line_->clear();
        } else if (key == "=") {
            if (const auto result = CalcEvaluate(line_->text())) {
                done_(*result);
                close();
            }
        } else {
            line_->insert(key);
        }
        line_->setFocus();
    }

    std::function<void(double)> done_; // takes the result
    QLineEdit* line_ = nullptr;        // the arithmetic
};

} // namespace

std::optional<double> CalcEvaluate(const QString& expression) {
    // numbers and operators; a sign directly at the start or after an operator belongs to the number
    const QChar decimal = txt::UserSettings().decimalSeparator;
    QString text = expression;
    text.remove(' ');
    text.remove(txt::UserSettings().thousandSeparator);
    if (text.isEmpty())
        return std::nullopt;
    std::vector<double> terms;
    std::vector<QChar> ops;
    int i = 0;
    auto readNumber = [&]() -> std::optional<double> {
        const int start = i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        while (i < text.size() && (text[i].isDigit() || text[i] == decimal))
            ++i;
        const auto v = txt::TryStrToFloat(text.mid(start, i - start));
        return v;
    };
    auto first = readNumber();
    if (!first)
        return std::nullopt;
    // times and division at once, plus and minus afterwards
    double term = *first;
    // `term` holds the product being built and is stored only when + or - follows. "2+3*4-5"
    // leaves the terms 2 and 12, the operators + and -, and 5 in `term`.
    while (i < text.size()) {
        const QChar op = text[i++];
        const auto next = readNumber();
        // The number is read before the operator is checked, so a trailing operator and an unknown
        // one are both refused here; in "3*-2" the sign goes with the 2.
        if (!next || QString("+-*/").indexOf(op) < 0)
            return std::nullopt;
        if (op == '*') {
            term *= *next;
        } else if (op == '/') {
            if (*next == 0)
                return std::nullopt;
            term /= *next;
        } else {
            terms.push_back(term);
            ops.push_back(op);
            term = *next;
        }
    }
    double result = terms.empty() ? term : terms[0];
    for (size_t k = 0; k < ops.size(); ++k) {
        // The last operand was never stored, so the final operator takes `term`: 2+12, then 14-5,
        // answers 9.
        const double rhs = k + 1 < terms.size() ? terms[k + 1] : term;
        result = ops[k] == '+' ? result + rhs : result - rhs;
    }
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

QString SpinDblText(double value, const SpinDblLook& look) {
    // The sign is judged after rounding to the shown places: -0.004 with two decimals gives 0.4,
    // rounds to 0 and shows without the negative texts.
    const bool negative = value < 0 && std::round(std::fabs(value) * std::pow(10.0, look.decimals)) != 0;
    QString pattern = look.thousSeparator ? "#,##0" : "0";
    if (look.decimals > 0)
        pattern += "." + QString(look.decimals, '0');
    QString digits = txt::FormatFloat(pattern, std::fabs(value));
    QString text =
        negative ? look.negPrefix + digits + look.negSuffix : look.posPrefix + digits + look.posSuffix;
    if (look.maxLength > 0)
        text = text.left(look.maxLength);
    return text;
}

TCustomSpinDblEdit::TCustomSpinDblEdit(QWidget* parent) : TClrControl<QDoubleSpinBox>(parent) {
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(true);
    QDoubleSpinBox::setDecimals(look_.decimals);
    ApplyBounds();
    calcButton_ = new QToolButton(this);
    calcButton_->setObjectName("BnCalc");
    calcButton_->setText("=");
    calcButton_->setToolTip("Rechner");
    calcButton_->setFocusPolicy(Qt::NoFocus);
    calcButton_->setCursor(Qt::ArrowCursor);
    connect(calcButton_, &QToolButton::clicked, this, &TCustomSpinDblEdit::ShowCalculator);
    connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!focused_)
            Recolour();
    });
    lineEdit()->installEventFilter(this);
    Recolour();
}

void TCustomSpinDblEdit::SetDecimals(int decimals) {
    // Kept within 0 to 10. look_ drives the text and validate(), the box's own setting the
    // rounding of the value, so both must change together.
    look_.decimals = std::clamp(decimals, 0, 10);
    QDoubleSpinBox::setDecimals(look_.decimals);
    setValue(value());
}

void TCustomSpinDblEdit::SetMinValue(double v) {
    minValue_ = v;
    ApplyBounds();
}

void TCustomSpinDblEdit::SetMaxValue(double v) {
    maxValue_ = v;
    ApplyBounds();
}

// Sorts the bounds, so they may be given in either order. Each setter applies at once: from no
// bounds, SetMinValue(10) gives 0 to 10 until SetMaxValue(20) makes it 10 to 20, and a value
// outside the range of the moment is moved into it.
void TCustomSpinDblEdit::ApplyBounds() {
    if (minValue_ == 0 && maxValue_ == 0)
        setRange(-kNoBound, kNoBound);
    else
        setRange(std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
}

void TCustomSpinDblEdit::SetThousSeparator(bool on) {
    look_.thousSeparator = on;
    setValue(value());
    lineEdit()->setText(textFromValue(value()));
}

// The value stays the same, so the text is written anew from it here. While focused_ is set
// textFromValue() answers the plain form, and the new texts show once the edit is left.
void TCustomSpinDblEdit::SetSignTexts(const QString& negPrefix, const QString& negSuffix,
                                      const QString& posPrefix, const QString& posSuffix) {
    look_.negPrefix = negPrefix;
    look_.negSuffix = negSuffix;
    look_.posPrefix = posPrefix;
    look_.posSuffix = posSuffix;
    lineEdit()->setText(textFromValue(value()));
}

void TCustomSpinDblEdit::SetMaxLength(int length) {
    look_.maxLength = length;
    lineEdit()->setText(textFromValue(value()));
}

void TCustomSpinDblEdit::SetNegColor(const QColor& c) {
    negColor_ = c;
    Recolour();
}

void TCustomSpinDblEdit::SetNegFontColor(const QColor& c) {
    negFontColor_ = c;
    Recolour();
}

void TCustomSpinDblEdit::SetPosFontColor(const QColor& c) {
    posFontColor_ = c;
    Recolour();
}

void TCustomSpinDblEdit::Recolour() {
    QColor back = ClrStateColor(colors_, isEnabled(), focused_, TabStop());
    const bool negative = value() < 0;
    // negColor_ replaces the state's background only for an enabled edit without focus.
    if (isEnabled() && !focused_ && negative && negColor_.isValid())
        back = negColor_;
    SetBackgroundColor(this, back);
    SetFontColor(this, negative ? negFontColor_ : posFontColor_);
    if (calcButton_)
        calcButton_->setEnabled(isEnabled());
}

// Undoes the look so that a shown text can be read back as a number. A "-" prefix stays, as it is
// the number's own sign. With "." for thousands and the suffix " €", "1.234,50 €" becomes
// "1234,50".
QString TCustomSpinDblEdit::PlainText(const QString& text) const {
    QString t = text.trimmed();
    for (const QString& affix : {look_.negPrefix, look_.posPrefix})
        if (!affix.isEmpty() && affix != "-" && t.startsWith(affix))
            t = t.mid(affix.size());
    for (const QString& affix : {look_.negSuffix, look_.posSuffix})
        if (!affix.isEmpty() && t.endsWith(affix))
            t.chop(affix.size());
    t.remove(txt::UserSettings().thousandSeparator);
    return t.trimmed();
}

QValidator::State TCustomSpinDblEdit::validate(QString& input, int&) const {
    const QString t = PlainText(input);
    // Escaped because a "." as separator would otherwise match any character. With a comma and two
    // decimals "12,34" passes, and a further digit makes the text Invalid.
    const QString decimal = QRegularExpression::escape(txt::UserSettings().decimalSeparator);
    const QString pattern = look_.decimals > 0
                                ? QString("[-+]?[0-9]*(%1[0-9]{0,%2})?").arg(decimal).arg(look_.decimals)
                                : QString("[-+]?[0-9]*");
    if (!QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(t).hasMatch())
        return QValidator::Invalid;
    const auto v = txt::TryStrToFloat(t);
    if (!v)
        return QValidator::Intermediate; // "", "-", ","
    if (*v < minimum() || *v > maximum())
        return QValidator::Intermediate; // brought to the bound when the edit is left
    return QValidator::Acceptable;
}

// Called by the box for a text still Intermediate when it is left: 150 under a maximum of 100
// becomes 100, and a lone "-" gives way to the last value.
void TCustomSpinDblEdit::fixup(QString& input) const {
    const auto v = txt::TryStrToFloat(PlainText(input));
    input = textFromValue(v ? std::clamp(*v, minimum(), maximum()) : value());
}

QString TCustomSpinDblEdit::textFromValue(double v) const {
    if (focused_) {
        // A fresh look carries "-" as its sign, no other affixes and no length cut, so the number
        // being edited shows in full.
        SpinDblLook plain;
        plain.decimals = look_.decimals;
        plain.thousSeparator = false;
        return SpinDblText(v, plain);
    }
    return SpinDblText(v, look_);
}

double TCustomSpinDblEdit::valueFromText(const QString& text) const {
    const auto v = txt::TryStrToFloat(PlainText(text));
    return v ? std::clamp(*v, minimum(), maximum()) : value();
}

void TCustomSpinDblEdit::focusInEvent(QFocusEvent* e) {
    // The base class goes first: textFromValue() chooses by focused_, which this class only reads.
    TClrControl::focusInEvent(e);
    // the plain text replaces the shown one, which drops the selection the box made on entering
    lineEdit()->setText(textFromValue(value()));
    // entered by keyboard or in code: typing replaces the value; a click selects by AutoSelClick
    if (e->reason() != Qt::MouseFocusReason)
        selectAll();
}

void TCustomSpinDblEdit::focusOutEvent(QFocusEvent* e) {
    TClrControl::focusOutEvent(e);
    lineEdit()->setText(textFromValue(value()));
}

void TCustomSpinDblEdit::resizeEvent(QResizeEvent* e) {
    TClrControl::resizeEvent(e);
    PlaceCalcButton();
}

int TCustomSpinDblEdit::WidthForText(const QString& text) const {
    constexpr int kTextMargins = 2 * 2 + 2; // the text edit's margins and the cursor
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize contents(fontMetrics().horizontalAdvance(text) + kTextMargins,
                         lineEdit()->sizeHint().height());
    // PlaceCalcButton() takes the button's width out of the text part, so it is added to the box's
    // own size.
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, contents, this).width() + kCalcButtonWidth;
}

void TCustomSpinDblEdit::PlaceCalcButton() {
    // between the text and the spin buttons
    QRect text = lineEdit()->geometry();
    // Works on the geometry the base resizeEvent() has just set; a second call without that would
    // take another slice. A text part 60 wide from x 2 has right() 61: the button takes 16 from x
    // 46 and leaves 44 for the text.
    const int width = std::min(kCalcButtonWidth, text.width() / 3);
    calcButton_->setGeometry(text.right() + 1 - width, text.top(), width, text.height());
    text.setWidth(text.width() - width);
    lineEdit()->setGeometry(text);
}

void TCustomSpinDblEdit::ShowCalculator() {
    if (!isEnabled() || isReadOnly())
        return;
    // The popup is a child of this edit, so it does not outlive the captured `this`; the result
    // goes through the virtual ApplyCalcValue(), where a subclass can step in.
    auto* popup = new TCalcPopup(this, value(), [this](double result) { ApplyCalcValue(result); });
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

void TCustomSpinDblEdit::ApplyCalcValue(double v) {
    setValue(v); // the bounds apply
}

// autoSelClick_ only decides about the selection; Click is emitted either way.
bool TCustomSpinDblEdit::eventFilter(QObject* watched, QEvent* e) {
    // a click lands on the text part, which is a child
    if (SpinTextClicked(*this, lineEdit(), watched, e, autoSelClick_))
        emit Click();
    return TClrControl::eventFilter(watched, e);
}

// The range is set on the box directly, so MinValue() and MaxValue() still answer 0, and a later
// SetMinValue() or SetMaxValue() replaces it.
TSpinDblEdit* NewAmountEdit(QWidget* parent, const char* name) {
    auto* e = new TSpinDblEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetDecimals(2);
    e->setRange(-999999999.99, 999999999.99);
    return e;
}
