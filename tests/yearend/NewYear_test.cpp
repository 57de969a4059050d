/*
 * Exercises RunNewYear, which makes the year after a chosen one for client 001, and the dialog
 * TFmNewY that starts it. Each test writes the four tables of a year (letters P, O, R and U) with
 * hand-picked rows, runs the rollover through a TNewYearJob, then reads the new year back as rows
 * or raw bytes. The source year is compared byte for byte where it must not change. Further tests
 * cover refusal, failure at the last step, killed processes and the order of disk syncs. The
 * fixture collects the client row updates and scripts the answers to message boxes, so both can be
 * checked after a run.
 */
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/frames/FrameYEAR.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "yearend/FmNewY.h"
#include "yearend/NewYear.h"
#include "yearend/YearCopy.h"
#include "yearend/YearEndFixture.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <random>
#include <unistd.h>

using testsupport::ReadFile;

namespace {

// The order of these names is the order of the fields in the expected strings below, which join
// them with a bar. Adding or moving a column means rewriting each expected row that uses the list.
const QStringList kGroupColumns = {"GNR", "GART", "GAUS", "GEIN", "SDEL", "SREC"};
const QStringList kAccountColumns = {"KNR", "GNR", "KART", "KEA",   "KM2",
                                     "KBR", "KNE", "KST",  "KBR_H", "SREC"};
const QStringList kTypeColumns = {"BBA", "AART", "ASALDO", "ABR", "ASA_A", "AFWC", "SREC"};

class NewYearTest : public YearEndFixture {
protected:
    // The name holds only two digits of the year: 2006 with 'U' gives A001Y06U.DBF. Cleanup loops
    // further down search for parts such as "Y06" for this reason.
    QString Year(int year, QChar letter) const { return File(BuildClientYearFileName("001", year, letter)); }

    // A year's four tables with the rows given.
    void MakeYear(int year, const std::vector<QStringList>& groups, const std::vector<QStringList>& accounts,
                  const std::vector<QStringList>& types, const std::vector<QStringList>& bookings = {}) {
        MakeTable(Year(year, 'P'), CurrentFields(TTableKind::Gliederung), groups);
        MakeTable(Year(year, 'O'), CurrentFields(TTableKind::Konten), accounts);
        MakeTable(Year(year, 'R'), CurrentFields(TTableKind::Belegart), types);
        MakeTable(Year(year, 'U'), CurrentFields(TTableKind::Buchungen), bookings);
    }

    // The chosen year 2005 of a euro client, with sums and counters of its own.
    void MakeEuroYear(int year = 2005) {
        // Several rows are irregular on purpose so that the rollover has something to put right.
        // Accounts 5000, 2800 and 6000 name groups 55, 77 and 66, which do not exist. Groups 2 and
        // 10 hold the digits 2 and 1 as their kind instead of A and E. The 999x accounts carry
        // kinds that differ from those expected in the new year.
        MakeYear(
            year,
            {{"GNR=  0", "GBE=keine", "GART=0", "GAUS=5.00", "SREC=1"},
             {"GNR=  1", "GBE=EINNAHMEN", "GART=E", "GEIN=100.00", "SREC=4"},
             {"GNR=  2", "GBE=AUSGABEN", "GART=2", "GAUS=50.00", "SREC=4", "SDEL=T"},
             {"GNR= 10", "GBE=Handel", "GART=1", "GEIN=70.00", "SREC=2", "SDEL=T"}},
            {{"KNR=4000", "GNR= 10", "KART=E", "KEA=1", "KBR=100.00", "KNE=83.33", "KST=16.67", "SREC=3"},
             {"KNR=5000", "GNR= 55", "KART=A", "KEA=2", "KBR=50.00", "KBR_H=1.00", "SREC=1"},
             {"KNR=2800", "GNR= 77", "KART=P", "KEA=5"},
             {"KNR=6000", "GNR= 66", "KART=E", "KEA=7"},
             {"KNR=9991", "GNR=  2", "KART=E", "KEA=2", "KM2=A"},
             {"KNR=9997", "GNR=  2", "KART=E", "KEA=5", "KM2=E"},
             {"KNR=9998", "GNR=  2", "KART=P", "KEA=1"},
             {"KNR=9999", "GNR=  0", "KART=P", "KEA=5", "KM2=A"}},
            {{"BBA=01", "ABE_LANG=Kassa", "AART=T", "ASALDO=T", "ABR=1234.56", "ASA_A=100.00", "AFWC=EUR",
              "SREC=5"},
             {"BBA=02", "ABE_LANG=Bank", "AART=T", "ASALDO=F", "ABR=500.00", "AFWC=EUR", "SREC=2"},
             {"BBA=03", "ABE_LANG=Ausgang", "AART=F", "ASALDO=T", "ABR=77.00", "AFWC=EUR"},
             {"BBA=AA", "ABE_LANG=Automatische Buchungen", "AFWC=EUR"}},
            {{"JAHR=2005", "KNR=4000", "BBA=01", "BBN=0001", "BDA=20050301", "BBR=100.00", "BBR_H1=100.00",
              "REC_NO=1"}});
    }

