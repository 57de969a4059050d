#include "vat/vqXML.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

QString Write(const TempFolder& dir, const QByteArray& bytes) {
    const QString path = dir.file(QStringLiteral("test.xml"));
    testsupport::WriteFile(path, bytes);
    return path;
}

const QByteArray kBomb = "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE lolz [\n"
                         " <!ENTITY lol \"lol\">\n"
                         " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
                         " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
                         " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
                         "]>\n"
                         "<lolz>&lol3;</lolz>\n";

TEST(vqXML, ReturnsItsCodeForEachCraftedFileWithAndWithoutMessages) {
    struct Case {
        const char* what;
        QByteArray bytes;
        quint16 code;
    };
    const Case cases[] = {
        {"valid", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<a x=\"1\"><b>t\xe4xt</b></a>\r\n", 0},
        {"empty", "", 9},
        {"truncated inside a tag", "<?xml version=\"1.0\"?><a><b>1</b><c x=\"2\"", 2},
        {"tag left open at the end", "<a><b>1</b>", 0},
        {"end tag of another element", "<a><b></a>", 8},
        {"end tag before any start tag", "</a>", 5},
        {"second root element", "<a/><b/>", 5},
        {"empty and end tag at once", "<a></a/></a>", 3},
        {"value without a name", "<a =\"1\"></a>", 4},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such-set\"?><a/>", 7},
        {"Latin-1 bytes declared as UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xe4</a>", 7},
        {"entity bomb", kBomb, 6},
    };
    TempFolder dir;
    for (const bool show : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (show ? " shown" : " silent"));
            ScriptedMessages messages;
            TvqXML xml;
            xml.ShowError = show;
            xml.FileName = Write(dir, c.bytes);
            EXPECT_EQ(xml.Read(), c.code);
            if (show && c.code != 0) {
                ASSERT_EQ(messages.texts().size(), 1);
                EXPECT_TRUE(messages.texts()[0].startsWith(TvqXML::ErrorMessage(c.code)))
                    << messages.texts()[0].toStdString();
            } else {
                EXPECT_TRUE(messages.texts().isEmpty());
            }
        }
    }
}

TEST(vqXML, MissingFileIsAFailureWithItsMessage) {
    TempFolder dir;
    ScriptedMessages messages;
    TvqXML xml;
    xml.FileName = dir.file(QStringLiteral("none.xml"));
    EXPECT_EQ(xml.Read(), TvqXML::ReadFailed);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("FEHLER 1:")));
}

TEST(vqXML, EntityBombIsNotExpanded) {
    TempFolder dir;
    TvqXML xml;
    xml.ShowError = false;
    xml.FileName = Write(dir, kBomb);
    EXPECT_EQ(xml.Read(), TvqXML::EntitiesRefused);
    EXPECT_EQ(xml.DocumentRoot().ChildCount(), 0);
}

TEST(vqXML, BuildsTreeDeclarationAndLog) {
    TempFolder dir;
    TvqXML xml;
    xml.FileName = Write(dir, "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone=\"yes\"?>\n"
                              "<!-- head -->\n"
                              "<a art=\"U30\">\n  <b>  Fa &amp; \n Sohn &#x41; </b>\n  <c/>\n</a>\n");
    ASSERT_EQ(xml.Read(), 0);
    EXPECT_EQ(xml.XMLVersion, QStringLiteral("1.0"));
    EXPECT_EQ(xml.Encoding, QStringLiteral("iso-8859-1"));
    EXPECT_TRUE(xml.Standalone);

    const TvqXMLNode& prolog = xml.PrologRoot();
    ASSERT_EQ(prolog.ChildCount(), 2);
    EXPECT_EQ(prolog.Child(0)->Type, TvqXMLNodeType::PI);
    EXPECT_TRUE(prolog.Child(0)->Interpreted);
    EXPECT_EQ(prolog.Child(1)->Type, TvqXMLNodeType::COMMENT);
    EXPECT_EQ(prolog.Child(1)->Text, QStringLiteral(" head "));

    const TvqXMLNode& doc = xml.DocumentRoot();
    ASSERT_EQ(doc.ChildCount(), 1);
    const TvqXMLNode* a = doc.Child(0);
    EXPECT_EQ(a->Name, QStringLiteral("a"));
    EXPECT_EQ(a->Level, 1);
    EXPECT_EQ(a->ParamNames, QStringList{QStringLiteral("art")});
    EXPECT_EQ(a->ParamValues, QStringList{QStringLiteral("U30")});
    ASSERT_EQ(a->ChildCount(), 2); // white space between tags gives no text node
    const TvqXMLNode* b = a->Child(0);
    ASSERT_EQ(b->ChildCount(), 1);
    EXPECT_EQ(b->Child(0)->Type, TvqXMLNodeType::DATA);
    EXPECT_EQ(b->Child(0)->ParsedText, QStringLiteral("Fa & Sohn A"));
    EXPECT_EQ(b->Child(0)->Level, 3);
    EXPECT_EQ(b->Child(0)->ParentNode, b);
    EXPECT_EQ(a->Child(1)->Name, QStringLiteral("c"));

    EXPECT_EQ(xml.Log(),
              (QStringList{
                  QStringLiteral("Tag:................xml"),
                  QStringLiteral("   Parameter 1:.....version = 1.0"), QStringLiteral("Tag:................"),
                  QStringLiteral("Tag:................a"), QStringLiteral("   Parameter 1:.....art = U30"),
                  QStringLiteral("Tag:................b"), QStringLiteral("Tag:................c")}));
}

TEST(vqXML, TextWithoutTagsIsOneTextNodeOfTheProlog) {
    TempFolder dir;
    TvqXML xml;
    xml.FileName = Write(dir, "just a line\r\n");
    ASSERT_EQ(xml.Read(), 0);
    ASSERT_EQ(xml.PrologRoot().ChildCount(), 1);
    EXPECT_EQ(xml.PrologRoot().Child(0)->Text, QStringLiteral("just a line"));
    EXPECT_EQ(xml.DocumentRoot().ChildCount(), 0);
}

TEST(vqXML, ErrorLeavesTheTreeBuiltSoFar) {
    TempFolder dir;
    TvqXML xml;
    xml.ShowError = false;
    xml.FileName = Write(dir, "<a><b>1</b><c></a>");
    EXPECT_EQ(xml.Read(), TvqXML::TagMismatch);
    EXPECT_EQ(xml.ErrorItem(), QStringLiteral("</a>"));
    ASSERT_EQ(xml.DocumentRoot().ChildCount(), 1);
    EXPECT_EQ(xml.DocumentRoot().Child(0)->ChildCount(), 2);
}

} // namespace
