#pragma once

#include <QString>

// An error box, resp. an information box, with an OK button; nothing for an empty text.
void ShowError(const QString& text);
void ShowInfo(const QString& text);
// "Diese Funktion ist noch nicht verfügbar." under the command's caption (without its '&').
void ShowNotAvailable(const QString& caption = {});
