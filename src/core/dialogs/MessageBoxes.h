#pragma once

#include <QString>
#include <functional>

// An error box, resp. an information box, with an OK button; nothing for an empty text.
void ShowError(const QString& text);
void ShowInfo(const QString& text);
// Runs a command of a button or key: an AppException it raises is shown in the error box, and the answer
// is false.
bool ShowingErrors(const std::function<void()>& command);
