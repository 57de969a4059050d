/*
 * Checks the XML line builders for indentation, tags and unchanged text.
 */
#include "core/model/XmlLines.h"

#include <gtest/gtest.h>

TEST(XmlLines, XmlLinesOfTheUploadFiles) {
    EXPECT_EQ(XmlElement("Zahl", "12,50", 4), "    <Zahl>12,50</Zahl>");
    EXPECT_EQ(XmlOpenTag("ERKLAERUNG", 2), "  <ERKLAERUNG>");
    // A text that starts with "<" is taken as a finished tag, and just a missing ">" is added.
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
    // 8 blanks, 6 characters of opening tag, 300 of text and 7 of closing tag.
    EXPECT_EQ(line.size(), 8 + 6 + 300 + 7);
}
