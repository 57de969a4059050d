/*
 * Opens XML files in the TFXMLParser window and checks what it shows: the tree, the log, the text
 * and the messages. One test reads a complete upload file, another a file with a tag fault. A
 * third skips the window, parses with TvqXML itself and passes the nodes to TFXMLParser::NodeText,
 * which builds the tree's captions.
 */
#include "vat/C_XMLParser.h"

#include "support/TestSupport.h"
#include "vat/vqXML.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;
using testsupport::TempFolder;

namespace {

// Texts of the direct children in order, without going deeper, so one comparison checks both
// number and sequence.
QStringList ChildTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// A written upload file shows "root" with the one element of the file, its tags below it and the element
// texts bare; the declaration is in the log, not in the tree.
TEST(XMLParser, ShowsTreeLogAndTextOfAnUploadFile) {
    const QString path = QStringLiteral(AZU_TEST_DATA_DIR "/vat/u30-2022-2023-01.xml");
    // Set up before the viewer and given no answers; the check further down then proves that a
    // well-formed file raises no message.
    ScriptedMessages messages;
    TFXMLParser viewer(path, QStringLiteral(" 001 Cafe Muster  [2023]"));
    viewer.show();

    // Without a top item the next lines would work on a null pointer, hence ASSERT instead of
    // EXPECT.
    ASSERT_EQ(viewer.TreeView->topLevelItemCount(), 1);
    const QTreeWidgetItem* root = viewer.TreeView->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("root"));
    ASSERT_EQ(ChildTexts(root), QStringList{QStringLiteral("TAG   ERKLAERUNGS_UEBERMITTLUNG")});
    const QTreeWidgetItem* top = root->child(0);
    ASSERT_GE(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("TAG   INFO_DATEN"));
    const QTreeWidgetItem* art = top->child(0)->child(0);
    EXPECT_EQ(art->text(0), QStringLiteral("TAG   ART_IDENTIFIKATIONSBEGRIFF"));
    EXPECT_EQ(ChildTexts(art), QStringList{QStringLiteral("FASTNR")});
    EXPECT_TRUE(art->isExpanded());

    EXPECT_EQ(viewer.PnFNr->text(), QStringLiteral(" 001 Cafe Muster  [2023]"));
    EXPECT_EQ(viewer.PnFileName->text(), QStringLiteral("Datei : ") + path);
    const QStringList log = viewer.mmLog->toPlainText().split(u'\n');
    ASSERT_GE(log.size(), 6);
    EXPECT_EQ(log[1], QStringLiteral("XML-version:  1.0"));
    EXPECT_EQ(log[2], QStringLiteral("standalone ?  False"));
    EXPECT_TRUE(log.contains(QStringLiteral("Tag:................ERKLAERUNGS_UEBERMITTLUNG")));
    // The text control returns plain line feeds, so carriage returns are removed on both sides.
    // The rest is compared byte by byte as Latin-1.
    EXPECT_EQ(viewer.mmMain->toPlainText().toLatin1().replace("\r", ""), ReadFile(path).replace("\r", ""));
    EXPECT_TRUE(viewer.CaptionText().startsWith(path + " / "));
    EXPECT_TRUE(viewer.CaptionText().endsWith(QStringLiteral(" Bytes")));
    EXPECT_TRUE(messages.texts().isEmpty());

    viewer.ActCollapse->trigger();
    EXPECT_FALSE(root->isExpanded());
    viewer.ActExpand->trigger();
    // Checked on a deeper node, to show that expanding reaches below the first level.
    EXPECT_TRUE(art->isExpanded());
    testsupport::SavePicture(viewer, QStringLiteral("FXMLParser"));
}

// The kinds of the internal subset by their display names, the declaration's text beside them.
TEST(XMLParser, DeclarationNodesShowTheirKinds) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("dtd.xml"));
    testsupport::WriteFile(path, "<!DOCTYPE a [<!ELEMENT a ANY><!ATTLIST a b CDATA #IMPLIED>"
                                 "<!ENTITY e \"E\"><!NOTATION n SYSTEM \"x\"><![%p;[]]>]><a>&e;</a>");
    TvqXML xml;
    xml.FileName = path;
    ASSERT_EQ(xml.Read(), TvqXML::NoError);
    // Declarations hang below PrologRoot, while the elements are reached through DocumentRoot.
    const TvqXMLNode* doctype = xml.PrologRoot().Child(0);
    QStringList texts{TFXMLParser::NodeText(*doctype)};
    for (int i = 0; i < doctype->ChildCount(); ++i)
        texts << TFXMLParser::NodeText(*doctype->Child(i));
    // The declaration text appears twice in each caption. The conditional section comes last and
    // shows the name of its parameter entity, p.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("DOCTYPE   a"), QStringLiteral("ELEMENT    / a ANY / a ANY"),
                                  QStringLiteral("ATTLIST    / a b CDATA #IMPLIED / a b CDATA #IMPLIED"),
                                  QStringLiteral("ENTITY    / e \"E\" / e \"E\""),
                                  QStringLiteral("NOTATION    / n SYSTEM \"x\" / n SYSTEM \"x\""),
                                  QStringLiteral("NameDECL   p")}));
    // The reference stays as written, although the entity e is declared with the value "E".
    EXPECT_EQ(TFXMLParser::NodeText(*xml.DocumentRoot().Child(0)->Child(0)), QStringLiteral("&e;"));
}

// A faulty file shows the reader's message and the tree built up to the fault.
TEST(XMLParser, FaultyFileShowsTheTreeUpToTheFault) {
    TempFolder dir;
    const QString path = dir.file(QStringLiteral("bad.xml"));
    // The end tag of a arrives while c is still open, which is the mismatch. By then b is complete
    // and c has been started, so both must be in the tree.
    testsupport::WriteFile(path, "<a><b>1</b><c></a>");
    ScriptedMessages messages;
    TFXMLParser viewer(path, QString());
    viewer.show();
    ASSERT_EQ(messages.texts().size(), 1);
    // Only the beginning is compared, as the viewer may add more after the reader's text.
    EXPECT_TRUE(messages.texts()[0].startsWith(TvqXML::ErrorMessage(TvqXML::TagMismatch)));
    const QTreeWidgetItem* a = viewer.TreeView->topLevelItem(0)->child(0);
    EXPECT_EQ(ChildTexts(a), (QStringList{QStringLiteral("TAG   b"), QStringLiteral("TAG   c")}));
}

} // namespace
