/*
 * Checks that the error and information boxes stay closed for an empty text and otherwise appear
 * once with the given text, their own message type and a lone OK button; ScriptedMessages records
 * what was asked.
 */
#include "core/dialogs/MessageBoxes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::ScriptedMessages;

namespace {

TEST(MessageBoxes, ShowErrorAndShowInfoSkipEmptyTexts) {
    ScriptedMessages boxes;
    ShowError("");
    ShowInfo("");
    EXPECT_TRUE(boxes.asked().empty());
    ShowError("Fehler");
    ShowInfo("Hinweis");
    ASSERT_EQ(boxes.asked().size(), 2u);
    EXPECT_EQ(boxes.asked()[0].text, "Fehler");
    EXPECT_EQ(boxes.asked()[0].type, ui::MsgType::Error);
    EXPECT_EQ(boxes.asked()[0].buttons, ui::BtnOk);
    EXPECT_EQ(boxes.asked()[1].text, "Hinweis");
    EXPECT_EQ(boxes.asked()[1].type, ui::MsgType::Information);
    EXPECT_EQ(boxes.asked()[1].buttons, ui::BtnOk);
}

} // namespace
