#include "bookkeeping/ledger/SumsMark.h"
#include "core/dialogs/FmWahl.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/FileStore.h"
#include "yearend/ClientFiles.h"
#include "yearend/ClientMove.h"
#include "yearend/FmMove.h"
#include "yearend/YearEndFixture.h"

#include "support/ChildProcess.h"
#include "support/WhenShown.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class ClientMoveTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        master_ = DataDir() + "EAFSTAXY.DBF";
        ASSERT_TRUE(CreateTableFmt(master_, kCreateMandant, false));
        AddMasterRow(master_, "007");
        AddMasterRow(master_, "003");
        client_ = DataDir() + "007/";
        QDir().mkpath(client_);
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            MakeTable(client_ + BuildClientYearFileName("007", 2005, letter),
                      CurrentFields(letter == u'P'   ? TTableKind::Gliederung
                                    : letter == u'O' ? TTableKind::Konten
                                    : letter == u'R' ? TTableKind::Belegart
                                                     : TTableKind::Buchungen),
                      {});
        testsupport::WriteFile(client_ + "A007Y05U.CDX", "index");
        testsupport::WriteFile(client_ + "A007Y05O.OLD", "old copy");
        MarkSumsOpen(client_ + "A007Y05U.DBF");
        testsupport::WriteFile(client_ + "DAT007.INI", "[AZU]\r\n");
        testsupport::WriteFile(client_ + "A007AZUW.DBF", "[EAFSTAXY.007]\r\nFNR=007\r\n");
        testsupport::WriteFile(client_ + "NOTES.TXT", "stays");
    }

    // Every file below the data folder with its bytes.
    std::map<QString, QByteArray> Snapshot() const {
        std::map<QString, QByteArray> files;
        QDirIterator it(DataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path.mid(DataDir().size())] = ReadFile(path);
        }
        return files;
    }

    // The files below the data folder that share their data with another name: a live table must have one.
    QStringList SharedInodes() const {
        QStringList shared;
        QDirIterator it(DataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat info {};
            if (::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_nlink != 1)
                shared << path.mid(DataDir().size());
        }
        return shared;
    }

    QString master_, client_;
};

int g_killAt = 0; // the step that kills the process; 0 never
int g_steps = 0;  // steps taken so far

void CountStep() {
    if (++g_steps == g_killAt)
        ::raise(SIGKILL);
}
void OnMoveStep(TMoveStep) {
    CountStep();
}
void OnChange(db::ChangeStep, const QString&) {
    CountStep();
}
void CountSteps(int killAt) {
    g_killAt = killAt;
    g_steps = 0;
    db::SetChangeStepHook(OnChange);
}
void StopCounting() {
    db::SetChangeStepHook(nullptr);
}

} // namespace

