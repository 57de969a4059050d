#include "platform/system/Clock.h"
#include "reports/AswOptions.h"
#include "reports/AswPages.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using K = TPeriodKind;

// Enabled radios as a word: A whole year, M month range, S one month, Q quarter, D date; '-' disabled.
QString Radios(const TPeriodChoices& c) {
    QString s;
    s += c.allYear ? 'A' : '-';
    s += c.minMax ? 'M' : '-';
    s += c.sinMon ? 'S' : '-';
    s += c.sinQua ? 'Q' : '-';
    s += c.datum ? 'D' : '-';
    return s;
}

struct RuleCase {
    const char* what;
    TPeriodRuleInput in;
    bool output;
    const char* radios;
    std::optional<K> select;
};

TPeriodRuleInput In(int page, bool bookings = true) {
    TPeriodRuleInput in;
    in.page = page;
    in.showTag = 201;
    in.year = 2024;
    in.currentYear = 2024;
    in.hasBookings = bookings;
    in.comparisonPossible = true;
    in.clientCount = 2;
    in.accountCount = 30;
    in.userGroups = true;
    return in;
}

template <typename F> TPeriodRuleInput With(TPeriodRuleInput in, F change) {
    change(in);
    return in;
}

} // namespace

TEST(AswPeriodRules, TableOfCases) {
    const RuleCase cases[] = {
        {"journal", In(0), true, "AMSQD", std::nullopt},
        {"journal without bookings", In(0, false), false, "AMSQD", std::nullopt},
        {"statement", In(1), true, "AMSQD", std::nullopt},
        {"form codes: whole year only", In(2), true, "A----", std::nullopt},
        {"comparison possible", In(3), true, "AMSQD", std::nullopt},
        {"comparison without previous year", With(In(3), [](auto& i) { i.comparisonPossible = false; }),
         false, "----D", std::nullopt},
        {"account statements", In(4), true, "AMSQD", std::nullopt},
        // The VAT return is computed by months: no date range.
        {"VAT, annual return, monthly client", With(In(5), [](auto& i) { i.showTag = 209; }), true, "A-S--",
         std::nullopt},
        {"VAT, past year, quarterly client",
         With(In(5),
              [](auto& i) {
                  i.showTag = 208;
                  i.year = 2023;
                  i.quarterly = true;
              }),
         true, "A--Q-", std::nullopt},
        {"VAT, past year, month range allowed",
         With(In(5),
              [](auto& i) {
                  i.showTag = 209;
                  i.ustVonBis = true;
              }),
         true, "AMS--", std::nullopt},
        {"VAT, current year, monthly client", With(In(5), [](auto& i) { i.showTag = 208; }), true, "--S--",
         K::SinMon},
        {"VAT, current year, quarterly client",
         With(In(5),
              [](auto& i) {
                  i.showTag = 208;
                  i.quarterly = true;
              }),
         true, "---Q-", K::SinQua},
        {"balance list", In(6), true, "AMSQD", std::nullopt},
        // The booking-type book and the goods-receipt book filter by the chosen dates too.
        {"booking-type book: no quarter", In(7), true, "AMS-D", std::nullopt},
        {"goods-receipt book", In(8), true, "AMSQD", std::nullopt},
        {"beverage tax", In(9), true, "A-S--", std::nullopt},
        {"recapitulative statement, quarter stored", In(10), true, "--SQ-", K::SinQua},
        {"recapitulative statement, month stored", With(In(10), [](auto& i) { i.zmQuarter = false; }), true,
         "--SQ-", K::SinMon},
        {"client list", In(11, false), true, "-----", std::nullopt},
        {"client list without clients", With(In(11), [](auto& i) { i.clientCount = 0; }), false, "-----",
         std::nullopt},
        {"chart of accounts list", In(12, false), true, "-----", std::nullopt},
        {"chart with system accounts only", With(In(12), [](auto& i) { i.accountCount = 4; }), false, "-----",
         std::nullopt},
        {"group list", In(13), true, "-----", std::nullopt},
        {"group list without user groups", With(In(13), [](auto& i) { i.userGroups = false; }), false,
         "-----", std::nullopt},
        {"chamber levy", In(14), true, "---Q-", K::SinQua},
        {"chamber levy without bookings", In(14, false), false, "---Q-", K::SinQua},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TPeriodChoices got = PeriodChoices(c.in);
        EXPECT_EQ(got.output, c.output);
        EXPECT_EQ(Radios(got), QString::fromLatin1(c.radios));
        EXPECT_EQ(got.select, c.select);
    }
}

