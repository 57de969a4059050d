/*
 * Checks how a booking entry turns typed input into the row that is posted: amounts split into net
 * and tax, dates, VAT month and document number. The first group runs on the fixture's tables: an
 * entry is put on an account, whose record settles tax kind, rate and open fields, and then
 * amounts are fed in through setters whose second argument tells a typed value from one the field
 * merely shows. Each setter recomputes the others, so the order of calls is part of what is
 * tested. The second group builds entries from constant rates alone, sets the row or field state
 * by hand and walks tables of edge cases.
 */
#include "../BookingFixture.h"

#include "platform/base/AppException.h"

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;

namespace {

// Adds to the booking fixture a short way to an entry that already has its account, so that a test
// begins with the amounts.
class BuchEntryTest : public BookingFixture {
protected:
    // The date and text are the same for each account, so differences between two entries come
    // from the account record. The text counts as typed and replaces a text the account proposes.
    TBuchEntry On(const char* knr) { return Start(knr, QDate(2024, 3, 5), "Text"); }
};

// Compares the amounts the fields show and the gross and tax of the row together, because a setter
// that updates only one side would show one figure and post another. The row's net, BNE, is not
// compared here.
void ExpectAmounts(const TBuchEntry& e, const char* gross, const char* net, const char* tax) {
    EXPECT_EQ(e.Gross.value, M(gross));
    EXPECT_EQ(e.Net.value, M(net));
    EXPECT_EQ(e.Tax.value, M(tax));
    EXPECT_EQ(e.row.BBR, M(gross));
    EXPECT_EQ(e.row.BST, M(tax));
}

// The second gross must replace the first split completely: 100.00 at 20 gives net 83.33 and tax
// 16.67. The entry's rate is also the highest one here, so the upper limit of the tax field equals
// the computed tax.
TEST_F(BuchEntryTest, InputVatKindSplitsTheTypedGrossByTheRate) {
    auto e = On("4000");
    ASSERT_EQ(e.TaxKind, u'V');
    ASSERT_EQ(e.CurrentRate, M("20"));
    e.SetGross(M("120.00"), true);
    ExpectAmounts(e, "120.00", "100.00", "20.00");
    EXPECT_EQ(e.row.BNE, M("100.00"));
    e.SetGross(M("100.00"), true);
    ExpectAmounts(e, "100.00", "83.33", "16.67");
    EXPECT_EQ(e.Tax.max, M("16.67")) << "the tax at the highest VAT rate";
    EXPECT_TRUE(e.Tax.enabled);
}

// The rate change starts again from the gross that was typed: 110.00 at 10 holds 110 * 10 / 110 =
// 10.00 of tax. The gross itself must not move.
TEST_F(BuchEntryTest, ARateTypedSplitsTheGrossAgain) {
    auto e = On("4000");
    e.SetGross(M("110.00"), true);
    e.SetRate(M("10"), true);
    ExpectAmounts(e, "110.00", "100.00", "10.00");
    EXPECT_EQ(e.row.PROZ, M("10"));
}

// Typing a net sets NetEntry, and that flag steers the later rate change. With it, 100.00 at 10
// gives a gross of 110.00; without it the gross of 120.00 would stay and be split into 109.09 and
// 10.91.
TEST_F(BuchEntryTest, ANetTypedGivesTheGrossAndARateChangeThenKeepsTheNet) {
    auto e = On("4000");
    e.SetNet(M("100.00"), true);
    ExpectAmounts(e, "120.00", "100.00", "20.00");
    EXPECT_TRUE(e.NetEntry);
    e.SetRate(M("10"), true);
    ExpectAmounts(e, "110.00", "100.00", "10.00");
}

// Here the calculation runs backwards, from tax to rate: 10.00 out of 120.00 leaves a net of
// 110.00, and 10 / 110 is 9.09 per cent. A tax of 25.00 exceeds the 20.00 that the highest rate
// gives, so it is lowered to 20.00, and net and rate follow the lowered figure.
TEST_F(BuchEntryTest, ATypedTaxGivesTheRateAndIsHeldBelowTheHighestRatesTax) {
    auto e = On("4000");
    e.SetGross(M("120.00"), true);
    e.SetTax(M("10.00"), true);
    EXPECT_EQ(e.Net.value, M("110.00"));
    EXPECT_EQ(e.row.PROZ, M("9.09"));
    EXPECT_EQ(e.CurrentRate, M("9.09"));
    e.SetTax(M("25.00"), true);
    EXPECT_EQ(e.Tax.value, M("20.00"));
    EXPECT_EQ(e.Net.value, M("100.00"));
    EXPECT_EQ(e.row.PROZ, M("20"));
}

TEST_F(BuchEntryTest, ACreditSplitsNegativeAndAPositiveTaxTypedForItIsNegated) {
    auto e = On("4000");
    e.SetGross(M("-120.00"), true);
    ExpectAmounts(e, "-120.00", "-100.00", "-20.00");
    e.SetTax(M("10.00"), true);
    EXPECT_EQ(e.Tax.value, M("-10.00"));
    EXPECT_EQ(e.Net.value, M("-110.00"));
}

TEST_F(BuchEntryTest, ATaxOutsideZeroAndTheGrossIsRefused) {
    auto e = On("4200"); // import VAT: the tax may reach the gross
    e.SetGross(M("100.00"), true);
    e.Tax.max = M("1000.00"); // even with a wider field the check holds
    // With the limit at 1000.00 the tax of 120.00 is not lowered first, so it reaches the check
    // against the gross of 100.00 and raises the error. With the usual limit it would be cut to
    // the gross without one.
    EXPECT_EQ(ErrorOf([&] { e.SetTax(M("120.00"), true); }), "Ungültiger Betrag");
}

// Without tax the net is the gross itself, to the cent and with its sign, so no rounding may creep
// in. The account's code also asks for a UID, and the amounts alone do not make the entry fit for
// posting.
TEST_F(BuchEntryTest, VatCodesWithoutTaxKeepTheGrossAsNet) {
    auto e = On("1200"); // code 9
    // The same entry takes all three amounts in turn, so nothing of an earlier one may remain.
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

// For this kind the typed amount is already the net, as the label says. The tax is computed on
// top, 1000.00 * 20 / 100 = 200.00, and the same figure goes into BST_1 as deductible input VAT.
TEST_F(BuchEntryTest, SelfAssessedKindPutsTheTaxOnTopAndMakesItDeductible) {
    auto e = On("4100");
    ASSERT_EQ(e.TaxKind, u'W');
    e.SetGross(M("1000.00"), true);
    EXPECT_EQ(e.row.BST, M("200.00"));
    EXPECT_EQ(e.row.BST_1, M("200.00"));
    EXPECT_EQ(e.InputVat.value, M("200.00"));
    // The limit lies one cent above the computed 200.00, unlike kind V, where it is exactly the
    // tax at the highest rate.
    EXPECT_EQ(e.Tax.max, M("200.01"));
    EXPECT_EQ(e.GrossLabel, "nett&o");
    EXPECT_FALSE(e.Net.visible);
    EXPECT_TRUE(e.InputVat.visible);

    // The tax owed is the same without a right to deduct; only BST_1 and the input VAT field stay
    // at zero. The two figures must therefore not be derived from each other without looking at
    // the account.
    auto noDeduction = On("4110"); // KL3
    noDeduction.SetGross(M("1000.00"), true);
    EXPECT_EQ(noDeduction.row.BST, M("200.00"));
    EXPECT_EQ(noDeduction.row.BST_1, Money());
    EXPECT_EQ(noDeduction.InputVat.value, Money());
}

// A rate outside the fixed list is stopped on leaving the field, not while it is typed. LeaveRate
// then raises the error and sets both the field and the row's PROZ to zero, so the refused 15
// cannot be posted. A rate of 4.9 passes and gives 1000.00 * 4.9 / 100 = 49.00.
TEST_F(BuchEntryTest, SelfAssessedRatesAreTheFixedOnes) {
    ScriptedMessages msgs;
    auto e = On("4100");
    e.SetGross(M("1000.00"), true);
    e.SetRate(M("15"), true);
    EXPECT_EQ(ErrorOf([&] { e.LeaveRate(); }), "Ungültiger Prozentsatz");
    EXPECT_EQ(e.Rate.value, Money());
    EXPECT_EQ(e.row.PROZ, Money());
    e.SetRate(M("4.9"), true);
    EXPECT_EQ(ErrorOf([&] { e.LeaveRate(); }), "");
    EXPECT_EQ(e.row.BST, M("49.00"));
    for (const char* rate : {"0", "4.9", "5", "10", "13", "20"})
        EXPECT_TRUE(TBuchEntry::ValidSelfAssessedRate(false, M(rate))) << rate;
    // These lie just beside listed rates or between them, so a check by range or by rounding to
    // whole per cents would let some of them through.
    for (const char* rate : {"4.8", "12", "15", "19.99", "21"})
        EXPECT_FALSE(TBuchEntry::ValidSelfAssessedRate(false, M(rate))) << rate;
    EXPECT_TRUE(msgs.asked().empty());
    // The first argument decides whether a refused rate also puts up a message. The calls with
    // false stay silent, this one with true adds exactly one text.
    EXPECT_FALSE(TBuchEntry::ValidSelfAssessedRate(true, M("15")));
    EXPECT_EQ(msgs.texts(), QStringList{"Ungültiger Prozentsatz"});
}

// The split starts like kind V, 100.00 into 83.33 and 16.67, but the limit of the tax is the gross
// instead of the highest rate's tax. A booking may thus consist of tax alone. A typed 130.00 is
// lowered to 100.00 without an error.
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

// The account's record alone switches the tax off: the net equals the gross, PROZ is zero, and the
// fields for tax and rate are closed, so that no tax can be typed in afterwards.
TEST_F(BuchEntryTest, IncomeWithoutTurnoverCarriesNoTax) {
    AddAccount("1150", "Subvention", "E", "2", "U", "0", "0", "", false);
    auto e = On("1150");
    e.SetGross(M("120.00"), true);
    ExpectAmounts(e, "120.00", "120.00", "0");
    EXPECT_EQ(e.row.PROZ, Money());
    EXPECT_FALSE(e.Tax.enabled);
    EXPECT_FALSE(e.Rate.enabled);
    EXPECT_FALSE(e.VatMonth.visible);
}

// The head has already booked the tax of the whole document, so splitting a part as well would
// count it twice. Account 4000 would normally split 240.00 into 200.00 and 40.00; as a part it
// keeps 240.00 as net.
TEST_F(BuchEntryTest, APartOfASplitWhoseHeadCarriesTheTaxIsNeverSplit) {
    auto e = NewEntry();
    TBuchRec row;
    row.BDA = QDate(2024, 3, 5);
    // The state of the split is set before StartNew and ChangeAccount, since the row's mark as a
    // part and the preset remainder are expected once these two have run.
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

// Totals taken over bring their own net, tax and rate, which must survive the field showing the
// gross again. The first typed amount ends this: -1200.00 is split at the rate taken over, 10,
// into a tax of -109.09. At the account's rate of 20 it would be -200.00.
TEST_F(BuchEntryTest, TakenOverTotalsStayUntilAnAmountIsTyped) {
    auto e = On("4000");
    TKto kto;
    kto.BBR = M("-1100.00");
    kto.BNE = M("-1000.00");
    kto.BST = M("-100.00");
    kto.PROZ = M("10");
    e.TakeOverTotals(kto);
    EXPECT_TRUE(e.AmountsTakenOver);
    e.SetGross(M("-1100.00"), false); // the field shows it: no split
    ExpectAmounts(e, "-1100.00", "-1000.00", "-100.00");
    EXPECT_EQ(e.row.PROZ, M("10"));
    e.SetGross(M("-1200.00"), true);
    EXPECT_FALSE(e.AmountsTakenOver);
    EXPECT_EQ(e.Tax.value, M("-109.09"));
}

// The gross path (tax split out of a gross with TaxFromGross / NetFromGross) and the rate path on the
// net (tax put on top with TaxFromNet) are different roads; the same figures give different cents.
TEST_F(BuchEntryTest, GrossPathAndNetPathAreKeptApart) {
    // netTyped chooses the road, amount is the one figure typed, and the last three are the full
    // result. Pairs with the same amount and rate, such as 0.03 at 20, show where the roads part.
    struct Case {
        bool netTyped;
        const char* amount;
        const char* rate;
        const char* gross;
        const char* net;
        const char* tax;
    };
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
        // The rate is set before the amount and not as a typed one, so the amount typed next
        // decides the road.
        e.SetRate(M(c.rate), false);
        if (c.netTyped)
            e.SetNet(M(c.amount), true);
        else
            e.SetGross(M(c.amount), true);
        ExpectAmounts(e, c.gross, c.net, c.tax);
        // Whichever road is taken, the cents lost or gained by rounding must not break the sum:
        // 0.03 + 0.01 = 0.04 on the net road, 0.03 + 0.00 = 0.03 on the gross road.
        EXPECT_EQ(e.Net.value + e.Tax.value, e.Gross.value);
    }
    // a rate typed after a net entry computes on the net (TaxFromNet), otherwise on the gross
    auto byNet = On("4000");
    byNet.SetNet(M("0.03"), true);
    // Account 4000 already stands at 20, so typing 20 changes nothing in the rate. It must still
    // recompute on the side that was typed and leave the amounts as they were.
    byNet.SetRate(M("20"), true);
    ExpectAmounts(byNet, "0.04", "0.03", "0.01");
    auto byGross = On("4000");
    byGross.SetGross(M("0.03"), true);
    byGross.SetRate(M("20"), true);
    ExpectAmounts(byGross, "0.03", "0.03", "0.00");
}

// ChangeAccount fills the row's codes and decides which fields are seen and open. Each block takes
// an account with another outcome: an ordinary one with tax kind, one with a direction but no tax,
// a split head, one that shows the VAT code as text, and a number that does not exist.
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

    auto s = On("9991");
    EXPECT_EQ(s.row.BM1, kBm1SplitHead);
    EXPECT_EQ(s.row.BMM, "A");
    EXPECT_TRUE(s.Direction.visible);

    auto i = On("1000");
    EXPECT_EQ(i.row.BMM, "");
    EXPECT_FALSE(i.TaxKindBox.visible);
    EXPECT_TRUE(i.VatCodeText.visible);
    EXPECT_FALSE(i.Tax.enabled);

    // An unknown account number raises no error while it is entered; it only keeps the entry from
    // being posted.
    auto missing = On("4711");
    EXPECT_FALSE(missing.AccountFound);
    EXPECT_FALSE(missing.CanPost());
}

// The proposals are written into the account table first, because the entry works on the record
// loaded afterwards. The proposed amount is split like a typed one: 99.90 at 20 gives 83.25 and
// 16.65.
TEST_F(BuchEntryTest, AnAccountsProposedAmountAndTextPresetTheBooking) {
    SqlUpdateFile(files_.konto, "KBR_VOR = 99.90, KTE = 'Miete 03/2024'", "(knr = '4000')");
    auto e = On("4000");
    EXPECT_EQ(e.row.BTE, "Text") << "the fixture typed over the preset";
    // The second entry is built without the fixture's Start, which would type its own text over
    // the proposal.
    auto f = NewEntry();
    TBuchRec row;
    row.BDA = QDate(2024, 3, 5);
    f.StartNew(row);
    f.ChangeAccount("4000", LoadKontoRec(files_.konto, "4000"));
    EXPECT_EQ(f.row.BTE, "Miete 03/2024");
    ExpectAmounts(f, "99.90", "83.25", "16.65");
}

} // namespace

