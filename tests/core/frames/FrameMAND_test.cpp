/*
 * Exercises the client chooser TFrMANDAds and its helpers in a temporary data folder that holds
 * the client master table and a subfolder per client. After path and order are set, Fill reads the
 * table into the combo box, preselects a client and calls the change handler; number, folder and
 * file names then follow from the current item. DeleteMand removes the client's folder and its
 * row. Many tests cover what must stop it: a malformed number, the selected client, a link out of
 * the data folder or a file that stays.
 */
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameMAND.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

QStringList Items(const TFrMANDAds& frame) {
    QStringList items;
    for (int i = 0; i < frame.CbMand()->count(); ++i)
        items << frame.CbMand()->itemText(i);
    return items;
}

// Keeps a file from being deleted, even by root, while it lives: the immutable attribute, or for a normal
// user a folder without write permission.
class Undeletable {
public:
    // Root is not bound by folder permissions and needs the immutable attribute. For other users,
    // deleting a file takes write permission on its folder, so that is withdrawn instead. folder_
    // is filled in this second way alone and tells the destructor which of the two to undo. If
    // ok() is false the protection is not in force and a test must not rely on it.
    explicit Undeletable(const QString& file) : file_(file) {
        if (::geteuid() != 0) {
            folder_ = QFileInfo(file).path();
            ok_ = QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return;
        }
        ok_ = SetImmutable(true);
    }
    // The protection has to end before the temporary folder can be cleared away, so the object
    // must live in a narrower scope than the folder.
    ~Undeletable() {
        if (!ok_)
            return;
        if (!folder_.isEmpty())
            QFile::setPermissions(folder_,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            SetImmutable(false);
    }
    bool ok() const { return ok_; }

private:
    bool SetImmutable(bool on) { return testsupport::SetImmutable(file_, on); }
    QString file_;
    QString folder_;
    bool ok_ = false;
};

// A data folder with a client master table and the clients' folders.
class FrameMandTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys::SetToday(QDate(2025, 3, 1));
        MakeMaster();
    }
    // Also called in the middle of a test, hence the removal first: the table starts empty again
    // whatever was done to the old file.
    void MakeMaster() {
        QFile::remove(Master());
        db::Connection conn(dir_.path());
        conn.Execute(txt::Format(kCreateMandant, {kMandantFileName}));
    }
    // The fixed date holds beyond the single test, so it has to be taken back here.
    void TearDown() override { sys::SetToday(std::nullopt); }

    // Without withFolder the client is just a row in the master table; with it, the client also
    // gets a subfolder with the tables of 2024.
    void AddClient(const QString& fnr, const QString& firma, bool withFolder = false) {
        db::Connection conn(dir_.path());
        conn.Execute("INSERT INTO \"EAFSTAXY.DBF\" (fnr, firma) VALUES (:fnr, :firma)",
                     {{"fnr", fnr}, {"firma", firma}});
        if (withFolder)
            MakeClientYear(fnr);
    }
    // Makes the folder and its tables but no row. ASSERT_TRUE needs a void function and on failure
    // leaves just this helper, so the calling test goes on.
    void MakeClientYear(const QString& fnr) {
        ASSERT_TRUE(QDir().mkpath(dir_.path() + fnr));
        ASSERT_TRUE(CreateYearTables(dir_.path() + fnr + "/", fnr, 2024));
    }
    // Counts in the file itself, so a result does not depend on what the frame has listed.
    int RowCount(const QString& cond = {}) const { return SqlCountFile(Master(), cond); }
    QString Master() const { return dir_.path() + "EAFSTAXY.DBF"; }
    // Has to run before Fill or DeleteMand: with an empty path the first raises an error and the
    // second reports that there is no path.
    void Setup(TFrMANDAds& frame, const QString& order = "FNR") const {
        frame.SetPathDat(dir_.path());
        frame.SetOrdY(order);
        frame.SetArt('A');
    }

    TempFolder dir_;
};

} // namespace

