#pragma once

#include "core/controls/ClrState.h"

#include <QLineEdit>

// The masked edit of the family (Qt's input mask), on a cream background.
class TClrMaskEdit : public TClrControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TClrMaskEdit(QWidget* parent = nullptr);

    void SetEditMask(const QString& mask) { setInputMask(mask); }
    QString EditMask() const { return inputMask(); }
};
