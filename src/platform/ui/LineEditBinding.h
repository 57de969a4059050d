#pragma once

#include "platform/ui/FieldBinding.h"

class QLineEdit;

namespace ui {

// The binding of a line edit: the field shows as text in the user's format (FieldText), the text reads
// back as a value of the field (FieldValueFromText), and what the user types is a change. Without a field
// the edit holds plain text.
class LineEditBinding : public FieldBinding {
public:
    explicit LineEditBinding(QLineEdit* edit);
};

} // namespace ui
