#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window whose frame has these bounds ends up in the free area of a screen (`available`, without
// panels and docks): shrunk to the area where it is wider or taller, then moved the least that puts it wholly
// inside. An empty area leaves the bounds as they are.
QRect PlaceOnScreen(const QRect& frame, const QRect& available);

// Where the inside of a window goes when its frame (the margins the window system adds around it) is to lie
// in the free area of a screen, as PlaceOnScreen places the frame.
QRect PlaceInsideOnScreen(const QRect& inside, const QMargins& frame, const QRect& available);

// What the frame adds around a window's inside. Before a window is first mapped the window system may not
// know its frame yet; a decorated window then counts with a title bar above and borders around, so that its
// frame still fits.
QMargins WindowFrameMargins(const QWidget& window);

// Gives the window these bounds of its inside, placed so that its frame lies wholly in the free area of the
// screen it opens on, made smaller where that is smaller. A window whose minimum size exceeds the screen
// stays larger, its top left corner on the screen.
void PlaceWindowOnScreen(QWidget& window, const QRect& inside);

// Centres the window, frame included, on the free area of its screen, at its present size or as much of it
// as fits (PlaceWindowOnScreen).
void CentreWindowOnScreen(QWidget& window);