    // Both currencies start out equal, and the euro choice keeps its default. A test that needs
    // the client row to differ from the year's currency sets mandCurrency afterwards.
    TNewYearJob Job(int year, const QString& currency) const {
        TNewYearJob job;
        job.clientFolder = ClientDir();
        job.fnr = "001";
        job.year = year;
        job.currency = currency;
        job.mandCurrency = currency;
        // The callback holds a pointer to the fixture, so a job must not be run after its test has
        // ended. Tests that want the last step to fail replace it with one that throws.
        job.updateMand = [this](const QString& set) { updates_ << set; };
        return job;
    }

    // The bytes of the year's four tables.
    QList<QByteArray> Bytes(int year) const {
        // The order P, O, R, U is relied on by the kill test, which looks up a table by its
        // position in "PORU". A missing table gives an empty array, so a year that does not exist
        // can be compared in the same way as one that does.
        QList<QByteArray> bytes;
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            bytes << (QFileInfo::exists(Year(year, letter)) ? ReadFile(Year(year, letter)) : QByteArray());
        return bytes;
    }

    // It is mutable because Job() is const and its callback appends through a const this.
    mutable QStringList updates_; // what the rollover wrote into the client row
};

} // namespace

// A euro year: sums reset, balances carried only by money accounts that carry them, the groups counting
// their accounts, the new bookings table empty and indexed; the chosen year untouched.
TEST_F(NewYearTest, AEuroYearRollsOverWithItsCarriedBalances) {
    MakeEuroYear();
    // The snapshot is taken before the run and covers whole files, so even a changed header byte
    // in the source year would show.
    const QList<QByteArray> source = Bytes(2005);
    RunNewYear(Job(2005, "EUR"));

    EXPECT_EQ(Bytes(2005), source);
    // The last column follows the group numbers the accounts had in 2005. Group 2 counts 9991,
    // 9997 and 9998, which makes 3; account 5000 came from the missing group 55 and is not in that
    // number, although it ends up in group 2. The SDEL column ends as T for groups 0, 1 and 2 and
    // as F for group 10, which had T before.
    EXPECT_EQ(RowsOf(Year(2006, 'P'), kGroupColumns),
              (QStringList{"  0|0|0.00|0.00|T|1", "  1|E|0.00|0.00|T|0", "  2|A|0.00|0.00|T|3",
                           " 10|E|0.00|0.00|F|1"}));
    // 5000 of a missing group goes to 2 (A), 2800 to 0 (P), 6000 to 1 (E); the system accounts get their
    // kinds.
    EXPECT_EQ(RowsOf(Year(2006, 'O'), kAccountColumns),
              (QStringList{"4000| 10|E|1||0.00|0.00|0.00|0.00|0", "5000|  2|A|2||0.00|0.00|0.00|0.00|0",
                           "2800|  0|P|5|A|0.00|0.00|0.00|0.00|0", "6000|  1|E|7||0.00|0.00|0.00|0.00|0",
                           "9991|  2|A|5|A|0.00|0.00|0.00|0.00|0", "9997|  2|A|5|E|0.00|0.00|0.00|0.00|0",
                           "9998|  2|A|5|A|0.00|0.00|0.00|0.00|0", "9999|  0|P|5|A|0.00|0.00|0.00|0.00|0"}));
    // A balance is carried only when AART and ASALDO are both T. Type 01 has both, so its closing
    // 1234.56 becomes opening and current balance alike. Type 02 lacks ASALDO and type 03 lacks
    // AART, so their 500.00 and 77.00 become 0.00.
    EXPECT_EQ(RowsOf(Year(2006, 'R'), kTypeColumns),
              (QStringList{"01|T|T|1234.56|1234.56|EUR|0", "02|T|F|0.00|0.00|EUR|0", "03|F|T|0.00|0.00|EUR|0",
                           "AA|||0.00|0.00|EUR|0"}));
    EXPECT_TRUE(RowsOf(Year(2006, 'U'), {"KNR"}).isEmpty());
    EXPECT_EQ(TDmAZU::GetFileSignature(Year(2006, 'U')), 303);
    // Bit 0x01 of the table flags says that a structural index belongs to the table, so it has to
    // agree with the CDX file checked next.
    EXPECT_TRUE(db::DbfFile::Open(Year(2006, 'U'))->tableFlags() & 0x01);
    EXPECT_TRUE(QFileInfo::exists(File("A001Y06U.CDX")));
    EXPECT_FALSE(SumsMarked(Year(2006, 'U')));
    // The years come back newest first, so the new year stands before its source.
    EXPECT_EQ(FindClientYears(ClientDir(), "001"), (QList<int>{2006, 2005}));
    EXPECT_TRUE(updates_.isEmpty()) << "a euro year keeps the client's currency";
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

// Schilling to euro: each carried balance divided by 13.7603 once and rounded to the cent; the currency marks
// and the client's currency follow. A euro year converts nothing.
TEST_F(NewYearTest, SchillingBalancesBecomeEuroOnce) {
    // The cases are filled by position, so a new field has to go in at the same place in each of
    // them. The currency goes into the type rows and the job; mandCurrency is what the client row
    // is said to hold.
    struct Case {
        const char* name;
        int year;
        QString currency, mandCurrency;
        bool euro;
        QStringList before, after; // carried balances
        QString afwc;
        QStringList updates;
    };
    // 1.72 and 5.16 catch rounding done twice. 1.72 / 13.7603 is 0.124997, which gives 0.12, but
    // rounding to 0.125 first would give 0.13. Likewise 5.16 gives 0.374992 and so 0.37, where a
    // first step to 0.375 would end at 0.38.
    const QStringList schilling = {"13760.30", "10000.00", "1.72", "5.16", "-5.16", "0.00"};
    const std::vector<Case> cases = {
        {"2001 to 2002",
         2001,
         "ATS",
         "ATS",
         false,
         schilling,
         {"1000.00", "726.73", "0.12", "0.37", "-0.37", "0.00"},
         "EUR",
         {"CURR = 'EUR'"}},
        {"2000 to 2001 in euro, the client row in euro already",
         2000,
         "ATS",
         "EUR",
         true,
         schilling,
         {"1000.00", "726.73", "0.12", "0.37", "-0.37", "0.00"},
         "EUR",
         {"CURR = 'EUR'", "FNR_H = '1'"}},
        {"2000 to 2001 in schilling", 2000, "ATS", "ATS", false, schilling, schilling, "ATS", {}},
        {"2005 to 2006", 2005, "EUR", "EUR", false, schilling, schilling, "EUR", {}},
    };
    // Each case starts from an empty client folder, because three of them use the source year 2000
    // or leave a 2001 behind that a later one would find as its target.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
            QFile::remove(ClientDir() + name);
        // Each balance gets a booking type of its own, numbered from 01, with both flags set so
        // that it is carried.
        std::vector<QStringList> types;
        for (int i = 0; i < c.before.size(); ++i)
            types.push_back({QStringLiteral("BBA=%1").arg(i + 1, 2, 10, QLatin1Char('0')), "AART=T",
                             "ASALDO=T", "ABR=" + c.before[i], "AFWC=" + c.currency});
        MakeYear(c.year, {{"GNR=  1", "GART=E"}}, {{"KNR=9999", "GNR=  0", "KEA=5"}}, types);
        // The callback only appends, so without this the updates of one case would be counted in
        // the next.
        updates_.clear();
        TNewYearJob job = Job(c.year, c.currency);
        job.euro = c.euro;
        job.mandCurrency = c.mandCurrency;
        RunNewYear(job);
        // The balance placeholder stands twice because the opening and the current balance must be
        // equal: the first schilling case expects "01|1000.00|1000.00|EUR".
        QStringList expected;
        for (int i = 0; i < c.after.size(); ++i)
            expected
                << QStringLiteral("%1|%2|%2|%3").arg(i + 1, 2, 10, QLatin1Char('0')).arg(c.after[i], c.afwc);
        EXPECT_EQ(RowsOf(Year(c.year + 1, 'R'), {"BBA", "ABR", "ASA_A", "AFWC"}), expected);
        // The comparison includes the order, so the currency has to be written before FNR_H. An
        // empty list means that the client row must not be touched.
        EXPECT_EQ(updates_, c.updates);
    }
}

