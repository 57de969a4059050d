/*
 * Checks the update of the client master table, first through UpdateMandMaster directly and then
 * through the TFActY dialog that runs it. The fixture writes a small master table in the current
 * or an older layout. An update fills empty options, rebuilds an old layout and writes one
 * information file per numbered client. The tests read back the table, those files, the progress
 * steps and the message boxes collected in boxes_. The dialog needs its folder and kind set before
 * the button is pressed.
 */
#include "core/model/MandInfoFile.h"
#include "core/model/MandRec.h"
#include "platform/db/TableReplace.h"
#include "platform/settings/IniFile.h"
#include "yearend/FActY.h"
#include "yearend/MandMasterUpdate.h"
#include "yearend/YearEndFixture.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

// The order matters: the expected rows below are these columns joined with "|", so FNR comes first
// and FM9, the field an old layout lacks, last.
const QStringList kColumns = {"FNR",      "CURR",    "BILAN_MON", "EIN_UEB", "SOLL_IST",
                              "KUM_PROZ", "P_COUNT", "M_GAST",    "FM9"};

class FActYTest : public YearEndFixture {
protected:
    QString Master() const { return DataDir() + kMandantFileName; }

    // Three clients as older versions left them, and a row without number; the layout is the current one
    // or one without FM9.
    void MakeMaster(bool oldLayout) {
        // Leaving out FM9 is what makes the layout old and forces the update to rebuild the table.
        const auto fields =
            oldLayout ? OldLayout(TTableKind::Mandant, {"FM9"}) : CurrentFields(TTableKind::Mandant);
        // Client 002 has no start month and 001 has "12", so the two show an empty value and a
        // converted one apart. The row without number appears in neither the expected count nor
        // the expected rows.
        MakeTable(Master(), fields,
                  {{"FNR=001", "FIRMA=Alpha GmbH", "BILAN_MON=12"},
                   {"FNR=002", "FIRMA=Beta KG", "CURR=ATS", "SOLL_IST=1", "EIN_UEB=U"},
                   {"FNR=", "FIRMA=ohne Nummer"},
                   {"FNR=003", "FIRMA=Gamma", "BILAN_MON=4", "CURR=EUR", "KUM_PROZ=0.35", "M_GAST=T"}});
        for (const char* fnr : {"001", "002", "003"})
            ASSERT_TRUE(QDir().mkpath(DataDir() + fnr));
    }

    // A key of a client's information file.
    QString InfoValue(const QString& fnr, const QString& key) const {
        settings::IniFile ini(MandInfoFileName(DataDir(), fnr));
        return ini.Value("EAFSTAXY." + fnr, key).value_or("<none>");
    }
};

} // namespace

