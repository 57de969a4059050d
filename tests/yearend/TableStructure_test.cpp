#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/Table.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "support/IndexDump.h"
#include "yearend/TableStructure.h"
#include "yearend/YearEndFixture.h"

#include <random>

using db::FieldDef;
using testsupport::FolderEntries;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class TableStructureTest : public YearEndFixture {};

// The record numbers of an index tag in key order, as index_dump lists them.
QStringList DumpedRecords(const QString& table, const QString& tag, const char* type) {
    QStringList records;
    for (const QString& line : testsupport::IndexDump(db::cdx::PathFor(table), tag, type))
        records << line.section(u' ', -1);
    return records;
}

// Every field of every live row of the old table has its value in the new table, under its own name or the
// name that took its place; answers the number of rows compared.
int ExpectValuesKept(const QByteArray& oldBytes, const QString& newPath, const QStringList& skipped,
                     const QHash<QString, QString>& renamed, const QString& dropRowsWithout) {
    const QString oldPath = newPath + ".compare";
    WriteFile(oldPath, oldBytes);
    auto old = db::DbfFile::Open(oldPath, db::OpenMode::Shared, true);
    auto now = db::DbfFile::Open(newPath, db::OpenMode::Shared, true);
    QByteArray a, b;
    uint32_t n = 0;
    for (uint32_t r = 1; r <= old->RecordCount(); ++r) {
        old->ReadRecord(r, a);
        if (!dropRowsWithout.isEmpty() && old->IsBlank(a.constData(), old->FieldIndex(dropRowsWithout)))
            continue;
        EXPECT_TRUE(now->ReadRecord(++n, b));
        for (size_t f = 0; f < old->fields().size(); ++f) {
            const QString name = old->fields()[f].name;
            if (skipped.contains(name))
                continue;
            const int to = now->FieldIndex(renamed.value(name, name));
            if (to < 0)
                continue;
            EXPECT_EQ(now->Value(b.constData(), to), old->Value(a.constData(), int(f)))
                << "row " << r << " field " << name.toStdString();
        }
    }
    EXPECT_EQ(now->RecordCount(), n);
    QFile::remove(oldPath);
    return int(n);
}

} // namespace

// Tables of older layouts: rebuilt in the current one with every row and value, the old file kept byte for
// byte, the index readable by another tool.
// A field is found by its name in any case; a name that only begins or ends like another finds nothing.
TEST_F(TableStructureTest, AFieldIsFoundByItsNameInAnyCase) {
    const QString path = ClientDir() + "FELDER.DBF";
    db::DbfFile::Create(path, {FieldDef::Char("KNR", 4), FieldDef::Numeric("BBR_H1", 15, 2),
                               FieldDef::Numeric("BBR_H", 15, 2), FieldDef::Char("A1", 1)});
    const auto file = db::DbfFile::Open(path);
    const struct {
        const char* name;
        int field; // -1: missing
    } cases[] = {
        {"KNR", 0},   {"knr", 0},     {"Knr", 0},  {"BBR_H1", 1},  {"bbr_h1", 1},
        {"BBR_H", 2}, {"bBr_h", 2},   {"a1", 3},   {"A1", 3},      {"KN", -1},
        {"KNRX", -1}, {"BBR_H2", -1}, {"BBR", -1}, {"K\xe4R", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.field >= 0) {
            EXPECT_EQ(RequiredField(*file, c.name), c.field);
            continue;
        }
        try {
            RequiredField(*file, c.name);
            ADD_FAILURE() << "found";
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().startsWith("Das Feld")) << e.message().toStdString();
        }
    }
}

// The reorganisation compares and writes keys such as KNR "  12" and GNR "  2" in these bytes: they must be
// what "%*d" writes, also for a number wider than its field.
TEST(RightAlignedBytesTest, AreWhatPrintfWritesForEveryWidthAndSign) {
    const int numbers[] = {0, 7, -5, 12, 99, 100, -123, 9999, 12345, -99999, 2147483647, -2147483647 - 1};
    for (const int n : numbers)
        for (const int width : {1, 2, 3, 4, 12}) {
            char out[16];
            const QByteArrayView bytes = RightAlignedBytes(n, width, out);
            EXPECT_EQ(QByteArray(bytes.data(), bytes.size()), QString::asprintf("%*d", width, n).toLatin1())
                << n << " in " << width;
        }
}

