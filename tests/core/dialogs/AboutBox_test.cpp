/*
 * Opens the about box and its logo frame in a program set up in a temporary folder and checks what
 * they show and what clicks on them do. The fixture replaces the functions that start programs and
 * open addresses with recorders, so a click ends in a list and not in a browser or mail program.
 * One test covers the labels, paths and folder grid, one the contacts read from the settings file,
 * and one the geometry of the logo frame.
 */
#include "core/dialogs/AboutSplash.h"
#include "core/dialogs/FmSysInfo.h"
#include "core/model/RegIni.h"
#include "platform/system/Launcher.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The about box of a program in a temporary folder, with the starts of other programs recorded.
class AboutBoxTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // The setter returns the starter in force until now, which is kept for TearDown. The
        // recorder returns true, so the caller sees a successful start.
        previousStarter_ = sys::SetProgramStarter([this](const sys::LaunchRequest& r) {
            started_.push_back(r);
            return true;
        });
        previousOpener_ = sys::SetUrlOpener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        // The recorders hold the fixture's this pointer, so the earlier functions must be back
        // before the fixture is destroyed.
        sys::SetProgramStarter(previousStarter_);
        sys::SetUrlOpener(previousOpener_);
        ProgramFixture::TearDown();
    }

    // With the starter replaced, this command is looked up but not run.
    ScopedEnv browser_{"BROWSER", QString("true")}; // a browser every machine has
    std::vector<sys::LaunchRequest> started_;
    std::vector<QUrl> opened_;
    testsupport::ScriptedMessages boxes_;

private:
    sys::ProgramStarter previousStarter_;
    sys::UrlOpener previousOpener_;
};

TEST_F(AboutBoxTest, ShowsVersionUserSystemAndFolders) {
    TAboutBox box("19. April 2024");
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.windowTitle(), "Hotline");
    EXPECT_EQ(box.size(), QSize(402, 510));
    ASSERT_EQ(box.Pages()->count(), 3);
    EXPECT_EQ(box.Pages()->tabText(0), "Hotline");
    EXPECT_EQ(box.Pages()->tabText(1), "Pfade");
    EXPECT_EQ(box.Pages()->tabText(2), "Extra-Info");
    EXPECT_EQ(box.Pages()->currentIndex(), 0);
    EXPECT_EQ(box.Label("LbVersion")->text(),
              QString("ADS-Version %1 - 19. April 2024").arg(AZU_PROJECT_VERSION));
    EXPECT_EQ(box.Label("LbUser")->text(), SystemUserName());
    EXPECT_FALSE(box.Label("LbUser")->text().isEmpty());
    EXPECT_TRUE(box.Label("LbOS")->text().startsWith(QSysInfo::prettyProductName()));
    EXPECT_TRUE(box.Label("LbMemory")->text().endsWith(" KB")) << box.Label("LbMemory")->text().toStdString();
    EXPECT_EQ(box.Label("LbMaker")->text(), "zarnWERK") << "the installation names no other maker";

    // Entries are parted by an empty line, and the first has a line break before it; that is why
    // the other captions are searched with two breaks in front.
    const QString memo = box.MemoPaths()->toPlainText();
    EXPECT_TRUE(memo.startsWith("\nProgramm :\t" + PathRec.ProgDir + "\n\n")) << memo.toStdString();
    for (const char* caption : {"Favoriten :\t", "Programme :\t", "Vorlagen :\t", "Starmenü :\t",
                                "Dokumente :\t", "Eigene Dateien :\t", "Autostart : \t", "Internet :\t"})
        EXPECT_TRUE(memo.contains("\n\n" + QString::fromUtf8(caption))) << caption;

    QTableWidget* grid = box.GridInfo();
    EXPECT_EQ(grid->rowCount(), 10);
    EXPECT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->item(0, 0)->text(), "Programmpfad");
    // The first rows of the grid must follow this order; of its ten rows, these six are compared
    // with PathRec.
    const QStringList folders = {PathRec.ProgDir, PathRec.ListDir, PathRec.ParamDir,
                                 PathRec.DllDir,  PathRec.TempDir, PathRec.AcroDir};
    for (int r = 0; r < folders.size(); ++r)
        EXPECT_EQ(grid->item(r, 1)->text(), folders[r]) << r;
    EXPECT_EQ(grid->rowHeight(0), 19);
    EXPECT_EQ(grid->columnWidth(0), 100);

    EXPECT_FALSE(testsupport::SavePicture(box, "AboutBox").isEmpty());
    box.Pages()->setCurrentIndex(1);
    // Lets the newly chosen page be laid out and painted before its picture is saved.
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SavePicture(box, "AboutBox-paths").isEmpty());
    box.Pages()->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SavePicture(box, "AboutBox-extra").isEmpty());
}

