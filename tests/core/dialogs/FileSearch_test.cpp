/*
 * Runs the file search and the two dialogs built on it against a folder tree created afresh for
 * each test. The walk is tested first on its own, through its callbacks for visited folders and
 * finds, and then through the dialogs' actions, lists and results. A started search processes
 * events while it walks and returns when it has ended, so a test that wants to act in the middle
 * must set a timer before starting it. The client-master dialog also keeps its finds in numbered
 * registry values, which tests read after the dialog has closed.
 */
#include "core/dialogs/FileSearch.h"
#include "core/dialogs/FmSearchFileY.h"
#include "core/dialogs/FmSearchR.h"

#include "core/model/CountTexts.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/system/Drives.h"
#include "platform/system/Format.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

// A table file is sized as header plus rows: 3 clients make 1536 + 3 * 496 = 3024 bytes.
constexpr qint64 kHeader = 1536;
constexpr qint64 kRow = 496;

// A small machine of two drives for the searches. Drive "c/" (the home folder's) holds:
//   a/Kanzlei-AZU/EAFSTAXY.DBF     3 clients          with the folder word
//   b/AZU/eafstaxy.dbf             10 clients         with the word, spelt as on a Windows disk
//   c/Sicherung/EAFSTAXY.DBF       1 client           without the word
//   d/AZU/EAFSTAXY.DBF/            a folder of that name
//   .versteckt/AZU/EAFSTAXY.DBF    in a hidden folder
//   schleife/zurueck -> ..         a link loop
//   schleife/alles -> c/           a link to the drive's root
//   bin/evince (a program), share/evince (no program), bin/okular -> evince (a link to a program)
//   mnt/                           the mount point of drive "d/"
// Drive "d/" is mounted at c/mnt/ and holds AZU/EAFSTAXY.DBF (2 clients) and opt/okular (a program).
// Its path holds no "AZU" of its own, so only the folders above decide the folder word.
class SearchTree : public ProgramFixture {
protected:
    // The base fixture is set up first and torn down last, so its environment is there for as long
    // as the tree is used.
    void SetUp() override {
        ProgramFixture::SetUp();
        // The random suffix could itself spell the folder word in some mix of cases. Each path
        // below would then contain it, and the copy in c/Sicherung would wrongly count as a match,
        // so the name is drawn again until it is free of the word.
        do
            root_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/suche-XXXXXX");
        while (root_->path().toUpper().contains("AZU"));
        Master("a/Kanzlei-AZU/EAFSTAXY.DBF", 3);
        Master("b/AZU/eafstaxy.dbf", 10);
        Master("c/Sicherung/EAFSTAXY.DBF", 1);
        // A folder that bears the table's name: the walk must not report it as a file.
        QDir().mkpath(C() + "d/AZU/EAFSTAXY.DBF");
        Master(".versteckt/AZU/EAFSTAXY.DBF", 1);
        QDir().mkpath(C() + "schleife");
        // A relative link target is resolved from the link's own folder, so this one leads from
        // schleife/ back up to c/.
        QFile::link("..", C() + "schleife/zurueck");
        QFile::link(C(), C() + "schleife/alles");
        Program(C() + "bin/evince");
        testsupport::WriteFile(C() + "share/evince", "no program");
        QFile::link("evince", C() + "bin/okular");
        // Drive d/ is filled through paths below c/, because its mount point lies inside that
        // drive. A walk of c/ that does not skip mnt/ would reach these files too.
        Master("mnt/AZU/EAFSTAXY.DBF", 2);
        Program(C() + "mnt/opt/okular");
        // The lister refers to this fixture, so TearDown has to put the old one back before the
        // object goes away.
        previous_ = sys::SetDriveLister([this] { return QStringList{C(), D()}; });
    }
    void TearDown() override {
        sys::SetDriveLister(previous_);
        ProgramFixture::TearDown();
    }

