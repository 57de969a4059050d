/*
 * Exercises the data module behind DmAZU() on real DBF files in temporary folders. A test sets up
 * a folder and registry values, creates the module, and then checks its state, the files on disk
 * and the messages shown. The module is shared by the whole process, so a test that needs a second
 * one frees the first before creating the next. Client rows are written and read back through
 * separate table objects, which shows what reached the file and not just what the module holds in
 * memory. The last test starts several worker processes to check that creating the master table
 * works when they all open one folder.
 */
#include "support/DataFolderFixture.h"

#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "platform/settings/RegistryStore.h"
#include "support/TestWorker.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;
using testsupport::WriteFile;

namespace {

using DmAZUTest = DataFolderFixture;

// The folder is joined to the file name as it stands, so it must end in a slash. The number is not
// checked, which lets tests store rows that SelectMand refuses.
void AddClient(const QString& dir, const QString& fnr, const QList<QPair<QString, QVariant>>& values = {}) {
    AddMasterRow(dir + "EAFSTAXY.DBF", fnr, values);
}

// A missing row gives a marker text, so it cannot be mistaken for a row whose column is empty.
QString MasterValue(const QString& dir, const QString& fnr, const QString& column) {
    db::Table t(dir + "EAFSTAXY.DBF");
    t.Open();
    return t.Locate("FNR", fnr) ? t.AsString(column) : QString("<kein Satz>");
}

// The VAT code table's layout, as its editor creates it.
const char* const kCreateUStCodes =
    "CREATE TABLE \"%s\"(REC_NO      numeric( 3,0), NUM         numeric( 1,0), PROZ        numeric( 5,2), "
    "WAHL        char( 1), ZSZ         char( 1), ZBE         char(30), ZNE         numeric(12,2), ZST        "
    " numeric(12,2), ZST1        numeric(12,2), ZTXT        char(20), ZEDIT       logical)";

} // namespace

TEST_F(DmAZUTest, FreshDataFolderGetsTheClientMasterTableWithItsFortySevenFields) {
    WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", Root() + "daten");
    CreateDmAZU();
    EXPECT_EQ(DmAZU().PathDat, DataDir());
    EXPECT_EQ(DmAZU().GetConnectPath(), DataDir());
    EXPECT_EQ(DmAZU().FNr, "0");
    const QString file = DataDir() + "EAFSTAXY.DBF";
    ASSERT_TRUE(QFileInfo::exists(file));

    auto dbf = db::DbfFile::Open(file);
    // The signature is the number of fields plus the record length: 47 + 496 = 543.
    EXPECT_EQ(dbf->fields().size(), 47u);
    EXPECT_EQ(dbf->recordLength(), 496);
    EXPECT_EQ(dbf->signature(), kSignatureMandant);
    EXPECT_EQ(DmAZU().GetMasterSignature(), 543);
    EXPECT_EQ(DmAZU().GetMandCount(), 0);
    QJsonArray expected;
    // Fields are compared by position, so the column order counts as well as the names. The loop
    // also collects the same layout as JSON for the second reader below.
    for (size_t i = 0; i < MandColumns().size(); ++i) {
        const TMandColumn& c = MandColumns()[i];
        const db::FieldDef& f = dbf->fields()[i];
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.type, c.type) << c.name;
        EXPECT_EQ(f.width, c.width) << c.name;
        EXPECT_EQ(f.decimals, c.decimals) << c.name;
        expected.append(QJsonArray({c.name, QString(QChar(c.type)), c.width, c.decimals}));
    }
    // Lets go of the file before another program reads it.
    dbf.reset();

    // The checks above have already run at this point; only the comparison with the independent
    // reader is left out where that is not installed.
    if (!dbfprobe::Available())
        GTEST_SKIP() << "python3-dbfread is not installed";
    const QJsonObject seen = dbfprobe::Read(file);
    ASSERT_FALSE(seen.contains("error")) << seen["error"].toString().toStdString();
    EXPECT_EQ(seen["fields"].toArray(), expected);
    EXPECT_TRUE(seen["records"].toArray().isEmpty());
}

