/*
 * Drives the booking entry model without a window and checks the gross, net, tax and rate it
 * derives from one typed figure. A test opens an entry on an account of the fixture's chart, whose
 * columns decide the tax kind, the fields on show and the way of calculating. It then calls the
 * setters, where true marks a typed value that recalculates the others, and compares the fields
 * with the booking row behind them. The accounts are read from real tables in a temporary folder,
 * so a test that changes one must do so before it opens the entry.
 */
#include "BookingFixture.h"

#include "platform/base/AppException.h"

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;

namespace {

class BuchEntryTest : public BookingFixture {
protected:
    // Goes through Start, which applies the account first and sets the text afterwards, so "Text"
    // replaces any text the account proposes.
    TBuchEntry On(const char* knr) { return Start(knr, QDate(2024, 3, 5), "Text"); }
};

// Compares the fields and the row together because the model holds the amounts in both. The row's
// net, BNE, is not compared here; a test that relies on it checks it separately.
void ExpectAmounts(const TBuchEntry& e, const char* gross, const char* net, const char* tax) {
    EXPECT_EQ(e.Gross.value, M(gross));
    EXPECT_EQ(e.Net.value, M(net));
    EXPECT_EQ(e.Tax.value, M(tax));
    EXPECT_EQ(e.row.BBR, M(gross));
    EXPECT_EQ(e.row.BST, M(tax));
}

TEST_F(BuchEntryTest, InputVatKindSplitsTheTypedGrossByTheRate) {
    auto e = On("4000");
    ASSERT_EQ(e.TaxKind, u'V');
    ASSERT_EQ(e.CurrentRate, M("20"));
    e.SetGross(M("120.00"), true);
    ExpectAmounts(e, "120.00", "100.00", "20.00");
    EXPECT_EQ(e.row.BNE, M("100.00"));
    // 100.00 holds 120 parts of which 20 are tax: 100 * 20 / 120 = 16.67, and the net is the rest,
    // 83.33.
    e.SetGross(M("100.00"), true);
    ExpectAmounts(e, "100.00", "83.33", "16.67");
    EXPECT_EQ(e.Tax.max, M("16.67")) << "the tax at the highest VAT rate";
    EXPECT_TRUE(e.Tax.enabled);
}

TEST_F(BuchEntryTest, ARateTypedSplitsTheGrossAgain) {
    auto e = On("4000");
    e.SetGross(M("110.00"), true);
    e.SetRate(M("10"), true);
    ExpectAmounts(e, "110.00", "100.00", "10.00");
    EXPECT_EQ(e.row.PROZ, M("10"));
}

TEST_F(BuchEntryTest, ANetTypedGivesTheGrossAndARateChangeThenKeepsTheNet) {
    auto e = On("4000");
    e.SetNet(M("100.00"), true);
    ExpectAmounts(e, "120.00", "100.00", "20.00");
    EXPECT_TRUE(e.NetEntry);
    // NetEntry is set by the typed net, so the new rate works on the 100.00 that was typed: 10.00
    // goes on top and the gross falls from 120.00 to 110.00.
    e.SetRate(M("10"), true);
    ExpectAmounts(e, "110.00", "100.00", "10.00");
}

TEST_F(BuchEntryTest, ATypedTaxGivesTheRateAndIsHeldBelowTheHighestRatesTax) {
    auto e = On("4000");
    e.SetGross(M("120.00"), true);
    // The gross stays and the net gives way: 120.00 - 10.00 = 110.00, and 10 / 110 gives the rate
    // 9.09.
    e.SetTax(M("10.00"), true);
    EXPECT_EQ(e.Net.value, M("110.00"));
    EXPECT_EQ(e.row.PROZ, M("9.09"));
    EXPECT_EQ(e.CurrentRate, M("9.09"));
    // 25.00 is above the 20.00 that the highest rate allows in a gross of 120.00, so the tax is
    // cut to 20.00 and the rate returns to 20.
    e.SetTax(M("25.00"), true);
    EXPECT_EQ(e.Tax.value, M("20.00"));
    EXPECT_EQ(e.Net.value, M("100.00"));
    EXPECT_EQ(e.row.PROZ, M("20"));
}

TEST_F(BuchEntryTest, ACreditSplitsNegativeAndAPositiveTaxTypedForItIsNegated) {
    auto e = On("4000");
    e.SetGross(M("-120.00"), true);
    ExpectAmounts(e, "-120.00", "-100.00", "-20.00");
    // The tax takes the sign of the gross: 10.00 becomes -10.00, which leaves -120.00 + 10.00 =
    // -110.00 as the net.
    e.SetTax(M("10.00"), true);
    EXPECT_EQ(e.Tax.value, M("-10.00"));
    EXPECT_EQ(e.Net.value, M("-110.00"));
}

TEST_F(BuchEntryTest, ATaxOutsideZeroAndTheGrossIsRefused) {
    auto e = On("4200"); // import VAT: the tax may reach the gross
    e.SetGross(M("100.00"), true);
    // With the usual limit, which is the gross for this kind, 120.00 would be cut to 100.00 and
    // the refusal would not be reached.
    e.Tax.max = M("1000.00"); // even with a wider field the check holds
    EXPECT_EQ(ErrorOf([&] { e.SetTax(M("120.00"), true); }), "Ungültiger Betrag");
}

TEST_F(BuchEntryTest, VatCodesWithoutTaxKeepTheGrossAsNet) {
    auto e = On("1200"); // code 9
    for (const char* gross : {"100.00", "-33.33", "0.01"}) {
        e.SetGross(M(gross), true);
        ExpectAmounts(e, gross, gross, "0");
    }
    EXPECT_TRUE(e.Uid.visible);
    EXPECT_FALSE(e.Tax.visible);
    EXPECT_FALSE(e.CanPost()) << "a UID of 10 characters is missing";
    e.row.UID = "ATU12345678";
    EXPECT_TRUE(e.CanPost());
}

TEST_F(BuchEntryTest, SelfAssessedKindPutsTheTaxOnTopAndMakesItDeductible) {
    auto e = On("4100");
    ASSERT_EQ(e.TaxKind, u'W');
    // The typed amount counts as the net here, hence the changed label: 20 % of 1000.00 is 200.00
    // in BST, and BST_1 holds the deductible part. The limit of the tax field lies one cent above
    // the calculated tax.
    e.SetGross(M("1000.00"), true);
    EXPECT_EQ(e.row.BST, M("200.00"));
    EXPECT_EQ(e.row.BST_1, M("200.00"));
    EXPECT_EQ(e.InputVat.value, M("200.00"));
    EXPECT_EQ(e.Tax.max, M("200.01"));
    EXPECT_EQ(e.GrossLabel, "nett&o");
    EXPECT_FALSE(e.Net.visible);
    EXPECT_TRUE(e.InputVat.visible);

    // KL3 takes away the deduction but not the tax owed, so BST stays at 200.00 while BST_1 is
    // zero.
    auto noDeduction = On("4110"); // KL3
    noDeduction.SetGross(M("1000.00"), true);
    EXPECT_EQ(noDeduction.row.BST, M("200.00"));
    EXPECT_EQ(noDeduction.row.BST_1, Money());
    EXPECT_EQ(noDeduction.InputVat.value, Money());
}

TEST_F(BuchEntryTest, SelfAssessedRatesAreTheFixedOnes) {
    ScriptedMessages msgs;
    auto e = On("4100");
    e.SetGross(M("1000.00"), true);
    // SetRate accepts 15; the refusal comes with LeaveRate, which throws and sets the rate back to
    // zero in the field and in the row.
    e.SetRate(M("15"), true);
    EXPECT_EQ(ErrorOf([&] { e.LeaveRate(); }), "Ungültiger Prozentsatz");
    EXPECT_EQ(e.Rate.value, Money());
    EXPECT_EQ(e.row.PROZ, Money());
    e.SetRate(M("4.9"), true);
    EXPECT_EQ(ErrorOf([&] { e.LeaveRate(); }), "");
    EXPECT_EQ(e.row.BST, M("49.00"));
    for (const char* rate : {"0", "4.9", "5", "10", "13", "20"})
        EXPECT_TRUE(TBuchEntry::ValidSelfAssessedRate(false, M(rate))) << rate;
    for (const char* rate : {"4.8", "12", "15", "19.99", "21"})
        EXPECT_FALSE(TBuchEntry::ValidSelfAssessedRate(false, M(rate))) << rate;
    EXPECT_TRUE(msgs.asked().empty());
    EXPECT_FALSE(TBuchEntry::ValidSelfAssessedRate(true, M("15")));
    // The single text belongs to the call with true just above. The calls with false answered
    // silently, and LeaveRate reported through its exception.
    EXPECT_EQ(msgs.texts(), QStringList{"Ungültiger Prozentsatz"});
}

TEST_F(BuchEntryTest, ImportVatSplitsByTheRateAndLetsTheTaxRiseToTheGross) {
    auto e = On("4200");
    ASSERT_EQ(e.TaxKind, u'E');
    ASSERT_EQ(e.grossHandler, TBuchEntry::GrossHandler::ImportSplit);
    e.SetGross(M("100.00"), true);
    ExpectAmounts(e, "100.00", "83.33", "16.67");
    EXPECT_EQ(e.Tax.max, M("100.00"));
    EXPECT_FALSE(e.Rate.enabled);
    e.SetTax(M("100.00"), true);
    EXPECT_EQ(e.row.BST, M("100.00"));
    e.SetTax(M("130.00"), true);
    EXPECT_EQ(e.row.BST, M("100.00")) << "not beyond the gross";
}

TEST_F(BuchEntryTest, IncomeWithoutTurnoverCarriesNoTax) {
    // The account has VAT code 2 like the taxed ones, but KEA 0. The missing tax therefore comes
    // from KEA and not from a code without a rate, as it could with account 1100.
    AddAccount("1150", "Subvention", "E", "2", "U", "0", "0", "", false);
    auto e = On("1150");
    e.SetGross(M("120.00"), true);
    ExpectAmounts(e, "120.00", "120.00", "0");
    EXPECT_EQ(e.row.PROZ, Money());
    EXPECT_FALSE(e.Tax.enabled);
    EXPECT_FALSE(e.Rate.enabled);
    EXPECT_FALSE(e.VatMonth.visible);
}

TEST_F(BuchEntryTest, APartOfASplitWhoseHeadCarriesTheTaxIsNeverSplit) {
    auto e = NewEntry();
    TBuchRec row;
    row.BDA = QDate(2024, 3, 5);
    // The split state has to be in place before StartNew and ChangeAccount, which mark the row as
    // a part and preset the remainder. As an ordinary booking on 4000, 240.00 would be split into
    // 200.00 and 40.00.
    e.SplitActive = true;
    e.SplitRemainder = M("240.00");
    e.SplitHeadWithoutTax = false;
    e.SplitHeadIsExpense = true;
    e.StartNew(row);
    e.ChangeAccount("4000", LoadKontoRec(files_.konto, "4000"));
    EXPECT_EQ(e.row.BM1, kBm1SplitPart);
    ExpectAmounts(e, "240.00", "240.00", "0"); // the remainder preset
    EXPECT_EQ(e.row.PROZ, Money());
    EXPECT_FALSE(e.Tax.enabled);
    EXPECT_FALSE(e.Rate.enabled);
    e.SetGross(M("120.00"), true);
    ExpectAmounts(e, "120.00", "120.00", "0");
}

TEST_F(BuchEntryTest, TakenOverTotalsStayUntilAnAmountIsTyped) {
    auto e = On("4000");
    TKto kto;
    kto.BBR = M("-1100.00");
    kto.BNE = M("-1000.00");
    kto.BST = M("-100.00");
    kto.PROZ = 10;
    e.TakeOverTotals(kto);
    EXPECT_TRUE(e.AmountsTakenOver);
    e.SetGross(M("-1100.00"), false); // the field shows it: no split
    ExpectAmounts(e, "-1100.00", "-1000.00", "-100.00");
    EXPECT_EQ(e.row.PROZ, M("10"));
    // A typed gross ends the takeover but keeps its rate of 10: -1200 * 10 / 110 = -109.09.
    e.SetGross(M("-1200.00"), true);
    EXPECT_FALSE(e.AmountsTakenOver);
    EXPECT_EQ(e.Tax.value, M("-109.09"));
}

// The gross path (tax split out of a gross with TaxFromGross / NetFromGross) and the rate path on the
// net (tax put on top with TaxFromNet) are different roads; the same figures give different cents.
TEST_F(BuchEntryTest, GrossPathAndNetPathAreKeptApart) {
    struct Case {
        bool netTyped;
        const char* amount;
        const char* rate;
        const char* gross;
        const char* net;
        const char* tax;
    };
    // At 0.03 and 20 % the gross path finds a tax of 0.005 and a net of 0.025, which ends as 0.03
    // and 0.00. The net path finds a tax of 0.006, so 0.01 goes on top and the gross is 0.04.
    const Case cases[] = {
        {false, "0.03", "20", "0.03", "0.03", "0.00"}, // net 0.025 -> 0.03 by the binary cent rounding
        {true, "0.03", "20", "0.04", "0.03", "0.01"},  // 0.036 gross, to the cent
        {false, "100.00", "20", "100.00", "83.33", "16.67"},
        {true, "83.33", "20", "100.00", "83.33", "16.67"},
        {true, "83.34", "20", "100.01", "83.34", "16.67"},
        {false, "10.00", "10", "10.00", "9.09", "0.91"},
        {true, "9.09", "10", "10.00", "9.09", "0.91"},
        {false, "113.00", "13", "113.00", "100.00", "13.00"},
        {true, "100.00", "13", "113.00", "100.00", "13.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.netTyped ? "net " : "gross ") + c.amount + " at " + c.rate);
        auto e = On("4000");
        // Set as not typed and before the amount, so that the amount typed next decides the path.
        e.SetRate(M(c.rate), false);
        if (c.netTyped)
            e.SetNet(M(c.amount), true);
        else
            e.SetGross(M(c.amount), true);
        ExpectAmounts(e, c.gross, c.net, c.tax);
        // Rounding must not lose a cent: net and tax add up to the gross on both paths.
        EXPECT_EQ(e.Net.value + e.Tax.value, e.Gross.value);
    }
    // a rate typed after a net entry computes on the net (TaxFromNet), otherwise on the gross
    auto byNet = On("4000");
    byNet.SetNet(M("0.03"), true);
    // 20 is already the account's rate, so the differing cents below come from the path and not
    // from a new rate.
    byNet.SetRate(M("20"), true);
    ExpectAmounts(byNet, "0.04", "0.03", "0.01");
    auto byGross = On("4000");
    byGross.SetGross(M("0.03"), true);
    byGross.SetRate(M("20"), true);
    ExpectAmounts(byGross, "0.03", "0.03", "0.00");
}

TEST_F(BuchEntryTest, TheAccountDecidesKindCodesAndFields) {
    auto e = On("4300");
    EXPECT_EQ(e.row.BEA, "2");
    EXPECT_EQ(e.row.BART, "A");
    EXPECT_EQ(e.row.KMS, "2");
    EXPECT_EQ(e.row.BSZ, "V");
    EXPECT_EQ(e.row.BM2, 1);
    EXPECT_EQ(e.row.BM1, kBm1Ordinary);
    EXPECT_TRUE(e.TaxKindBox.visible);
    EXPECT_TRUE(e.InvoiceDate.enabled);

    auto p = On("5000");
    EXPECT_EQ(p.row.BMM, "A") << "the account's last direction";
    EXPECT_TRUE(p.Direction.visible);
    EXPECT_FALSE(p.Tax.visible);
    EXPECT_EQ(p.TaxKind, u' ');

    // The fixture does not add 9991 itself; it is one of the system accounts that come with the
    // year's tables.
    auto s = On("9991");
    EXPECT_EQ(s.row.BM1, kBm1SplitHead);
    EXPECT_EQ(s.row.BMM, "A");
    EXPECT_TRUE(s.Direction.visible);

    auto i = On("1000");
    EXPECT_EQ(i.row.BMM, "");
    EXPECT_FALSE(i.TaxKindBox.visible);
    EXPECT_TRUE(i.VatCodeText.visible);
    EXPECT_FALSE(i.Tax.enabled);

    // An account number that is not in the chart raises no error here; the entry stays open but
    // cannot be posted.
    auto missing = On("4711");
    EXPECT_FALSE(missing.AccountFound);
    EXPECT_FALSE(missing.CanPost());
}

TEST_F(BuchEntryTest, AnAccountsProposedAmountAndTextPresetTheBooking) {
    SqlUpdateFile(files_.konto, "KBR_VOR = 99.90, KTE = 'Miete 03/2024'", "(knr = '4000')");
    auto e = On("4000");
    EXPECT_EQ(e.row.BTE, "Text") << "the fixture typed over the preset";
    // Built by hand because Start would overwrite the proposed text. The proposed amount is split
    // like a typed gross: 99.90 * 20 / 120 = 16.65, net 83.25.
    auto f = NewEntry();
    TBuchRec row;
    row.BDA = QDate(2024, 3, 5);
    f.StartNew(row);
    f.ChangeAccount("4000", LoadKontoRec(files_.konto, "4000"));
    EXPECT_EQ(f.row.BTE, "Miete 03/2024");
    ExpectAmounts(f, "99.90", "83.25", "16.65");
}

} // namespace
