#include "platform/ui/MessageService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ScriptedMessages;

TEST(MessageService, ScriptedAnswersAreReturnedInOrderAndRecorded) {
    ScriptedMessages msgs({ui::BtnYes, ui::BtnNo});
    EXPECT_TRUE(ui::AskYesNo("Erste Frage?"));
    EXPECT_FALSE(ui::AskYesNo("Zweite Frage?", true));
    ui::ShowErrorBox("Fehler");
    ASSERT_EQ(msgs.asked().size(), 3u);
    EXPECT_EQ(msgs.asked()[1].defaultButton, ui::BtnNo);
    EXPECT_EQ(msgs.asked()[2].type, ui::MsgType::Error);
    EXPECT_EQ(msgs.texts(), QStringList({"Erste Frage?", "Zweite Frage?", "Fehler"}));
}

TEST(MessageService, UnscriptedQuestionTakesTheSafeAnswer) {
    ScriptedMessages msgs;
    EXPECT_FALSE(ui::AskYesNo("Löschen?"));
}
