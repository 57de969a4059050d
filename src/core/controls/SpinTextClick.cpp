/*
 * Recognises a left-button release on the spin box's line edit; by then the press has placed the
 * cursor, so the selection lasts.
 */
#include "core/controls/SpinTextClick.h"

#include <QAbstractSpinBox>
#include <QMouseEvent>

bool SpinTextClicked(QAbstractSpinBox& box, const QObject* text, const QObject* watched, const QEvent* e,
                     bool selectAll) {
    if (watched != text || e->type() != QEvent::MouseButtonRelease ||
        static_cast<const QMouseEvent*>(e)->button() != Qt::LeftButton)
        return false;
    if (selectAll)
        box.selectAll();
    return true;
}
