#include "core/controls/BtnEdit.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/FileStore.h"
#include "support/WhenShown.h"
#include "support/XDisplay.h"
#include "yearend/ClientFiles.h"
#include "yearend/FmAppend.h"
#include "yearend/FmRest.h"
#include "yearend/YearEndFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <functional>
#include <random>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class ClientInsertTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        master_ = DataDir() + "EAFSTAXY.DBF";
        ASSERT_TRUE(CreateTableFmt(master_, kCreateMandant, false));
        AddMasterRow(master_, "003");
        other_ = Root() + "anderer/AZU/007/";
        QDir().mkpath(other_);
        MakeTable(other_ + "A007Y05U.DBF", CurrentFields(TTableKind::Buchungen), {});
        MakeTable(other_ + "A007Y05O.DBF", CurrentFields(TTableKind::Konten), {{"KNR=4000"}});
        MakeTable(other_ + "A007Y05P.DBF", CurrentFields(TTableKind::Gliederung), {});
        MakeTable(other_ + "A007Y05R.DBF", CurrentFields(TTableKind::Belegart), {});
    }

    QString Info(const QString& name, const QString& section, const QString& fnr) {
        testsupport::WriteFile(other_ + name,
                               QString("[EAFSTAXY.%1]\r\nFNR=%2\r\nFIRMA=Beta KG\r\nSTRASSE=Gasse "
                                       "1\r\nPLZ=1010\r\nOrt=Wien\r\n")
                                   .arg(section, fnr)
                                   .toLatin1());
        return other_ + name;
    }

    // The restore without its form: every file of the client, all or nothing as `works` says.
    AppendRestore Restore(bool works) {
        return [this, works](const QString& source, const QString& target, const QString&, const QString& fnr,
                             const QString&) {
            ++restores_;
            if (!works)
                return 0;
            QStringList names;
            for (const TListedFile& f : ListSetFiles(source, "A" + fnr + "????.DBF", "AZU"))
                if (!f.name.endsWith(".CDX")) // built anew
                    names << f.name;
            return RestoreFiles(source, target, names).size() == names.size() ? 9999 : 0;
        };
    }

    QString master_, other_;
    int restores_ = 0;
};

} // namespace

// The file and what it says decide: a good one inserts the client, every other one is refused before
// anything is written.
TEST_F(ClientInsertTest, OnlyAGoodFileInsertsTheClient) {
    const struct Case {
        const char* name;
        std::function<QString()> file;
        bool restoreWorks;
        const char* says; // empty: inserted
    } cases[] = {
        {"not A###AZUW.DBF", [&] { return Info("B007AZUW.DBF", "007", "007"); }, true, "Dateiname ungültig"},
        {"two digits", [&] { return Info("A07AZUW.DBF", "07", "07"); }, true, "Dateiname ungültig"},
        {"number used", [&] { return Info("A003AZUW.DBF", "003", "003"); }, true,
         "Die Mandantennummer '003' existiert bereits"},
        {"inner number differs", [&] { return Info("A008AZUW.DBF", "008", "009"); }, true,
         "passt nicht zum Dateinamen"},
        {"folder text in the file", [&] { return Info("A009AZUW.DBF", "009", "../../x"); }, true,
         "passt nicht zum Dateinamen"},
        {"restore fails", [&] { return Info("A007AZUW.DBF", "007", "007"); }, false,
         "Die Daten des Mandanten 007 wurden nicht übernommen, der Mandant wurde nicht eingefügt."},
        {"good", [&] { return Info("A007AZUW.DBF", "007", "007"); }, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = SqlCountFile(master_, "");
        const QString error = ErrorOf([&] { InsertClient(DataDir(), c.file(), Restore(c.restoreWorks)); });
        if (*c.says) {
            EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
            EXPECT_EQ(SqlCountFile(master_, ""), rows);
            EXPECT_EQ(QDir(DataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"001"});
            EXPECT_FALSE(QFileInfo::exists(Root() + "x"));
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(SqlCountFile(master_, "(fnr = '007') AND (firma = 'Beta KG')"), 1);
            EXPECT_EQ(ReadFile(DataDir() + "007/A007Y05O.DBF").size(),
                      ReadFile(other_ + "A007Y05O.DBF").size());
            EXPECT_FALSE(QFileInfo::exists(DataDir() + "007/A007AZUW.DBF"));
        }
    }
    EXPECT_EQ(restores_, 2); // only the last two got as far as the restore
}

// The data folder not synced once the client is in: the message says the client is inserted, and it is.
TEST_F(ClientInsertTest, AFolderNotSyncedAfterTheInsertSaysTheClientIsIn) {
    const QString file = Info("A007AZUW.DBF", "007", "007");
    const QString error = ErrorOf([&] {
        InsertClient(DataDir(), file, Restore(true), [&](TInsertStep step) {
            if (step == TInsertStep::RowAppended)
                store::SetFailingSyncForTest(DataDir());
        });
    });
    store::SetFailingSyncForTest({});
    EXPECT_TRUE(error.startsWith("Der Mandant 007 ist eingefügt.\nDer Ordner '")) << error.toStdString();
    EXPECT_EQ(SqlCountFile(master_, "(fnr = '007') AND (firma = 'Beta KG')"), 1);
    EXPECT_EQ(ReadFile(DataDir() + "007/A007Y05O.DBF").size(), ReadFile(other_ + "A007Y05O.DBF").size());
}

// Through the form: the file's values are shown, the restore form runs on its own listing and the client
// is inserted; the same path cannot be inserted twice.
TEST_F(ClientInsertTest, TheFormInsertsThroughTheRestoreForm) {
    const QString file = Info("A007AZUW.DBF", "007", "007");
    TFmAppend form(DataDir(), RestoreForAppend);
    ScriptedMessages messages;
    form.SetPath(QDir::toNativeSeparators(file));
    EXPECT_EQ(form.LbFNr->text(), " 007 ");
    EXPECT_EQ(form.LbFirma->text(), " Beta KG ");
    EXPECT_EQ(form.LbOrt->text(), " 1010 Wien ");
    EXPECT_EQ(form.StatusBar->text(), " Ziel : " + QDir::toNativeSeparators(DataDir() + "007/"));
    ASSERT_TRUE(form.BnMerge->isEnabled());
    // The restore's status line and hint name the client's folder, not the private one it fills first.
    QString hint, status;
    testsupport::WhenShown<TFmRest> copy([&](TFmRest& rest) {
        hint = rest.BnStart->toolTip();
        rest.BnStart->click();
        status = rest.StMsg->text();
    });
    form.EdBtnPath->setText(QDir::toNativeSeparators(file));
    form.BnMerge->click();
    EXPECT_TRUE(copy.shown());
    const QString client = QDir::toNativeSeparators(DataDir() + "007/");
    EXPECT_TRUE(status.endsWith(" --> " + client)) << status.toStdString();
    EXPECT_TRUE(hint.endsWith("nach '" + client + "' kopieren")) << hint.toStdString();
    EXPECT_FALSE(status.contains("insert~") || hint.contains("insert~"));
    EXPECT_EQ(SqlCountFile(master_, "(fnr = '007')"), 1);
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "007/A007Y05U.DBF"));
    form.SetPath(QDir::toNativeSeparators(file));
    EXPECT_FALSE(form.BnMerge->isEnabled());
}

