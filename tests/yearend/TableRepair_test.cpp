/*
 * Each repair is run on small tables built from text rows, and the rows, the file signature, the
 * old copy, the index flag and the sums mark are compared with what the repair should leave. The
 * cases sit in one table that a single test walks through, giving each case its own folder with
 * the tables beside it that the repair may read or write. A refused repair is checked the other
 * way round: the files must be byte for byte what they were. A second test passes table components
 * of a fresh year to the repairs and checks which of them end up open or closed.
 */
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "platform/db/Table.h"
#include "platform/db/TableReplace.h"
#include "yearend/TableRepair.h"
#include "yearend/YearEndFixture.h"

using testsupport::ReadFile;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class TableRepairTest : public YearEndFixture {};

// The group table beside the accounts: the system groups and group 10, their counters out of date.
const std::vector<QStringList> kGroups = {
    {"GNR=  0", "GBE=keine Gliederung möglich", "GART=0", "SREC=7"},
    {"GNR=  1", "GBE=EINNAHMEN", "GART=E", "SREC=7"},
    {"GNR=  2", "GBE=AUSGABEN", "GART=A", "SREC=7"},
    {"GNR= 10", "GBE=Handel", "GART=E", "SREC=7"},
};

// One repair and its outcome. A case either succeeds, with columns, expected and perhaps
// groupsAfter filled, or is refused, with error filled and those three left empty.
struct RepairCase {
    const char* name;
    QString file;                  // the table; letter P, R or O
    // Each row lists "FIELD=value" for the fields that matter to the case; blanks after the "="
    // belong to the value, so "GNR= 10" and "GNR=10" store different bytes for the same number.
    std::vector<QStringList> rows; // as the table holds them before
    bool oldLayout;                // without its last field
    QStringList columns;           // of the rows afterwards
    QStringList expected;          // the rows afterwards
    // Left empty, the counters are not checked, as in the cases for groups and booking types.
    QStringList groupsAfter;       // accounts: "GNR|SREC" of the groups afterwards
    // Any text here sends the case down the refusal branch, where the rows afterwards are not
    // looked at.
    QString error;                 // a refusal: part of its message
};

// The order matters: the expected rows are these values joined by "|". Account 12 comes in without
// a group and 5000 with the unknown group 55; both have KEA 2 and come out in group 2.
const QStringList kAccountColumns = {"KNR", "GNR", "KART", "KEA", "KMS", "KSZ",
                                     "KKZ", "KM2", "KVS",  "KBR", "SREC"};
// ABR is taken from ASA_A, so 999.99 beside an opening balance of 100.50 becomes 100.50. AFWC
// follows the year of the table and not the stored value: EUR turns into ATS for 1998, ATS into
// EUR for 2002.
const QStringList kTypeColumns = {"BBA",   "AART",  "ACO",   "ASALDO", "ABR",
                                  "ABR_H", "ASA_A", "ASA_H", "AFWC",   "SREC"};

