#include "xkeys/XProgramFixture.h"

using MoveKeysTest = XProgramFixture;

// The move dialog's list of the client numbers (001, 002, 003) opens on its first row; Down moves to the
// second, and Return takes it.
TEST_F(MoveKeysTest, ArrowKeysInTheNumberListChooseTheRowTheyHighlight) {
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
