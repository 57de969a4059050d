/*
 * Small helpers for focus, label visibility, screen scaling and a heading panel, each usable on
 * its own.
 */
#include "core/controls/WidgetHelpers.h"

#include "platform/base/AppException.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

constexpr int kDesignDpi = 96;

} // namespace

void SafeSetFocus(QWidget* control) {
    if (control && control->isEnabled() && control->isVisible())
        control->setFocus();
}

void SetLabelVisible(QLabel* label, bool visible) {
    // Checked before anything changes, so a refused call leaves the label as it was.
    if (!label || !label->buddy())
        RaiseError("Kein 'FocusControl' vorhanden");
    label->setVisible(visible);
    label->buddy()->setVisible(visible);
}

int ScaleDpi(int pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return pixels;
    const int dpi = static_cast<int>(std::lround(screen->logicalDotsPerInch()));
    // At 120 dots per inch 5 pixels give 600 / 96, truncated to 6; the product is formed in 64
    // bits so that it cannot overflow.
    return static_cast<int>(static_cast<qint64>(pixels) * dpi / kDesignDpi);
}

QLabel* MakeClientPanel(const QString& name, const QString& text, QWidget* parent) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    return panel;
}
