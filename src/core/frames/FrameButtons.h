#pragma once

#include <QPushButton>
#include <QString>

// Helpers of the button frames at the bottom of the dialogs.
namespace frames {

// A button with its name and caption; `hint` is "short|long": the short part becomes the tool tip (a
// "\r" in it a line break), the long part the status tip.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption,
                        const QString& hint = {});
// The button takes the Escape key of its window while it is visible and enabled.
void MakeCancelButton(QPushButton* button);
// The button closes its window: a dialog with the result "cancel", any other window by closing it.
void MakeCloseButton(QPushButton* button);
void SetHint(QWidget* widget, const QString& hint);

} // namespace frames
