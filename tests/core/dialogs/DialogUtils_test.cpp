/*
 * Checks the dialog helpers with small real Qt widgets and with scripted answers in place of the
 * interactive boxes. Message texts go to a recorder and the folder choice to a callback installed
 * for the length of one test, so nothing waits for a person. The focus, label and scaling tests
 * need a running QApplication, because they read widget state and the primary screen.
 */
#include "core/dialogs/DialogUtils.h"

#include "platform/base/AppException.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;

namespace {

TEST(MessageHelpers, ShowErrorAndShowInfoSkipEmptyTexts) {
    // Created ahead of the calls it has to record. The two empty texts must leave no entry, so the
    // later checks can count from index 0.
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

// Installs a scripted folder chooser for one test and records what it was asked.
class SelectFolderTest : public ::testing::Test {
protected:
    // The lambda captures this fixture and must not outlive it, which is why TearDown puts the
    // previous chooser back.
    void SetUp() override {
        previous_ = SetFolderChooser([this](const QString& caption, const QString& start) {
            captions_ << caption;
            starts_ << start;
            return answer_;
        });
    }
    void TearDown() override { SetFolderChooser(previous_); }

    QString answer_;
    QStringList captions_;
    QStringList starts_;

private:
    FolderChooser previous_;
};

TEST_F(SelectFolderTest, GivesBackTheChosenFolder) {
    // The trailing slash is dropped: "/data/upload/" comes back as "/data/upload".
    answer_ = "/data/upload/";
    QString folder = "/data";
    EXPECT_TRUE(SelectFolder("Verzeichnis für die XML-Datei", folder));
    EXPECT_EQ(folder, "/data/upload");
    EXPECT_EQ(captions_, QStringList{"Verzeichnis für die XML-Datei"});
    EXPECT_EQ(starts_, QStringList{"/data"});
}

TEST_F(SelectFolderTest, ACancelledChoiceKeepsTheFolder) {
    // An empty answer stands for a cancelled choice; the folder passed in by reference then keeps
    // its value.
    answer_.clear();
    QString folder = "/data";
    EXPECT_FALSE(SelectFolder("Ordner", folder));
    EXPECT_EQ(folder, "/data");
}

TEST_F(SelectFolderTest, StartsOnTheDesktopWithoutAFolder) {
    // The root keeps its slash, since cutting it would leave an empty path.
    answer_ = "/";
    QString folder;
    EXPECT_TRUE(SelectFolder("Ordner", folder));
    EXPECT_EQ(folder, "/");
    EXPECT_EQ(starts_, QStringList{QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)});
}

TEST(SafeSetFocus, FocusesOnlyAnEnabledVisibleControl) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* disabled = new QLineEdit(&window);
    auto* hidden = new QLineEdit(&window);
    auto* target = new QLineEdit(&window);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(disabled),
                       static_cast<QWidget*>(hidden), static_cast<QWidget*>(target)})
        layout->addWidget(w);
    disabled->setEnabled(false);
    hidden->hide();
    testsupport::ActivateWindow(window);
    first->setFocus();
    // Baseline for the checks below: without it, a window that never became active would look like
    // a wrong focus change.
    ASSERT_TRUE(first->hasFocus());

    SafeSetFocus(nullptr);
    SafeSetFocus(disabled);
    SafeSetFocus(hidden);
    EXPECT_TRUE(first->hasFocus());
    SafeSetFocus(target);
    EXPECT_TRUE(target->hasFocus());
}

TEST(SetLabelVisible, ShowsAndHidesTheLabelWithItsBuddy) {
    QWidget window;
    auto* label = new QLabel("&Betrag", &window);
    auto* edit = new QLineEdit(&window);
    label->setBuddy(edit);
    SetLabelVisible(label, false);
    // isHidden() is asked because the window is never shown; isVisible() would be false in either
    // state.
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(edit->isHidden());
    SetLabelVisible(label, true);
    EXPECT_FALSE(label->isHidden());
    EXPECT_FALSE(edit->isHidden());
}

TEST(SetLabelVisible, ALabelWithoutBuddyIsRefused) {
    QWidget window;
    auto* label = new QLabel("Text", &window);
    try {
        SetLabelVisible(label, false);
        FAIL() << "no exception";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "Kein 'FocusControl' vorhanden");
    }
    // The refusal comes before any change: the label is still not hidden after the exception.
    EXPECT_FALSE(label->isHidden());
}

TEST(ScaleDpi, ScalesFrom96PixelsPerInchAndTruncates) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // At 120 dpi, 96 gives 120, and 1 gives 1.25, cut to 1; at 72 dpi, 1 gives 0.75, cut to 0.
    const int dpi = qRound(screen->logicalDotsPerInch());
    EXPECT_EQ(ScaleDpi(96), dpi);
    EXPECT_EQ(ScaleDpi(0), 0);
    EXPECT_EQ(ScaleDpi(192), 2 * dpi);
    // 1 pixel at 96 dpi is below one pixel on any screen under 192 dpi: truncated, not rounded up.
    if (dpi < 192) {
        EXPECT_EQ(ScaleDpi(1), dpi >= 96 ? 1 : 0);
    }
}

} // namespace