// Built on the first call and shared afterwards. Kept rows stay in their old order and missing
// system rows are appended, so the expected lists depend on the order of the input: groups 10, 0,
// 12 and 1 stay as they stand and the missing 2 follows. Of two rows with the same number the
// first wins, hence "Handel" and not "Handel doppelt". The group counters are the accounts left in
// each group: in the first account case group 0 gets 4, from 2000, 2100, 2800 and the added 9999.
const std::vector<RepairCase>& Cases() {
    static const std::vector<RepairCase> cases = {
        {"groups: duplicate and malformed numbers, a system group missing",
         "A001Y05P.DBF",
         {{"GNR= 10", "GBE=Handel", "GART=1", "GAUS=500.00", "GEIN=20.00", "SREC=3"},
          {"GNR=10", "GBE=Handel doppelt", "GART=E"}, // the same number, left-aligned
          {"GNR=007", "GBE=Sieben", "GART=E"},        // 3 to 9 are never kept
          {"GNR=  5", "GBE=Fünf"},
          {"GNR=", "GBE=ohne Nummer"},
          {"GNR=  0", "GBE=keine", "GART=0"},
          {"GNR=000", "GBE=Null doppelt"},
          {"GNR=12", "GBE=Zwölf", "GART=2"},
          {"GNR=  1", "GBE=EINNAHMEN", "GART=E", "SDEL=F"}},
         false,
         {"GNR", "GBE", "GART", "GAUS", "GEIN", "SDEL", "SREC"},
         {" 10|Handel|E|0.00|0.00|F|0", "  0|keine|0|0.00|0.00|T|0", " 12|Zwölf|A|0.00|0.00|F|0",
          "  1|EINNAHMEN|E|0.00|0.00|T|0", "  2|AUSGABEN|A|0.00|0.00|T|0"},
         {},
         {}},
        {"groups of an old layout",
         "A001Y05P.DBF",
         {{"GNR=  1", "GBE=EINNAHMEN", "GART=1"}},
         true,
         {"GNR", "GBE", "GART", "SDEL", "SREC"},
         {"  1|EINNAHMEN|E|T|0", "  0|keine Gliederung möglich|0|T|0", "  2|AUSGABEN|A|T|0"},
         {},
         {}},
        {"booking types of 1998: ATS, balances from the opening balance",
         "A001X98R.DBF",
         {{"BBA=01", "ABE_LANG=Kassa", "AART=T", "ASA_A=100.50", "ABR=999.99", "AFWC=EUR", "SREC=12"},
          {"BBA=AA", "ABE_LANG=Automatische Buchungen", "AFWC=EUR", "ABR=5.00"},
          {"BBA=", "ABE_LANG=ohne Kürzel"}},
         false,
         kTypeColumns,
         {"01|T|F|F|100.50|0.00|100.50|0.00|ATS|0", "AA|F|F|F|0.00|0.00|0.00|0.00|ATS|0"},
         {},
         {}},
        {"booking types of 2002 without AA: EUR, AA added",
         "A001Y02R.DBF",
         {{"BBA=02", "ABR=50.00", "AFWC=ATS", "ACO=T"}},
         false,
         kTypeColumns,
         {"02|F|T|F|0.00|0.00|0.00|0.00|EUR|0", "AA|F|F|F|0.00|0.00|0.00|0.00|EUR|0"},
         {},
         {}},
        {"an empty booking-type table of an old layout: AA without currency",
         "A001Y05R.DBF",
         {},
         true,
         kTypeColumns,
         {"AA|F|F|F|0.00|0.00|0.00|0.00||0"},
         {},
         {}},
        {"accounts: three above 9990, every kind, groups missing and unknown",
         "A001Y05O.DBF",
         {{"KNR=4000", "KBE=Erlöse", "GNR= 10", "KEA=1", "KBR=100.00", "SREC=4"},
          {"KNR=4010", "GNR= 10", "KEA=1", "KMS=N", "KKZ=9040", "KVS=2"},
          {"KNR=12", "GNR=", "KEA=2", "KMS=9", "KSZ=V", "KVS=5"},
          {"KNR=5000", "GNR= 55", "KEA=2", "KMS=2", "KSZ=U", "KVS=1"},
          {"KNR=2000", "GNR=  0", "KEA=3", "KMS=1", "KKZ=9999"},
          {"KNR=2100", "GNR=  0", "KEA=4", "KMS=1", "KSZ=W"},
          {"KNR=2800", "GNR=  0", "KEA=5", "KMS=3", "KSZ=U", "KKZ=9233"},
          {"KNR=3000", "GNR=  1", "KEA=6", "KSZ=V", "KKZ=9100"},
          {"KNR=3100", "GNR=  1", "KEA=7", "KKZ=9100"},
          {"KNR=3200", "GNR=  2", "KEA=0", "KMS=2", "KSZ=U"},
          {"KNR=", "KBE=ohne Nummer", "KEA=1"},
          {"KNR=9991", "GNR=  2", "KEA=5", "KKZ=   0", "KM2=A", "KART=A"},
          {"KNR=9997", "GNR=  2", "KEA=5", "KKZ=9233"},
          {"KNR=9998", "GNR=  2", "KEA=1", "KM2=A"}},
         false,
         kAccountColumns,
         {"4000| 10|E|1|0|U|   0||0|0.00|0", "4010| 10|E|1|N|N|9040||2|0.00|0",
          "  12|  2|A|2|0|V|   0||0|0.00|0", "5000|  2|A|2|2|V|   0||1|0.00|0", "2000|  0|I|3|1|V|||0|0.00|0",
          "2100|  0|L|4|1|W|||0|0.00|0", "2800|  0|P|5||||A|0|0.00|0", "3000|  1|K|6|0|U|||0|0.00|0",
          "3100|  1|E|7|0|U|9100||0|0.00|0", "3200|  2|E|0|||   0||0|0.00|0",
          "9991|  2|A|5|||   0|A|0|0.00|0", "9997|  2|A|5|||9233|A|0|0.00|0",
          "9998|  2|A|5|0|U|   0|A|0|0.00|0", "9999|  0|P|5||||A|0|0.00|0"},
         {"  0|4", "  1|2", "  2|6", " 10|2"},
         {}},
        {"accounts: four above 9990, one of them the user's",
         "A001Y05O.DBF",
         {{"KNR=9991", "KBE=Splittbuchung", "GNR=  2", "KEA=5"},
          {"KNR=9993", "KBE=Eigenes Konto", "GNR=  2", "KEA=2"},
          {"KNR=9997", "KBE=Vorsteuer Investition", "GNR=  2", "KEA=5"},
          {"KNR=9999", "KBE=Verrechnung", "GNR=  0", "KEA=5"}},
         true,
         {"KNR", "KBE"},
         {"9991|Splittbuchung", "9993|Eigenes Konto", "9997|Vorsteuer Investition", "9999|Verrechnung",
          "9998|Bezahlte Umsatzsteuer"},
         {"  0|1", "  1|0", "  2|4", " 10|0"},
         {}},
        {"accounts: five above 9990, none deleted",
         "A001Y05O.DBF",
         {{"KNR=9991", "GNR=  2", "KEA=5"},
          {"KNR=9992", "KBE=Privat", "GNR=  2", "KEA=2"},
          {"KNR=9997", "GNR=  2", "KEA=5"},
          {"KNR=9998", "GNR=  2", "KEA=5"},
          {"KNR=9999", "GNR=  0", "KEA=5"}},
         false,
         {"KNR", "KBE"},
         {"9991|", "9992|Privat", "9997|", "9998|", "9999|"},
         {"  0|1", "  1|0", "  2|4", " 10|0"},
         {}},
        {"accounts: an empty kind refuses before anything is written",
         "A001Y05O.DBF",
         {{"KNR=4000", "GNR= 10", "KEA=1", "KBR=10.00"}, {"KNR=4711", "KBE=Miete", "GNR=  2", "KEA="}},
         false,
         {},
         {},
         {},
         "Ungültige Kurz-Kontoart\n(Konto 4711 Miete, Kontoart '')"},
    };
    return cases;
}

