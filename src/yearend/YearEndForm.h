#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// What the year-end dialogs share in their looks.

// A dialog with a border that is not resized and only a close box.
void SetDialogBorder(QDialog& dialog);
// The sunken, bold panel with the client and year at the top, its text centred.
QLabel* MakeYearPanel(const QString& text, QWidget* parent);
// The two buttons side by side in the middle.
QHBoxLayout* CentredButtons(QPushButton* ok, QPushButton* cancel);