TEST_F(DmAZUTest, DataFolderComesFromRegistrySettingsFileOrProgramFolder) {
    // An unset optional means the value is never written, an empty one that it is written empty.
    // The two differ: without a value the program folder is used, while an empty settings value
    // leaves no data folder although home/AZU exists.
    struct Case {
        const char* name;
        std::optional<QString> registry; // "<T>" stands for the case's folder
        std::optional<QString> settings; // key "Path_Dat" of ZARN.INI
        QStringList folders;             // made below <T>
        QString expected;                // empty: no data folder
    };
    // AZU is appended only if the path does not name such a folder already; "meine_azu_daten"
    // contains the letters and is taken as it is. In the Windows case both the backslash and the
    // capital D have to be matched to the folder on disk.
    const Case cases[] = {
        {"registry without AZU gets AZU appended", "<T>daten", std::nullopt, {"daten/AZU"}, "<T>daten/AZU/"},
        {"Windows spelling and case", "<T>Daten\\", std::nullopt, {"daten/azu"}, "<T>daten/azu/"},
        {"nothing set: program folder", std::nullopt, std::nullopt, {"home/AZU"}, "<T>home/AZU/"},
        {"settings file naming an AZU folder",
         std::nullopt,
         "<T>meine_azu_daten",
         {"meine_azu_daten"},
         "<T>meine_azu_daten/"},
        {"settings key present but empty", std::nullopt, "", {"home/AZU"}, ""},
        {"registry wins over settings file", "<T>a", "<T>b", {"a/AZU", "b/AZU"}, "<T>a/AZU/"},
        {"folder missing", "<T>fehlt", std::nullopt, {}, ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, so folders left by one case cannot be found by the next.
        const QString root = Root() + QString("case%1/").arg(++i);
        // Takes its argument by value because replace changes the string in place; the case table
        // stays untouched.
        const auto fill = [&](QString s) { return s.replace("<T>", root); };
        ScopedEnv home("AZU_HOME", root + "home");
        ScopedEnv config("AZU_CONFIG_HOME", root + "config");
        StartAs("AZUw");
        // The folders must exist before the module is created, because a path that leads nowhere
        // gives no data folder, as the last case shows.
        for (const QString& f : c.folders)
            QDir().mkpath(root + f);
        if (c.registry)
            WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", fill(*c.registry));
        if (c.settings)
            WriteParamIni("Path_Dat", fill(*c.settings), "ZARN.INI");
        // Written for each case, also for those without a data folder: the remembered client
        // number is read independently of the folder.
        WriteRegValue(RegCurrentUser, GetRegKey(), "use_Fnr", QString("007"));

        CreateDmAZU();
        EXPECT_EQ(DmAZU().PathDat, fill(c.expected));
        EXPECT_EQ(DmAZU().FNr, "007");
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(fill(c.expected) + "EAFSTAXY.DBF"));
        }
        // No folder other than the chosen one got a client master table.
        for (const QString& f : c.folders) {
            // The canonical path removes differences in spelling, so the chosen folder is
            // recognised and left out of the check.
            const QString dir = QFileInfo(root + f).canonicalFilePath() + "/";
            if (dir != fill(c.expected)) {
                EXPECT_FALSE(QFileInfo::exists(dir + "EAFSTAXY.DBF")) << dir.toStdString();
            }
        }
        // The module has to go before the next round creates its own from other settings.
        FreeDmAZU();
    }
}