    // Both roots end in a slash, so relative names can be appended directly, and the expected
    // paths compare equal to the reported ones.
    QString C() const { return root_->path() + "/c/"; }
    QString D() const { return C() + "mnt/"; }
    // Blanks are enough as content, because the tests expect the client count to follow from the
    // size. Calling it again for the same path replaces the table, as the empty-table test does.
    void Master(const QString& rel, int clients) {
        testsupport::WriteFile(C() + rel, QByteArray(kHeader + clients * kRow, ' '));
    }
    // Adds the owner's execute bit to whatever rights the new file has. That bit is what separates
    // bin/evince from share/evince, which is written without it.
    static void Program(const QString& path) {
        testsupport::WriteFile(path, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    // The finds of a walk, in the order found.
    static QStringList Walk(TFileSearch& search, const QStringList& drives) {
        QStringList finds;
        // The callback refers to the local list, which is gone after the return. A search object
        // may be walked again through this helper, which sets a new callback, but not directly.
        search.found = [&finds](const QString& file) { finds << file; };
        search.SearchDrives(drives);
        return finds;
    }

    std::unique_ptr<QTemporaryDir> root_;
    sys::DriveLister previous_;
};

TEST_F(SearchTree, TheWalkFindsTheTablesInFoldersWithTheWordOnce) {
    const struct {
        const char* what;
        const char* word;
        QStringList names;
        bool programs;
        bool bothDrives;
        QStringList expected; // below C()
    } cases[] = {
        {"two data folders with the word, not the copy without it",
         "AZU",
         {"EAFSTAXY.DBF"},
         false,
         false,
         {"a/Kanzlei-AZU/EAFSTAXY.DBF", "b/AZU/eafstaxy.dbf"}},
        {"without a word every copy",
         "",
         {"EAFSTAXY.DBF"},
         false,
         false,
         {"a/Kanzlei-AZU/EAFSTAXY.DBF", "b/AZU/eafstaxy.dbf", "c/Sicherung/EAFSTAXY.DBF"}},
        {"the other drive from its own root, once",
         "AZU",
         {"EAFSTAXY.DBF"},
         false,
         true,
         {"a/Kanzlei-AZU/EAFSTAXY.DBF", "b/AZU/eafstaxy.dbf", "mnt/AZU/EAFSTAXY.DBF"}},
        {"programs only, a link to a program counts",
         "",
         {"evince", "okular"},
         true,
         true,
         {"bin/evince", "bin/okular", "mnt/opt/okular"}},
        {"nothing of that name", "", {"acroread"}, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFileSearch search;
        search.fileNames = c.names;
        search.folderWord = c.word;
        search.executablesOnly = c.programs;
        // Skipping applies to the mount point met during the walk of c/. Given as a root of its
        // own, d/ is still searched, so with both drives its table appears exactly once.
        search.skipped = {D()}; // the mount point of drive d/
        int visits = 0;
        search.visiting = [&visits](const QString&) { ++visits; };
        QStringList finds = Walk(search, c.bothDrives ? QStringList{C(), D()} : QStringList{C()});
        // Sorted because this test is about which files are found, not in which order.
        finds.sort();
        QStringList expected;
        for (const QString& rel : c.expected)
            expected << C() + rel;
        EXPECT_EQ(finds, expected);
        // Counting visited folders shows that the walk really went through the tree. Without this,
        // the case that expects no finds would also pass if the search gave up at once.
        EXPECT_GT(visits, 10);
    }
}

TEST_F(SearchTree, NoDeeperOnceDescendingStopsAndNothingMoreOnceStopped) {
    TFileSearch search;
    search.fileNames = {"EAFSTAXY.DBF"};
    search.skipped = {D()};
    QStringList visited;
    // The callback changes the search it is called from: descend is cleared while a/Kanzlei-AZU/
    // is being visited, before that folder's find is reported.
    search.visiting = [&](const QString& folder) {
        visited << folder;
        if (folder == C() + "a/Kanzlei-AZU/")
            search.descend = false;
    };
    const QStringList finds = Walk(search, {C()});
    // the folder that was being searched keeps its find; its parents go no further
    EXPECT_EQ(finds, QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF"});
    // b/ is a sibling of a/, not a folder below it: clearing descend also keeps the parents from
    // going on to their remaining subfolders.
    EXPECT_FALSE(visited.contains(C() + "b/"));

    // The flag is set at the very first folder, so nothing may be reported from there or from the
    // second drive.
    TFileSearch stopped;
    stopped.fileNames = {"EAFSTAXY.DBF"};
    stopped.visiting = [&](const QString&) { stopped.stopped = true; };
    EXPECT_EQ(Walk(stopped, {C(), D()}), QStringList{});
}

// Whole rows behind the header count, the rest is cut off: 1536 + 3 * 496 + 495 bytes still give
// 3. Sizes below the header, such as 1000, give 0 and not a negative number.
TEST(FileSearchEstimate, ClientsOfAClientMasterTableBySize) {
    const struct {
        qint64 bytes;
        qint64 clients;
    } cases[] = {{0, 0},
                 {1000, 0},
                 {1536, 0},
                 {1536 + 495, 0},
                 {1536 + 496, 1},
                 {1536 + 3 * 496, 3},
                 {1536 + 3 * 496 + 495, 3},
                 {1537 + 999 * 496, 999}};
    for (const auto& c : cases)
        EXPECT_EQ(EstimatedClients(c.bytes), c.clients) << c.bytes;
}

// --- the client-master search -------------------------------------------------------------------------

class MasterSearch : public SearchTree {
protected:
    testsupport::GermanFormat german_;
    // Records the message boxes; the test for the new data folder expects none on success and one
    // on failure.
    testsupport::ScriptedMessages messages_;
};

// The dialog as it stands once its pending layout is done.
void Picture(QWidget& dlg, const char* name) {
    QApplication::processEvents();
    testsupport::SavePicture(dlg, name);
}

// Starts the search and runs `act` once, at the first moment the running search has a find.
void SearchWithFirstFind(TFmSearch& dlg, const std::function<void()>& act) {
    // An interval of 0 fires each time events are processed. The timer has to start before the
    // trigger, because the search runs inside that call. It is stopped before the action, so that
    // events processed by the action cannot start it a second time. If there is no find, the
    // action never runs.
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dlg.LbFiles->count() > 0) {
            watch.stop();
            act();
        }
    });
    watch.start();
    dlg.AcStart->trigger();
}

// The index is written with at least two digits: 0 reads Search_Path_00 and 15 reads
// Search_Path_15. A missing value comes back as an empty string.
QString Remembered(int i) {
    return ReadRegValue(RegCurrentUser, GetProgRegKey(), QString::asprintf("Search_Path_%.2d", i), QString())
        .toString();
}

TEST_F(MasterSearch, TheDialogBeforeASearch) {
    // The third argument decides whether the button for a new data folder is shown, the fourth
    // whether the statistics line may appear.
    TFmSearchFileY dlg("Stammdatei AZU suchen [EAFSTAXY.DBF]", "AZU", true, true);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Stammdatei AZU suchen [EAFSTAXY.DBF]");
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(dlg.property("HelpContext").toInt(), 1020);
    QStringList tools;
    for (QAction* a : dlg.TbTools->actions())
        tools << a->text();
    EXPECT_EQ(tools, (QStringList{"&Datei übernehmen", "&Suche starten", "  &Neu anlegen  ", "&Abbrechen",
                                  "Schließen"}));
    auto* newButton = qobject_cast<QToolButton*>(dlg.TbTools->widgetForAction(dlg.AcNew));
    ASSERT_NE(newButton, nullptr);
    EXPECT_EQ(newButton->text(), "  &Neu anlegen  ");
    EXPECT_FALSE(dlg.AcTake->isEnabled());
    EXPECT_TRUE(dlg.AcStart->isEnabled());
    EXPECT_FALSE(dlg.AcCancel->isEnabled());
    EXPECT_EQ(dlg.AcStart->toolTip(), " Suchvorgang starten ");
    EXPECT_EQ(dlg.AcCancel->toolTip(), " Suchvorgang abbrechen ");
    EXPECT_EQ(dlg.AcClose->shortcut(), QKeySequence(Qt::Key_Escape));
    // The folder word is appended straight to ProgDir, which therefore has to end in a slash.
    EXPECT_EQ(dlg.AcNew->toolTip(), QString("Datei im Verzeichnis '%1AZU/' anlegen").arg(PathRec.ProgDir));
    EXPECT_FALSE(dlg.LbFiles->isVisible()) << "no finds yet";
    EXPECT_FALSE(dlg.StInfo->isVisible());
    EXPECT_EQ(dlg.PnPath->text(), "Suchpfad");
    EXPECT_EQ(dlg.LbFiles->toolTip(), "Wähle eine Datei aus");
    Picture(dlg, "FmSearchFileY-start");
    // Escape is "Schließen"
    testsupport::ActivateWindow(dlg);
    // Qt matches a shortcut only in the active window, hence the activation just before.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Result(), "");

    TFmSearchFileY hidden("Suche", "AZU", false, true);
    hidden.show();
    EXPECT_FALSE(hidden.TbTools->widgetForAction(hidden.AcNew)->isVisible());
}

TEST_F(MasterSearch, TwoDataFoldersAreListedAndTheClickedOneTaken) {
    TFmSearchFileY dlg("Stammdatei AZU suchen [EAFSTAXY.DBF]", "AZU", true, true);
    dlg.show();
    dlg.AcStart->trigger();
    // The order is part of the check: drive c/ comes first, then d/. The table below mnt/ is
    // listed once, although it can be reached from both drives.
    EXPECT_EQ(dlg.Finds(), (QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF", C() + "b/AZU/eafstaxy.dbf",
                                        C() + "mnt/AZU/EAFSTAXY.DBF"}));
    EXPECT_TRUE(dlg.LbFiles->isVisible());
    EXPECT_TRUE(dlg.StInfo->isVisible());
    EXPECT_FALSE(dlg.StBar->isVisible()) << "the searched folder is gone with the search";
    EXPECT_FALSE(dlg.AcStart->isEnabled()) << "a search runs once";
    EXPECT_FALSE(dlg.AcCancel->isEnabled());
    EXPECT_TRUE(dlg.AcClose->isVisible());
    EXPECT_FALSE(dlg.AcTake->isEnabled()) << "nothing chosen yet";
    // Triggering a disabled action does nothing, so the dialog has to stay open.
    dlg.AcTake->trigger();
    EXPECT_TRUE(dlg.isVisible());

