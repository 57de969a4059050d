#pragma once

#include <QComboBox>

// The program's combo box. The frames' choosers are built on it; its colour states come later.
class TClrComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TClrComboBox(QWidget* parent = nullptr);
};