TEST_F(NewYearTest, EuroOfSchillingRoundsTheExactQuotientOnce) {
    // Half a cent is 0.0688015 schilling, so 0.0688 must fall to 0.00 and 0.0689 must rise to
    // 0.01. This also shows that four decimals of the input count. Negative amounts round like
    // positive ones: -1.72 gives -0.12.
    const std::vector<std::pair<const char*, const char*>> cases = {{"13760.30", "1000.00"},
                                                                    {"10000.00", "726.73"},
                                                                    {"1.72", "0.12"},
                                                                    {"5.16", "0.37"},
                                                                    {"-1.72", "-0.12"},
                                                                    {"0.06", "0.00"},
                                                                    {"0.07", "0.01"},
                                                                    {"137603.00", "10000.00"},
                                                                    {"0.0689", "0.01"},
                                                                    {"0.0688", "0.00"},
                                                                    {"9999999999999.99", "726728341678.60"}};
    for (const auto& [schilling, euro] : cases)
        EXPECT_EQ(EuroOfSchilling(Money::FromDecimalText(schilling)).ToDecimalText(2), euro) << schilling;
}

// Bookings kept in the new year: its sums and balances are computed from them, as a fresh recomputation
// gives them.
TEST_F(NewYearTest, BookingsKeptInTheNewYearGetTheirSums) {
    MakeEuroYear();
    std::vector<QStringList> bookings;
    for (int i = 1; i <= 12; ++i) {
        // Bookings 3, 6, 9 and 12 go to account 5000 and the other eight to 4000. Independently of
        // that, odd numbers use type 01 and even ones 02, so each type gets both income and
        // expenses. Dates run from 11 to 22 January and CHRON rises with them, which gives the
        // running balances one clear order.
        const bool income = i % 3 != 0;
        bookings.push_back(
            {"JAHR=2006", income ? "KNR=4000" : "KNR=5000", i % 2 ? "BBA=01" : "BBA=02",
             QStringLiteral("BBN=%1").arg(i, 4, 10, QLatin1Char('0')),
             QStringLiteral("BDA=200601%1").arg(i + 10), QStringLiteral("BBR=%1.25").arg(i * 10),
             QStringLiteral("BNE=%1.00").arg(i * 8), QStringLiteral("BST=%1.2500").arg(i * 2),
             income ? QStringLiteral("BBR_H1=%1.25").arg(i * 10) : QStringLiteral("BBR_H2=%1.25").arg(i * 10),
             QStringLiteral("BBR_SPL=%1.25").arg(i * 10), QStringLiteral("REC_NO=%1").arg(i),
             QStringLiteral("CHRON=200601%1%2").arg(i + 10).arg(i, 4, 10, QLatin1Char('0'))});
    }
    // The 1.00 and 3.00 are stale sums. Had they been added to instead of replaced, the account
    // would show 483.00 and not the 482.00 expected below. Account 5000 is missing here and has to
    // come from 2005.
    MakeYear(2006, {{"GNR=  1"}}, {{"KNR=4000", "KBR=1.00"}}, {{"BBA=01", "ABR=3.00"}}, bookings);
    RunNewYear(Job(2005, "EUR"));

    // The job says nothing about dropping bookings, and all twelve must still be there.
    EXPECT_EQ(RowsOf(Year(2006, 'U'), {"REC_NO"}).size(), 12);
    const QStringList accounts = RowsOf(Year(2006, 'O'), {"KNR", "KBR", "KNE", "KST", "SREC"});
    const QStringList types = RowsOf(Year(2006, 'R'), {"BBA", "ABR", "ASA_A", "SREC"});
    const QStringList balances = RowsOf(Year(2006, 'U'), {"REC_NO", "BSA"});
    // By hand: 4000 has the eight bookings of i = 1 2 4 5 7 8 10 11, gross 10i + 0.25 each: 480 + 2.
    EXPECT_TRUE(accounts.value(0).startsWith("4000|482.00|")) << accounts.value(0).toStdString();
    // The counter equals the eight bookings of account 4000 and starts from zero, not from the 3
    // that the account has in 2005.
    EXPECT_TRUE(accounts.value(0).endsWith("|8")) << accounts.value(0).toStdString();
    // 01 carries 1234.56 and has the odd i: +10.25 -30.25 +50.25 +70.25 -90.25 +110.25 = 120.50.
    EXPECT_EQ(types.value(0), "01|1355.06|1234.56|6");
    // A fresh recomputation changes nothing.
    TYearFiles files{Year(2006, 'U'), Year(2006, 'O'), Year(2006, 'R'), 2006, {}, {}};
    {
        // The mark is set while holding the writers' lock. The block then releases the lock and
        // closes the table before the repair opens the same files.
        auto buch = db::DbfFile::Open(files.buch);
        const db::WritersLock lock(*buch, 1000);
        MarkSumsOpen(files.buch);
    }
    // The result must be true: had the repair found nothing to do, the comparisons below would
    // only compare the rollover's output with itself.
    ASSERT_TRUE(RepairMarkedYear(files));
    EXPECT_EQ(RowsOf(Year(2006, 'O'), {"KNR", "KBR", "KNE", "KST", "SREC"}), accounts);
    EXPECT_EQ(RowsOf(Year(2006, 'R'), {"BBA", "ABR", "ASA_A", "SREC"}), types);
    EXPECT_EQ(RowsOf(Year(2006, 'U'), {"REC_NO", "BSA"}), balances);
    EXPECT_FALSE(SumsMarked(files.buch));
}

