/*
 * Checks the small text helpers at their edges: empty texts, widths of zero or below, missing
 * brackets and values that are no number. The fixture fixes the number format for each test, which
 * matters to IsFloat; the other helpers work on their arguments alone.
 */
#include "core/model/TextUtils.h"

#include "platform/system/Format.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// IsFloat reads the user's format; these tests fix it to the German one.
class TextUtils : public ::testing::Test {
    // Being a member, it is in force before a test's body starts.
    testsupport::GermanFormat format_;
};

TEST_F(TextUtils, PadLeftFillsInFrontAndCutsToTheWidth) {
    EXPECT_EQ(PadLeft("abcde", 3), "abc");
    EXPECT_EQ(PadLeft("12", 4, '0'), "0012");
    EXPECT_EQ(PadLeft("ab", 2), "ab");
    EXPECT_EQ(PadLeft("ab", 0), "");
    EXPECT_EQ(PadLeft("", 3, '*'), "***");
    // The width is one byte.
    EXPECT_EQ(PadLeft("a", 300).size(), 255);
    // A negative width counts as 0, whereas 300 is limited to 255 and not wrapped round to 44.
    EXPECT_EQ(PadLeft("a", -4), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(-1), "");
}

TEST_F(TextUtils, SmallTextOperations) {
    EXPECT_EQ(ReplaceAll("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceAll("Aa", "a", "x"), "Ax"); // case-sensitive
    // An empty search text changes nothing. In the next case the replacement contains the search
    // text, and inserted quotes are not searched again: two become four.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(ReplaceAll("''", "'", "''"), "''''");

    EXPECT_EQ(AddTrailingChar("", '/'), "");
    EXPECT_EQ(AddTrailingChar("a", '/'), "a/");
    EXPECT_EQ(AddTrailingChar("a/", '/'), "a/");

    QString t = "abc;";
    RemoveTrailingChar(t, ';');
    EXPECT_EQ(t, "abc");
    RemoveTrailingChar(t, ';');
    EXPECT_EQ(t, "abc");
    QString empty;
    RemoveTrailingChar(empty, ';');
    EXPECT_EQ(empty, "");

    EXPECT_EQ(FirstNonBlank("  x y"), QChar('x'));
    EXPECT_EQ(FirstNonBlank("x"), QChar('x'));
    // A text without any non-blank character gives the null QChar.
    EXPECT_EQ(FirstNonBlank("   "), QChar());
    EXPECT_EQ(FirstNonBlank(""), QChar());

    EXPECT_EQ(WildcardsToLike("A?B*.DBF"), "A_B%.DBF");
}

TEST_F(TextUtils, IsFloatUsesTheUsersNumberFormat) {
    EXPECT_TRUE(IsFloat("1,5"));
    EXPECT_TRUE(IsFloat(" -3 "));
    EXPECT_FALSE(IsFloat("1.5"));
    EXPECT_FALSE(IsFloat(""));
    EXPECT_FALSE(IsFloat("12a"));
    // The separator is read at each call, so the change takes effect at once.
    txt::UserSettings().decimalSeparator = '.';
    EXPECT_TRUE(IsFloat("1.5"));
}

// Opening brackets and outer blanks are removed from the key, so "[a[b]c] x" gives "ab". An
// opening bracket is not required, but a text containing "(*)" gives no key even after "[01]".
TEST_F(TextUtils, BracketKeyIsTheTextBeforeTheFirstClosingBracket) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"[01] Kassa", "01"},   {" [ 12 ] Bank", "12"}, {"(*) alle Konten", ""}, {"[01] Kassa (*)", ""},
        {"ohne Schlüssel", ""}, {"[a[b]c] x", "ab"},    {"AB] Rest", "AB"},      {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetBracketKey(QString::fromUtf8(c.text)), c.key) << c.text;
}

TEST_F(TextUtils, IncludeSlashEndsAFolderWithASlash) {
    EXPECT_EQ(IncludeSlash("/data"), "/data/");
    EXPECT_EQ(IncludeSlash("/data/"), "/data/");
    // Only a forward slash counts as the ending, so one is added after the backslash.
    EXPECT_EQ(IncludeSlash("C:\\AZU\\"), "C:\\AZU/");
    EXPECT_EQ(IncludeSlash(""), ""); // never the root folder
}

} // namespace

// The whole number of a field's text, as the year's tables hold numbers in text columns.
TEST_F(TextUtils, IntOfReadsAWholeNumberOrZero) {
    // A text that is not wholly a number gives 0, not its leading digits: "12a" is 0, not 12.
    // Leading zeros do not make it octal.
    const struct {
        QVariant value;
        int expected;
    } cases[] = {
        {QStringLiteral("42"), 42}, {QStringLiteral("  7 "), 7},
        {QStringLiteral("-3"), -3}, {QStringLiteral("0012"), 12},
        {QStringLiteral(""), 0},    {QStringLiteral("1.5"), 0},
        {QStringLiteral("12a"), 0}, {QVariant(), 0},
        {QVariant(9), 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntOf(c.value), c.expected) << c.value.toString().toStdString();
}
