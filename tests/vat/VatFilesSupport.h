#pragma once

#include "core/model/ClientYearTables.h"
#include "platform/base/Money.h"
#include "platform/db/Connection.h"
#include "vat/C_USTComp.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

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

// A bookings table at the path with one row per hash (column name to value); other columns stay blank.
inline bool WriteBookings(const QString& path, const std::vector<QVariantHash>& rows) {
    if (!CreateTableFmt(path, kCreateBuchungen, true))
        return false;
    db::Connection connection(QFileInfo(path).absolutePath() + u'/');
    for (const QVariantHash& row : rows) {
        QStringList columns = row.keys();
        columns.sort();
        QStringList params;
        QHash<QString, QVariant> values;
        for (const QString& column : columns) {
            params << u':' + column;
            values.insert(column, row.value(column));
        }
        connection.Execute(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                               .arg(QFileInfo(path).fileName(), columns.join(u','), params.join(u',')),
                           values);
    }
    return true;
}

// One booking of January 2023 of account kind 1.
inline QVariantHash Booking(const char* bsz, const char* kms, double proz, double bbr, double bst) {
    return {{"bsz", QString::fromLatin1(bsz)},
            {"kms", QString::fromLatin1(kms)},
            {"bea", QStringLiteral("1")},
            {"proz", proz},
            {"bbr", bbr},
            {"bst", bst},
            {"bne", bbr - bst},
            {"bm1", 0},
            {"bm2", 0},
            {"bmo", QStringLiteral(" 1")},
            {"bda", QDate(2023, 1, 15)}};
}

// January 2023: turnover at 20 % and 10 %, input tax, a supplier's credit note larger than the input
// tax (the negative total becomes code 067) and import VAT. Payable 330.00 with code 067 at -100.00.
inline std::vector<QVariantHash> January2023() {
    return {Booking("U", "1", 20, 1200, 200), Booking("U", "1", 10, 550, 50), Booking("V", "1", 20, 180, 30),
            Booking("V", "1", 20, -780, -130), Booking("E", "1", 20, 120, 20)};
}

// The names of the files in a folder, sorted.
inline QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace vattest
