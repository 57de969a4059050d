#pragma once

class QAbstractSpinBox;
class QEvent;
class QObject;

// A left click on the text part of a spin box (`text`, its line edit), seen through the box's event filter
// on that part: the text is a child and takes the click itself. With `selectAll` the box selects its whole
// text first.
bool SpinTextClicked(QAbstractSpinBox& box, const QObject* text, const QObject* watched, const QEvent* e,
                     bool selectAll);