// The result is dereferenced unchecked, so a case's file name must be one that TableKindOf
// recognises.
TTableKind KindOf(const QString& file) {
    return *TableKindOf(file);
}

} // namespace

TEST_F(TableRepairTest, EachRepairLeavesTheRowsTheRulesGive) {
    int number = 0;
    for (const RepairCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Several cases use the same file name, so each needs a fresh folder; otherwise an ".OLD"
        // copy or a sums mark from an earlier case would spoil the checks of a later one.
        const QString folder = ClientDir() + QStringLiteral("case%1/").arg(++number);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + c.file;
        const TTableKind kind = KindOf(path);
        // An old layout is the current one less its last field, so the signature check further
        // down also shows that the repair has put the field back.
        const auto layout =
            c.oldLayout ? OldLayout(kind, {CurrentFields(kind).back().name}) : CurrentFields(kind);
        MakeTable(path, layout, c.rows);
        QString sibling = c.file;
        // Position 7 of the bare file name is the table letter: "A001Y05O.DBF" gives
        // "A001Y05P.DBF" here and "A001Y05U.DBF" below. The index would be wrong on the full path.
        sibling[7] = u'P';
        const QString groups = folder + sibling;
        // Only the account repair takes a second table. In a group case this path is the table
        // under test itself, which must not be overwritten with kGroups.
        if (kind == TTableKind::Konten)
            MakeTable(groups, CurrentFields(TTableKind::Gliederung), kGroups);
        sibling[7] = u'U';
        const QString buch = folder + sibling;
        // The bookings table stays empty; it is here because the sums mark is looked up through
        // it. The repairs are not given its path.
        ASSERT_TRUE(CreateTableFmt(buch, QString::fromLatin1(kCreateBuchungen), false));
        const QByteArray before = ReadFile(path);
        const QByteArray groupsBefore = ReadFile(groups);

        // ErrorOf turns a thrown error into its text, and an empty text means that the repair went
        // through.
        const QString error = testsupport::ErrorOf([&] {
            if (kind == TTableKind::Gliederung)
                RepairAccountGroupsFile(path);
            else if (kind == TTableKind::Belegart)
                RepairBookingTypesFile(path);
            else
                RepairAccountsFile(path, groups);
        });

        // The faulty account is the second row, after one with a sum of 10.00 that a repair would
        // clear. Unchanged bytes in both tables and a missing mark therefore show that the kinds
        // are checked before the first write.
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            EXPECT_EQ(ReadFile(path), before);
            EXPECT_EQ(ReadFile(groups), groupsBefore);
            EXPECT_FALSE(SumsMarked(buch));
            continue;
        }
        EXPECT_EQ(error, QString());
        EXPECT_EQ(TDmAZU::GetFileSignature(path), CurrentSignature(kind));
        EXPECT_EQ(RowsOf(path, c.columns), c.expected);
        if (!c.groupsAfter.isEmpty()) {
            EXPECT_EQ(RowsOf(groups, {"GNR", "SREC"}), c.groupsAfter);
        }
        // An old layout stays as ".OLD"; the index is there.
        EXPECT_EQ(QFileInfo::exists(db::OldCopyPath(path)), c.oldLayout);
        // Without an old layout there is no copy to read; with one, the copy must hold the table
        // exactly as it was before the repair.
        if (c.oldLayout) {
            EXPECT_EQ(ReadFile(db::OldCopyPath(path)), before);
        }
        EXPECT_TRUE(db::DbfFile::Open(path)->tableFlags() & 0x01);
        // Accounts and booking types have lost their sums: the year is marked until they are written again.
        EXPECT_EQ(SumsMarked(buch), kind != TTableKind::Gliederung);
    }
}