// The chosen year's sums left open by a killed writer are repaired before its balances are carried.
TEST_F(NewYearTest, ASourceYearLeftOpenIsRepairedFirst) {
    // The current balance still equals the opening one, although a booking of 300.00 exists. This
    // is the state of a year whose sums were not brought up to date.
    MakeYear(2005, {{"GNR=  1", "GART=E"}}, {{"KNR=4000", "GNR=  1", "KEA=1"}},
             {{"BBA=01", "AART=T", "ASALDO=T", "ASA_A=1000.00", "ABR=1000.00", "AFWC=EUR"}},
             {{"JAHR=2005", "KNR=4000", "BBA=01", "BBN=0001", "BDA=20050301", "BBR=300.00", "BBR_H1=300.00",
               "BBR_SPL=300.00", "REC_NO=1", "CHRON=200503010001"}});
    MarkSumsOpen(Year(2005, 'U'));
    RunNewYear(Job(2005, "EUR"));
    EXPECT_FALSE(SumsMarked(Year(2005, 'U')));
    // 1000.00 + 300.00 = 1300.00. Carrying the balance before the repair would have put 1000.00
    // into 2006.
    EXPECT_EQ(RowsOf(Year(2005, 'R'), {"ABR"}), QStringList{"1300.00"});
    EXPECT_EQ(RowsOf(Year(2006, 'R'), {"ABR", "ASA_A"}), QStringList{"1300.00|1300.00"});
}

