#pragma once

class QLabel;
class QString;
class QWidget;

// Focuses the control only when it exists, is enabled and visible.
void SafeSetFocus(QWidget* control);

// Shows or hides a label together with its buddy; a label without buddy throws AppException
// "Kein 'FocusControl' vorhanden".
void SetLabelVisible(QLabel* label, bool visible);

// A size designed at 96 pixels per inch, scaled to the primary screen's logical pixels per inch, truncated.
int ScaleDpi(int pixels);

// The sunken, bold panel with the client and year at the top of the VAT and year-end dialogs.
QLabel* MakeClientPanel(const QString& name, const QString& text, QWidget* parent);