    QListWidgetItem* second = dlg.LbFiles->item(1);
    // Setting the current item in code raises no itemClicked, so the signal is emitted by hand
    // after it.
    dlg.LbFiles->setCurrentItem(second);
    emit dlg.LbFiles->itemClicked(second);
    // The file has 1536 + 10 * 496 = 6496 bytes, which the estimate turns back into 10 clients.
    EXPECT_EQ(dlg.PnCount->text(), "10 Datensätze");
    const QString file = C() + "b/AZU/eafstaxy.dbf";
    EXPECT_EQ(dlg.PnDate->text(),
              "vom " + txt::FormatDateTime("d. mmmm yyyy - hh:nn:ss", QFileInfo(file).lastModified()));
    EXPECT_EQ(dlg.AcTake->toolTip(), QString(" Pfad %1 übernehmen ").arg(file));
    EXPECT_TRUE(dlg.AcTake->isEnabled());
    Picture(dlg, "FmSearchFileY-finds");
    // a double click takes the find
    emit dlg.LbFiles->itemDoubleClicked(second);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The result is the folder of the find with its slash, not the table file itself.
    EXPECT_EQ(dlg.Result(), C() + "b/AZU/");
}

TEST_F(MasterSearch, ASingleFindIsChosenAtOnceWithItsClientCount) {
    // Only the first data folder is left.
    QDir(C() + "b").removeRecursively();
    // The lister still names this folder as a drive, so the search also has to get past a root
    // that no longer exists.
    QDir(C() + "mnt").removeRecursively();
    TFmSearchFileY dlg("Suche", "AZU", true, true);
    dlg.show();
    dlg.AcStart->trigger();
    ASSERT_EQ(dlg.Finds(), QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF"});
    // Nobody has clicked: a single find is selected by the search itself, which also fills in the
    // count and date and enables taking it.
    EXPECT_EQ(dlg.SelectedFind(), C() + "a/Kanzlei-AZU/EAFSTAXY.DBF");
    EXPECT_EQ(dlg.PnCount->text(), RecordCountText(3));
    EXPECT_EQ(dlg.PnCount->text(), "3 Datensätze");
    EXPECT_TRUE(dlg.PnDate->text().startsWith("vom "));
    EXPECT_TRUE(dlg.AcTake->isEnabled());
    Picture(dlg, "FmSearchFileY-single");
    dlg.AcTake->trigger();
    EXPECT_EQ(dlg.Result(), C() + "a/Kanzlei-AZU/");
}

TEST_F(MasterSearch, AnEmptyTableShowsNoDate) {
    QDir(C() + "b").removeRecursively();
    QDir(C() + "mnt").removeRecursively();
    // Rewrites the one remaining match with just its header, 1536 bytes, which makes 0 clients
    // while the file still counts as a find.
    Master("a/Kanzlei-AZU/EAFSTAXY.DBF", 0);
    TFmSearchFileY dlg("Suche", "AZU", true, false);
    dlg.show();
    dlg.AcStart->trigger();
    EXPECT_EQ(dlg.PnCount->text(), "Keine Datensätze");
    EXPECT_EQ(dlg.PnDate->text(), "");
    EXPECT_FALSE(dlg.StInfo->isVisible()) << "the opener did not allow the statistics";
}

TEST_F(MasterSearch, AbbrechenBeforeAnythingWasFoundClosesTheDialog) {
    TFmSearchFileY dlg("Suche", "AZU", true, true);
    dlg.show();
    // Pressed while the search looks at its first folder.
    QTimer::singleShot(0, &dlg, [&dlg] {
        // While the search runs, cancelling takes the place of closing: one action is enabled, the
        // other is out of sight.
        EXPECT_TRUE(dlg.Searching());
        EXPECT_TRUE(dlg.AcCancel->isEnabled());
        EXPECT_FALSE(dlg.AcClose->isVisible());
        dlg.AcCancel->trigger();
    });
    // The timer set above fires inside this call. When trigger() returns, the cancelled search has
    // already ended, so the state below is final.
    dlg.AcStart->trigger();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Result(), "");
    EXPECT_EQ(dlg.Finds(), QStringList{}) << "the search ended with the dialog";
    EXPECT_EQ(Remembered(0), "");
}