TEST(ClientNumbers, OnlyThreeDigitsNameAClientFolder) {
    // The number becomes part of a path, so the rule is strict: exactly three digits from 0 to 9,
    // and not 000. The Arabic digits are among the cases because Qt's QChar::isDigit accepts them,
    // so a check built on it would let them through.
    struct Case {
        const char* fnr;
        bool valid;
    } cases[] = {
        {"001", true},  {"999", true},   {"042", true},   {"", false},    {"0", false},   {"000", false},
        {"01", false},  {"1000", false}, {"..", false},   {"../", false}, {"/", false},   {"0/1", false},
        {"00a", false}, {" 01", false},  {"001 ", false}, {"١٢٣", false}, {"-01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidClientNumber(QString::fromUtf8(c.fnr)), c.valid) << c.fnr;
}

TEST(ClientNumbers, TheDigitsAmongTheFirstSixCharacters) {
    // " [001]" is exactly six characters long, so the 2 at the end of the name is not picked up.
    EXPECT_EQ(ClientNumberOfItem(" [001] Alpha 2"), "001");
    EXPECT_EQ(ClientNumberOfItem(" [] Ohne"), "");
    // The result can be shorter than three digits: it is what was found, not a checked number.
    EXPECT_EQ(ClientNumberOfItem(" [a1b] X 99"), "1");
    EXPECT_EQ(ClientNumberOfItem(""), "");
}

TEST(ClientList, StatementsByNumberAndByName) {
    // The statement builds "[001] Alpha"; the blank in front of the items in the combo box is not
    // part of it.
    EXPECT_EQ(ClientListSql(true),
              "SELECT fnr, '['+fnr+'] '+firma AS firm FROM \"EAFSTAXY.DBF\" ORDER BY fnr");
    EXPECT_EQ(ClientListSql(false),
              "SELECT fnr, '['+fnr+'] '+firma AS firm FROM \"EAFSTAXY.DBF\" ORDER BY UPPER(firma)");
}

TEST_F(FrameMandTest, ListsTheClientsByNumber) {
    AddClient("003", "zeta");
    AddClient("001", "Alpha & Söhne");
    AddClient("002", "beta");
    TFrMANDAds frame;
    // An empty order has the same effect as FNR.
    Setup(frame, "");
    std::vector<QObject*> senders;
    frame.SetOnChange([&](QObject* sender) { senders.push_back(sender); });
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" [001] Alpha & Söhne", " [002] beta", " [003] zeta"}));
    EXPECT_EQ(frame.CbMand()->toolTip(), " Nach \"Mandantennummer\" sortiert ");
    EXPECT_TRUE(frame.CbMand()->isEnabled());
    EXPECT_FALSE(frame.CbMand()->isHidden());
    EXPECT_EQ(frame.PnMand()->text(), "");
    // Adding three items and selecting one must not reach the handler; it is called once for the
    // whole fill, with the frame as sender.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &frame);
    EXPECT_TRUE(frame.IsChangeHandlerOn());
    EXPECT_FALSE(frame.IsFilling());

    EXPECT_EQ(frame.GetFNr(), "001");
    EXPECT_EQ(frame.FNr(), "001");
    EXPECT_EQ(frame.FullMand(), " [001] Alpha & Söhne");
    EXPECT_EQ(frame.FullMandX(), " [001] Alpha & Söhne");
    EXPECT_EQ(frame.GetPathMand(), dir_.path() + "001/");
    EXPECT_EQ(frame.GetDatIniFile(), dir_.path() + "001/DAT001.INI");
    // The four question marks cover the year and the table letter, such as Y24U in A001Y24U.DBF.
    EXPECT_EQ(frame.GetMaskAll(), "A001????.DBF");
    EXPECT_EQ(frame.MaskAll(), "A001????.DBF");
    EXPECT_EQ(frame.GetTableName(2024, 'U'), "A001Y24U.DBF");

    // A change by the user calls the handler with the combo box as sender.
    frame.CbMand()->setCurrentIndex(2);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[1], frame.CbMand());
    EXPECT_EQ(frame.GetFNr(), "003");
}

