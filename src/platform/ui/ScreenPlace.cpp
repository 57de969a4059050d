#include "platform/ui/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

QRect PlaceOnScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty())
        return frame;
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    const int left = std::clamp(frame.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(frame.top(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height);
}

QRect PlaceInsideOnScreen(const QRect& inside, const QMargins& frame, const QRect& available) {
    if (available.isEmpty())
        return inside;
    const QRect placed = PlaceOnScreen(inside.marginsAdded(frame), available);
    return placed.marginsRemoved(frame);
}

QMargins WindowFrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    const QMargins known(inside.left() - frame.left(), inside.top() - frame.top(),
                         frame.right() - inside.right(), frame.bottom() - inside.bottom());
    if (!known.isNull() || !window.isWindow() || (window.windowFlags() & Qt::FramelessWindowHint))
        return known;
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int border = window.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &window);
    return QMargins(border, title + border, border, border);
}

void PlaceWindowOnScreen(QWidget& window, const QRect& inside) {
    const QMargins frame = WindowFrameMargins(window);
    QScreen* screen = QGuiApplication::screenAt(inside.marginsAdded(frame).center());
    if (!screen)
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect placed = PlaceInsideOnScreen(inside, frame, area);
    if (placed.size() != window.size())
        window.resize(placed.size());
    // The inside goes where it is asked to go whether or not the window system knows the frame yet, so
    // that a position stored from it is what the next showing gives.
    const QRect target(PlaceInsideOnScreen(QRect(inside.topLeft(), window.size()), frame, area).topLeft(),
                       window.size());
    if (target != window.geometry())
        window.setGeometry(target);
}

void CentreWindowOnScreen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = WindowFrameMargins(window);
    QRect outer(QPoint(0, 0), window.size().grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    PlaceWindowOnScreen(window, outer.marginsRemoved(frame));
}
