#include "xkeys/XProgramFixture.h"

using ClientKeysTest = XProgramFixture;

// The move dialog's list of the client numbers (001, 002, 003) opens on its first row; Down moves to the
// second, and Return takes it.
TEST_F(ClientKeysTest, ArrowKeysInTheNumberListChooseTheRowTheyHighlight) {
    StartProgram();
    OpenWindow("AcMandMove", "^Verschieben", "EdFNrNew");
    WorkList("Down", "Down Return");
    EXPECT_EQ(Await("focus", "focus EdFNrNew"), "focus EdFNrNew");
    EXPECT_EQ(Ask("text EdFNrNew"), "text EdFNrNew 002");
    // End and Page Up still go to the last and the first row
    WorkList("Down", "End Return");
    EXPECT_EQ(Ask("text EdFNrNew"), "text EdFNrNew 003");
    WorkList("Down", "End Page_Up Return");
    EXPECT_EQ(Ask("text EdFNrNew"), "text EdFNrNew 001");
    ASSERT_TRUE(x_.Keys("Escape"));
    EXPECT_EQ(Await("modal", "modal -"), "modal -");
    EXPECT_EQ(program_->Log(), "");
}

// The client pick list of "Mandant löschen" lists all but the current client in the chooser's order, by
// name: 003 Dritte OG, 002 Zweite KG. It opens on its first row; Down and Return choose the second, which
// the question then names (answered No in the log: nothing goes).
TEST_F(ClientKeysTest, ArrowKeysInTheClientListChooseTheRowTheyHighlight) {
    StartProgram();
    const QString question = QString::fromUtf8("Confirmation\tMandant löschen\tWollen Sie den "
                                               "Mandanten\\r\\n\\r\\n%1\\r\\n\\r\\nentgültig löschen?\n");
    OpenWindow("AcMandDel", "^Mandantenstamm löschen", "Gr");
    ASSERT_TRUE(x_.Keys("Down Return"));
    ASSERT_EQ(Await("modal", "modal -"), "modal -");
    EXPECT_EQ(program_->Log(), question.arg("002  Zweite KG"));
    // Page Down and Page Up move as well
    OpenWindow("AcMandDel", "^Mandantenstamm löschen", "Gr");
    ASSERT_TRUE(x_.Keys("Page_Down Page_Up Return"));
    ASSERT_EQ(Await("modal", "modal -"), "modal -");
    EXPECT_EQ(program_->Log(), question.arg("002  Zweite KG") + question.arg("003  Dritte OG"));
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "EAFSTAXY.DBF"));
}
