#pragma once

#include "core/controls/ClrState.h"

#include <QComboBox>

// The program's combo box with the colour states. The frames' choosers are built on it. Its opened list
// shows in the box's present background and font colours.
class TClrComboBox : public TClrControl<QComboBox> {
    Q_OBJECT
public:
    explicit TClrComboBox(QWidget* parent = nullptr);

    // The text of the selected item; empty when none is selected.
    QString SelValue() const;

protected:
    void changeEvent(QEvent* e) override;

private:
    void ColourList();
};