TEST_F(FrameMandTest, ComponentsCarryTheirNames) {
    TFrMANDAds frame;
    EXPECT_EQ(frame.findChild<QLabel*>("PnMand"), frame.PnMand());
    EXPECT_EQ(frame.findChild<TClrComboBox*>("CbMand"), frame.CbMand());
    // FNR applies before an order is set. SetOrdY stores capitals, so "firma" and "Firma" mean the
    // same.
    EXPECT_EQ(frame.OrdY(), "FNR");
    frame.SetOrdY("firma");
    EXPECT_EQ(frame.OrdY(), "FIRMA");
}

TEST_F(FrameMandTest, SortsByNameWithoutRegardToCase) {
    AddClient("001", "über");
    AddClient("002", "Beta");
    AddClient("003", "ÜBRIG");
    AddClient("004", "alpha");
    AddClient("005", "Übel");
    AddClient("006", "gamma");
    TFrMANDAds frame;
    Setup(frame, "Firma");
    frame.Fill();
    EXPECT_EQ(frame.CbMand()->toolTip(), " Nach \"Mandantenbezeichnung\" sortiert ");
    const QStringList items = Items(frame);
    ASSERT_EQ(items.size(), 6);
    // ASCII names in letter order, whatever their case; the umlaut names among themselves likewise.
    EXPECT_EQ(items.mid(0, 3), QStringList({" [004] alpha", " [002] Beta", " [006] gamma"}));
    QStringList umlauts;
    for (const QString& item : items) {
        if (item.contains(QString::fromUtf8("Ü"), Qt::CaseInsensitive))
            umlauts << item;
    }
    // By plain character codes the order would be ÜBRIG, Übel, über. This one arises when case is
    // ignored for the umlaut as well, and then l comes before r in the first two names.
    EXPECT_EQ(umlauts, QStringList({" [005] Übel", " [001] über", " [003] ÜBRIG"}));
}

TEST_F(FrameMandTest, OneClientIsShownButCannotBeChanged) {
    AddClient("007", "Einzel");
    TFrMANDAds frame;
    Setup(frame);
    int calls = 0;
    frame.SetOnChange([&](QObject*) { ++calls; });
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" [007] Einzel"}));
    EXPECT_FALSE(frame.CbMand()->isHidden());
    EXPECT_FALSE(frame.CbMand()->isEnabled());
    // The combo box is disabled, so the user cannot trigger a change; the call after the fill is
    // what tells the owner about the sole client.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(frame.GetFNr(), "007");
}

TEST_F(FrameMandTest, NoClient) {
    TFrMANDAds frame;
    Setup(frame);
    int calls = 0;
    frame.SetOnChange([&](QObject*) { ++calls; });
    frame.Fill();
    EXPECT_EQ(frame.CbMand()->count(), 0);
    EXPECT_TRUE(frame.CbMand()->isHidden());
    EXPECT_EQ(frame.PnMand()->text(), "Kein Mandant angelegt");
    EXPECT_EQ(frame.GetFNr(), "");
    EXPECT_EQ(frame.GetMaskAll(), "");
    EXPECT_EQ(frame.GetPathMand(), ""); // never the data folder itself
    EXPECT_EQ(frame.GetDatIniFile(), "");
    EXPECT_EQ(frame.FullMand(), "");
    // Without an item there is no client to report, so the fill ends without a call.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(frame.IsChangeHandlerOn());
}