// A table of the new year held by another workstation refuses the rollover before anything changes; a
// failure later on puts every table of the new year back.
TEST_F(NewYearTest, AFailureLeavesTheNewYearAsItWas) {
    MakeEuroYear();
    MakeYear(2006, {{"GNR=  1", "GBE=alt"}}, {{"KNR=4000", "KBR=5.00"}}, {{"BBA=01", "ABR=9.00"}},
             {{"JAHR=2006", "KNR=4000", "BBA=01", "BBR=5.00"}});
    const QList<QByteArray> before = Bytes(2006);
    const QList<QByteArray> source = Bytes(2005);
    {
        // The open handle plays the other workstation and has to live until the end of the block.
        // The message must name the blocked table.
        const auto other = db::DbfFile::Open(Year(2006, 'R'));
        const QString error = testsupport::ErrorOf([&] { RunNewYear(Job(2005, "EUR")); });
        EXPECT_TRUE(error.contains("A001Y06R.DBF")) << error.toStdString();
        EXPECT_EQ(Bytes(2006), before);
    }
    // The client row refuses its new currency at the very end: 2001 to 2002, every table written by then.
    for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
        QFile::remove(ClientDir() + name);
    // With an existing target the old tables must come back; without one, none may remain.
    for (bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "the new year exists" : "a new year");
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
            QFile::remove(ClientDir() + name);
        MakeYear(2001, {{"GNR=  1"}}, {{"KNR=4000", "GNR=  1", "KEA=1"}},
                 {{"BBA=01", "AART=T", "ASALDO=T", "ABR=137.60", "AFWC=ATS"}});
        if (targetExists)
            MakeYear(2002, {{"GNR=  1", "GBE=alt"}}, {{"KNR=4000", "KBR=5.00"}}, {{"BBA=01", "ABR=9.00"}},
                     {{"JAHR=2002", "KNR=4000", "BBA=01", "BBR=5.00"}});
        // For the year that does not exist this holds four empty arrays, so the same comparison
        // below serves both passes.
        const QList<QByteArray> old = Bytes(2002);
        TNewYearJob job = Job(2001, "ATS");
        // It throws from the last step of the job, when the tables have been written, so the whole
        // undo path is run.
        job.updateMand = [](const QString&) { RaiseError(QStringLiteral("Stammdatei gesperrt")); };
        const QString error = testsupport::ErrorOf([&] { RunNewYear(job); });
        EXPECT_TRUE(error.contains("Stammdatei gesperrt")) << error.toStdString();
        EXPECT_TRUE(error.contains("bleibt, wie es war")) << error.toStdString();
        EXPECT_EQ(Bytes(2002), old);
        // Bytes() cannot tell a missing table from an empty file, so the year list confirms
        // whether the year exists.
        EXPECT_EQ(FindClientYears(ClientDir(), "001").contains(2002), targetExists);
        EXPECT_FALSE(SumsMarked(Year(2002, 'U')));
    }
}