// --- dates, VAT month and document number: rules of the entry without tables ------------------------------

namespace {

// An entry without account, tables or fiscal year. The lambda answers 20 whatever it is asked for,
// so a test sees only the rule whose inputs it sets itself.
TBuchEntry Bare() {
    return TBuchEntry(M("20"), [](const QString&) { return M("20"); });
}

// Names the case in a failure message; an invalid date would otherwise print as an empty string.
QString Day(const QDate& d) {
    return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("none");
}

} // namespace

// The first day counts as given, while the last is extended to the end of its month, whose length
// depends on the year.
TEST(BuchEntryDates, TheBookingDateRunsFromTheFirstDayToTheEndOfTheLastDaysMonth) {
    struct Case {
        QDate firstDay, lastDay, last;
    };
    const Case cases[] = {
        {QDate(2024, 1, 1), QDate(2024, 12, 31), QDate(2024, 12, 31)}, // calendar year: up to its last day
        {QDate(2023, 7, 1), QDate(2024, 6, 15), QDate(2024, 6, 30)}, // a last day mid-month: the month's end
        {QDate(2023, 3, 1), QDate(2024, 2, 10), QDate(2024, 2, 29)}, // into a leap February
        {QDate(2022, 3, 1), QDate(2023, 2, 10), QDate(2023, 2, 28)}, // February of a common year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Day(c.lastDay).toStdString());
        TBuchEntry e = Bare();
        e.SetFiscalYear(c.firstDay, c.lastDay);
        EXPECT_EQ(e.FirstDate(), c.firstDay);
        EXPECT_EQ(e.LastDate(), c.last);
        // The free function must give the same limit as the entry, or callers of the two would
        // disagree on the last days of the year.
        EXPECT_EQ(LastBookingDay(c.lastDay), c.last);
    }
}

