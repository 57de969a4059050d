#include "core/model/CodeSets.h"

#include "platform/base/AppException.h"

#include "support/TestSupport.h"
#include <functional>

#include <gtest/gtest.h>

namespace {

TEST(KontoArt, NamesAndLettersOfTheEightKinds) {
    const struct {
        int kind;
        const char* name;
        char letter;
    } kinds[] = {
        {0, "Einnahmen KEIN UMSATZ", 'E'},
        {1, "Einnahmen - UMSATZ", 'E'},
        {2, "Ausgaben", 'A'},
        {3, "Anlagegüter - Investitionen", 'I'},
        {4, "NUR Vorsteuer (Lieferant)", 'L'},
        {5, "Privat- bzw. Verrechnung", 'P'},
        {6, "NUR Umsatzsteuer (Kunden)", 'K'},
        {7, "Eigenverbrauch [KZ-001]", 'E'},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(GetKontoArtName(k.kind), QString::fromUtf8(k.name));
        EXPECT_EQ(GetKontoArtText(k.kind), QString::number(k.kind) + " " + QString::fromUtf8(k.name));
        EXPECT_EQ(GetKurzKontoArt(QChar('0' + k.kind)), QChar(k.letter));
        EXPECT_EQ(KontoArtLetters[k.kind], QChar(k.letter));
    }
    EXPECT_EQ(GetKontoArtText(7), "7 Eigenverbrauch [KZ-001]");
    EXPECT_EQ(GetKontoArtText(2), "2 Ausgaben");
}

TEST(KontoArt, RefusesUnknownKinds) {
    for (int kind : {8, -1, 99})
        EXPECT_EQ(testsupport::ErrorOf([kind] { GetKontoArtName(kind); }), "Ungültige Kontoart") << kind;
    EXPECT_EQ(testsupport::ErrorOf([] { GetKontoArtText(8); }), "Ungültige Kontoart");
    for (QChar c : {QChar('8'), QChar('9'), QChar('A'), QChar(' '), QChar()})
        EXPECT_EQ(testsupport::ErrorOf([c] { GetKurzKontoArt(c); }), "Ungültige Kurz-Kontoart")
            << int(c.unicode());
}

TEST(UStSchl, TextsOfTheTaxKinds) {
    const struct {
        char letter;
        const char* text;
    } cases[] = {
        {'V', "Vorsteuer"},
        {'W', "Innergem. Erwerb [065]"},
        {'X', "USt.Reverse Charge"},
        {'Y', "Bauleistungen [082]"},
        {'Z', "Umsatz Schrott [089]"},
        {'E', "Einfuhrumsatzst."},
        {'G', "EinfuhrUSt. [083]"},
        {'U', ""},
        {'v', ""},
        {' ', ""},
        {'A', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetUStSchlName(QChar(c.letter)), QString::fromUtf8(c.text)) << c.letter;
    for (QChar letter : UStSchlLetters)
        EXPECT_FALSE(GetUStSchlName(letter).isEmpty()) << "every letter of the box has a text";
}

TEST(UStSchl, CodeTables) {
    EXPECT_EQ(UStSchlCodes, "0123456789LBSFGNM");
    EXPECT_EQ(UStSchlCodes.size(), 17);
    for (QChar c : UStSchlCodesExpense)
        EXPECT_TRUE(UStSchlCodes.contains(c));
    EXPECT_EQ(KontoArtLetters, "EEAILPKE");
}

TEST(UStSchl, FormCodesOfTheVatReturn) {
    const struct {
        char code;
        int year;
        const char* formCode;
    } cases[] = {
        {'0', 2024, "011"}, {'8', 2024, "015"}, {'9', 2024, "017"}, {'B', 2024, "048"}, {'F', 2024, "020"},
        {'G', 2024, "015"}, {'S', 2024, "021"}, {'S', 2005, "021"}, {'L', 2011, "021"}, {'L', 2024, "021"},
        {'L', 2010, ""},    {'N', 2024, ""},    {'1', 2024, ""},    {'M', 2024, ""},    {'X', 2024, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormCodeOfVatCode(QChar(c.code), c.year), c.formCode) << c.code << " " << c.year;
    for (QChar c : UStSchlCodes)
        EXPECT_EQ(IsRateVatCode(c), (c >= '1' && c <= '7') || c == 'M') << int(c.unicode());
}

TEST(SystemRows, ReservedNumbersAndConditions) {
    EXPECT_EQ(kKtoSplit, 9991);
    EXPECT_EQ(KtoSplitName, "Splittbuchung");
    EXPECT_EQ(kKtoClearing, 9999);
    EXPECT_EQ(BelegUserCondition, "(bba <> 'AA')");
    EXPECT_EQ(GnrUserCondition, "(gnr > '  9')");
    EXPECT_EQ(GnrNone.size(), 3);
    EXPECT_EQ(GnrNoneName, "keine Gliederung möglich");
}

} // namespace