TEST_F(MasterSearch, AbbrechenAfterAFindGoesNoDeeper) {
    TFmSearchFileY dlg("Suche", "AZU", true, true);
    dlg.show();
    // With a find in the list, cancelling ends the search but not the dialog, unlike a cancel
    // before the first find. It can be pressed once, then it is disabled.
    SearchWithFirstFind(dlg, [&dlg] {
        dlg.AcCancel->trigger();
        EXPECT_FALSE(dlg.AcCancel->isEnabled());
    });
    EXPECT_TRUE(dlg.isVisible());
    // The tables in b/ and on drive d/ are missing because the walk was cut short at the first
    // find.
    EXPECT_EQ(dlg.Finds(), QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF"});
    EXPECT_TRUE(dlg.AcClose->isVisible());
    EXPECT_TRUE(dlg.AcNew->isEnabled());
}

TEST_F(MasterSearch, TakingAFindWhileTheSearchRunsEndsIt) {
    TFmSearchFileY dlg("Suche", "AZU", true, true);
    dlg.show();
    SearchWithFirstFind(dlg, [&dlg] {
        QListWidgetItem* first = dlg.LbFiles->item(0);
        dlg.LbFiles->setCurrentItem(first);
        emit dlg.LbFiles->itemClicked(first);
        // Accepts the dialog from inside the running search. The search has to notice this and
        // stop, or it would go on filling the list of a closed dialog.
        dlg.AcTake->trigger();
    });
    EXPECT_FALSE(dlg.Searching());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Result(), C() + "a/Kanzlei-AZU/");
    EXPECT_EQ(dlg.Finds(), QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF"}) << "no search after the choice";
}

TEST_F(MasterSearch, TheListedTablesComeBackWithoutTheVanishedOnes) {
    {
        // The inner scope destroys this dialog before the next one opens, so what the second one
        // lists can come only from the registry.
        TFmSearchFileY dlg("Suche", "AZU", true, true);
        dlg.show();
        dlg.AcStart->trigger();
        ASSERT_EQ(dlg.Finds().size(), 3);
        dlg.AcClose->trigger();
    }
    // Slots are numbered from 00 in list order, and the slot after the last find stays empty.
    EXPECT_EQ(Remembered(0), C() + "a/Kanzlei-AZU/EAFSTAXY.DBF");
    EXPECT_EQ(Remembered(1), C() + "b/AZU/eafstaxy.dbf");
    EXPECT_EQ(Remembered(2), C() + "mnt/AZU/EAFSTAXY.DBF");
    EXPECT_EQ(Remembered(3), "");
    // One table is gone by the next opening; a folder stands where a file was remembered.
    QFile::remove(C() + "b/AZU/eafstaxy.dbf");
    WriteRegValue(RegCurrentUser, GetProgRegKey(), "Search_Path_03", C() + "d/AZU/EAFSTAXY.DBF");
    {
        TFmSearchFileY dlg("Suche", "AZU", true, true);
        dlg.show();
        // A gap does not end the reading: slot 01 names a deleted file and slot 03 a folder, so
        // both are dropped, while slot 02 is still listed.
        EXPECT_EQ(dlg.Finds(),
                  (QStringList{C() + "a/Kanzlei-AZU/EAFSTAXY.DBF", C() + "mnt/AZU/EAFSTAXY.DBF"}));
        EXPECT_TRUE(dlg.LbFiles->isVisible());
        EXPECT_TRUE(dlg.StInfo->isVisible());
        // Remembered finds do not count as a search, so one can still be started.
        EXPECT_TRUE(dlg.AcStart->isEnabled());
        Picture(dlg, "FmSearchFileY-remembered");
        dlg.reject();
    }
    // Closing writes what was listed, and nothing else.
    EXPECT_EQ(Remembered(1), C() + "mnt/AZU/EAFSTAXY.DBF");
    // The list is written again from slot 00. The table on d/ moves from slot 02 to 01, and the
    // slots behind it are emptied so that old entries cannot come back.
    EXPECT_EQ(Remembered(2), "");
    EXPECT_EQ(Remembered(3), "");
}

TEST_F(MasterSearch, SixteenFindsAreRemembered) {
    // Twenty more folders, e/AZU00 to e/AZU19, make 23 finds together with the three of the basic
    // tree.
    for (int i = 0; i < 20; ++i)
        Master(QString("e/AZU%1/EAFSTAXY.DBF").arg(i, 2, 10, QChar('0')), 1);
    {
        TFmSearchFileY dlg("Suche", "AZU", true, true);
        dlg.show();
        dlg.AcStart->trigger();
        EXPECT_EQ(dlg.Finds().size(), 23);
        dlg.reject();
    }
    // Slots 00 and 01 hold the tables in a/ and b/, so slot n holds e/AZU(n - 2), and the last
    // one, 15, holds e/AZU13.
    EXPECT_EQ(Remembered(15), C() + "e/AZU13/EAFSTAXY.DBF");
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetProgRegKey(), "Search_Path_16", QString()).toString(), "");
    TFmSearchFileY again("Suche", "AZU", true, true);
    again.show();
    EXPECT_EQ(again.Finds().size(), 16);
}

