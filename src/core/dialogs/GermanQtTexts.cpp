#include "core/dialogs/GermanQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

std::unique_ptr<QTranslator> InstallGermanQtTexts() {
    // Month and day names in Qt's dialogs (the file dialog's dates, the calendar) follow the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kGermanQtTexts), QtTranslationsFolder()))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}
