/*
 * Tests the start of the program: how the running version is compared with the recorded one, how
 * the main window's guard holds commands back after an update, and how the splash window looks,
 * moves and starts the check. The parts meet in the global flag SysRec.NewVersion, which
 * CheckNewVersion may clear and NewVersionGuard reads before a command goes on. The tests
 * therefore set up the recorded version, the running version or the flag itself before they call
 * either of them. Questions and errors are answered by ScriptedMessages, which also records them
 * for the expectations.
 */
#include "core/dialogs/AboutSplash.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/VersionCheck.h"
#include "shell/FmMainAZU.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>

using testsupport::ScriptedMessages;

namespace {

// The guard test compares the text as a whole, so every line break and blank counts. The literal
// holds umlauts as UTF-8 bytes, hence the conversion.
const QString kGuardQuestion =
    QString::fromUtf8("\r\nACHTUNG !\r\n\r\nNeue Version\r\nVor dem Weiterarbeiten \"Generalreorganisation\" "
                      "durchführen\r\n\r\n"
                      "Jetzt durchführen ?");

// The value name hangs on the program that is running: after StartAs("AZUw") it is "vers_AZUW".
// Record only after the StartAs whose program is meant. The parameter is a QVariant so that a test
// can also store something that is no text.
void RecordVersion(const QVariant& version) {
    WriteRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), version);
}

} // namespace

using StartupTest = ProgramFixture;