// The defaults fill only what is empty; the start month "12" becomes "1" for this program only.
TEST_F(FActYTest, EmptyOptionsGetTheirDefaultsAndTheInformationFilesAreWritten) {
    struct Case {
        const char* name;
        bool oldLayout;
        QString kind;
        QStringList expected;
    };
    // With kind "A" client 001 goes from an empty currency and month 12 to "001|EUR|1|E|...",
    // while 002 keeps its ATS, U and 1 and only gains month 1. With an empty kind 12 stays 12 and
    // the empty month of 002 stays empty.
    const std::vector<Case> cases = {
        {"from the main window",
         false,
         "A",
         {"001|EUR|1|E|0|0.00|0|F|F", "002|ATS|1|U|1|0.00|0|F|F", "003|EUR|4|E|0|0.35|0|T|F"}},
        {"from the reorganisation: the start month stays",
         false,
         "",
         {"001|EUR|12|E|0|0.00|0|F|F", "002|ATS||U|1|0.00|0|F|F", "003|EUR|4|E|0|0.35|0|T|F"}},
        {"an old layout is rebuilt first",
         true,
         "A",
         {"001|EUR|1|E|0|0.00|0|F|F", "002|ATS|1|U|1|0.00|0|F|F", "003|EUR|4|E|0|0.35|0|T|F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Master());
        // An old copy left by an earlier case would falsify the check on whether this case rebuilt
        // the table.
        QFile::remove(db::OldCopyPath(Master()));
        MakeMaster(c.oldLayout);
        std::vector<std::pair<int, int>> steps;
        const int count = UpdateMandMaster(DataDir(), c.kind,
                                           [&](int done, int total) { steps.emplace_back(done, total); });
        EXPECT_EQ(count, 3);
        // Progress starts with a step at 0 and then reports after each client; the total leaves
        // out the row without number.
        EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        EXPECT_EQ(TDmAZU::GetFileSignature(Master()), kSignatureMandant);
        EXPECT_EQ(RowsOf(Master(), kColumns), c.expected);
        // Only a rebuild leaves an old copy; filling defaults in a current layout does not.
        EXPECT_EQ(QFileInfo::exists(db::OldCopyPath(Master())), c.oldLayout);
        // Each client's information file holds its row as it is now.
        EXPECT_EQ(InfoValue("001", "CURR"), "EUR");
        EXPECT_EQ(InfoValue("001", "BILAN_MON"), c.kind.isEmpty() ? "12" : "1");
        EXPECT_EQ(InfoValue("002", "CURR"), "ATS");
        // The logical field reads as T from the table but is stored as 1 in the information file.
        EXPECT_EQ(InfoValue("003", "M_GAST"), "1");
        EXPECT_EQ(InfoValue("003", "PathDat"), DataDir());
    }
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

// One click runs the update, sets the result to Accepted and closes the dialog.
TEST_F(FActYTest, TheDialogRunsTheUpdateOnceAndThenCloses) {
    MakeMaster(true);
    TFActY fm;
    fm.SetConnectPath(DataDir());
    fm.SetArt("A");
    fm.show();
    EXPECT_EQ(fm.windowTitle(), "Mandantenstamm ");
    EXPECT_EQ(fm.Memo->toPlainText(),
              "Hier wird die Stammdatei aktualisiert \nund auf den neuesten Stand \ngebracht");
    EXPECT_EQ(fm.LbTbYName->text(), " " + DataDir() + "EAFSTAXY.DBF ");
    EXPECT_TRUE(fm.LbTbYName->font().bold());
    EXPECT_EQ(fm.BnExec->text(), "&Start");
    EXPECT_FALSE(fm.ProgressBar->isVisible());
    // The window is as wide as the path and its margin; nothing is cut.
    EXPECT_GE(fm.width(), fm.LbTbYName->fontMetrics().horizontalAdvance(fm.LbTbYName->text()) + 28);
    EXPECT_GE(fm.LbTbYName->width(), fm.LbTbYName->sizeHint().width());
    EXPECT_FALSE(testsupport::SavePicture(fm, "FActY").isEmpty());

    fm.BnExec->click();
    EXPECT_EQ(fm.Count(), 3);
    EXPECT_EQ(fm.result(), QDialog::Accepted);
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(fm.BnExec->text(), "&Schließen");
    EXPECT_EQ(fm.ProgressBar->maximum(), 3);
    EXPECT_EQ(fm.ProgressBar->value(), 3);
    // The finished run has hidden the dialog, so it is shown again for the second picture.
    fm.show();
    EXPECT_FALSE(testsupport::SavePicture(fm, "FActY-done").isEmpty());
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

// The old layout is needed here, since it is the rebuild that the second open handle blocks.
TEST_F(FActYTest, ARefusedRebuildIsShownAndTheDialogStays) {
    MakeMaster(true);
    const QByteArray before = testsupport::ReadFile(Master());
    auto other = db::DbfFile::Open(Master()); // another user has the table open
    TFActY fm;
    fm.SetConnectPath(DataDir());
    fm.SetArt("A");
    fm.show();
    fm.BnExec->click();
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].type, ui::MsgType::Error);
    EXPECT_TRUE(boxes_.texts()[0].contains("EAFSTAXY.DBF")) << boxes_.texts()[0].toStdString();
    EXPECT_EQ(fm.Count(), 0);
    EXPECT_TRUE(fm.isVisible());
    // Comparing all bytes proves that the refusal came before anything in the table was changed.
    EXPECT_EQ(testsupport::ReadFile(Master()), before);
    // The button now closes the dialog.
    EXPECT_EQ(fm.BnExec->text(), "&Schließen");
    fm.BnExec->click();
    EXPECT_FALSE(fm.isVisible());
    // Rejected tells the caller of a failed run apart from the Accepted of a completed one.
    EXPECT_EQ(fm.result(), QDialog::Rejected);
}