TEST_F(MasterSearch, NeuAnlegenMakesTheDataFolderInTheProgramFolder) {
    TFmSearchFileY dlg("Suche", "AZU", true, true);
    dlg.show();
    // The folder must be absent beforehand, otherwise finding it later would not show that the
    // action made it.
    ASSERT_FALSE(QFileInfo::exists(PathRec.ProgDir + "AZU"));
    dlg.AcNew->trigger();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Result(), PathRec.ProgDir + "AZU/");
    EXPECT_TRUE(QFileInfo(PathRec.ProgDir + "AZU").isDir());
    EXPECT_TRUE(messages_.texts().isEmpty());

    // A program folder nobody may write to: the dialog says so and stays open.
    QFile::setPermissions(PathRec.ProgDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Another folder word is needed here, because the AZU folder exists by now and would not have
    // to be created.
    TFmSearchFileY locked("Suche", "NEU", true, true);
    locked.show();
    locked.AcNew->trigger();
    // Write access is given back before the checks, so a failed expectation cannot leave the
    // program folder locked.
    QFile::setPermissions(PathRec.ProgDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) { // root may write anyway
        EXPECT_TRUE(locked.isVisible());
        EXPECT_EQ(locked.Result(), "");
        EXPECT_EQ(
            messages_.texts(),
            QStringList{QString("Verzeichnis '%1NEU/' kann nicht angelegt werden").arg(PathRec.ProgDir)});
    }
}