TEST_F(FrameMandTest, DefFNrChoosesTheClient) {
    AddClient("001", "Alpha");
    AddClient("002", "Beta");
    AddClient("003", "Gamma");
    struct Case {
        const char* defFNr;
        const char* selected;
    } cases[] = {{"002", "002"}, {"003", "003"}, {"077", "001"}, {"", "001"}};
    for (const Case& c : cases) {
        TFrMANDAds frame;
        Setup(frame, "FIRMA");
        frame.SetDefFNr(c.defFNr);
        int calls = 0;
        frame.SetOnChange([&](QObject*) { ++calls; });
        frame.Fill();
        EXPECT_EQ(frame.GetFNr(), c.selected) << c.defFNr;
        // Selecting an item other than the first must not cause a second call.
        EXPECT_EQ(calls, 1) << c.defFNr;
    }
}

TEST_F(FrameMandTest, AnUnreadableClientTableLeavesTheListEmpty) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"missing", [&] { ASSERT_TRUE(QFile::remove(Master())); }},
        {"another structure",
         [&] {
             ASSERT_TRUE(QFile::remove(Master()));
             db::Connection conn(dir_.path());
             // This table has no FIRMA field, which the list statement reads, so the query fails
             // although the file exists.
             conn.Execute("CREATE TABLE \"EAFSTAXY.DBF\"(FNR char( 3), NAME char(30))");
             conn.Execute("INSERT INTO \"EAFSTAXY.DBF\" (fnr, name) VALUES ('001','Alpha')");
         }},
        {"no data folder", [] {}},
    };
    // Each round starts with a good table and a filled list, so the failing fill has an old entry
    // to remove. If it stayed, the frame would go on naming a client that it can no longer read.
    for (const Case& c : cases) {
        MakeMaster();
        AddClient("001", "Alpha");
        TFrMANDAds frame;
        Setup(frame);
        frame.Fill();
        ASSERT_EQ(frame.CbMand()->count(), 1) << c.name;
        c.spoil();
        // The frame is created inside the loop, out of reach of the functions above, so this case
        // is spoilt here by its name.
        if (QString(c.name) == "no data folder")
            frame.SetPathDat("");
        int calls = 0;
        frame.SetOnChange([&](QObject*) { ++calls; });
        const QString error = ErrorOf([&] { frame.Fill(); });
        EXPECT_NE(error, "") << c.name;
        EXPECT_EQ(frame.CbMand()->count(), 0) << c.name;
        EXPECT_TRUE(frame.CbMand()->isHidden()) << c.name;
        EXPECT_EQ(frame.PnMand()->text(), "Kein Mandant angelegt") << c.name;
        EXPECT_EQ(frame.GetFNr(), "") << c.name;
        EXPECT_EQ(calls, 0) << c.name;
        // Both flags must be put back on the way out of an error too, or later changes by the user
        // would go unreported.
        EXPECT_TRUE(frame.IsChangeHandlerOn()) << c.name;
        EXPECT_FALSE(frame.IsFilling()) << c.name;
    }
}

