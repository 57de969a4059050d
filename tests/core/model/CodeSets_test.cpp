/*
 * Holds the lookups for account kinds, VAT codes and system rows against literal tables written
 * out in the tests. The account and VAT tests call plain functions and read a refusal as the
 * message text that ErrorOf returns. The last test runs the shared SQL conditions on an in-memory
 * SQLite database, because what they hide depends on how the database compares text.
 */
#include "core/model/CodeSets.h"

#include "platform/base/AppException.h"

#include "support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A kind is an index into KontoArtLetters, while GetKurzKontoArt takes its digit as a character:
// kind 3 is asked for as '3' and gives 'I'. Kinds 0, 1 and 7 share 'E', so a letter does not lead
// back to one kind.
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
    // QChar() is the null character, so an unset kind is refused like a digit past '7'.
    for (QChar c : {QChar('8'), QChar('9'), QChar('A'), QChar(' '), QChar()})
        EXPECT_EQ(testsupport::ErrorOf([c] { GetKurzKontoArt(c); }), "Ungültige Kurz-Kontoart")
            << int(c.unicode());
}

// Case matters: 'V' has a text, 'v' has none. An unknown letter gives an empty text, not an error
// as with the account kinds.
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

TEST(UStSchl, CodeListsOfTheAccountEditor) {
    // Each code once, so no entry of the list stands twice.
    for (const QString& codes : {UStSchlCodes, UStSchlCodesExpense, UStSchlLetters})
        for (QChar c : codes)
            EXPECT_EQ(codes.count(c), 1) << codes.toStdString() << " " << char(c.unicode());
    // The expense list is the editor's list with codes left out, in the same order.
    qsizetype from = 0;
    for (QChar c : UStSchlCodesExpense) {
        // The search starts at the last hit, so a code out of order gives -1. The assertion must
        // stop there, because a negative start makes indexOf count from the end.
        from = UStSchlCodes.indexOf(c, from);
        ASSERT_GE(from, 0) << char(c.unicode());
    }
    // Every code lands somewhere in the VAT return: by its rate or by its own form code; only 'N' is outside.
    for (QChar c : UStSchlCodes)
        EXPECT_EQ(IsRateVatCode(c) || !FormCodeOfVatCode(c, 2024).isEmpty(), c != 'N') << char(c.unicode());
}

// Rate codes such as '1' and 'M' have no form code and give an empty text. 'L' depends on the
// year: empty for 2010, "021" for 2011.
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

TEST(SystemRows, ConditionsHideExactlyTheSystemRows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    auto exec = [&](const QString& sql) {
        ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.toStdString();
    };
    // A lambda that returns a value cannot use gtest's ASSERT macros. If preparing fails, st stays
    // null, which skips the loop and makes sqlite3_finalize a no-op.
    auto kept = [&](const QString& table, const QString& condition) {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QString("SELECT * FROM %1 WHERE %2 ORDER BY 1").arg(table, condition).toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sql.constData();
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    exec("CREATE TABLE beleg(bba TEXT)");
    exec(QString("INSERT INTO beleg VALUES ('%1'), ('AB'), ('A '), ('BA'), ('01')").arg(BelegSystem));
    // SQLite's default text order puts a blank before digits and digits before letters, hence "01"
    // first and "A " ahead of "AB".
    EXPECT_EQ(kept("beleg", BelegUserCondition), QStringList({"01", "A ", "AB", "BA"}));
    // Groups are right-aligned numbers: the system's three stay out, every two- and three-digit group stays.
    exec("CREATE TABLE gliederung(gnr TEXT)");
    exec(QString("INSERT INTO gliederung VALUES ('%1'), ('%2'), ('%3'), (' 10'), (' 99'), ('100'), ('999')")
             .arg(GnrNone, GnrIncome, GnrExpense));
    EXPECT_EQ(kept("gliederung", GnrUserCondition), QStringList({" 10", " 99", "100", "999"}));
    // Each statement is finalized in kept; an open one would make sqlite3_close return
    // SQLITE_BUSY.
    sqlite3_close(db);
}

} // namespace
