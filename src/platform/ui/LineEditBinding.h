#pragma once

#include "platform/ui/FieldBinding.h"

class QLineEdit;

namespace ui {

// The binding of a line edit: the field shows as text in the user's format (FieldText), the text reads
// back as a value of the field (FieldValueFromText), and what the user types is a change. Without a field
// the edit holds plain text. A text field keeps the edit to its width from the moment the field is known
// (also when the table opens after binding), so that what is typed is what is stored.
class LineEditBinding : public FieldBinding {
public:
    explicit LineEditBinding(QLineEdit* edit);

    // Lowers the edit's length limit to the width of a text field; a tighter limit of the edit's own stays.
    void LimitLength();

private:
    QLineEdit* edit_; // the edit bound
};

// Lowers an edit's length limit to the width of a text field (none: nothing changes); a tighter limit of
// the edit's own stays.
void LimitToFieldWidth(QLineEdit& edit, const db::FieldDef* field);

} // namespace ui
