#include "core/model/TextUtils.h"

#include "core/model/PathRec.h"
#include "platform/system/Format.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// The counted phrases and IsFloat read the user's format; these tests fix it to the German one.
class TextUtils : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = txt::UserSettings();
        txt::UserSettings() = txt::FormatSettings();
    }
    void TearDown() override { txt::UserSettings() = saved_; }

private:
    txt::FormatSettings saved_;
};

TEST_F(TextUtils, CountedPhrasesHaveOneFormForNoneOneAndMany) {
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {CountMandText(0), "Keine Mandanten"},
        {CountMandText(1), "1 Mandant"},
        {CountMandText(2), "2 Mandanten"},
        {CountMandText(0, "gefunden"), "Keine Mandanten gefunden"},
        {CountRecordsText(0), "Kein Datensatz"},
        {CountRecordsText(1, "gelöscht"), "1 Datensatz gelöscht"},
        {CountRecordsText(1234567), "1.234.567 Datensätze"},
        {CountBuchText(0), "Keine Buchung"},
        {CountBuchText(1), "1 Buchung"},
        {CountBuchText(999), "999 Buchungen"},
        {CountBuchText(1234, "gefunden"), "1.234 Buchungen gefunden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

TEST_F(TextUtils, PadLeftFillsInFrontAndCutsToTheWidth) {
    EXPECT_EQ(PadLeft("abcde", 3), "abc");
    EXPECT_EQ(PadLeft("12", 4, '0'), "0012");
    EXPECT_EQ(PadLeft("ab", 2), "ab");
    EXPECT_EQ(PadLeft("ab", 0), "");
    EXPECT_EQ(PadLeft("", 3, '*'), "***");
    // The width is one byte.
    EXPECT_EQ(PadLeft("a", 300).size(), 255);
    EXPECT_EQ(PadLeft("a", -4), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(0), "");
    EXPECT_EQ(Spaces(-1), "");
}

TEST_F(TextUtils, SmallTextOperations) {
    EXPECT_EQ(ReplaceAll("a-b-c", "-", "+"), "a+b+c");
    EXPECT_EQ(ReplaceAll("Aa", "a", "x"), "Ax"); // case-sensitive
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
    txt::UserSettings().decimalSeparator = '.';
    EXPECT_TRUE(IsFloat("1.5"));
}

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
    EXPECT_EQ(IncludeSlash("C:\\AZU\\"), "C:\\AZU/");
    EXPECT_EQ(IncludeSlash(""), ""); // never the root folder
}

TEST_F(TextUtils, XmlLinesOfTheUploadFiles) {
    EXPECT_EQ(XmlElement("Zahl", "12,50", 4), "    <Zahl>12,50</Zahl>");
    EXPECT_EQ(XmlOpenTag("ERKLAERUNG", 2), "  <ERKLAERUNG>");
    EXPECT_EQ(XmlOpenTag("<ERKLAERUNG art=\"U30\">", 0), "<ERKLAERUNG art=\"U30\">");
    EXPECT_EQ(XmlOpenTag("<a", 0), "<a>");
    EXPECT_EQ(XmlCloseTag("ERKLAERUNG", 2), "  </ERKLAERUNG>");
    EXPECT_EQ(XmlTypedElement("KZ000", "kz", "1.234,56", 6), "      <KZ000 type=\"kz\">1.234,56</KZ000>");
    EXPECT_EQ(XmlElement("Leer", "", 0), "<Leer></Leer>");
    // The text stays as it is, and a long line keeps its closing tag.
    EXPECT_EQ(XmlElement("T", "a&b", 0), "<T>a&b</T>");
    const QString longText(300, 'x');
    const QString line = XmlElement("TEXT", longText, 8);
    EXPECT_TRUE(line.startsWith("        <TEXT>x"));
    EXPECT_TRUE(line.endsWith("x</TEXT>"));
    EXPECT_EQ(line.size(), 8 + 6 + 300 + 7);
}

TEST_F(TextUtils, FieldCaptionsOfThePickLists) {
    const struct {
        const char* field;
        const char* caption;
    } cases[] = {
        {"BTE", "Buchungstext 1.Zeile"},
        {"BTE_2", "Buchungstext 2.Zeile"},
        {"KNR", "Kto"},
        {"KBE", "Kontobezeichnung"},
        {"KART", "Art"},
        {"FNR", "MNr"},
        {"UID", "UId-Nummer"},
        {"GNR", "GnrNr"},
        {"GBE", "Gliederung"},
        {"KBR", "Saldo-brutto"},
        {"KNE", "Saldo-netto"},
        {"ANSCHRIFT", "Lieferantenanschrift"},
        {"BDA", "BDA"},
        {"knr", "knr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFieldCaption(c.field, 'A'), c.caption) << c.field;
    EXPECT_EQ(GetFieldCaption("FIRMA", 'A'), "Mandantenbezeichnung");
    EXPECT_EQ(GetFieldCaption("FIRMA", 'F'), "Lieferfirma");

    const QChar saved = SysRec.FilePrefix;
    SysRec.FilePrefix = 'F';
    EXPECT_EQ(GetFieldCaption("FIRMA"), "Lieferfirma");
    SysRec.FilePrefix = 'A';
    EXPECT_EQ(GetFieldCaption("FIRMA"), "Mandantenbezeichnung");
    EXPECT_EQ(GetFieldCaption("KNR"), "Kto");
    SysRec.FilePrefix = saved;
}

TEST_F(TextUtils, FieldAlignmentOfThePickLists) {
    EXPECT_EQ(GetFieldAlignment("FNR"), Qt::AlignHCenter);
    EXPECT_FALSE(GetFieldAlignment("FNR") & Qt::AlignRight);
    EXPECT_EQ(GetFieldAlignment("KART"), Qt::AlignHCenter);
    for (const char* right : {"KNR", "KBR", "KNE", "GNR"})
        EXPECT_EQ(GetFieldAlignment(right), Qt::AlignRight) << right;
    for (const char* left : {"BTE", "KBE", "FIRMA", "knr", ""})
        EXPECT_EQ(GetFieldAlignment(left), Qt::AlignLeft) << left;
}

TEST_F(TextUtils, ScramblePasswordIsDeterministicAndHidesThePassword) {
    const QString a = ScramblePassword("geheim");
    EXPECT_EQ(a.size(), 18);
    EXPECT_EQ(a, ScramblePassword("geheim"));
    // The password dialog pads to 12 blanks: the same as the unpadded text.
    EXPECT_EQ(ScramblePassword(QString("geheim").leftJustified(12)), a);
    EXPECT_FALSE(a.contains("geheim"));
    EXPECT_NE(ScramblePassword("Geheim"), a);
    EXPECT_NE(ScramblePassword("geheiM"), a);
    EXPECT_NE(ScramblePassword("geheim1").left(12), a.left(12));
    EXPECT_EQ(ScramblePassword("").size(), 18);
    // Equal characters do not show as equal characters, and the result is plain ASCII.
    const QString same = ScramblePassword("aaaaaaaaaaaa");
    EXPECT_GT(QSet<QChar>(same.begin(), same.end()).size(), 6);
    for (QChar c : ScramblePassword("Ä€ü ß\t'\""))
        EXPECT_TRUE(c.isLetterOrNumber() || c == '+' || c == '-' || c == '_') << int(c.unicode());
    // Distinct short passwords give distinct stored values.
    QSet<QString> stored;
    for (int i = 0; i < 2000; ++i)
        stored.insert(ScramblePassword(QString::number(i)).left(12));
    EXPECT_EQ(stored.size(), 2000);
}

} // namespace