TEST_F(FrameMandTest, RowsWithoutProperNumberAreListedButNeverDeleted) {
    AddClient("", "Ohne Nummer");
    AddClient("ab1", "Buchstaben");
    AddClient("002", "Beta", true);
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    EXPECT_EQ(Items(frame), QStringList({" [] Ohne Nummer", " [002] Beta", " [ab1] Buchstaben"}));
    EXPECT_EQ(frame.GetFNr(), "");
    EXPECT_EQ(frame.GetPathMand(), "");
    EXPECT_EQ(frame.GetMaskAll(), "");
    frame.CbMand()->setCurrentIndex(2);
    // The digits are picked out of "ab1", so GetFNr can return a number that names no client
    // folder. DeleteMand therefore has to check its argument itself.
    EXPECT_EQ(frame.GetFNr(), "1");

    ScriptedMessages boxes;
    // "1" is tried as well because that is what GetFNr returns for the row "ab1".
    for (const char* fnr : {"", "ab1", "1"})
        EXPECT_EQ(ErrorOf([&] { frame.DeleteMand(fnr); }), "Ungültige Mandantennummer") << fnr;
    EXPECT_EQ(RowCount(), 3);
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(FrameMandTest, DeletesAnotherClientsFolderAndRow) {
    AddClient("001", "Alpha", true);
    AddClient("002", "Beta", true);
    // A settings file, a hidden file and a nested folder join the tables: the removal has to be
    // recursive and must include hidden entries, or the folder would remain.
    WriteFile(dir_.path() + "002/DAT002.INI", "[x]\n");
    WriteFile(dir_.path() + "002/.hidden", "h");
    WriteFile(dir_.path() + "002/sub/keep.txt", "s");
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    ASSERT_EQ(frame.GetFNr(), "001");

    ScriptedMessages boxes;
    EXPECT_TRUE(frame.DeleteMand("002"));
    EXPECT_FALSE(QFileInfo::exists(dir_.path() + "002"));
    EXPECT_EQ(RowCount("(fnr = '002')"), 0);
    EXPECT_EQ(RowCount("(fnr = '001')"), 1);
    EXPECT_TRUE(QFileInfo::exists(dir_.path() + "001/A001Y24U.DBF"));
    // DeleteMand asks for no confirmation and reports no success; a box would mean that something
    // failed.
    EXPECT_TRUE(boxes.asked().empty()) << boxes.texts().join('|').toStdString();

    // A client without a folder loses its row.
    AddClient("003", "Gamma");
    // 003 was added after the fill and is not in the combo box, so the deletion works on the table
    // and not on the list.
    EXPECT_TRUE(frame.DeleteMand("003"));
    EXPECT_EQ(RowCount("(fnr = '003')"), 0);
}

TEST_F(FrameMandTest, TheSelectedClientIsNotDeleted) {
    AddClient("001", "Alpha", true);
    AddClient("002", "Beta", true);
    TFrMANDAds frame;
    Setup(frame);
    frame.SetDefFNr("002");
    frame.Fill();
    // The number is valid and both folder and row exist, so the selection alone is the ground for
    // refusal. The \r in the text is its line break and has to match exactly.
    EXPECT_EQ(ErrorOf([&] { frame.DeleteMand("002"); }),
              "Der ausgewählte Mandant wird gerade verwendet\rund kann deshalb nicht gelöscht werden.");
    EXPECT_TRUE(QFileInfo::exists(dir_.path() + "002/A002Y24U.DBF"));
    EXPECT_EQ(RowCount("(fnr = '002')"), 1);
}

TEST_F(FrameMandTest, AnOddNumberNeverReachesTheDataFolder) {
    AddClient("001", "Alpha", true);
    WriteFile(dir_.path() + "ZARN.INI", "[x]\n");
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    frame.CbMand()->clear(); // nothing selected: an empty number is no selected client either
    ScriptedMessages boxes;
    // Appended to the data folder, an empty number would name that folder itself and ".." its
    // parent, while "*" and "?01" are file patterns. The check of the number must come before
    // anything is deleted.
    for (const char* fnr : {"", "0", "000", "..", "../", "/", "1000", "0/1", "00.", "*", "?01", " 01"})
        EXPECT_EQ(ErrorOf([&] { frame.DeleteMand(fnr); }), "Ungültige Mandantennummer") << fnr;
    EXPECT_TRUE(QFileInfo::exists(Master()));
    EXPECT_TRUE(QFileInfo::exists(dir_.path() + "ZARN.INI"));
    EXPECT_TRUE(QFileInfo::exists(dir_.path() + "001/A001Y24U.DBF"));
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(boxes.asked().empty());

    // Without a data folder the number would be taken where the program runs.
    TFrMANDAds lost;
    // 001 passes the check of the number, so it is the missing path that stops this call.
    EXPECT_EQ(ErrorOf([&] { lost.DeleteMand("001"); }), "Kein Pfad vorhanden");
}

TEST_F(FrameMandTest, ALinkNamedLikeAClientIsNotFollowed) {
    TempFolder elsewhere;
    WriteFile(elsewhere.file("precious.txt"), "p");
    AddClient("001", "Alpha", true);
    AddClient("002", "Link");
    // On this platform the link is symbolic. The number is valid, the row exists and 001 is the
    // selected client, so what is left to refuse the deletion is the place the link leads to;
    // following it would delete precious.txt.
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).absolutePath(), dir_.path() + "002"));
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    ScriptedMessages boxes;
    EXPECT_EQ(
        ErrorOf([&] { frame.DeleteMand("002"); }),
        txt::Format("Das Mandantenverzeichnis '%s' liegt nicht im Datenverzeichnis", {dir_.path() + "002"}));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.file("precious.txt")));
    // The row stays as well: a refused folder means that nothing of the client is deleted.
    EXPECT_EQ(RowCount("(fnr = '002')"), 1);
}

