/*
 * Gives the year-end dialogs a common look: a fixed-size frame, a centred panel and a centred
 * button row.
 */
#include "yearend/YearEndForm.h"

#include "core/controls/WidgetHelpers.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

void SetDialogBorder(QDialog& dialog) {
    // Replaces all window flags, and Qt hides a visible window when they change, so call it before
    // showing the dialog.
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
}

QLabel* MakeYearPanel(const QString& text, QWidget* parent) {
    QLabel* panel = MakeClientPanel(QStringLiteral("PnFNr"), text, parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setMinimumHeight(28);
    return panel;
}

QHBoxLayout* CentredButtons(QPushButton* ok, QPushButton* cancel) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    return buttons;
}
