#include "platform/base/SystemErrorText.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportSheet.h"
#include "platform/settings/IniFile.h"
#include "platform/settings/RegistryStore.h"
#include "support/TestSupport.h"
#include "vat/UvaUpload.h"

#include <QDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TempFolder;

// A file written whole (a report's file, an upload file, the settings) whose folder cannot be synced once
// the new file has its name: the message says the file was written, with the cause, and the file holds what
// was written. A failure before (a full disk) keeps its cause too, and the old file stays.
TEST(WrittenFileMessages, EachSaysWhetherTheFileWasWrittenWithItsCause) {
    rpt::Report report;
    rpt::MemoryDataSource* source = nullptr;
    BuildAccountsReport(report, source);
    const struct {
        const char* name;
        const char* failed; // the message's start when nothing was written
        std::function<void(const QString& path, int round)> write;
    } cases[] = {
        {"bericht.pdf", "Die Datei '%1' kann nicht geschrieben werden",
         [&](const QString& path, int) { rpt::ExportPdf(report, path); }},
        {"bericht.txt", "Die Datei '%1' kann nicht geschrieben werden",
         [&](const QString& path, int) { rpt::ExportText(report, path); }},
        {"konten.xlsx", "Die Datei '%1' kann nicht geschrieben werden",
         [&](const QString& path, int) { rpt::ExportSpreadsheet(report, path); }},
        {"UVA_001.xml", "Datei '%1' konnte nicht geschrieben werden",
         [](const QString& path, int round) {
             SaveBytesWhole(path, "<xml n='" + QByteArray::number(round) + "'/>");
         }},
        {"ZARN.INI", "Die Datei \"%1\" kann nicht geschrieben werden",
         [](const QString& path, int round) {
             settings::IniFile ini(path);
             ini.SetValue("AZU", "x", QString::number(round));
             ini.Save();
         }},
        {"registry.ini", "Die Einstellungen können nicht in \"%1\" gespeichert werden",
         [](const QString& path, int round) {
             settings::RegValue value;
             value.dword = quint32(round);
             settings::RegistryStore(path).WriteValue("HKEY_CURRENT_USER\\Software\\Test", "x", value);
         }},
    };
    // the folder's files but the settings store's lock file, which stays by design
    const auto filesOf = [](const TempFolder& tmp) {
        QStringList files = testsupport::FolderEntries(tmp.path());
        files.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".lock")); });
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const QString path = tmp.file(c.name);
        c.write(path, 1);
        const QByteArray first = ReadFile(path);
        // the folder's sync fails after the rename
        QString error;
        {
            testsupport::FailingFolderSync failing(tmp.path());
            error = testsupport::ErrorOf([&] { c.write(path, 2); });
        }
        EXPECT_EQ(error,
                  QStringLiteral("Die Datei '%1' wurde geschrieben.\nDer Ordner '%2' kann nicht auf den "
                                 "Datenträger geschrieben werden: %3")
                      .arg(path, QDir::cleanPath(tmp.path()), SystemErrorText(EIO)))
            << error.toStdString();
        const QByteArray second = ReadFile(path);
        EXPECT_FALSE(second.isEmpty());
        if (QString(c.name).endsWith(".xml") || QString(c.name).endsWith(".INI") ||
            QString(c.name).endsWith(".ini")) {
            EXPECT_NE(second, first) << "the new content is in";
        }
        EXPECT_EQ(filesOf(tmp), QStringList{c.name}) << filesOf(tmp).join(' ').toStdString();
        // a full disk before the rename
        {
            testsupport::FileSizeLimit full(0);
            error = testsupport::ErrorOf([&] { c.write(path, 3); });
        }
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.failed).arg(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(SystemErrorText(EFBIG))) << error.toStdString();
        EXPECT_EQ(ReadFile(path), second);
        EXPECT_EQ(filesOf(tmp), QStringList{c.name}) << filesOf(tmp).join(' ').toStdString();
    }
}