// 007 becomes 012: every file of the client under the new number in the new folder, the index detached,
// the client's row changed; every other entry of the folder goes along under its own name, so that the
// old folder is left empty.
TEST_F(ClientMoveTest, TheClientMovesToItsNewNumber) {
    const QByteArray buch = ReadFile(client_ + "A007Y05U.DBF");
    testsupport::WriteFile(client_ + "U30_007_Alpha_2005-03.xml", "<u30/>");
    testsupport::WriteFile(client_ + "PDF/U30_2005.PDF", "pdf");
    MoveClientFiles(DataDir(), "007", "012");
    const QString to = DataDir() + "012/";
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"A012AZUW.DBF", "A012Y05O.DBF", "A012Y05O.OLD", "A012Y05P.DBF", "A012Y05R.DBF",
                           "A012Y05U.DBF", "A012Y05U.SUM", "DAT012.INI", "NOTES.TXT",
                           "U30_007_Alpha_2005-03.xml"}));
    EXPECT_EQ(ReadFile(to + "NOTES.TXT"), "stays");
    EXPECT_EQ(ReadFile(to + "PDF/U30_2005.PDF"), "pdf");
    EXPECT_TRUE(QFileInfo(client_).isDir());
    EXPECT_EQ(QDir(client_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    EXPECT_FALSE(QFileInfo::exists(to + "A012Y05U.CDX"));
    EXPECT_EQ(QDir(DataDir()).entryList({"*.JNL"}, QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(ReadFile(to + "A012Y05U.DBF").size(), buch.size());
    EXPECT_TRUE(SumsMarked(to + "A012Y05U.DBF"));
    EXPECT_TRUE(SqlExistsFile(master_, "FNR", "012"));
    EXPECT_FALSE(SqlExistsFile(master_, "FNR", "007"));
}

// Each refusal changes nothing and says why.
TEST_F(ClientMoveTest, RefusalsChangeNothing) {
    std::unique_ptr<db::DbfFile> held;
    const struct Case {
        const char* name;
        const char* newFnr;
        std::function<void()> before;
        const char* says;
    } cases[] = {
        {"000 is no client", "000", [] {}, "Ungültige Mandantennummer"},
        {"not three digits", "12", [] {}, "Ungültige Mandantennummer"},
        {"stale files of 012", "012",
         [&] {
             QDir().mkpath(DataDir() + "012");
             testsupport::WriteFile(DataDir() + "012/A012Y04U.DBF", "stale");
         },
         "liegen schon Dateien des Mandanten 012"},
        {"another client's table in the new folder", "015",
         [&] { testsupport::WriteFile(DataDir() + "015/A003Y05U.DBF", "003's"); },
         "liegen schon Dateien des Mandanten 003"},
        {"a name that moves in is taken", "016",
         [&] { testsupport::WriteFile(DataDir() + "016/NOTES.TXT", "someone's notes"); }, "NOTES.TXT"},
        {"a table held elsewhere", "013",
         [&] { held = db::DbfFile::Open(client_ + "A007Y05O.DBF", db::OpenMode::Exclusive); },
         "A007Y05O.DBF"},
        {"no row of the client", "014", [&] { SqlDeleteFile(master_, "(fnr = '007')"); },
         "Der Mandant wurde nicht verschoben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto before = Snapshot();
        const QString error = ErrorOf([&] { MoveClientFiles(DataDir(), "007", c.newFnr); });
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_EQ(Snapshot(), before);
        held.reset();
    }
}

// A move stopped after its journal (the first rename refused by a read-only new folder, the new folder not
// synced) says that the next start finishes it; the next start does, and the client is under the new number.
TEST_F(ClientMoveTest, AMoveStoppedAfterItsJournalSaysTheNextStartFinishesIt) {
    const bool root = ::geteuid() == 0;
    const struct Case {
        const char* name;
        const char* from;
        const char* to;
        bool readOnlyFolder; // else its sync fails
    } cases[] = {{"the first rename refused", "007", "012", true},
                 {"the new folder not synced", "012", "013", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString from = DataDir() + c.from + "/", to = DataDir() + c.to + "/";
        QDir().mkpath(to);
        const QByteArray buch = ReadFile(from + BuildClientYearFileName(c.from, 2005, u'U'));
        QString error;
        if (c.readOnlyFolder) {
            ASSERT_TRUE(QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            ASSERT_TRUE(!root || testsupport::SetImmutable(to, true));
            error = ErrorOf([&] { MoveClientFiles(DataDir(), c.from, c.to); });
            if (root)
                testsupport::SetImmutable(to, false);
            QFile::setPermissions(to,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            store::SetFailingSyncForTest(to);
            error = ErrorOf([&] { MoveClientFiles(DataDir(), c.from, c.to); });
            store::SetFailingSyncForTest({});
        }
        EXPECT_TRUE(
            error.startsWith(QString::fromUtf8("Der Mandant %1 ist noch nicht vollständig verschoben; er "
                                               "wird beim nächsten Start des Programms fertig nach %2 "
                                               "verschoben.\n")
                                 .arg(c.from, c.to)))
            << error.toStdString();
        // what the message says holds: the next start finishes the move
        EXPECT_EQ(RollForwardMoves(DataDir()), (QList<QPair<QString, QString>>{{c.from, c.to}}));
        // the table detached from its index, its rows as they were
        EXPECT_EQ(ReadFile(to + BuildClientYearFileName(c.to, 2005, u'U')).size(), buch.size());
        EXPECT_TRUE(SqlExistsFile(master_, "FNR", c.to));
        EXPECT_FALSE(SqlExistsFile(master_, "FNR", c.from));
        EXPECT_EQ(QDir(DataDir()).entryList({"*.JNL"}, QDir::Files | QDir::Hidden), QStringList{});
    }
}

// The form: "&Ok" only for three digits other than the old number; a number taken is refused.
TEST_F(ClientMoveTest, TheFormTakesOnlyAFreeNewNumber) {
    TFmMove form(DataDir(), "007", "[007] Alpha GmbH");
    const struct {
        const char* typed;
        bool ok;
    } entries[] = {{"007", false}, {"01", false}, {"012", true}};
    for (const auto& e : entries) {
        form.EdFNrNew->setText(e.typed);
        EXPECT_EQ(form.BnOk->isEnabled(), e.ok) << e.typed;
    }
    const auto before = Snapshot();
    ScriptedMessages messages;
    form.EdFNrNew->setText("003");
    form.BnOk->click();
    EXPECT_EQ(messages.texts(), QStringList{"Mandantenummer breits vergeben."});
    EXPECT_EQ(form.EdFNrNew->text(), "");
    EXPECT_EQ(Snapshot(), before);
    form.EdFNrNew->setText("012");
    form.BnOk->click();
    EXPECT_EQ(form.NewFnr(), "012");
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "012/DAT012.INI"));
}

// A move killed at any moment shares no table between two names, and after the next start leaves the client
// whole under exactly one number: the number of its row.
TEST_F(ClientMoveTest, AKilledMoveLeavesTheClientUnderOneNumber) {
    const unsigned seed = testsupport::KillSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<QStringList> rows;
    for (int i = 1; i <= 2000; ++i)
        rows.push_back({"JAHR=2005", "KNR=4000", "BBA=01", QString("REC_NO=%1").arg(i)});
    QFile::remove(client_ + "A007Y05U.DBF");
    QFile::remove(client_ + "A007Y05U.CDX");
    MakeTable(client_ + "A007Y05U.DBF", CurrentFields(TTableKind::Buchungen), rows);
    const QStringList columns = {"JAHR", "KNR", "BBA", "REC_NO"};
    const QStringList bookings = RowsOf(client_ + "A007Y05U.DBF", columns);
    const auto before = Snapshot();
    QElapsedTimer clock;
    clock.start();
    MoveClientFiles(DataDir(), "007", "012");
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // Back to client 007 as it was.
        QDir(DataDir() + "007").removeRecursively();
        QDir(DataDir() + "012").removeRecursively();
        for (const auto& [name, bytes] : before)
            if (name.startsWith("007/"))
                testsupport::WriteFile(DataDir() + name, bytes);
        SqlUpdateFile(master_, "fnr = '007'", "(fnr = '012')");
        {
            testsupport::Child child([&](int) { MoveClientFiles(DataDir(), "007", "012"); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        EXPECT_EQ(SharedInodes(), QStringList{});
        RollForwardMoves(DataDir()); // the next start
        const bool moved = SqlExistsFile(master_, "FNR", "012");
        EXPECT_NE(moved, SqlExistsFile(master_, "FNR", "007"));
        const QString fnr = moved ? "012" : "007";
        const QString folder = DataDir() + fnr + "/";
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            EXPECT_TRUE(QFileInfo::exists(folder + BuildClientYearFileName(fnr, 2005, letter)))
                << letter.toLatin1();
        EXPECT_EQ(RowsOf(folder + BuildClientYearFileName(fnr, 2005, 'U'), columns), bookings);
        EXPECT_TRUE(QFileInfo::exists(folder + "DAT" + fnr + ".INI"));
        EXPECT_TRUE(SumsMarked(folder + BuildClientYearFileName(fnr, 2005, 'U')));
    }
}

// The number a client left is free for the next one: 007 goes to 012, then 003 to 007. A file an earlier
// program left behind in a folder (an upload file) does not stand in the way and stays.
TEST_F(ClientMoveTest, ANumberLeftIsFreeForTheNextClient) {
    testsupport::WriteFile(client_ + "U30_007_Alpha_2005-03.xml", "<u30 alpha/>");
    MoveClientFiles(DataDir(), "007", "012");
    const QString other = DataDir() + "003/";
    ASSERT_TRUE(QDir().mkpath(other));
    MakeTable(other + "A003Y05U.DBF", CurrentFields(TTableKind::Buchungen),
              {{"JAHR=2005", "KNR=4000", "BBA=01", "REC_NO=1"}});
    testsupport::WriteFile(other + "DAT003.INI", "[AZU]\r\nx=003\r\n");
    const QStringList bookings = RowsOf(other + "A003Y05U.DBF", {"KNR", "REC_NO"});
    ASSERT_EQ(bookings.size(), 1);
    testsupport::WriteFile(client_ + "U30_007_Old_2004-12.xml", "<u30 left/>");
    MoveClientFiles(DataDir(), "003", "007");
    EXPECT_EQ(QDir(client_).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"A007Y05U.DBF", "DAT007.INI", "U30_007_Old_2004-12.xml"}));
    EXPECT_EQ(RowsOf(client_ + "A007Y05U.DBF", {"KNR", "REC_NO"}), bookings);
    EXPECT_EQ(ReadFile(client_ + "DAT007.INI"), "[AZU]\r\nx=003\r\n");
    EXPECT_EQ(ReadFile(DataDir() + "012/U30_007_Alpha_2005-03.xml"), "<u30 alpha/>");
    EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    for (const auto& [fnr, there] : {std::pair{"003", false}, {"007", true}, {"012", true}})
        EXPECT_EQ(SqlExistsFile(master_, "FNR", fnr), there) << fnr;
}

// Cursor down and F2 in the new number drop the clients' numbers down below it; the one chosen is filled
// in; Escape leaves the entry as it was.
TEST_F(ClientMoveTest, CursorDownOrF2PicksANumberFromTheClients) {
    AddMasterRow(master_, "020", {{"FIRMA", "Gamma KG"}});
    const struct {
        Qt::Key key;
        Qt::Key inList;
        const char* number;
    } cases[] = {{Qt::Key_Down, Qt::Key_Return, "020"},
                 {Qt::Key_F2, Qt::Key_Return, "020"},
                 {Qt::Key_F2, Qt::Key_Escape, "01_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.inList);
        TFmMove form(DataDir(), "007", "[007] Alpha GmbH");
        form.show();
        form.EdFNrNew->setFocus();
        QTest::keyClicks(form.EdFNrNew, "01");
        QStringList shownRows;
        testsupport::WhenShown<TFmWahl> chooser([&](TFmWahl& list) {
            for (int row = 0; row < list.Gr()->model()->rowCount(); ++row)
                shownRows << list.Gr()->model()->index(row, 0).data().toString().trimmed();
            QTest::keyClick(list.Gr(), Qt::Key_End);
            QTest::keyClick(list.Gr(), c.inList);
        });
        QTest::keyClick(form.EdFNrNew, c.key);
        EXPECT_TRUE(chooser.shown());
        EXPECT_EQ(shownRows, QStringList({"003", "007", "020"}));
        EXPECT_EQ(form.EdFNrNew->displayText(), c.number);
        EXPECT_EQ(form.BnOk->isEnabled(), QString(c.number) == "020");
    }
}

// A move killed at each of its steps in turn (the journal, each entry renamed, the syncs, the client row,
// each index detached, the journal removed): no table ever has a second name, the row names one number,
// and the next start (even steps) or a retry (odd steps) ends with the client whole under 012 and nothing
// of it left under 007.
TEST_F(ClientMoveTest, AMoveKilledAtEveryStepEndsWholeUnderTheNewNumber) {
    testsupport::WriteFile(client_ + "U30_007_Alpha_2005-03.xml", "<u30/>");
    const auto before = Snapshot();
    const auto reset = [&] {
        for (const QString& folder : {QString("007"), QString("012")})
            QDir(DataDir() + folder).removeRecursively();
        for (const QString& name : QDir(DataDir()).entryList({"*.JNL"}, QDir::Files | QDir::Hidden))
            QFile::remove(DataDir() + name);
        for (const auto& [name, bytes] : before)
            if (name.startsWith("007/") || !name.contains('/'))
                testsupport::WriteFile(DataDir() + name, bytes);
    };
    // The whole move once, to count its steps and to have what it leaves.
    CountSteps(0);
    MoveClientFiles(DataDir(), "007", "012", OnMoveStep);
    const int total = g_steps;
    StopCounting();
    const auto after = Snapshot();
    ASSERT_GT(total, 10);
    for (int step = 1; step <= total; ++step) {
        SCOPED_TRACE(testing::Message() << "killed at step " << step << " of " << total);
        reset();
        int status = 0;
        {
            testsupport::Child child([&](int) {
                CountSteps(step);
                MoveClientFiles(DataDir(), "007", "012", OnMoveStep);
            });
            status = child.Wait();
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        EXPECT_EQ(SharedInodes(), QStringList{});
        EXPECT_NE(SqlExistsFile(master_, "FNR", "007"), SqlExistsFile(master_, "FNR", "012"));
        // Killed after its journal went, the move is done; else the journal names it.
        const bool journalled = !QDir(DataDir()).entryList({"*.JNL"}, QDir::Files | QDir::Hidden).isEmpty();
        EXPECT_EQ(journalled, step < total);
        if (journalled && step % 2 == 0)
            EXPECT_EQ(RollForwardMoves(DataDir()), (QList<QPair<QString, QString>>{{"007", "012"}}));
        else if (journalled)
            MoveClientFiles(DataDir(), "007", "012");
        else
            EXPECT_EQ(RollForwardMoves(DataDir()), (QList<QPair<QString, QString>>{}));
        EXPECT_EQ(Snapshot(), after);
        EXPECT_EQ(FindClientYears(DataDir() + "012/", "012"), QList<int>{2005});
        EXPECT_EQ(SharedInodes(), QStringList{});
    }
}

// A move killed while its journal is still written under its private name: the next start leaves nothing
// of it in the data folder, and the client keeps its number.
TEST_F(ClientMoveTest, AMoveKilledWritingItsJournalLeavesNothingInTheDataFolder) {
    const auto privateNames = [&] {
        QStringList names;
        for (const QString& name : testsupport::FolderEntries(DataDir()))
            if (name.startsWith("$$") || name.startsWith('.'))
                names << name;
        return names;
    };
    {
        testsupport::Child child([&](int) {
            store::SetSyncHookForTest([](const QString& path) {
                if (QFileInfo(path).fileName().startsWith("$$MOVE"))
                    ::raise(SIGKILL);
            });
            MoveClientFiles(DataDir(), "007", "012");
        });
        const int status = child.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    ASSERT_FALSE(privateNames().isEmpty()) << "the journal's private file is left";
    RollForwardMoves(DataDir()); // the next start
    EXPECT_EQ(privateNames(), QStringList{});
    EXPECT_TRUE(SqlExistsFile(master_, "FNR", "007"));
    EXPECT_FALSE(SqlExistsFile(master_, "FNR", "012"));
}
