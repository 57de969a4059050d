/*
 * Bookings are appended straight to the year's bookings table, summed per account, and the sums
 * handed to NegateKontoTotals, which flips their signs and derives a tax rate from them. The sums
 * are a snapshot, so bookings must be added before they are taken. The last two tests pin the SQL
 * condition behind the account list and the way typed account numbers are normalised and looked
 * up.
 */
#include "../BookingFixture.h"

#include "bookkeeping/booking/KontoChoice.h"

using testsupport::ErrorOf;

namespace {

class KontoChoiceTest : public BookingFixture {
protected:
    // The net is derived as gross minus tax, so equal gross and tax give a booking with a net of
    // zero.
    void Add(const char* knr, const char* gross, const char* tax, const char* bsz) {
        db::Table t(files_.buch);
        t.Open();
        TBuchRec r;
        r.KNR = knr;
        r.BBA = "01";
        r.BDA = QDate(2024, 4, 1);
        r.BBR = M(gross);
        r.BST = M(tax);
        r.BNE = r.BBR - r.BST;
        r.BSZ = bsz;
        AppendBuchRec(t, r, false);
    }
    TKto Sums(const char* knr) {
        TKto kto;
        kto.KNR = knr;
        TY::SumKontoBuchungen(files_.buch, kto);
        return kto;
    }
};

TEST_F(KontoChoiceTest, TotalsAreNegatedWithTheirRate) {
    Add("4000", "600.00", "60.00", "V");
    Add("4000", "500.00", "40.00", "V");
    TKto kto = Sums("4000");
    ASSERT_TRUE(NegateKontoTotals(kto, files_.buch, M("20")));
    EXPECT_EQ(kto.BBR, M("-1100.00"));
    EXPECT_EQ(kto.BNE, M("-1000.00"));
    EXPECT_EQ(kto.BST, M("-100.00"));
    // The rate comes from the summed amounts: 100.00 tax on 1000.00 net is 10, though the two
    // bookings alone would give about 11.1 and 8.7.
    EXPECT_EQ(kto.PROZ, M("10"));
}

TEST_F(KontoChoiceTest, TheRateIsCappedAndZeroWithoutTaxOrNet) {
    Add("4000", "100.00", "50.00", "V"); // 100 %
    TKto high = Sums("4000");
    ASSERT_TRUE(NegateKontoTotals(high, files_.buch, M("20")));
    // The third argument is the ceiling, so the computed 100 comes back as 20.
    EXPECT_EQ(high.PROZ, M("20"));
    // only tax booked: gross equals tax, no net to divide by
    Add("4300", "30.00", "30.00", "V");
    TKto onlyTax = Sums("4300");
    ASSERT_TRUE(NegateKontoTotals(onlyTax, files_.buch, M("20")));
    EXPECT_EQ(onlyTax.PROZ, M("0"));
    EXPECT_EQ(onlyTax.BBR, M("-30.00"));
    // the split account's sums, gross equal to tax as well
    Add("9991", "50.00", "50.00", "V");
    TKto split = Sums("9991");
    ASSERT_TRUE(NegateKontoTotals(split, files_.buch, M("20")));
    EXPECT_EQ(split.PROZ, M("0"));
}

TEST_F(KontoChoiceTest, NothingWithoutBookingsAndRefusedForMixedTaxKinds) {
    TKto none = Sums("4000");
    EXPECT_FALSE(NegateKontoTotals(none, files_.buch, M("20")));
    EXPECT_EQ(none.BBR, Money());
    // Two different BSZ values on one account leave no single tax kind for the total, so the call
    // throws instead of returning false.
    Add("4100", "100.00", "20.00", "W");
    Add("4100", "100.00", "20.00", "X");
    TKto mixed = Sums("4100");
    EXPECT_EQ(ErrorOf([&] { NegateKontoTotals(mixed, files_.buch, M("20")); }),
              "Verschiedene Umsatzsteuerschlüssel vorhanden");
}

TEST_F(KontoChoiceTest, AccountListConditions) {
    EXPECT_EQ(KontoListCondition("", false, false), "(knr <> '9997')");
    EXPECT_EQ(KontoListCondition("0", false, false), "(knr <> '9997')");
    // With the last flag set, the typed text no longer narrows the list.
    EXPECT_EQ(KontoListCondition("4000", false, true), "(knr <> '9997')");
    // Blanks are trimmed on both sides, as short numbers are stored padded on the left.
    EXPECT_EQ(KontoListCondition(" 4", false, false),
              "(TRIM(LEADING FROM knr) LIKE '4%') AND (knr <> '9997')");
    EXPECT_EQ(KontoListCondition("K", true, false), "(kart = 'K') AND (knr <> '9997')");
    EXPECT_EQ(KontoListCondition("MIE", false, false), "(UPPER(kbe) LIKE '%MIE%') AND (knr <> '9997')");
    // The apostrophe is doubled so that it cannot end the SQL literal early.
    EXPECT_EQ(KontoListCondition("O'Neil", false, false),
              "(UPPER(kbe) LIKE '%O''Neil%') AND (knr <> '9997')");
    EXPECT_EQ(SqlCountFile(files_.konto, KontoListCondition("4", false, false)), 5);
    EXPECT_EQ(SqlCountFile(files_.konto, KontoListCondition("ERWERB", false, false)), 2);
}

TEST_F(KontoChoiceTest, TypedNumbersAndLookups) {
    // Numbers are right-aligned to four characters to match the stored key; text that is no number
    // gives an empty key.
    EXPECT_EQ(KnrFromText("12"), "  12");
    EXPECT_EQ(KnrFromText(" 4000 "), "4000");
    EXPECT_EQ(KnrFromText("MIE"), "");
    EXPECT_TRUE(LoadKontoRec(files_.konto, KnrFromText("4000")).has_value());
    EXPECT_FALSE(LoadKontoRec(files_.konto, KnrFromText("13")).has_value());
    const auto k = LoadKontoRec(files_.konto, "4110");
    ASSERT_TRUE(k);
    EXPECT_TRUE(k->KL3);
    EXPECT_EQ(k->KSZ, "W");
}

} // namespace