// A file of the source that is not a table of its kind stops the insert before anything is written, and
// the refusal names it; the restore form never opens.
TEST_F(ClientInsertTest, AFileThatIsNoTableStopsTheWholeInsert) {
    std::mt19937 rng(4);
    QByteArray noise(700, '\0');
    for (char& c : noise)
        c = char(rng());
    testsupport::WriteFile(other_ + "A007Y24P.DBF", noise);
    MakeTable(other_ + "A007Y24U.DBF", CurrentFields(TTableKind::Buchungen), {});
    MakeTable(other_ + "A007Y24O.DBF", CurrentFields(TTableKind::Konten), {{"KNR=4000"}});
    MakeTable(other_ + "A007Y24R.DBF", CurrentFields(TTableKind::Belegart), {});
    const QString file = Info("A007AZUW.DBF", "007", "007");
    const auto everything = [&] {
        return QDir(DataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = everything();
    const QByteArray masterBefore = ReadFile(master_);
    TFmAppend form(DataDir(), RestoreForAppend);
    ScriptedMessages messages;
    form.EdBtnPath->setText(QDir::toNativeSeparators(file));
    ASSERT_TRUE(form.BnMerge->isEnabled());
    testsupport::WhenShown<TFmRest> copy([](TFmRest& rest) { rest.BnStart->click(); });
    form.BnMerge->click();
    EXPECT_FALSE(copy.shown());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QDir::toNativeSeparators(other_ + "A007Y24P.DBF")))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(SqlCountFile(master_, "(fnr = '007')"), 0);
    EXPECT_EQ(ReadFile(master_), masterBefore);
    EXPECT_EQ(everything(), before);
}

namespace {

// The next line the process prints, without the messages it reports ("said ..."); empty when none comes in
// time.
QString NextLine(QProcess& process, int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        while (process.canReadLine()) {
            const QString line = QString::fromUtf8(process.readLine()).trimmed();
            if (!line.startsWith("said "))
                return line;
        }
        process.waitForReadyRead(100);
    }
    return {};
}

// Keys typed through the X server of `display` into the window that has the keyboard.
bool XdoTool(const QString& display, const QStringList& arguments) {
    QProcess xdotool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    xdotool.setProcessEnvironment(env);
    xdotool.start(QStandardPaths::findExecutable("xdotool"), arguments);
    return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
}

} // namespace

// On a desktop: a path typed into the file dialog and taken with Enter closes the dialog with its list of
// completions, and Enter then presses the focused "&Einfügen".
TEST_F(ClientInsertTest, OnADesktopEnterAfterATypedPathReachesEinfuegen) {
    const testsupport::XDisplay desktop(true);
    if (desktop.Display().isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no Xvfb, openbox and xdotool here";
    const QString file = Info("A007AZUW.DBF", "007", "007");
    for (const char* name : {"A007Y23U.DBF", "A007Y24U.DBF"}) // more to complete
        testsupport::WriteFile(other_ + name, "");
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", desktop.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    worker.setProcessEnvironment(env);
    worker.start(QStringLiteral(AZU_TEST_WORKER), {"append", DataDir()});
    ASSERT_EQ(NextLine(worker, 60000), "dialog") << worker.readAllStandardError().toStdString();
    // the folder, then the name a few letters at a time, as a user types with the list showing
    ASSERT_TRUE(XdoTool(desktop.Display(), {"type", "--delay", "40", other_ + "A007"}));
    ASSERT_EQ(NextLine(worker, 30000), "list") << "the dialog offers the names";
    ASSERT_TRUE(XdoTool(desktop.Display(), {"type", "--delay", "40", "AZUW.DBF"}));
    ASSERT_TRUE(XdoTool(desktop.Display(), {"key", "Return"}));
    EXPECT_EQ(NextLine(worker, 30000), "closed BnMerge 0") << "the focus on \"&Einfügen\", no list open";
    ASSERT_TRUE(XdoTool(desktop.Display(), {"key", "Return"}));
    EXPECT_EQ(NextLine(worker, 30000), QString::fromUtf8("Einfügen"));
    worker.waitForFinished(30000);
    EXPECT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}