TEST_F(AboutBoxTest, ContactsAreSettingsOfTheInstallation) {
    // Without settings a click says what is missing and starts nothing.
    {
        TAboutBox box("19. April 2024");
        box.show();
        QApplication::processEvents();
        QTest::mouseClick(box.findChild<TFrSystem*>()->Image(), Qt::LeftButton);
        QTest::mouseClick(box.findChild<QLabel*>("PnEMail"), Qt::LeftButton);
    }
    // One message for each click, in the order of the clicks: the logo asks for the download
    // address, the panel for the support address.
    EXPECT_EQ(
        boxes_.texts(),
        (QStringList{"Keine Adresse für die Download-Seite eingestellt (\"Download_URL\" in \"ZARN.INI\")",
                     "Keine Support-Adresse eingestellt (\"Support_EMail\" in \"ZARN.INI\")"}));
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(opened_.empty());

    WriteParamIni("Hersteller", QString("Muster Software"), "ZARN.INI");
    WriteParamIni("Support_EMail", QString("hilfe@example.at"), "ZARN.INI");
    WriteParamIni("Download_URL", QString("https://example.at/download"), "ZARN.INI");
    // A new box is built after the settings are written, because the maker's name is expected in
    // its label as soon as it is shown.
    TAboutBox box("19. April 2024");
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.Label("LbMaker")->text(), "Muster Software");
    // The logo and the download picture open the page in the browser, the address its own argument.
    QTest::mouseClick(box.findChild<TFrSystem*>()->Image(), Qt::LeftButton);
    QTest::mouseClick(box.findChild<QLabel*>("ImDownload"), Qt::LeftButton);
    ASSERT_EQ(started_.size(), 2u);
    for (const sys::LaunchRequest& r : started_) {
        // BROWSER holds just the name of the command; the launch request must carry the full path
        // found for it.
        EXPECT_EQ(r.program, QStandardPaths::findExecutable("true"));
        EXPECT_EQ(r.arguments, QStringList{"https://example.at/download"});
    }
    // The e-mail panel opens the mail program.
    QTest::mouseClick(box.findChild<QLabel*>("PnEMail"), Qt::LeftButton);
    // The mail address goes through the address opener, not through the program starter. The fatal
    // check guards the index below.
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl("mailto:hilfe@example.at"));
}

TEST_F(AboutBoxTest, TheLogoFrameKeepsItsAmberStrip) {
    TFrSystem frame;
    EXPECT_EQ(frame.size(), QSize(395, 95));
    frame.resize(395, 95);
    frame.show();
    QApplication::processEvents();
    // The height of 95 is split without a gap: the picture takes rows 0 to 88, the strip the 6
    // rows from 89 on.
    EXPECT_EQ(frame.Strip()->geometry(), QRect(0, 89, 395, 6));
    EXPECT_EQ(frame.Strip()->palette().color(QPalette::Window), QColor(250, 216, 68));
    EXPECT_EQ(frame.Image()->geometry(), QRect(0, 0, 395, 89));
    EXPECT_EQ(frame.Image()->cursor().shape(), Qt::PointingHandCursor);
}

} // namespace
