#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "reports/AswQueries.h"
#include "reports/JournalFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// Client 001, year 2024: the system rows of a new year (groups 0 to 2, accounts 9991 to 9999, type AA),
// groups 9, 12 and 105, accounts 4000 (group 12) and 7600 (group 105), type 01 keeping a balance from
// 1000.00, type 02 without, and bookings in January, February, March and November.
class AswQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = folder_.path();
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        for (const char* gnr : {"  9", " 12", "105"})
            SqlInsertFile(dir_ + Table('P'),
                          QStringLiteral("(gnr,gbe,gart) VALUES ('%1','Gruppe','A')").arg(gnr));
        SqlInsertFile(dir_ + Table('O'), "(knr,kbe,kea,gnr,kart) VALUES ('4000','Erlöse','1',' 12','E')");
        SqlInsertFile(dir_ + Table('O'), "(knr,kbe,kea,gnr,kart) VALUES ('7600','Büro','3','105','A')");
        SqlInsertFile(dir_ + Table('R'), "(BBA,ABE_LANG,AART,ASA_A) VALUES ('01','Kassa',True,1000.00)");
        SqlInsertFile(dir_ + Table('R'), "(BBA,ABE_LANG,AART,ASA_A) VALUES ('02','Bank',False,0.00)");
        AppendBookings(dir_, "001", 2024,
                       {
                           Row("01", QDate(2024, 1, 15), 120.00, 0),
                           Row("01", QDate(2024, 1, 31), 0.10, 0),
                           Row("01", QDate(2024, 2, 1), 0, 60.00),
                           Row("01", QDate(2024, 2, 29), 0.20, 0), // the leap day belongs to February
                           Row("02", QDate(2024, 3, 1), 0, 45.55),
                           Row("01", QDate(2024, 11, 30), 1234567.89, 0),
                       });
    }

    static QString Table(char letter) { return BuildClientYearFileName("001", 2024, QChar(letter)); }

    static JournalRow Row(const char* bba, QDate bda, double h1, double h2) {
        JournalRow r{"4000", bba, "0001", bda, "01", "Text", h1 - h2};
        r.h1 = h1;
        r.h2 = h2;
        return r;
    }

    testsupport::TempFolder folder_;
    QString dir_;
};

} // namespace

TEST_F(AswQueriesTest, BookingsAreCountedWithTheirLatestDate) {
    const TAswBookings b = ReadAswBookings(dir_, Table('U'));
    EXPECT_EQ(b.count, 6);
    EXPECT_EQ(b.lastDate, QDate(2024, 11, 30));

    const QString empty = BuildClientYearFileName("002", 2024, 'U');
    ASSERT_TRUE(CreateYearTables(dir_, "002", 2024));
    const TAswBookings none = ReadAswBookings(dir_, empty);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.lastDate.isValid());
}

TEST_F(AswQueriesTest, CountsOfGroupsAccountsAndTheLatestMonthAndGroup) {
    const TAswCounts c = ReadAswCounts(dir_, Table('P'), Table('O'), Table('U'), true);
    EXPECT_EQ(c.gliedCount, 2) << "12 and 105; the system's 0 to 2 and 9 are no user groups";
    EXPECT_EQ(c.accountCount, 6) << "4 system accounts + 4000 + 7600";
    EXPECT_EQ(c.maxMonth, 11);
    EXPECT_EQ(c.maxGnr, 105) << "by number, not by text";

    const TAswCounts without = ReadAswCounts(dir_, Table('P'), Table('O'), Table('U'), false);
    EXPECT_EQ(without.gliedCount, 2);
    EXPECT_EQ(without.accountCount, 6);
    EXPECT_EQ(without.maxMonth, 12) << "no bookings: the whole year";
    EXPECT_EQ(without.maxGnr, 0);
}

TEST_F(AswQueriesTest, BookTypeBalanceFlagAndOpeningBalance) {
    const TAswBookType kassa = ReadAswBookType(dir_, Table('R'), "(bba = '01')");
    EXPECT_TRUE(kassa.found);
    EXPECT_TRUE(kassa.withSaldo);
    EXPECT_EQ(kassa.openingBalance, M("1000.00"));
    const TAswBookType bank = ReadAswBookType(dir_, Table('R'), "(bba = '02')");
    EXPECT_TRUE(bank.found);
    EXPECT_FALSE(bank.withSaldo);
    EXPECT_FALSE(ReadAswBookType(dir_, Table('R'), "(bba = '07')").found);
}

TEST_F(AswQueriesTest, BalanceBeforeTheFirstDayIsReceiptsLessPaymentsOfTheDaysBefore) {
    struct Case {
        const char* type;
        QDate first;
        const char* saldo;
    };
    const Case cases[] = {
        {"01", QDate(2024, 1, 1), "0.00"},        // from January: nothing before
        {"01", QDate(2024, 1, 15), "0.00"},       // the booking of the first day belongs to the period
        {"01", QDate(2024, 1, 16), "120.00"},     // an exact date: the days before count
        {"01", QDate(2024, 2, 1), "120.10"},      // 120.00 + 0.10 of January
        {"01", QDate(2024, 3, 1), "60.30"},       // 120.10 - 60.00 + 0.20 (the leap day)
        {"01", QDate(2024, 11, 1), "60.30"},      // nothing booked from March to October
        {"01", QDate(2024, 12, 1), "1234628.19"}, // 60.30 + 1234567.89 of November
        {"02", QDate(2024, 3, 1), "0.00"},        // its only booking is in March
        {"02", QDate(2024, 4, 1), "-45.55"},      // 0 - 45.55
        {"07", QDate(2024, 12, 1), "0.00"},       // a type without bookings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 from %2").arg(c.type, c.first.toString()).toStdString());
        EXPECT_EQ(AswBelegSaldoBefore(dir_, Table('U'), c.first, QStringLiteral("(bba = '%1')").arg(c.type)),
                  M(c.saldo));
    }
}

TEST_F(AswQueriesTest, TheOpeningBalanceIsStoredForItsTypeOnly) {
    StoreAswOpeningBalance(dir_ + Table('R'), "01", M("777.77"));
    StoreAswOpeningBalance(dir_ + Table('R'), "07", M("1.00")); // no such type: nothing written
    EXPECT_EQ(ReadAswBookType(dir_, Table('R'), "(bba = '01')").openingBalance, M("777.77"));
    EXPECT_EQ(ReadAswBookType(dir_, Table('R'), "(bba = '02')").openingBalance, M("0.00"));
    EXPECT_FALSE(ReadAswBookType(dir_, Table('R'), "(bba = '07')").found);
}