TEST_F(FrameMandTest, AFileThatStaysKeepsTheRow) {
    AddClient("001", "Alpha", true);
    AddClient("002", "Beta", true);
    const QString stuck = dir_.path() + "002/A002Y24U.DBF";
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    ScriptedMessages boxes;
    // Starts as true, so the false expected below can come from DeleteMand alone.
    bool deleted = true;
    {
        // The inner scope ends the protection before the checks and the clean-up. A skip returns
        // from the test and runs the destructor too.
        Undeletable guard(stuck);
        if (!guard.ok())
            GTEST_SKIP() << "the file system cannot keep a file from being deleted";
        deleted = frame.DeleteMand("002");
    }
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(QFileInfo::exists(stuck));
    // The row may go only after the folder has gone completely; otherwise the remaining files
    // would belong to a client that is no longer listed.
    EXPECT_EQ(RowCount("(fnr = '002')"), 1);
    // The text is searched for among the messages, since other files may fail too: for a normal
    // user the whole folder is locked, not just this one file.
    EXPECT_TRUE(boxes.texts().contains(QString("Datei '%1' konnte nicht gelöscht werden").arg(stuck)))
        << boxes.texts().join('|').toStdString();
}

TEST_F(FrameMandTest, AFailedRowDeleteIsNoDeletedClient) {
    AddClient("001", "Alpha", true);
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    ScriptedMessages boxes;
    // No row of that number: nothing deleted.
    EXPECT_FALSE(frame.DeleteMand("005"));
    EXPECT_TRUE(boxes.asked().empty());

    // The row cannot be deleted: the engine's refusal is shown and the answer is False.
    MakeClientYear("002");
    ASSERT_TRUE(QFile::remove(Master()));
    db::Connection conn(dir_.path());
    // The number field is called NR here, so a statement with a condition on fnr is refused while
    // the row itself is present.
    conn.Execute("CREATE TABLE \"EAFSTAXY.DBF\"(NR char( 3), FIRMA char(30))");
    conn.Execute("INSERT INTO \"EAFSTAXY.DBF\" (nr, firma) VALUES ('002','Beta')");
    EXPECT_FALSE(frame.DeleteMand("002"));
    // In this case the message consists of nothing but the table's path in quotes. The test does
    // not check what became of the folder.
    EXPECT_EQ(boxes.texts(), QStringList({"\"" + Master() + "\""}));
    EXPECT_EQ(SqlCountFile(Master(), ""), 1);
}

TEST_F(FrameMandTest, TheConnectionFollowsTheClientFolder) {
    AddClient("001", "Alpha", true);
    TFrMANDAds frame;
    Setup(frame);
    frame.Fill();
    frame.SetConnectFolder(frame.GetPathMand());
    EXPECT_EQ(frame.AdsCoMand().folder(), dir_.path() + "001/");
    // The table is named without a path, so the query succeeds only if the connection points to
    // the client's folder.
    db::Query q(frame.AdsCoMand(), "SELECT COUNT(*) AS n FROM \"A001Y24O.DBF\"");
    q.Open();
    // The test adds no rows itself: the four come with the tables that CreateYearTables makes.
    EXPECT_EQ(q.AsInteger("N"), 4);
}
