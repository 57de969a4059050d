/*
 * Checks the tax office numbers and tax numbers with tables of good and bad texts.
 * CheckFinanzamtNr answers true or raises an error, whereas CheckStNr answers false and also
 * rewrites its argument. StNrCheckDigit computes the ninth digit that CheckStNr compares.
 */
#include "core/model/TaxNumber.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ErrorOf;

namespace {

const QString kNoOffice = QString::fromUtf8("Keine oder ungültige Finanzamt-Nummer");

TEST(TaxNumber, TaxOfficeNumbers) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"57", true},  {"98", true},  {"1", true},   {"  9", true}, {"03", true},  {"97", true},
        {"13", false}, {"35", false}, {"36", false}, {"37", false}, {"40", false}, {"56", false},
        {"58", false}, {"64", false}, {"88", false}, {"95", false}, {"96", false}, {"0", false},
        {"-5", false}, {"5a", false}, {"", false},   {"  ", false}, {"5 ", false}, {"x", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        if (c.valid) {
            // Starts as false, so the test sees a true answer and not just the absence of an
            // error.
            bool answer = false;
            EXPECT_EQ(ErrorOf([&] { answer = CheckFinanzamtNr(text); }), QString()) << c.text;
            EXPECT_TRUE(answer) << c.text;
        } else {
            EXPECT_EQ(ErrorOf([&] { CheckFinanzamtNr(text); }), kNoOffice) << "'" << c.text << "'";
        }
    }
}

// In each pair the first digit counts as it is and the second is doubled, with the digits of the
// product added: (5, 6) gives 5 + 1 + 2 = 8. The check digit fills the sum up to the next multiple
// of ten.
TEST(TaxNumber, CheckDigitOfTheWorkedExample) {
    // Pairs give 5, 11, 8 and 14: sum 38, check digit 2.
    EXPECT_EQ(StNrCheckDigit("12345678"), 2);
    // (1, 9) gives 1 + 1 + 8 = 10: a multiple of 10 asks for the check digit 0.
    EXPECT_EQ(StNrCheckDigit("19000000"), 0);
    // (9, 1) gives 9 + 0 + 2 = 11: check digit 9.
    EXPECT_EQ(StNrCheckDigit("91000000"), 9);
}

TEST(TaxNumber, TaxNumbers) {
    struct Case {
        const char* text;
        bool valid;
        const char* after;
    };
    // Slashes are dropped before the length counts. A valid number is left as its nine digits, a
    // rejected one as an empty text.
    const Case cases[] = {
        {"12/345/6782", true, "123456782"},
        {"123456782", true, "123456782"},
        {"12/345/6789", false, ""},
        {"1234567820", true, "123456782"}, // cut to nine characters
        {"12/345/678", false, ""},         // only eight digits
        {"12/3A5/6782", false, ""},        // a letter among the nine
        {"000000000", true, "000000000"},  // sum 0: check digit 0
        {"000000001", false, ""},
        {"190000000", true, "190000000"}, // sum 10: check digit 0
        {"190000005", false, ""},
        {"12 345 6782", false, ""}, // blanks are no digits
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Not const, since the call writes the cleaned number back.
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(CheckStNr(text), c.valid) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.after)) << c.text;
    }
}

} // namespace