TEST_F(TableStructureTest, OldLayoutsAreRebuiltWithEveryRowAndValue) {
    // Bookings with the old BFW, without BM3, with sort keys and record numbers only in part.
    const QString buch = File("A001Y05U.DBF");
    MakeTable(buch, OldLayout(TTableKind::Buchungen, {"BM3"}, {FieldDef::Numeric("BFW", 15, 2)}),
              {{"JAHR=2005",        "KNR=4000",     "BBA=01",       "BBN=   1",
                "BDA=20050131",     "BBD=20050130", "BMO=01",       "CHRON=200501310001",
                "BTE=Miete Jänner", "BBR=1200.00",  "BST=200.0000", "BST_1=0.1234",
                "BNE=1000.00",      "KMS=1",        "PROZ=20.00",   "BFWC=EUR",
                "UID=ATU12345678",  "REC=1",        "BFW=1.50",     "BM1=0"},
               {"JAHR=2005", "KNR=4010", "BBA=01", "BDA=20050215", "BBR=-50.25", "BST=-8.3750", "REC_NO=17",
                "CHRON=x", "BTE=Gutschrift Öl"},
               {"JAHR=2005", "KNR=2800", "BBA=AA", "BBR=0.01", "BTE=ohne Datum"}});
    // Booking types with the old AFW.
    const QString beleg = File("A001Y05R.DBF");
    MakeTable(beleg, OldLayout(TTableKind::Belegart, {}, {FieldDef::Numeric("AFW", 15, 2)}),
              {{"BBA=AA", "ABE_LANG=Automatische Buchungen", "AART=F", "AFWC=EUR", "AFW=13.76"},
               {"BBA=01", "ABE_LANG=Kassa", "AART=T", "ABR=1234.56", "ASA_A=1000.00", "ANR=  12", "AFWC=EUR",
                "AM1=0", "SREC=3", "AFW=0"}});
    // A client master with the old bank fields and without FM5 to FM9; a row without number.
    const QString master = DataDir() + kMandantFileName;
    MakeTable(master,
              OldLayout(TTableKind::Mandant,
                        {"E_BIC", "E_IBAN", "F_BIC", "F_IBAN", "FM5", "FM6", "FM7", "FM8", "FM9"},
                        {FieldDef::Char("E_KTONR", 20), FieldDef::Char("E_BLZ", 5),
                         FieldDef::Char("F_KTONR", 20), FieldDef::Char("F_BLZ", 5)}),
              {{"FNR=001", "FIRMA=Müller & Söhne", "E_KTONR=12345678901", "E_BLZ=20111", "F_KTONR=4711",
                "F_BLZ=12000", "BILAN_MON=12", "KUM_PROZ=0.50", "M_GAST=T", "FM0=T", "CHANGE_Y=2003"},
               {"FNR=", "FIRMA=ohne Nummer"},
               {"FNR=002", "FIRMA=Zweite", "CURR=ATS"}});

    struct Case {
        QString path;
        int signature;
        QStringList skipped;             // old fields not copied
        QHash<QString, QString> renamed; // old field -> the field that took its place
        QString dropRowsWithout;         // rows with this field empty go
        int rows;
    };
    const QHash<QString, QString> bank{
        {"E_KTONR", "E_IBAN"}, {"E_BLZ", "E_BIC"}, {"F_KTONR", "F_IBAN"}, {"F_BLZ", "F_BIC"}};
    const std::vector<Case> cases = {
        {buch, 303, {"BFW", "CHRON", "REC_NO"}, {}, {}, 3},
        {beleg, 134, {"AFW"}, {}, {}, 2},
        {master, 543, {}, bank, "FNR", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray before = ReadFile(c.path);
        EXPECT_TRUE(UpgradeTableFile(c.path));
        EXPECT_EQ(TDmAZU::GetFileSignature(c.path), c.signature);
        EXPECT_EQ(ReadFile(db::OldCopyPath(c.path)), before);
        EXPECT_EQ(ExpectValuesKept(before, c.path, c.skipped, c.renamed, c.dropRowsWithout), c.rows);
    }
    // Bookings: no sort key until the reorganisation writes it; the record number where none was.
    EXPECT_EQ(RowsOf(buch, {"CHRON", "REC_NO", "BM3", "BTE"}),
              (QStringList{"|1||Miete Jänner", "|17||Gutschrift Öl", "|3||ohne Datum"}));
    EXPECT_EQ(RowsOf(master, {"FNR", "E_IBAN", "E_BIC", "F_IBAN", "F_BIC", "FM9"}),
              (QStringList{"001|12345678901|20111|4711|12000|", "002|||||"}));
    // The index files, as another tool reads them; the client master has none.
    EXPECT_EQ(DumpedRecords(buch, "REC_NO", "num"), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(DumpedRecords(beleg, "BBA", "char"), (QStringList{"2", "1"}));
    EXPECT_TRUE(db::DbfFile::Open(buch)->tableFlags() & 0x01);
    EXPECT_EQ(FolderEntries(ClientDir()), (QStringList{"A001Y05R.CDX", "A001Y05R.DBF", "A001Y05R.OLD",
                                                       "A001Y05U.CDX", "A001Y05U.DBF", "A001Y05U.OLD"}));
    EXPECT_EQ(FolderEntries(DataDir()), (QStringList{"EAFSTAXY.DBF", "EAFSTAXY.OLD"}));
}

TEST_F(TableStructureTest, ATableOfTheCurrentLayoutIsNotTouched) {
    ASSERT_TRUE(CreateYearTables(ClientDir(), "001", 2024));
    const QString master = DataDir() + kMandantFileName;
    ASSERT_TRUE(CreateTableFmt(master, QString::fromLatin1(kCreateMandant), false));
    AddMasterRow(master, "001");
    for (const QChar letter : {u'O', u'P', u'R', u'U'})
        for (const QString& path : {File(BuildClientYearFileName("001", 2024, letter)), master}) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray before = ReadFile(path);
            const qint64 modified = ModifiedNs(path);
            EXPECT_FALSE(UpgradeTableFile(path));
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(ModifiedNs(path), modified);
            EXPECT_FALSE(QFileInfo::exists(db::OldCopyPath(path)));
        }
    // A current client master still loses its rows without number.
    AddMasterRow(master, "");
    EXPECT_FALSE(UpgradeTableFile(master));
    EXPECT_EQ(RowsOf(master, {"FNR"}), QStringList{"001"});
}

// A row that cannot be read refuses the rebuild: the row is never copied with a blank instead.
TEST_F(TableStructureTest, ARowThatCannotBeReadLeavesTheTableAsItWas) {
    struct Case {
        const char* name;
        QString file;
        TTableKind kind;
        QString without;  // the field the old layout lacks
        QString field;    // whose bytes are spoilt in row 2
        QByteArray bytes; // what they become
    };
    const std::vector<Case> cases = {
        {"a booking date 20051340", "A001Y05U.DBF", TTableKind::Buchungen, "BM3", "BDA", "20051340"},
        {"an amount that is no number", "A001Y05R.DBF", TTableKind::Belegart, "SREC", "ABR", "12a.50"},
        {"an account sum that is no number", "A001Y05O.DBF", TTableKind::Konten, "SREC", "KBR", "1-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = File(c.file);
        MakeTable(path, OldLayout(c.kind, {c.without}), {{}, {}, {}});
        QByteArray bytes = ReadFile(path);
        {
            auto table = db::DbfFile::Open(path, db::OpenMode::Shared, true);
            const db::FieldDef& f = table->fields()[size_t(table->FieldIndex(c.field))];
            bytes.replace(table->headerLength() + table->recordLength() + f.offset, f.width,
                          c.bytes.rightJustified(f.width));
        }
        WriteFile(path, bytes);
        const QString error = testsupport::ErrorOf([&] { UpgradeTableFile(path); });
        EXPECT_TRUE(error.contains("Fehler in Datensatz-Nr.: 2")) << error.toStdString();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_FALSE(QFileInfo::exists(db::OldCopyPath(path)));
    }
    // A field that the new layout of booking types does not have is no reason to drop it either.
    const QString beleg = File("A001Y06R.DBF");
    MakeTable(beleg, OldLayout(TTableKind::Belegart, {}, {FieldDef::Char("ABANK", 20)}),
              {{"BBA=01", "ABANK=x"}});
    const QByteArray before = ReadFile(beleg);
    EXPECT_TRUE(testsupport::ErrorOf([&] { UpgradeTableFile(beleg); }).contains("ABANK"));
    EXPECT_EQ(ReadFile(beleg), before);
}

TEST_F(TableStructureTest, TheComponentKeepsOrLosesItsOpenStateAsTheCallersExpect) {
    ASSERT_TRUE(CreateYearTables(ClientDir(), "001", 2024));
    db::Table current(File(BuildClientYearFileName("001", 2024, u'O')));
    current.Open();
    EXPECT_FALSE(UpgradeTableStructure(current));
    EXPECT_TRUE(current.active());

    const QString old = File("A001Y05O.DBF");
    MakeTable(old, OldLayout(TTableKind::Konten, {"KL3"}), {{"KNR=1000"}});
    db::Table year(old);
    year.Open();
    EXPECT_TRUE(UpgradeTableStructure(year));
    EXPECT_FALSE(year.active());

    // The client master: the data module's component is closed for the rebuild, the form's gets its
    // state back.
    MakeDmAZU();
    const QString master = DataDir() + kMandantFileName;
    QFile::remove(master);
    MakeTable(master, OldLayout(TTableKind::Mandant, {"FM9"}), {{"FNR=001"}});
    DmAZU().FNr = "001";
    DmAZU().OpenMasterTable(); // the question of the old layout is answered No
    ASSERT_TRUE(DmAZU().MasterTableOpen());
    db::Table form(master);
    EXPECT_TRUE(UpgradeTableStructure(form));
    EXPECT_FALSE(DmAZU().MasterTableOpen());
    EXPECT_FALSE(form.active());
    form.Open();
    EXPECT_FALSE(UpgradeTableStructure(form));
    EXPECT_TRUE(form.active());
}

// A rebuild killed at a random moment: the bookings are the old table or the complete new one.
TEST_F(TableStructureTest, ARebuildKilledAtARandomMomentLeavesTheOldOrTheNewTable) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const int rows = 1500;
    std::vector<QStringList> input;
    for (int i = 1; i <= rows; ++i)
        input.push_back({"KNR=4000", "BDA=20050301", QStringLiteral("BTE=Buchung %1").arg(i),
                         QStringLiteral("BBR=%1.25").arg(i)});
    for (int round = 0; round < 3; ++round) {
        const QString path = File(QStringLiteral("A001Y0%1U.DBF").arg(round));
        MakeTable(path, OldLayout(TTableKind::Buchungen, {"REC_NO"}, {FieldDef::Numeric("BFW", 15, 2)}),
                  input);
        const QByteArray before = ReadFile(path);
        {
            testsupport::Child child([&](int) { UpgradeTableFile(path); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 80000)(rng)));
            child.Kill();
            child.Wait();
        }
        if (ReadFile(path) == before) {
            EXPECT_TRUE(UpgradeTableFile(path)) << "the old table, whole: rebuilt now";
        } else {
            EXPECT_EQ(TDmAZU::GetFileSignature(path), 303);
            // killed between the new table and its old copy, the copy is missing, never wrong
            if (QFileInfo::exists(db::OldCopyPath(path))) {
                EXPECT_EQ(ReadFile(db::OldCopyPath(path)), before);
            }
        }
        const QStringList got = RowsOf(path, {"REC_NO", "BTE", "BBR"});
        ASSERT_EQ(got.size(), rows);
        for (int i = 1; i <= rows; ++i)
            ASSERT_EQ(got[i - 1], QStringLiteral("%1|Buchung %1|%1.25").arg(i));
    }
}
