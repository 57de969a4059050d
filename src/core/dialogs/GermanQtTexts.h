#pragma once

#include <QString>
#include <memory>

class QTranslator;

// The folder of Qt's translations and the name of the German translation of Qt's own texts in it.
QString QtTranslationsFolder();
inline constexpr char kGermanQtTexts[] = "qtbase_de";

// Qt's own texts (standard buttons, the file, folder and print dialogs) in German, and the German (Austria)
// locale as Qt's default for the names of months and days: loads the German
// translation of Qt's base libraries from Qt's translations folder and installs it in the application. The
// translator stays installed while it lives; nullptr when the translation is not there (the texts stay
// English then).
std::unique_ptr<QTranslator> InstallGermanQtTexts();