// --- the reader search --------------------------------------------------------------------------------

class ReaderSearch : public SearchTree {};

TEST_F(ReaderSearch, TheHomeDriveOnlyOrEveryDrive) {
    const struct {
        bool driveC;
        bool acrobat;
        const char* caption;
        QStringList expected; // below C()
    } cases[] = {
        {true,
         false,
         "Acrobat evince, okular, atril, xreader, qpdfview, zathura, mupdf, xpdf, xdg-open suchen",
         {"bin/evince", "bin/okular"}},
        {false,
         false,
         "Acrobat evince, okular, atril, xreader, qpdfview, zathura, mupdf, xpdf, xdg-open suchen",
         {"bin/evince", "bin/okular", "mnt/opt/okular"}},
        {false, true, "Acrobat acroread suchen", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new dialog for each case, so ticks and finds of the previous case cannot carry over.
        TFmSearchR dlg;
        dlg.show();
        EXPECT_TRUE(dlg.ckbDriveC->isChecked()) << "ticked at the start";
        EXPECT_FALSE(dlg.ckbAcrobat->isChecked());
        dlg.ckbDriveC->setChecked(c.driveC);
        dlg.ckbAcrobat->setChecked(c.acrobat);
        // The title names the programs searched for and follows the Acrobat tick at once, before
        // any search; the drive tick leaves it alone.
        EXPECT_EQ(dlg.windowTitle(), c.caption);
        dlg.AcStart->trigger();
        QStringList expected;
        for (const QString& rel : c.expected)
            expected << C() + rel;
        // share/evince never appears, since it is not executable, while the okular link counts
        // because its target is.
        EXPECT_EQ(dlg.Finds(), expected);
        // Unlike the client-master dialog, this one allows taking as soon as there are finds, even
        // with several in the list and no click.
        EXPECT_EQ(dlg.AcTake->isEnabled(), !expected.isEmpty());
        EXPECT_EQ(dlg.LbFiles->isVisible(), !expected.isEmpty());
        if (c.driveC)
            Picture(dlg, "FmSearchR-finds");
        dlg.reject();
    }
}

TEST_F(ReaderSearch, TheChosenProgramIsTakenWhole) {
    TFmSearchR dlg;
    dlg.show();
    QStringList tools;
    for (QAction* a : dlg.TbTools->actions())
        tools << a->text();
    EXPECT_EQ(tools, (QStringList{"&Datei übernehmen", "&Suche starten", "Schließen", "&Abbrechen"}));
    Picture(dlg, "FmSearchR-start");
    dlg.AcStart->trigger();
    // The drive tick is still set from the start, so the okular on d/ is left out.
    ASSERT_EQ(dlg.Finds().size(), 2);
    // A click does nothing of its own; a double click takes the find.
    QListWidgetItem* okular = dlg.LbFiles->item(1);
    dlg.LbFiles->setCurrentItem(okular);
    emit dlg.LbFiles->itemClicked(okular);
    EXPECT_TRUE(dlg.isVisible());
    emit dlg.LbFiles->itemDoubleClicked(okular);
    EXPECT_FALSE(dlg.isVisible());
    // The result is the full path of the program, where the client-master dialog gives back just
    // the folder.
    EXPECT_EQ(dlg.Result(), C() + "bin/okular");

    // The single find of a search is chosen at once.
    QFile::remove(C() + "bin/okular");
    // The okular link alone was removed, its target evince is still there, so this search has
    // exactly one find.
    TFmSearchR single;
    single.show();
    single.AcStart->trigger();
    EXPECT_EQ(single.SelectedFind(), C() + "bin/evince");
    single.AcTake->trigger();
    EXPECT_EQ(single.Result(), C() + "bin/evince");
}

} // namespace

// The README tells a new user what the form commands answer before a viewer is chosen: the program's own
// words, whichever lines they are wrapped over.
TEST(PdfReaderText, TheReadmeQuotesTheAnswerWithoutAViewer) {
    // simplified() turns line breaks and runs of blanks into single spaces, so the quote is found
    // however the README wraps it.
    const QString readme =
        QString::fromUtf8(testsupport::ReadFile(QStringLiteral(AZU_SOURCE_DIR "/README.md"))).simplified();
    ASSERT_FALSE(readme.isEmpty());
    const QString answer = PdfReaderMissingText(QString());
    // Cuts before the first full stop that is followed by a blank. Without one, indexOf gives -1
    // and left(-1) returns the whole text.
    const QString firstSentence = answer.left(answer.indexOf(QStringLiteral(". ")));
    EXPECT_EQ(
        firstSentence,
        QStringLiteral("Kein Programm für die PDF-Formulare eingestellt (Einstellung \"Path_Acro\" leer)"));
    EXPECT_TRUE(readme.contains(u'"' + firstSentence + u'"')) << "the README quotes it";
}