// StepDate reports whether the new date was taken. The limit is the extended one: with a last day
// of 15 June 2024, a step to 16 June is taken, and one from 30 June to 1 July is refused. A
// refusal changes neither the date nor the VAT month.
TEST(BuchEntryDates, PlusAndMinusStepTheDateOnlyWithinTheFiscalYear) {
    struct Case {
        const char* what;
        QDate firstDay, lastDay, shown;
        int days;
        QDate bda; // invalid: refused, the row keeps its date
    };
    const QDate jan1(2024, 1, 1), dec31(2024, 12, 31);
    const QDate jul1(2023, 7, 1), jun15(2024, 6, 15);
    const Case cases[] = {
        {"into the leap day", jan1, dec31, QDate(2024, 2, 28), 1, QDate(2024, 2, 29)},
        {"out of the leap day", jan1, dec31, QDate(2024, 2, 29), 1, QDate(2024, 3, 1)},
        {"common February", QDate(2023, 1, 1), QDate(2023, 12, 31), QDate(2023, 2, 28), 1, QDate(2023, 3, 1)},
        {"back from the first day", jan1, dec31, jan1, -1, {}},
        {"on from the last day", jan1, dec31, dec31, 1, {}},
        {"over the turn of the calendar year", jul1, jun15, QDate(2023, 12, 31), 1, QDate(2024, 1, 1)},
        {"past the last day to its month's end", jul1, jun15, jun15, 1, QDate(2024, 6, 16)},
        {"into the month after the fiscal year", jul1, jun15, QDate(2024, 6, 30), 1, {}},
        {"into the month before the fiscal year", jul1, jun15, jul1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBuchEntry e = Bare();
        e.SetFiscalYear(c.firstDay, c.lastDay);
        e.row.BDA = c.shown;
        EXPECT_EQ(e.StepDate(c.shown, c.days), c.bda.isValid());
        EXPECT_EQ(e.row.BDA, c.bda.isValid() ? c.bda : c.shown);
        EXPECT_EQ(e.VatMonthValue, c.bda.isValid() ? c.bda.month() : 0) << "a taken date is typed";
    }
}

// A month somebody entered in an open field outranks the date. With the field closed nobody can
// correct it, so it has to follow: month 12 becomes 1 when 1 January 2025 is typed.
TEST(BuchEntryDates, TheVatMonthFollowsATypedDateWhileItHasNoneOrItsFieldIsClosed) {
    struct Case {
        const char* what;
        int vatMonth;
        bool fieldOpen;
        QDate typed;
        int after;
    };
    const Case cases[] = {
        {"none yet", 0, true, QDate(2024, 3, 5), 3},
        {"one entered stays", 5, true, QDate(2024, 3, 5), 5},
        {"a closed field follows", 5, false, QDate(2024, 3, 5), 3},
        {"the leap day", 0, true, QDate(2024, 2, 29), 2},
        {"over the turn of the year", 12, false, QDate(2025, 1, 1), 1},
        {"a month before the fiscal year started", 0, true, QDate(2023, 6, 30), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBuchEntry e = Bare();
        e.VatMonthValue = c.vatMonth;
        e.VatMonth.enabled = c.fieldOpen;
        e.DateTyped(c.typed);
        EXPECT_EQ(e.row.BDA, c.typed);
        EXPECT_EQ(e.VatMonthValue, c.after);
    }
}

// ShownVatMonth falls back from the entered month to that of the booking date and then to January,
// so these cases give a real month even for an empty entry. SetVatMonth ignores numbers outside 1
// to 12 and does not bring them to the nearest end.
TEST(BuchEntryDates, TheVatMonthShownAndEntered) {
    struct Shown {
        int vatMonth;
        QDate bda;
        int shown;
    };
    const Shown shown[] = {
        {0, QDate(2024, 7, 31), 7}, // none entered: the booking date's month
        {4, QDate(2024, 7, 31), 4}, // the one entered
        {0, QDate(), 1},            // no date either: January
    };
    for (const Shown& c : shown) {
        TBuchEntry e = Bare();
        e.VatMonthValue = c.vatMonth;
        e.row.BDA = c.bda;
        EXPECT_EQ(e.ShownVatMonth(), c.shown) << c.vatMonth << " " << Day(c.bda).toStdString();
    }
    struct Entered {
        int typed, after;
    };
    const Entered entered[] = {{1, 1}, {12, 12}, {0, 3}, {13, 3}, {-1, 3}}; // outside 1 to 12: not taken
    for (const Entered& c : entered) {
        TBuchEntry e = Bare();
        // Starting from 3 tells an ignored number from one that was taken or reset to 0.
        e.VatMonthValue = 3;
        e.SetVatMonth(c.typed);
        EXPECT_EQ(e.VatMonthValue, c.after) << c.typed;
    }
}

// Leaving the field writes the date, its month as two digits and, if needed, a lowered invoice
// date. Whole dates are compared, not months: 1 January 2025 is later than 31 December 2024 and is
// brought back, while 31 December 2023 stays before 1 January 2024. A missing invoice date stays
// missing.
TEST(BuchEntryDates, LeavingTheDateSetsTheVatMonthTextAndHoldsTheInvoiceDateBelowIt) {
    struct Case {
        QDate date, invoiceBefore;
        const char* bmo;
        QDate invoiceAfter;
    };
    const Case cases[] = {
        {QDate(2024, 3, 5), QDate(), "03", QDate()},
        {QDate(2024, 3, 5), QDate(2024, 3, 10), "03", QDate(2024, 3, 5)}, // after the date: brought back
        {QDate(2024, 3, 5), QDate(2024, 3, 5), "03", QDate(2024, 3, 5)},  // the same day stays
        {QDate(2024, 2, 29), QDate(2024, 2, 1), "02", QDate(2024, 2, 1)},
        {QDate(2024, 12, 31), QDate(2025, 1, 1), "12", QDate(2024, 12, 31)},
        {QDate(2024, 1, 1), QDate(2023, 12, 31), "01", QDate(2023, 12, 31)}, // the year before stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Day(c.date).toStdString() + " " + Day(c.invoiceBefore).toStdString());
        TBuchEntry e = Bare();
        e.row.BBD = c.invoiceBefore;
        e.LeaveDate(c.date);
        EXPECT_EQ(e.row.BDA, c.date);
        EXPECT_EQ(e.row.BMO, c.bmo);
        EXPECT_EQ(e.row.BBD, c.invoiceAfter);
    }
}

// Shown dates up to 31 December 1950 count as empty, and only then is a date proposed. The last
// invoice date comes before the booking date, and an invalid result means that there is no
// proposal.
TEST(BuchEntryDates, AnEmptyInvoiceDateStartsFromTheLastOneOrTheBookingDate) {
    struct Case {
        const char* what;
        QDate shown, last, bda, proposal;
    };
    const QDate lowest(1752, 9, 14); // what the date field shows for no date
    const QDate bda(2024, 3, 5);
    const Case cases[] = {
        {"from the booking date", lowest, {}, bda, bda},
        {"from the last one", lowest, QDate(2024, 2, 29), bda, QDate(2024, 2, 29)},
        {"the last empty day", QDate(1950, 12, 31), {}, bda, bda},
        {"a date is kept", QDate(1951, 1, 1), QDate(2024, 2, 29), bda, {}},
        {"nothing to start from", lowest, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBuchEntry e = Bare();
        e.row.BDA = c.bda;
        EXPECT_EQ(e.InvoiceDateProposal(c.shown, c.last), c.proposal);
    }
}

// The return value tells whether the field may be left, not whether a date was stored: an empty
// date is taken and clears BBD. A date after the booking date of 5 March is refused and leaves BBD
// as it was.
TEST(BuchEntryDates, AnInvoiceDateAfterTheBookingDateIsRefusedAndAnEmptyOneIsNone) {
    struct Case {
        const char* what;
        QDate shown;
        bool taken;
        QDate bbd;
    };
    const QDate lowest(1752, 9, 14);
    const QDate before(2024, 1, 10); // the row's invoice date before leaving
    const Case cases[] = {
        {"the booking date itself", QDate(2024, 3, 5), true, QDate(2024, 3, 5)},
        {"a day after it", QDate(2024, 3, 6), false, before},
        {"the leap day", QDate(2024, 2, 29), true, QDate(2024, 2, 29)},
        {"in the year before", QDate(2023, 12, 31), true, QDate(2023, 12, 31)},
        {"the field's empty date", lowest, true, {}},
        {"the last empty day", QDate(1950, 12, 31), true, {}},
        {"the first day that counts", QDate(1951, 1, 1), true, QDate(1951, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBuchEntry e = Bare();
        e.row.BDA = QDate(2024, 3, 5);
        // A filled BBD keeps the two outcomes apart: after a refusal it still holds 10 January,
        // after an empty date it is invalid.
        e.row.BBD = before;
        EXPECT_EQ(e.TakeInvoiceDate(c.shown, lowest), c.taken);
        EXPECT_EQ(e.row.BBD, c.bbd);
    }
}

// The shown text is read as a number, stepped, held between 1 and 9999 and right-aligned to four
// places. The limits apply to the result, so 99999 stepped down gives 9999, and -5 stepped up
// gives 1.
TEST(BuchEntryNumbers, PlusAndMinusStepTheDocumentNumberBetweenOneAnd9999) {
    struct Case {
        const char* shown;
        int step;
        const char* bbn;
    };
    const Case cases[] = {
        {"   6", 1, "   7"},   {"   7", -1, "   6"},      {"   1", -1, "   1"}, // not below 1
        {"9998", 1, "9999"},   {"9999", 1, "9999"},       // not beyond the field's four places
        {"", 1, "   1"},                                  // empty counts as 0
        {"", -1, "   1"},      {"7a", 1, "   1"},         // no number: 0
        {"-5", 1, "   1"},     {"2147483647", 1, "9999"}, // the largest int does not wrap round
        {"99999", -1, "9999"},                            // a wider number is brought into the field
    };
    for (const Case& c : cases) {
        TBuchEntry e = Bare();
        e.StepBelegNr(QString::fromLatin1(c.shown), c.step);
        EXPECT_EQ(e.row.BBN, c.bbn) << "'" << c.shown << "' " << c.step;
    }
}

// Only a blank field is replaced by 1. Text that is no number, such as 7a, leaves the row's 12 in
// place, unlike stepping, where it counts as 0.
TEST(BuchEntryNumbers, AnEmptyDocumentNumberBecomesOneOnLeaving) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "   1"}, {"    ", "   1"}, {"  12", "  12"}, {"7a", "  12"}};
    for (const auto& [shown, bbn] : cases) {
        TBuchEntry e = Bare();
        e.row.BBN = "  12"; // what the row holds from the typing
        e.LeaveBelegNr(QString::fromLatin1(shown));
        EXPECT_EQ(e.row.BBN, bbn) << "'" << shown << "'";
    }
}

// The proposal comes from a callback that is called only for a new booking. A correction keeps its
// own number, merely rewritten in the field's form, so 12 becomes right-aligned and unreadable
// text becomes 0.
TEST(BuchEntryNumbers, AnotherBookingTypeProposesANumberOnlyForANewBooking) {
    struct Case {
        TBuchEntry::Mode mode;
        const char* bbn;
        const char* after;
        bool asked;
    };
    const Case cases[] = {
        {TBuchEntry::Mode::Insert, "   3", "  42", true}, // the type's proposal
        {TBuchEntry::Mode::Edit, "12", "  12", false},    // a correction keeps its number, right-aligned
        {TBuchEntry::Mode::Edit, "   7", "   7", false},
        {TBuchEntry::Mode::Edit, "7a", "   0", false}, // no number: 0
        {TBuchEntry::Mode::Edit, "", "   0", false},
        {TBuchEntry::Mode::Edit, "12345", "12345", false}, // wider than the field: all digits kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bbn);
        TBuchEntry e = Bare();
        e.mode = c.mode;
        e.row.BBA = "01";
        e.row.BBN = c.bbn;
        bool asked = false;
        e.ChooseBelegType("02", [&] {
            asked = true;
            return QStringLiteral("  42");
        });
        EXPECT_EQ(e.row.BBA, "02");
        EXPECT_EQ(e.row.BBN, c.after);
        EXPECT_EQ(asked, c.asked);
    }
    // Four places are a minimum width: shorter numbers are padded on the left, longer ones are not
    // cut.
    EXPECT_EQ(TBuchEntry::BelegNrText(7), "   7");
    EXPECT_EQ(TBuchEntry::BelegNrText(12345), "12345");
}