TEST_F(DmAZUTest, SelectingAClientMakesItsFolderLoadsItsRowAndRemembersIt) {
    MakeDmAZU();
    AddClient(DataDir(), "001", {{"FIRMA", "Alpha"}});
    AddClient(DataDir(), "002", {{"FIRMA", "Beta"}, {"EIN_UEB", "U"}});
    EXPECT_EQ(DmAZU().GetMandCount(), 2);

    DmAZU().SelectMand("002");
    EXPECT_EQ(DmAZU().FNr, "002");
    EXPECT_EQ(DmAZU().Mand.FIRMA, "Beta");
    // The text follows from EIN_UEB: 'U' gives this one, while client 001, which has no value
    // there, gives "Gewinn" below.
    EXPECT_EQ(DmAZU().Mand.GewinnText, "Einnahmenüberschuss");
    EXPECT_TRUE(QFileInfo(DataDir() + "002").isDir());
    EXPECT_TRUE(DmAZU().MasterTableOpen());
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "use_Fnr", QString()).toString(), "002");
    // SelectMand leaves the master table open; it is closed here before the row is changed through
    // the file name.
    DmAZU().CloseMasterTable();
    EXPECT_FALSE(DmAZU().MasterTableOpen());

    // Choosing the current client again reloads its row.
    SqlUpdateFile(DataDir() + "EAFSTAXY.DBF", "firma = 'Beta neu'", "(fnr = '002')");
    // The number is unchanged, so a shortcut for the current client would still show the old name.
    DmAZU().SelectMand("002");
    EXPECT_EQ(DmAZU().Mand.FIRMA, "Beta neu");

    DmAZU().SelectMand("001");
    EXPECT_EQ(DmAZU().Mand.FIRMA, "Alpha");
    EXPECT_EQ(DmAZU().Mand.GewinnText, "Gewinn");

    // UpdateMand changes the current client's row only.
    DmAZU().UpdateMand("LAST_YEAR = '2024'");
    // Both rows are read back from the file: 001 was selected last and gets the year, 002 stays
    // empty.
    EXPECT_EQ(MasterValue(DataDir(), "001", "LAST_YEAR"), "2024");
    EXPECT_EQ(MasterValue(DataDir(), "002", "LAST_YEAR"), "");
}

// A client number becomes a folder name, so only three digits other than "000" are accepted. The
// row "ab1" exists in the table, which shows that the form of the number decides and not a missing
// row.
TEST_F(DmAZUTest, ClientNumbersThatCannotNameAClientFolderAreRefused) {
    MakeDmAZU();
    AddClient(DataDir(), "001", {{"FIRMA", "Alpha"}});
    AddClient(DataDir(), "", {{"FIRMA", "Ohne Nummer"}});
    AddClient(DataDir(), "ab1", {{"FIRMA", "Buchstaben"}});
    DmAZU().SelectMand("001");
    // Taken after client 001 was selected, because that makes its folder. Comparing the lists
    // later shows that no refused number created anything, neither in the data folder nor beside
    // it.
    const QStringList before = QDir(Root() + "daten").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList folderBefore = QDir(DataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);

    for (const char* bad : {"ab1", "../x", "..", "12", "000", "1000", "0 1", "/tmp"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { DmAZU().SelectMand(bad); }), "Ungültige Mandantennummer");
        // The check comes before any change: number, loaded row and, further down, the registry
        // value still belong to client 001.
        EXPECT_EQ(DmAZU().FNr, "001");
        EXPECT_EQ(DmAZU().Mand.FIRMA, "Alpha");
    }
    DmAZU().SelectMand(""); // nothing to do
    EXPECT_EQ(DmAZU().FNr, "001");
    EXPECT_EQ(QDir(DataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folderBefore);
    EXPECT_EQ(QDir(Root() + "daten").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "use_Fnr", QString()).toString(), "001");

    // The rows themselves stay readable by their key, and an empty number reads and writes nothing.
    TMandRec rec;
    LoadMandRec(DataDir(), "ab1", true, rec);
    EXPECT_EQ(rec.FIRMA, "Buchstaben");
    // A row with an empty number does exist, yet the record keeps what the previous call loaded.
    // The empty number itself is what stops the read.
    LoadMandRec(DataDir(), "", true, rec);
    EXPECT_EQ(rec.FIRMA, "Buchstaben");
    rec.FIRMA = "Überschrieben";
    EXPECT_FALSE(SaveMandRec(DataDir(), "", rec));
    EXPECT_EQ(MasterValue(DataDir(), "", "FIRMA"), "Ohne Nummer");
    // The count covers all rows, including the two that cannot be selected.
    EXPECT_EQ(DmAZU().GetMandCount(), 3);
}

