#pragma once

#include <QColor>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

// The colour states of the program's input controls: one background while disabled, one while focused,
// one when the control is no tab stop, one otherwise. Every control of the family recolours through
// ClrStateColor, on construction, on every change of a colour, of the enabled state or of the tab-stop
// flag, and on gaining and losing the focus.
namespace clr {

// The named colours of the controls: cream is fixed, the others are the user's system colours.
QColor Cream();          // $F0FBFF: RGB 255, 251, 240
QColor Window();         // background of input areas
QColor WindowText();     // text of input areas
QColor BtnFace();        // face of buttons
QColor InactiveBorder(); // border of inactive windows
QColor Red();

} // namespace clr

struct ClrColors {
    QColor color = clr::Cream();          // enabled, not focused, a tab stop
    QColor activeColor = clr::Window();   // while focused
    QColor tabStopColor = clr::Cream();   // enabled, not focused, no tab stop
    QColor disableColor = clr::BtnFace(); // disabled
};

// The colour rule: disabled first, then focus, then the tab-stop flag.
QColor ClrStateColor(const ClrColors& colors, bool enabled, bool focused, bool tabStop);

// The background and the text colour of a control, in every colour group (a disabled control too).
void SetBackgroundColor(QWidget* widget, const QColor& color);
void SetFontColor(QWidget* widget, const QColor& color);
QColor BackgroundColor(const QWidget* widget);
QColor FontColor(const QWidget* widget);

// A control of the family: `Base` is the Qt control underneath. The tab-stop flag is the focus policy's
// tab part; a control that is no tab stop still takes the focus by a click.
template <class Base> class TClrControl : public Base {
public:
    explicit TClrControl(QWidget* parent = nullptr) : Base(parent) {
        this->setAttribute(Qt::WA_MacShowFocusRect, false);
    }

    QColor Color() const { return colors_.color; }
    void SetColor(const QColor& c) {
        colors_.color = c;
        Recolour();
    }
    QColor ActiveColor() const { return colors_.activeColor; }
    void SetActiveColor(const QColor& c) {
        colors_.activeColor = c;
        Recolour();
    }
    QColor TabStopColor() const { return colors_.tabStopColor; }
    void SetTabStopColor(const QColor& c) {
        colors_.tabStopColor = c;
        Recolour();
    }
    QColor DisableColor() const { return colors_.disableColor; }
    void SetDisableColor(const QColor& c) {
        colors_.disableColor = c;
        Recolour();
    }
    bool TabStop() const { return (this->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; }
    void SetTabStop(bool on) {
        this->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        Recolour();
    }
    // The control had the last focus-in without a focus-out since.
    bool Focused() const { return focused_; }

    // Applies the rule now; the members add what else follows the state (font colours and the like).
    virtual void Recolour() {
        SetBackgroundColor(this, ClrStateColor(colors_, this->isEnabled(), focused_, TabStop()));
    }

protected:
    void changeEvent(QEvent* e) override {
        Base::changeEvent(e);
        if (e->type() == QEvent::EnabledChange)
            Recolour();
    }
    void focusInEvent(QFocusEvent* e) override {
        focused_ = true;
        Base::focusInEvent(e);
        Recolour();
    }
    void focusOutEvent(QFocusEvent* e) override {
        focused_ = false;
        Base::focusOutEvent(e);
        Recolour();
    }

    ClrColors colors_;     // the four colours
    bool focused_ = false; // between focus-in and focus-out
};
