#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <ostream>
#include <utility>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// Small helpers of the tests of the VAT return's files.
namespace vattest {

inline Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// A return with the slots given and every other slot 0.
inline TKZArray Slots(std::initializer_list<std::pair<int, const char*>> amounts) {
    TKZArray kz{};
    for (const auto& [slot, amount] : amounts)
        kz[size_t(slot)] = M(amount);
    return kz;
}

// Empty when xmllint finds the file valid against the schema of tests/data/vat, else what it says.
inline QString SchemaErrors(const QString& schema, const QString& file) {
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                        QStringLiteral(AZU_TEST_DATA_DIR "/vat/") + schema, file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardError()) + QStringLiteral(" (exit %1)").arg(p.exitCode());
}

// The names of the files in a folder, sorted.
inline QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace vattest