// The table components: groups and booking types get their open state back, accounts stay closed and
// the groups lose their index choice.
TEST_F(TableRepairTest, TheComponentsAreLeftAsTheCallersExpect) {
    ASSERT_TRUE(CreateYearTables(ClientDir(), "001", 2024));
    db::Table groups(File(BuildClientYearFileName("001", 2024, u'P')));
    db::Table types(File(BuildClientYearFileName("001", 2024, u'R')));
    db::Table accounts(File(BuildClientYearFileName("001", 2024, u'O')));
    groups.Open();
    types.Open();
    accounts.Open();
    // All three components are open at this point, so the two checks after these calls show that
    // groups and types are open again once their files have been repaired.
    RepairAccountGroups(groups);
    RepairBookingTypes(types);
    EXPECT_TRUE(groups.active());
    EXPECT_TRUE(types.active());
    groups.Close();
    // An index field is set so that the check after the account repair has something to find
    // cleared. The groups go in closed and the accounts open, and both must come out closed.
    groups.SetIndexField("GNR");
    RepairAccounts(accounts, groups);
    EXPECT_FALSE(accounts.active());
    EXPECT_FALSE(groups.active());
    EXPECT_EQ(groups.indexField(), QString());
    // A fresh year comes through as it was made, with its counters.
    EXPECT_EQ(RowsOf(groups.path(), {"GNR", "SREC"}), (QStringList{"  0|1", "  1|0", "  2|3"}));
    EXPECT_EQ(RowsOf(types.path(), {"BBA", "AFWC"}), QStringList{"AA|EUR"});
    // These four accounts are the ones counted in the groups above: one in group 0 and three in
    // group 2.
    EXPECT_EQ(RowsOf(accounts.path(), {"KNR"}), (QStringList{"9991", "9997", "9998", "9999"}));
}