TEST_F(DmAZUTest, MasterTableOfAnotherLayoutAsksForTheUpdateFirst) {
    // The layout of an older program: the last client option is missing.
    QString older = kCreateMandant;
    older.replace(", FM9         logical", "");
    // The old table must be in place before the module is created, which then finds it and does
    // not make one of the current layout.
    ASSERT_TRUE(CreateTableFmt(DataDir() + "EAFSTAXY.DBF", older, false));
    AddClient(DataDir(), "001", {{"FIRMA", "Alte Tabelle"}, {"FM8", true}});
    MakeDmAZU();
    // 46 fields and 495 bytes give 541 instead of 543.
    EXPECT_EQ(DmAZU().GetMasterSignature(), 541); // one field and one byte fewer

    struct Case {
        const char* name;
        ui::Button answer;
        bool withHook;
        QString firma; // Mand.FIRMA afterwards
        int hookCalls;
    };
    const Case cases[] = {
        {"No keeps the previous row", ui::BtnNo, true, "Vorher", 0},
        {"Yes runs the client master update and loads", ui::BtnYes, true, "Alte Tabelle", 1},
        {"Yes without the command just loads", ui::BtnYes, false, "Alte Tabelle", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int hookCalls = 0;
        // The command only counts its calls and leaves the table as it is. After "Yes" the row is
        // loaded even though the layout is still the old one.
        DmAZU().SetMasterUpdateCommand(c.withHook ? std::function<void()>([&] { ++hookCalls; }) : nullptr);
        // The number is set directly and not through SelectMand, so the single question comes from
        // LoadCurrentMand alone. "Vorher" marks the record, which tells a kept row from a loaded
        // one.
        DmAZU().FNr = "001";
        DmAZU().Mand = TMandRec();
        DmAZU().Mand.FIRMA = "Vorher";
        ScriptedMessages msgs({c.answer});
        DmAZU().LoadCurrentMand();
        // Has to stop the test on failure, because the first message is accessed right after it.
        ASSERT_EQ(msgs.asked().size(), 1u);
        const ui::MessageRequest& asked = msgs.asked()[0];
        EXPECT_EQ(asked.caption, "Stammdaten aktualisieren");
        EXPECT_EQ(asked.text, "Vorher 'Stammdaten -> Mandantenstamm aktualisieren' durchführen");
        EXPECT_EQ(asked.type, ui::MsgType::Error);
        EXPECT_EQ(asked.buttons, ui::BtnYes | ui::BtnNo);
        EXPECT_EQ(DmAZU().Mand.FIRMA, c.firma);
        EXPECT_EQ(hookCalls, c.hookCalls);
        if (c.answer == ui::BtnYes) {
            EXPECT_TRUE(DmAZU().Mand.FM8);
            // A column the table does not have leaves the field at its default, while FM8 shows
            // that the others were read.
            EXPECT_FALSE(DmAZU().Mand.FM9); // the column the table lacks
        }
    }
    // The table itself is never changed by the question.
    EXPECT_EQ(DmAZU().GetMasterSignature(), 541); // one field and one byte fewer

    // The current layout asks nothing.
    FreeDmAZU();
    // In an empty folder the module makes the table in the current layout, so the client row can
    // only be added after it.
    testsupport::TempFolder fresh;
    CreateDmAZUOn(fresh.path());
    AddClient(fresh.path(), "001", {{"FIRMA", "Neu"}});
    // No answers are scripted, as no question is expected.
    ScriptedMessages msgs;
    DmAZU().SelectMand("001");
    EXPECT_TRUE(msgs.asked().empty());
    EXPECT_EQ(DmAZU().Mand.FIRMA, "Neu");
}

// The signature can be taken from a file name, an open table or a closed one. It works for other
// tables too, here one with the booking-type layout.
TEST_F(DmAZUTest, SignaturesOfFilesAndTables) {
    MakeDmAZU();
    const QString r = DataDir() + "A001Y24R.DBF";
    ASSERT_TRUE(CreateTableFmt(r, kCreateBelegart, false));
    EXPECT_EQ(TDmAZU::GetFileSignature(r), kSignatureBelegart);
    db::Table table(DataDir() + "EAFSTAXY.DBF");
    EXPECT_TRUE(TDmAZU::CheckSignature(table, 543)); // closed: read from its file
    table.Open();
    EXPECT_EQ(TDmAZU::GetTableSignature(table), 543);
    EXPECT_FALSE(TDmAZU::CheckSignature(table, 542));
    EXPECT_EQ(DmAZU().GetMasterFileName(), DataDir() + "EAFSTAXY.DBF");

    // A separate object, not the shared module: without a folder the count is 0 and not an error.
    TDmAZU none; // no data folder at all
    EXPECT_EQ(none.GetMandCount(), 0);
    EXPECT_EQ(none.PathDat, "");
}

// Without a tax office the texts are empty, with no stray label or blanks. The label depends on
// the year asked for: "Finanzamt" for 2019, "Dienstst." for 2020. Number and tax number are joined
// by two blanks.
TEST_F(DmAZUTest, TaxOfficeTexts) {
    MakeDmAZU();
    EXPECT_TRUE(DmAZU().NoFinanzamt());
    EXPECT_EQ(DmAZU().GetStNrText(), "");
    EXPECT_EQ(DmAZU().GetFinanzamtText(2019), "");
    DmAZU().Mand.FI_NR = "07";
    DmAZU().Mand.STNR = "123/4567";
    DmAZU().Mand.FI_AMT = "Wien 1/23";
    EXPECT_FALSE(DmAZU().NoFinanzamt());
    EXPECT_EQ(DmAZU().GetStNrText(), "07  123/4567");
    EXPECT_EQ(DmAZU().GetFinanzamtText(2019), "Finanzamt Wien 1/23");
    EXPECT_EQ(DmAZU().GetFinanzamtText(2020), "Dienstst. Wien 1/23");
}

TEST_F(DmAZUTest, TaxOfficeAccountFromTheListFolder) {
    MakeDmAZU();
    const QString list = PathRec.ListDir + "Finanz1.TXT";
    // The list is not created on demand; a missing file raises an error that names its full path.
    EXPECT_EQ(ErrorOf([] { DmAZU().GetFinanzamtIBAN("01"); }),
              QString("Datei '%1' nicht vorhanden").arg(list));

    // The lines cover repeated numbers, a blank at the end that must be trimmed, a missing "#" and
    // a second "#".
    WriteFile(list, "01 Wien 1/23#AT110000000000000001\r\n"
                    "02 Graz#AT220000000000000002\r\n"
                    "01 Wien 1/23 neu#AT330000000000000003 \r\n"
                    "03 ohne Raute\r\n"
                    "04 Linz#AT44#Rest\r\n");
    // Numbers are compared as text, so "1" does not find "01". A number without a line and a line
    // without an account both give an empty text.
    const struct {
        const char* nr;
        const char* iban;
    } cases[] = {
        {"01", "AT330000000000000003"}, // the later line wins
        {"02", "AT220000000000000002"},
        {"03", ""},          // a line without "#" names no account
        {"04", "AT44#Rest"}, // everything after the first "#"
        {"05", ""},
        {"1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DmAZU().GetFinanzamtIBAN(c.nr), c.iban) << c.nr;

    // The length is given because the text contains a zero byte, where a plain C string would end:
    // 12 characters and 4 control or high bytes make 16. The new content takes effect at the next
    // call, so the list is read anew and not kept.
    WriteFile(list, QByteArray("01 Wien#AT11\0\x01\x02\xff", 16));
    EXPECT_EQ(ErrorOf([] { DmAZU().GetFinanzamtIBAN("01"); }),
              QString("Datei '%1' ist keine Textdatei").arg(list));
}

TEST_F(DmAZUTest, VatCodeSixCorrection) {
    MakeDmAZU();
    const QString file = DataDir() + "AZUSTZ.DBF";
    {
        // Lives in its own block so that it is gone before the second script of this test is set
        // up.
        ScriptedMessages msgs;
        DmAZU().UpdateUStCodeFile();
        EXPECT_EQ(msgs.texts(), QStringList({QString("Datei '%1' nicht vorhanden").arg(file)}));
        EXPECT_EQ(msgs.asked()[0].type, ui::MsgType::Error);
        EXPECT_FALSE(QFileInfo::exists(file));
    }

    // The columns that decide: code 6 is corrected only when its rate is 0 and num is 1. The same
    // code under num 2 stays as it is.
    struct Row {
        int num;
        const char* wahl;
        double proz;
        const char* zbe;
    };
    struct Case {
        const char* name;
        Row row;
        double proz; // afterwards
        const char* zbe;
    };
    // The corrected row gets a new rate and a new description, while rows left alone keep both.
    // This shows in "alt" and "Speiseeis" staying.
    const Case cases[] = {
        {"code 6 at 0 becomes 13", {1, "6", 0, "alt"}, 13, "  Code '6'  Umsatz  : 13,00%"},
        {"code 6 at 10 stays", {1, "6", 10, "alt"}, 10, "alt"},
        {"another code at 0 stays", {1, "5", 0, "alt"}, 0, "alt"},
        {"beverage-tax code 6 at 0 stays", {2, "6", 0, "Speiseeis"}, 0, "Speiseeis"},
    };
    ASSERT_TRUE(CreateTableFmt(file, kCreateUStCodes, false));
    {
        // The block closes the table before the update opens the file. Values follow the column
        // order of the create statement, so a new column there needs a value here.
        db::Table t(file);
        t.Open();
        int recNo = 0;
        for (const Case& c : cases)
            t.AppendRecord({++recNo, c.row.num, c.row.proz, c.row.wahl, "U", c.row.zbe, 0, 0, 0, "", true});
    }
    ScriptedMessages msgs;
    DmAZU().UpdateUStCodeFile();
    // One message covers the whole file, however many rows were changed.
    EXPECT_EQ(msgs.texts(), QStringList({QString("USt-Code-Datei '%1' wurde aktualisiert").arg(file)}));
    db::Table t(file);
    t.Open();
    t.First();
    // Rows are matched to cases by position, which works because the update keeps the order in
    // which they were appended.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.AsFloat("PROZ"), c.proz);
        EXPECT_EQ(t.AsString("ZBE"), c.zbe);
        t.Next();
    }
}

// Workstations opening one new data folder at the same moment: each makes the client master table or
// finds the one another made; nobody is refused, and one table of the master layout stays, no private
// file beside it.
TEST(DmAZUShared, WorkstationsOpeningANewDataFolderAtOnceAllGetTheOneTable) {
    // Whether the workers really collide depends on timing, so the attempt is repeated, each round
    // in a new empty folder.
    constexpr int kRounds = 8;
    constexpr int kWorkers = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        testsupport::TempFolder dir;
        const auto results =
            RunWorkersAtOnce(std::vector<QStringList>(size_t(kWorkers), {"opendata", dir.path(), "0", "0"}));
        for (const auto& r : results)
            EXPECT_EQ(r.exitCode, 0) << r.errors.toStdString();
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"EAFSTAXY.DBF"});
        const auto master = db::DbfFile::Open(dir.file("EAFSTAXY.DBF"));
        EXPECT_EQ(master->fields().size(), 47u);
        EXPECT_EQ(master->signature(), kSignatureMandant);
        // No worker adds a client, so the one table must still be empty.
        EXPECT_EQ(master->RecordCount(), 0u);
    }
}
