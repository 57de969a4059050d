/*
 * Supplies the fixed and system colours, picks a control's background from its state, and reads or
 * writes colours in a widget's palette. System colours are read from the application palette at
 * each call, so a stored result does not follow a later theme change.
 */
#include "core/controls/ClrState.h"

#include <QGuiApplication>
#include <QPalette>

namespace clr {

QColor Cream() {
    return QColor(255, 251, 240);
}

QColor Window() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor WindowText() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Text);
}

QColor BtnFace() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor InactiveBorder() {
    // Qt names no such system colour; this is the usual light value
    return QColor(244, 247, 252);
}

QColor Red() {
    return QColor(255, 0, 0);
}

} // namespace clr

QColor ClrStateColor(const ClrColors& colors, bool enabled, bool focused, bool tabStop) {
    // The order decides: a focused control that is no tab stop gets activeColor, not tabStopColor.
    if (!enabled)
        return colors.disableColor;
    if (focused)
        return colors.activeColor;
    if (tabStop)
        return colors.color;
    return colors.tabStopColor;
}

void SetBackgroundColor(QWidget* widget, const QColor& color) {
    // Changes a copy, so the other roles keep their colours; setColor without a group sets active,
    // inactive and disabled alike.
    QPalette pal = widget->palette();
    // a combo box without edit paints its face with the button colour
    pal.setColor(QPalette::Base, color);
    pal.setColor(QPalette::Button, color);
    widget->setPalette(pal);
}

void SetFontColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Text, color);
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

QColor BackgroundColor(const QWidget* widget) {
    return widget->palette().color(QPalette::Base);
}

QColor FontColor(const QWidget* widget) {
    return widget->palette().color(QPalette::Text);
}
