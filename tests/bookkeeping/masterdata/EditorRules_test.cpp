/*
 * Checks the rules behind the master data forms as plain functions, without a window or a table:
 * group numbers, account numbers and kinds, defaults for new accounts, and booking type codes. A
 * rule refuses an input by an error whose text ErrorOf hands back, empty when the call went
 * through; the delete refusals return their text directly, empty when deleting is allowed. The
 * larger tests walk a table of typed inputs and expected results and print the input or the name
 * of the case that failed.
 */
#include "bookkeeping/masterdata/BelegRules.h"
#include "bookkeeping/masterdata/GliedRules.h"
#include "bookkeeping/masterdata/KontoRules.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ErrorOf;

namespace {

// GliedKey gives this one message both for a number below 10 and for text that is no number, such
// as "1x".
const QString kGroupTooSmall = QString::fromUtf8("Die Gliederung darf nicht kleiner '10' sein");
// KontoKey gives this message for an empty input too, where GliedKey accepts one.
const QString kBadAccount = QString::fromUtf8("Ungültige Zahl (Zahl zwischen 1 und 9990)");

// The input is read as a number first and then padded to three places, so "010" and " 42 " become
// " 10" and " 42". An empty input is neither refused nor padded: it stays empty.
TEST(GliedRules, GroupNumbersFromTenToNineHundredNinetyNineAreStoredRightAligned) {
    struct Case {
        const char* typed;
        const char* stored; // empty when refused or empty
        bool refused;
    };
    const Case cases[] = {
        {"9", "", true},       {"0", "", true},        {"10", " 10", false}, {"010", " 10", false},
        {"999", "999", false}, {" 42 ", " 42", false}, {"", "", false},      {"1x", "", true},
    };
    for (const Case& c : cases) {
        QString stored;
        const QString error = ErrorOf([&] { stored = GliedKey(c.typed); });
        // A refused call leaves stored as a null string, and Qt's == treats null and empty strings
        // as equal, so one table column serves both outcomes.
        EXPECT_EQ(error, c.refused ? kGroupTooSmall : QString()) << c.typed;
        EXPECT_EQ(stored, QString(c.stored)) << c.typed;
    }
    EXPECT_EQ(GliedTakenText(" 10"), "Die Gliederung ' 10' wurde bereits vergeben");
    EXPECT_EQ(GliedArtText("E"), "Einnahmen");
    EXPECT_EQ(GliedArtText("A"), "Ausgaben");
    EXPECT_EQ(GliedArtText("0"), "");
    EXPECT_EQ(GliedDeleteRefusal(0), "");
    EXPECT_EQ(GliedDeleteRefusal(5), QString::fromUtf8("Kann nicht gelöscht werden, 5 Datensätze vorhanden"));
}

TEST(KontoRules, AccountNumbersOutsideOneToNineThousandNineHundredNinetyAreRefused) {
    // A null stored marks a refusal; otherwise it is the number right-aligned in four places, so
    // "0400" loses its zero and becomes " 400".
    struct Case {
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {{"0", nullptr},     {"9991", nullptr}, {"9999", nullptr},
                          {"10000", nullptr}, {"", nullptr},     {"-5", nullptr},
                          {"1", "   1"},      {"9990", "9990"},  {"0400", " 400"}};
    for (const Case& c : cases) {
        QString stored;
        const QString error = ErrorOf([&] { stored = KontoKey(c.typed); });
        if (c.stored) {
            EXPECT_EQ(error, "") << c.typed;
            EXPECT_EQ(stored, QString(c.stored)) << c.typed;
        } else {
            EXPECT_EQ(error, kBadAccount) << c.typed;
        }
    }
    // The two rules meet without a gap: 9990 is the highest number KontoKey accepts, and 9991
    // already counts as a system account.
    EXPECT_TRUE(IsSystemKonto("9991"));
    EXPECT_TRUE(IsSystemKonto("9999"));
    EXPECT_FALSE(IsSystemKonto("9990"));
}

// The kind table: what each kind makes of an account's fields.
TEST(KontoRules, TheKindDecidesLetterGroupTaxKindVatCodeFormCodeAndBeverageCategory) {
    // The cases differ where kinds look alike. Kind 2 replaces group "  0" by "  2", while kind 7
    // keeps "  0" and fills in "  1" just for an empty group. An empty form code becomes "   0"
    // for kinds 0, 1, 2 and 7, and a short one is padded, "40" to "  40"; kinds 3, 4 and 6 clear
    // it.
    struct Case {
        const char* what;
        TKontoKind in;
        TKontoKind out; // KNR and KEA as given
    };
    //                    KNR     KEA  KART GNR    KSZ  KMS  KKZ     KM1  KM2
    const Case cases[] = {
        {"0 empty group and form code",
         {"1000", "0", "", "", "U", "2", "", "3", ""},
         {"1000", "0", "E", "  1", "", "", "   0", "", ""}},
        {"0 keeps a group",
         {"1000", "0", "", " 12", "", "", "9040", "", ""},
         {"1000", "0", "E", " 12", "", "", "9040", "", ""}},
        {"1 turnover",
         {"1000", "1", "", "0", "", "", "", "3", ""},
         {"1000", "1", "E", "  1", "U", "0", "   0", "3", ""}},
        {"1 not taxable",
         {"1000", "1", "", "  1", "V", "N", "   0", "", ""},
         {"1000", "1", "E", "  1", "N", "N", "   0", "", ""}},
        {"2 group 0 gets 2",
         {"4000", "2", "", "  0", "U", "", "", "3", ""},
         {"4000", "2", "A", "  2", "V", "0", "   0", "", ""}},
        {"2 keeps a reverse charge",
         {"4000", "2", "", " 20", "X", "2", "9100", "", ""},
         {"4000", "2", "A", " 20", "X", "2", "9100", "", ""}},
        {"3 investment",
         {"0400", "3", "E", " 12", "", "", "9100", "2", ""},
         {"0400", "3", "I", "  0", "V", "0", "", "", ""}},
        {"4 supplier keeps W",
         {"3300", "4", "", "  2", "W", "1", "   0", "", ""},
         {"3300", "4", "L", "  0", "W", "1", "", "", ""}},
        {"5 ordinary",
         {"5000", "5", "", "  2", "V", "2", "   0", "1", ""},
         {"5000", "5", "P", "  0", "", "", "", "", "A"}},
        {"5 system account 9998",
         {"9998", "5", "P", "  2", "", "", "", "", "E"},
         {"9998", "5", "A", "  2", "", "", "   0", "", "E"}},
        {"6 customer",
         {"2000", "6", "", " 10", "V", "", "   0", "4", ""},
         {"2000", "6", "K", "  0", "U", "0", "", "4", ""}},
        {"7 own use, group 0 kept",
         {"1900", "7", "", "  0", "V", "", "", "", ""},
         {"1900", "7", "E", "  0", "U", "0", "   0", "", ""}},
        {"7 own use, empty group",
         {"1900", "7", "", "", "", "3", "40", "5", ""},
         {"1900", "7", "E", "  1", "U", "3", "  40", "5", ""}},
        {"unknown kind changes nothing",
         {"1000", "9", "x", "y", "z", "w", "v", "u", "t"},
         {"1000", "9", "x", "y", "z", "w", "v", "u", "t"}},
    };
    for (const Case& c : cases) {
        // ApplyKontoKind rewrites the fields in place, so it gets a copy of the constant input.
        TKontoKind k = c.in;
        ApplyKontoKind(k);
        // The seven derived fields are compared as one list, so a failure shows them together. KNR
        // and KEA are not compared.
        const QStringList got{k.KART, k.GNR, k.KSZ, k.KMS, k.KKZ, k.KM1, k.KM2};
        const QStringList want{c.out.KART, c.out.GNR, c.out.KSZ, c.out.KMS, c.out.KKZ, c.out.KM1, c.out.KM2};
        EXPECT_EQ(got, want) << c.what;
    }
}

// The second argument is the lowest user group for income, the third the one for expenses. Where
// there is none, "E" falls back to group 1 and "A" to group 2; the other letters give group 0 even
// when user groups exist.
TEST(KontoRules, AChangedLetterProposesTheLowestUserGroupOfItsSide) {
    EXPECT_EQ(GroupForKontoLetter("A", " 10", " 20"), " 20");
    EXPECT_EQ(GroupForKontoLetter("E", " 10", " 20"), " 10");
    EXPECT_EQ(GroupForKontoLetter("A", "", ""), "  2");
    EXPECT_EQ(GroupForKontoLetter("E", "", ""), "  1");
    for (const char* letter : {"I", "L", "P", "K"})
        EXPECT_EQ(GroupForKontoLetter(letter, " 10", " 20"), "  0") << letter;
}

// Taking the first character is not enough: "KEINE USt" begins with a letter as "M 4,9%" does, but
// K is no VAT code and has to give an empty one.
TEST(KontoRules, AListEntryStoresItsCodeCharacterOnlyWhenItIsACode) {
    EXPECT_EQ(KontoVatCodeOfEntry("2 20% Normalsteuersatz"), "2");
    EXPECT_EQ(KontoVatCodeOfEntry("N nicht steuerbar"), "N");
    EXPECT_EQ(KontoVatCodeOfEntry("M 4,9%"), "M");
    EXPECT_EQ(KontoVatCodeOfEntry("KEINE USt"), "");
    EXPECT_EQ(KontoVatCodeOfEntry(""), "");
}

TEST(KontoRules, ANewAccountStartsLikeTheCurrentUserAccountOrAsAnExpenseAccount) {
    const TKontoRow user{"4100", "ig Erwerb", "A", "2", "W", "2", "9100"};
    const TKontoDefaults d = NewKontoDefaults(&user);
    EXPECT_EQ(QStringList({d.KBE, d.KART, d.KMS, d.KSZ, d.KEA, d.KKZ}),
              QStringList({"ig Erwerb", "A", "2", "V", "2", "9100"}))
        << "an intra-Community acquisition is proposed as input VAT";
    // "S" is proposed as "U", just as "W" became "V" above: a new account starts with the plain
    // tax kind of its side.
    const TKontoRow scrap{"1300", "Schrott", "E", "", "S", "1", "   0"};
    const TKontoDefaults s = NewKontoDefaults(&scrap);
    EXPECT_EQ(s.KSZ, "U");
    EXPECT_EQ(s.KMS, "0") << "an empty code keeps the default";
    const TKontoRow system{"9998", "Bezahlte Umsatzsteuer", "A", "", "", "5", "9233"};
    // A system account is no model for a new one, so it must give the same defaults as no current
    // account at all. The cast is needed because a braced list of a pointer and a bare nullptr has
    // no common type to deduce.
    for (const TKontoRow* row : {&system, static_cast<const TKontoRow*>(nullptr)}) {
        const TKontoDefaults e = NewKontoDefaults(row);
        EXPECT_EQ(QStringList({e.KBE, e.KART, e.KMS, e.KSZ, e.KEA, e.KKZ}),
                  QStringList({"", "A", "0", "V", "2", "   0"}));
    }
}

TEST(KontoRules, SystemAccountsAndAccountsWithBookingsCannotBeDeleted) {
    // The system flag refuses by itself, even with no bookings.
    EXPECT_EQ(KontoDeleteRefusal(true, 0), QString::fromUtf8("Konto kann nicht gelöscht werden"));
    EXPECT_EQ(KontoDeleteRefusal(false, 1),
              QString::fromUtf8("Kann nicht gelöscht werden, 1 Datensatz vorhanden"));
    EXPECT_EQ(KontoDeleteRefusal(false, 0), "");
}

// Reading stops at the first character that does not fit instead of skipping it: "k-a" gives "K",
// not "KA". A digit, a blank or an umlaut in front therefore leaves nothing, and a third character
// is cut off.
TEST(BelegRules, CodesAreALetterAndALetterOrDigitInCapitals) {
    struct Case {
        const char* typed;
        const char* code;
    };
    const Case cases[] = {{"aa", "AA"},  {"k1", "K1"}, {"1A", ""}, {"ka-", "KA"}, {"k-a", "K"},
                          {"KAB", "KA"}, {"", ""},     {"ä1", ""}, {" K", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(BelegCodeFromInput(QString::fromUtf8(c.typed)), QString(c.code)) << c.typed;
}

// The arguments are the new code, the row's own code and whether the table already holds the new
// one. "KA" over "KA" passes although it is found, because the row found is the row itself.
TEST(BelegRules, TheSystemTypeAndTakenCodesAreRefusedButTheRowsOwnCodeIsKept) {
    EXPECT_EQ(ErrorOf([] { CheckBelegCode("AA", "xx", false); }),
              "Die Belegart 'AA' darf nicht vergeben werden");
    EXPECT_EQ(ErrorOf([] { CheckBelegCode("KA", "xx", true); }), "Die Belegart 'KA' wurde bereits vergeben");
    EXPECT_EQ(ErrorOf([] { CheckBelegCode("KA", "KA", true); }), "");
    EXPECT_EQ(ErrorOf([] { CheckBelegCode("KB", "KA", false); }), "");
    EXPECT_EQ(BelegDeleteRefusal(12),
              QString::fromUtf8("Kann nicht gelöscht werden, 12 Datensätze vorhanden."));
    EXPECT_EQ(BelegDeleteRefusal(0), "");
}

} // namespace
