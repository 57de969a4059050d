#include "xkeys/XProgramFixture.h"

#include <QFileInfo>

namespace {

using testsupport::XTyping;

// When the display's window manager comes: never, or only after the program showed its windows.
enum class Manager { None, Late };

std::string ManagerName(const testing::TestParamInfo<Manager>& info) {
    return info.param == Manager::None ? "NoWindowManager" : "LateWindowManager";
}

// The program on a display without a window manager, where the case starts one late or never. The pointer
// stays in a corner, over no window of the program: a display without a window manager gives the keyboard
// to the window under the pointer.
class StartKeysTest : public XProgramFixture, public testing::WithParamInterface<Manager> {
protected:
    StartKeysTest() : XProgramFixture(false) {}

    void SetUp() override {
        XProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (GetParam() == Manager::Late && QStandardPaths::findExecutable("openbox").isEmpty())
            GTEST_SKIP() << "no openbox here";
        ASSERT_TRUE(x_.Xdotool({"mousemove", "1275", "795"}));
    }

    // In the case with a late window manager: starts it now, with the program's windows on the screen, and
    // waits until it has framed and activated the window titled `title`, as it does with a window that
    // was there before it.
    void ManagerComesLate(const QString& title) {
        if (GetParam() != Manager::Late)
            return;
        ASSERT_TRUE(x_.StartWindowManager());
        ASSERT_TRUE(x_.WaitActive(title)) << "active: " << x_.ActiveTitle().toStdString();
    }

    // Waits until the window titled `title` has the keyboard, as the X server has it; true when it has.
    bool KeyboardAt(const QString& title) {
        return XTyping::WaitUntil([&] { return x_.KeyboardTitle() == title; }, 20000);
    }

    // Alt+S opens the menu "&Stammdaten" of the main window, and Escape closes it.
    void AltSOpensTheMasterDataMenu() {
        ASSERT_TRUE(x_.Keys("alt+s"));
        EXPECT_EQ(Await("popup", "popup MnStammdaten"), "popup MnStammdaten")
            << "the keyboard is at " << x_.KeyboardTitle().toStdString();
        ASSERT_TRUE(x_.Keys("Escape"));
        EXPECT_EQ(Await("popup", "popup -"), "popup -");
    }

    static constexpr const char* kMain = "EINNAHMEN/AUSGABEN-RECHNUNG";
};

} // namespace

// The main window takes the keyboard as it shows, or when the window manager frames it: F5 opens the
// booking form; Escape closes it, and the keyboard is back in the main window, where Alt+S opens a menu.
TEST_P(StartKeysTest, TheMainWindowTakesTheKeyboardAndGetsItBackFromAFormThatCloses) {
    LaunchProgram();
    ASSERT_FALSE(HasFatalFailure());
    ManagerComesLate(kMainTitle);
    ASSERT_TRUE(KeyboardAt(kMain)) << "the keyboard is at " << x_.KeyboardTitle().toStdString();

    ASSERT_TRUE(x_.Keys("F5"));
    ASSERT_EQ(Await("modal", "modal FmBuch"), "modal FmBuch") << "F5 opened the booking form";
    ASSERT_EQ(Await("focus", "focus EdKNR"), "focus EdKNR");
    ASSERT_TRUE(x_.Keys("Escape"));
    ASSERT_EQ(Await("modal", "modal -"), "modal -") << "Escape closed the booking form";
    EXPECT_TRUE(KeyboardAt(kMain)) << "the keyboard is at " << x_.KeyboardTitle().toStdString();
    AltSOpensTheMasterDataMenu();
}

// At the first start the search makes the data folder by Alt+N; the main window has the keyboard after it.
TEST_P(StartKeysTest, AfterTheFirstStartsSearchTheMainWindowHasTheKeyboard) {
    const QString folder = Root() + "neu/";
    program_ =
        std::make_unique<testsupport::StartedProgram>(AZU_EXE_PATH, folder, "first", false, x_.Display());
    ASSERT_TRUE(program_->Ready()) << program_->Log().toStdString();
    ASSERT_EQ(Await("modal", "modal FmSearchFileY"), "modal FmSearchFileY");
    const QString search = "Stammdatei AZU suchen [EAFSTAXY.DBF]";
    ManagerComesLate("^" + QRegularExpression::escape(search));
    ASSERT_TRUE(KeyboardAt(search)) << "the keyboard is at " << x_.KeyboardTitle().toStdString();

    ASSERT_TRUE(x_.Keys("alt+n"));
    ASSERT_EQ(Await("modal", "modal -"), "modal -") << "Alt+N reached the search";
    ASSERT_TRUE(QFileInfo(folder + "home/AZU/EAFSTAXY.DBF").isFile());
    EXPECT_TRUE(KeyboardAt(kMain)) << "the keyboard is at " << x_.KeyboardTitle().toStdString();
    AltSOpensTheMasterDataMenu();
    EXPECT_EQ(program_->Log(), "") << "the first start says nothing";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, StartKeysTest, testing::Values(Manager::None, Manager::Late),
                         ManagerName);
