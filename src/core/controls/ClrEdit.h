#pragma once

#include "core/controls/ClrState.h"

#include <QLineEdit>

// The plain edit of the family, on a cream background. While disabled its text takes FontDisableColor;
// enabled again it gets back the text colour it had before.
class TClrEdit : public TClrControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TClrEdit(QWidget* parent = nullptr);

    QColor FontDisableColor() const { return fontDisableColor_; }
    void SetFontDisableColor(const QColor& c);

    void Recolour() override;

private:
    QColor fontDisableColor_ = clr::Window(); // text colour while disabled
    QColor fontNormalColor_;                  // text colour before the control was disabled
};