// The rows show that the check can only clear the flag, not raise it: the last one has an older
// version recorded and still stays false. The fourth number does not count, so a recorded "3.5.0."
// equals a running 3.5.0.9. Without a running version there is nothing to compare and the flag
// stays as it was.
TEST_F(StartupTest, NewVersionCheckComparesTheRecordedShortVersion) {
    const struct {
        const char* name;
        std::optional<QString> recorded; // nothing: no value in the store
        std::optional<sys::ProductVersion> running;
        bool before;
        bool after;
    } cases[] = {
        {"nothing recorded yet", std::nullopt, sys::ProductVersion{3, 5, 0, 1}, true, false},
        {"recorded empty", QString(""), sys::ProductVersion{3, 5, 0, 1}, true, false},
        {"older version recorded", QString("3.4.0."), sys::ProductVersion{3, 5, 0, 1}, true, true},
        {"same short version", QString("3.5.0."), sys::ProductVersion{3, 5, 0, 9}, true, false},
        {"executable without version", QString("3.5.0."), std::nullopt, true, true},
        {"once false, stays false", QString("3.4.0."), sys::ProductVersion{3, 5, 0, 1}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what an earlier row recorded; otherwise a row with nothing recorded would find a
        // value, depending on its place in the table.
        DeleteRegKey(RegDefaultRoot, "Software\\zarnWERK", "AZUW");
        if (c.recorded)
            RecordVersion(*c.recorded);
        // An empty optional stands for an executable that carries no version.
        sys::SetExeVersionForTest(c.running);
        SysRec.NewVersion = c.before;
        CheckNewVersion();
        EXPECT_EQ(SysRec.NewVersion, c.after);
    }
}

// The check for WUTW clears the flag, and a check does not raise it again. The last expectation
// thus relies on the second StartAs setting the flag anew, as a real start would.
TEST_F(StartupTest, RecordedVersionIsLookedUpByTheExecutablesFourLetters) {
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    RecordVersion(QString("3.4.0.")); // under AZUW
    StartAs("WUTw");
    CheckNewVersion();
    EXPECT_FALSE(SysRec.NewVersion) << "WUTW has recorded nothing";
    StartAs("AZUw");
    CheckNewVersion();
    EXPECT_TRUE(SysRec.NewVersion);
}

TEST_F(StartupTest, MainWindowNamesAndCaption) {
    TFmMainAZU fm;
    EXPECT_EQ(fm.objectName(), "FmMainAZU");
    EXPECT_EQ(fm.windowTitle(), "EINNAHMEN/AUSGABEN-RECHNUNG");
}

// No answer is scripted, as no question may come. The counter takes the place of the real
// reorganisation and shows whether the guard started it.
TEST_F(StartupTest, GuardLetsCommandsGoOnWithoutNewVersion) {
    ScriptedMessages msgs;
    TFmMainAZU fm;
    int reorganised = 0;
    fm.SetGeneralReorganisation([&] { ++reorganised; });
    SysRec.NewVersion = false;
    EXPECT_TRUE(fm.NewVersionGuard());
    EXPECT_TRUE(msgs.asked().empty());
    EXPECT_EQ(reorganised, 0);
}

TEST_F(StartupTest, GuardAsksAndNoStopsTheCommand) {
    ScriptedMessages msgs({ui::BtnNo});
    TFmMainAZU fm;
    int reorganised = 0;
    fm.SetGeneralReorganisation([&] { ++reorganised; });
    SysRec.NewVersion = true;
    // The guard's result tells the caller whether its command may go on; after No it must not.
    EXPECT_FALSE(fm.NewVersionGuard());
    EXPECT_EQ(reorganised, 0);
    ASSERT_EQ(msgs.asked().size(), 1u);
    const ui::MessageRequest& ask = msgs.asked()[0];
    EXPECT_EQ(ask.text, kGuardQuestion);
    EXPECT_EQ(ask.type, ui::MsgType::Confirmation);
    EXPECT_EQ(ask.buttons, ui::BtnYes | ui::BtnNo);
    EXPECT_TRUE(SysRec.NewVersion) << "No changes nothing: the next command asks again";
}

TEST_F(StartupTest, GuardQuestionStandsBelowTheToolBar) {
    // The guard is called twice with the flag still set, so two answers are needed.
    ScriptedMessages msgs({ui::BtnNo, ui::BtnNo});
    TFmMainAZU fm;
    fm.setGeometry(100, 80, 800, 600);
    SysRec.NewVersion = true;
    // Without its tool bar the question stands 30 pixels below the top of the client panel.
    fm.ToolBar()->hide();
    // The window must be shown and its events handled before positions are read, since the layout
    // is settled only then.
    fm.show();
    QApplication::processEvents();
    fm.NewVersionGuard();
    QRect frame = fm.frameGeometry();
    // Taken while the tool bar is still hidden, because showing it may shift the layout and the
    // first question has to be checked against the old one.
    const int panelTopWithout = fm.centralWidget()->y();
    fm.ToolBar()->show();
    QApplication::processEvents();
    fm.NewVersionGuard();
    ASSERT_EQ(msgs.asked().size(), 2u);
    EXPECT_EQ(msgs.asked()[0].pos, QPoint(frame.left() + 20, frame.top() + panelTopWithout + 30));
    frame = fm.frameGeometry();
    EXPECT_GT(fm.ToolBar()->height(), 0);
    // With the panel at 0 and a tool bar 24 pixels high, the question would stand 54 pixels below
    // the top of the frame instead of 30.
    EXPECT_EQ(msgs.asked()[1].pos,
              QPoint(frame.left() + 20, frame.top() + fm.centralWidget()->y() + fm.ToolBar()->height() + 30));
    EXPECT_NE(msgs.asked()[0].pos, msgs.asked()[1].pos);
}

TEST_F(StartupTest, YesRunsTheReorganisationAndAfterItTheQuestionStops) {
    ScriptedMessages msgs({ui::BtnYes});
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    RecordVersion(QString("3.4.0."));
    SysRec.NewVersion = true;
    // "3.4.0." differs from the running "3.5.0.", so the check leaves the flag set and the guard
    // has a reason to ask.
    CheckNewVersion();
    ASSERT_TRUE(SysRec.NewVersion);
    TFmMainAZU fm;
    // What the general reorganisation does at its end: record the running version, check again.
    fm.SetGeneralReorganisation([] {
        RecordVersion(GetShortVersion());
        CheckNewVersion();
    });
    // Yes runs the reorganisation inside the guard, and the command may go on afterwards. The
    // callback has cleared the flag by then, so the second call passes without needing a second
    // answer.
    EXPECT_TRUE(fm.NewVersionGuard());
    EXPECT_FALSE(SysRec.NewVersion);
    EXPECT_TRUE(fm.NewVersionGuard());
    EXPECT_EQ(msgs.asked().size(), 1u) << "asked once";
    // A later start of the same version does not ask either.
    StartAs("AZUw");
    // StartAs begins a new start, but the store now holds "3.5.0.", so this check clears the flag
    // by itself.
    CheckNewVersion();
    EXPECT_FALSE(SysRec.NewVersion);
}

TEST_F(StartupTest, SplashShowsTheProgramOnAStripAlongItsBottomEdge) {
    TAboutSplash splash;
    splash.SetLabelText("  AZUw.EXE");
    // A window of one size without frame, above the others, in the middle of the screen; the hand says
    // it can be dragged.
    EXPECT_EQ(splash.minimumSize(), splash.maximumSize());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(splash.cursor().shape(), Qt::PointingHandCursor);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::center rounds to whole pixels (a width of 800 from 0 gives 399), so splash and screen
    // may differ by one.
    EXPECT_LE(std::abs(splash.geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(splash.geometry().center().y() - screen.center().y()), 1);

    // The name runs on a strip the full width of the bottom edge, in one line of bold text that fits.
    QLabel* label = splash.Label();
    EXPECT_EQ(label->text(), "  AZUw.EXE");
    EXPECT_EQ(label->geometry().left(), 0);
    EXPECT_EQ(label->width(), splash.width());
    EXPECT_EQ(label->geometry().bottom(), splash.rect().bottom());
    EXPECT_TRUE(label->font().bold());
    const QFontMetrics metrics(label->font());
    EXPECT_GE(label->height(), metrics.height());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
    // The picture fills all above the strip.
    QWidget* picture = splash.findChild<QWidget*>("ImSplash");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->geometry().contains(QRect(0, 0, splash.width(), label->y())));
    EXPECT_GT(label->y(), label->height()) << "the picture is the larger part";

    // The strip is filled with its own colour, the text set off from it; the picture above is drawn in
    // more than one colour, none of them the strip's.
    EXPECT_TRUE(label->autoFillBackground());
    const QColor strip = label->palette().color(QPalette::Window);
    const QColor text = label->palette().color(QPalette::WindowText);
    // Lightness runs from 0 to 255, so the text must stand off by well over a third of the range.
    EXPECT_GT(std::abs(strip.lightness() - text.lightness()), 100);
    const QImage shot = splash.grab().toImage();
    // Sampled two pixels from the right edge at half height, where the bare strip should show.
    EXPECT_EQ(shot.pixelColor(splash.width() - 2, label->y() + label->height() / 2), strip);
    EXPECT_NE(shot.pixelColor(5, 5), shot.pixelColor(40, label->y() / 2));
    EXPECT_NE(shot.pixelColor(5, 5), strip);
}

TEST_F(StartupTest, SplashRunsTheCheckOnItsFirstShowingOnly) {
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    TAboutSplash splash;
    EXPECT_FALSE(splash.Shown());
    SysRec.NewVersion = true;
    splash.show();
    EXPECT_TRUE(splash.Shown());
    EXPECT_FALSE(SysRec.NewVersion) << "nothing recorded: checked";
    splash.hide();
    // Raised again by hand: with nothing recorded a second check would clear it, so a flag still
    // set proves that none ran.
    SysRec.NewVersion = true;
    splash.show();
    EXPECT_TRUE(SysRec.NewVersion) << "the second showing does not check again";
}

TEST_F(StartupTest, SplashSaysSoWhenTheRecordedVersionIsNoText) {
    ScriptedMessages msgs;
    // A number in place of a text makes the check fail with a message. The splash must count as
    // shown all the same.
    RecordVersion(350);
    TAboutSplash splash;
    splash.show();
    EXPECT_TRUE(splash.Shown());
    ASSERT_EQ(msgs.asked().size(), 1u);
    EXPECT_EQ(msgs.asked()[0].type, ui::MsgType::Error);
    EXPECT_EQ(msgs.asked()[0].text, "Ungültiger Datentyp für 'vers_AZUW'");
}

TEST_F(StartupTest, SplashCanBeDraggedAnywhere) {
    TAboutSplash splash;
    splash.show();
    const QPoint start = splash.pos();
    // The grip is the pressed point in screen coordinates, (50, 60) inside the window.
    const QPoint grip = start + QPoint(50, 60);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 60), QPointF(grip), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&splash, &press);
    // A move names no button of its own but lists the left one as held. Its position inside the
    // window stays (50, 60) while the global one shifts by (-30, 25), so the window follows only
    // if the drag goes by global coordinates.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 60), QPointF(grip + QPoint(-30, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&splash, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 85), QPointF(grip + QPoint(-30, 25)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release comes at the same global point as the move and must not shift the window
    // further.
    QApplication::sendEvent(&splash, &release);
    EXPECT_EQ(splash.pos(), start + QPoint(-30, 25));
}