// The dialog: its texts and boxes by the years and currencies, the question before bookings are lost.
TEST_F(NewYearTest, TheDialogAsksBeforeBookingsAreLost) {
    // Only the year in the file names changes; the rows still say EUR and JAHR=2005. The schilling
    // shown by the dialog comes from the job.
    MakeEuroYear(2000);
    TNewYearJob job = Job(2000, "ATS");
    {
        TFmNewY fm(job, "001 Alpha GmbH  2000");
        // The dialog has to be shown before the checks below, because Qt reports a child as not
        // visible while its window is hidden.
        fm.show();
        EXPECT_EQ(fm.windowTitle(), QString::fromUtf8("Jahresübertrag"));
        EXPECT_EQ(fm.PnFNr->text(), "001 Alpha GmbH  2000 [ATS]");
        EXPECT_EQ(fm.LbTxt->text(), QString::fromUtf8("JAHRESÜBERTRAG\r\n\r\nvom Jahr 2000 nach 2001"));
        EXPECT_TRUE(fm.CbEuro->isVisible());
        EXPECT_TRUE(fm.CbEuro->isEnabled());
        EXPECT_FALSE(fm.CbEuro->isChecked());
        EXPECT_EQ(fm.CbEuro->text(), "&Neues Jahr in EURO abrechnen");
        EXPECT_FALSE(fm.CbUeber->isVisible());
        EXPECT_EQ(fm.StatusBar->currentMessage(), "A001Y00U.DBF -> A001Y01U.DBF");
        EXPECT_TRUE(fm.font().bold());
        EXPECT_FALSE(testsupport::SavePicture(fm, "FmNewY").isEmpty());
        fm.CbEuro->setChecked(true);
        {
            // A table of the new year in use elsewhere: the error is shown, nothing is done.
            TFmNewY busy(job, "001 Alpha GmbH  2000");
            // The table is made only now, after the dialogs exist. It stays behind when the block
            // ends, so the later click on the first dialog also has to replace an existing table.
            MakeTable(Year(2001, 'R'), CurrentFields(TTableKind::Belegart), {{"BBA=01"}});
            const QByteArray before = ReadFile(Year(2001, 'R'));
            const auto other = db::DbfFile::Open(Year(2001, 'R'));
            busy.show();
            busy.BnOK->click();
            // This is an ASSERT because the next lines index the first entry.
            ASSERT_EQ(boxes_.asked().size(), 1u);
            EXPECT_EQ(boxes_.asked()[0].type, ui::MsgType::Error);
            EXPECT_TRUE(boxes_.texts()[0].contains("A001Y01R.DBF")) << boxes_.texts()[0].toStdString();
            EXPECT_FALSE(busy.Done());
            EXPECT_EQ(ReadFile(Year(2001, 'R')), before);
        }
        // The handle in the inner block is closed by now, so the same job that was just refused
        // can go through.
        fm.BnOK->click();
        EXPECT_TRUE(fm.Done());
        EXPECT_FALSE(fm.isVisible());
        EXPECT_EQ(RowsOf(Year(2001, 'R'), {"BBA", "AFWC"}).value(0), "01|EUR");
    }
    EXPECT_EQ(boxes_.asked().size(), 1u) << "only the one error";
    // From 2001 the new year holds a booking: the box to overwrite shows, the question is asked.
    MakeYear(2002, {{"GNR=  1"}}, {{"KNR=4000"}}, {{"BBA=01"}}, {{"JAHR=2002", "KNR=4000", "BBA=01"}});
    // No has to come first: it leaves the booking in place for the second pass, whereas Yes
    // removes it.
    for (const bool yes : {false, true}) {
        TFmNewY fm(Job(2001, "EUR"), "001 Alpha GmbH  2001");
        fm.show();
        EXPECT_FALSE(fm.CbEuro->isVisible()) << "hidden from 2002 on";
        EXPECT_TRUE(fm.CbUeber->isVisible());
        EXPECT_EQ(fm.CbUeber->text(), QString::fromUtf8("&Vorhande Buchungsdaten überschreiben"));
        if (yes) {
            EXPECT_FALSE(testsupport::SavePicture(fm, "FmNewY-overwrite").isEmpty());
        }
        fm.CbUeber->setChecked(true);
        // The answer is queued before the click because the question is asked and answered inside
        // it.
        boxes_.Push(yes ? ui::BtnYes : ui::BtnNo);
        const QByteArray before = ReadFile(Year(2002, 'U'));
        fm.BnOK->click();
        // The list of boxes keeps growing through the test, so the newest entry is the one that
        // belongs to this click.
        const ui::MessageRequest& asked = boxes_.asked().back();
        EXPECT_EQ(asked.text, QString::fromUtf8("Im Jahr '2002' sind bereits 1 Buchungen vorhanden!\r\nDiese "
                                                "Buchungen gehen verloren!\r\n\r\nSoll der Übertrag trotzdem "
                                                "durchgeführt werden?"));
        EXPECT_EQ(asked.caption, QString::fromUtf8("Jahresübertrag"));
        EXPECT_EQ(asked.defaultButton, ui::BtnNo);
        EXPECT_FALSE(fm.isVisible()) << "the dialog closes either way";
        EXPECT_EQ(fm.Done(), yes);
        if (yes) {
            EXPECT_TRUE(RowsOf(Year(2002, 'U'), {"KNR"}).isEmpty());
            // Even after Yes the bookings are not lost at once: the old table remains byte for
            // byte under the name from OldCopyPath.
            EXPECT_EQ(ReadFile(db::OldCopyPath(Year(2002, 'U'))), before) << "the bookings kept aside";
        } else {
            EXPECT_EQ(ReadFile(Year(2002, 'U')), before);
        }
    }
}

