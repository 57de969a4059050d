#include "core/dialogs/GermanQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

std::unique_ptr<QTranslator> InstallGermanQtTexts() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(kGermanQtTexts), QtTranslationsFolder()))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator;
}