TEST(AswPeriodRules, DateRadioOnlyWherePagesFilterByDates) {
    for (const TAswPage& p : AswPages()) {
        TPeriodRuleInput in = In(p.index);
        in.showTag = 209; // every choice the VAT page can offer
        const bool dated = p.index == 0 || p.index == 1 || p.index == 3 || p.index == 4 || p.index == 6 ||
                           p.index == 7 || p.index == 8;
        EXPECT_EQ(PeriodChoices(in).datum, dated) << p.sheet;
    }
}

TEST(AswPeriodRules, SelectionFollowsTheEnabledRadios) {
    struct Case {
        const char* what;
        K current;
        TPeriodChoices choices;
        K expected;
    };
    TPeriodChoices all;
    all.allYear = all.minMax = all.sinMon = all.sinQua = all.datum = true;
    TPeriodChoices vatQuarter;
    vatQuarter.sinQua = true;
    TPeriodChoices monthOnly;
    monthOnly.allYear = monthOnly.sinMon = true;
    TPeriodChoices own = all;
    own.select = K::SinMon;
    const Case cases[] = {
        {"enabled choice stays", K::Datum, all, K::Datum},
        {"disabled date falls back to whole year", K::Datum, monthOnly, K::AllYear},
        {"whole year off, quarter on", K::AllYear, vatQuarter, K::SinQua},
        {"page's own choice wins", K::MinMax, own, K::SinMon},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePeriod(c.current, c.choices), c.expected) << c.what;
}

// Which menu item opens which page: tests/shell/MainWindow_test.cpp, EveryEvaluationItemOpensThePageItNames.
TEST(AswPages, CaptionsExportNamesAndUnknownTags) {
    EXPECT_EQ(PageOfTag(999), 0) << "an unknown tag opens the journal";
    EXPECT_EQ(PageCaption(1, "E"), "E/A-Rechnung");
    EXPECT_EQ(PageCaption(1, "U"), QString::fromUtf8("Überschuss-Rechnung"));
    EXPECT_EQ(PageCaption(0, "U"), "Journal ");
    EXPECT_EQ(ExportFileName(0, "001", 2024), "Journ-001-2024");
    EXPECT_EQ(ExportFileName(14, "012", 1999), "KammUm-012-1999");
}

class AswOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { sys::SetToday(QDate(2024, 6, 15)); }
    void TearDown() override { sys::SetToday(std::nullopt); }
};

TEST_F(AswOptionsTest, PeriodDatesAndTexts) {
    TAswOptions o;
    o.selYear = 2024;
    // Whole year still running: to today.
    EXPECT_EQ(o.GetMinMonth(), 1);
    EXPECT_EQ(o.GetMaxMonth(), 12);
    EXPECT_EQ(o.GetDateFrom(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    EXPECT_EQ(o.GetDateTo(), QDateTime(QDate(2024, 6, 15), QTime(0, 0)));
    EXPECT_EQ(o.GetMonthEnd(), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
    EXPECT_FALSE(o.IsFullYear());

    // Months of a range count only with their radio.
    o.minMonth = 2;
    o.maxMonth = 3;
    EXPECT_EQ(o.GetMinMonth(), 1);
    o.period = TPeriodKind::MinMax;
    EXPECT_EQ(o.GetMinMonthStr(), " 2");
    EXPECT_EQ(o.GetPeriodText(), QString::fromUtf8("1. Februar 2024 bis 31. März 2024"));
    EXPECT_EQ(o.GetPeriodTextShort(), QString::fromUtf8("1. Februar bis 31. März 2024"));

    o.period = TPeriodKind::SinMon;
    o.minMonth = o.maxMonth = 3;
    EXPECT_EQ(o.GetPeriodTextShort(), QString::fromUtf8("März 2024"));
    o.period = TPeriodKind::SinQua;
    o.minMonth = 1;
    EXPECT_EQ(o.GetQuarterText(), QString::fromUtf8("Jänner bis März 2024"));

    // The date radio: exactly the two dates, the "to" day whole.
    o.period = TPeriodKind::Datum;
    o.dateFrom = QDate(2024, 2, 10);
    o.dateTo = QDate(2024, 2, 20);
    EXPECT_EQ(o.GetDateFrom(), QDateTime(QDate(2024, 2, 10), QTime(0, 0)));
    EXPECT_EQ(o.GetDateTo().date(), QDate(2024, 2, 20));
    EXPECT_EQ(o.GetDateTo().time(), QTime(23, 59, 59, 999));

    // A past year chosen whole.
    TAswOptions past;
    past.selYear = 2023;
    EXPECT_TRUE(past.IsFullYear());
    EXPECT_EQ(past.YearCurrency(), "EUR");
    past.selYear = 2001;
    EXPECT_EQ(past.YearCurrency(), "ATS");
}