// A rollover killed at a random moment: the chosen year is unchanged, and each table of the new year is the
// old one (or none) or the complete new one.
TEST_F(NewYearTest, KilledAtARandomMomentLeavesEachTableOldOrComplete) {
    // The seed is shown with a failure. It repeats the random sequence but not the exact kill
    // moment, since the delays also depend on the measured running time.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<QStringList> accounts, types;
    for (int i = 1; i <= 2500; ++i)
        accounts.push_back(
            {QStringLiteral("KNR=%1").arg(1000 + i), "GNR=  1", "KART=E", "KEA=1", "KBR=12.34", "SREC=2"});
    // The type code is the number in base 36, padded with a blank to two characters: 1 becomes "
    // 1" and 400 becomes "b4". Decimal numbers would need a third digit from 100 on.
    for (int i = 1; i <= 400; ++i)
        types.push_back(
            {QStringLiteral("BBA=%1").arg(i, 2, 36), "AART=T", "ASALDO=T", "ABR=137.60", "AFWC=ATS"});
    MakeYear(2001, {{"GNR=  1", "GART=1"}, {"GNR=  2", "GART=2"}}, accounts, types);
    const QList<QByteArray> source = Bytes(2001);
    // The complete new year, made once to compare with; the kills fall anywhere in a run of that length.
    QElapsedTimer clock;
    // The clock covers only the rollover, not the making of the source tables, so that the delays
    // fall within a real run.
    clock.start();
    RunNewYear(Job(2001, "ATS"));
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    std::map<QChar, QStringList> complete;
    // The map is walked in the order of its letters, O, P, R, U, which differs from the order of
    // Bytes().
    const std::map<QChar, TTableKind> kinds = {{u'P', TTableKind::Gliederung},
                                               {u'O', TTableKind::Konten},
                                               {u'R', TTableKind::Belegart},
                                               {u'U', TTableKind::Buchungen}};
    for (const auto& [letter, kind] : kinds)
        complete[letter] = RowsOf(Year(2002, letter), AllColumns(kind));
    ASSERT_EQ(complete[u'O'].size(), 2500);

    // Even rounds start without a 2002 and odd rounds with a small old one, so both outcomes of
    // "old" are tried.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const bool targetExists = round % 2 == 1;
        // Whatever a former round left of 2002 is removed, index files included, while 2001 stays
        // for the next run.
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
            if (name.contains("Y02", Qt::CaseInsensitive))
                QFile::remove(ClientDir() + name);
        if (targetExists)
            MakeYear(2002, {{"GNR=  1", "GBE=alt"}}, {{"KNR=4000", "KBR=5.00"}}, {{"BBA=01", "ABR=9.00"}});
        const QList<QByteArray> old = Bytes(2002);
        {
            // The rollover runs in a process of its own, so the kill ends it without any cleanup
            // and leaves the files as they were at that moment.
            testsupport::Child child([&](int) { RunNewYear(Job(2001, "ATS")); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        EXPECT_EQ(Bytes(2001), source);
        for (const auto& [letter, kind] : kinds) {
            const QString path = Year(2002, letter);
            // The lookup by letter turns the map's order into the position used by Bytes(): 'O' is
            // at 1 and 'R' at 2.
            const QByteArray& was = old[int(QStringLiteral("PORU").indexOf(letter))]; // as Bytes() lists them
            // A missing table counts as old only if there was none before. If an old table has
            // vanished, the test goes on to compare with the complete rows and fails.
            const bool isOld = QFileInfo::exists(path) ? ReadFile(path) == was : was.isEmpty();
            if (!isOld) {
                EXPECT_EQ(RowsOf(path, AllColumns(kind)), complete[letter]) << path.toStdString();
            }
        }
        // Run again, the rollover completes.
        RunNewYear(Job(2001, "ATS"));
        // The leftovers of the killed run must not hinder the next one, whichever tables had been
        // replaced already.
        for (const auto& [letter, kind] : kinds)
            EXPECT_EQ(RowsOf(Year(2002, letter), AllColumns(kind)), complete[letter]);
    }
}

// The rollover into a year that does not exist yet: each new table reaches the disk before it has its name,
// its folder after. Where the disk cannot sync, the rollover says so and no table of the new year stays.
TEST_F(NewYearTest, TheNewTablesAreSyncedBeforeTheyAreNamed) {
    MakeEuroYear();
    QStringList tables;
    for (QChar letter : {u'P', u'O', u'R', u'U'})
        tables << Year(2006, letter);
    // The result has one word for each table, in the order of the list passed in.
    EXPECT_EQ(testsupport::SyncOrderOf(tables, [&] { RunNewYear(Job(2005, "EUR")); }),
              QStringList({"durable", "durable", "durable", "durable"}));
    // The year just made is removed so that the failing run again starts without a target and
    // leftovers can be told apart.
    for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
        if (name.contains("Y06"))
            QFile::remove(ClientDir() + name);
    const QList<QByteArray> source = Bytes(2005);
    QString error;
    {
        // The failure applies only within this block, so the checks after it work on a normal
        // folder again.
        testsupport::FailingSync failing(ClientDir());
        error = testsupport::ErrorOf([&] { RunNewYear(Job(2005, "EUR")); });
    }
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht auf den Datenträger geschrieben werden")))
        << error.toStdString();
    EXPECT_EQ(Bytes(2005), source);
    // Hidden files are listed too, because a leftover may stand under a temporary name and not
    // under that of its table. Names starting with "$$" or a dot are refused along with anything
    // of 2006.
    for (const QString& name : QDir(ClientDir()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.contains("Y06") || name.startsWith("$$") || name.startsWith('.'))
            << name.toStdString();
}
