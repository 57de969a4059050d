/*
 * Checks how window bounds are fitted to the screen, stored and restored. PlaceOnScreen and
 * PlaceInsideOnScreen are tested as plain calculations, then TFormPosition is tested on real
 * forms: showing a form restores its bounds, closing or freeing it stores them in the registry or
 * an INI file. The object name of the form picks the entry, so it is set before the form shows.
 * Stored bounds describe the inside of the window, while the check against the screen counts the
 * frame too. The last test repeats the round trip in a separate program under a window manager.
 */
#include "core/dialogs/FormPosition.h"
#include "core/model/RegIni.h"
#include "core/model/YContext.h"
#include "support/ProgramFixture.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

TEST(PlaceOnScreenTest, TheWholeFrameComesIntoTheFreeAreaOfTheScreen) {
    const QRect screen(0, 0, 1280, 1000);
    // A second screen right of the first, with a panel of 30 pixels along its top.
    const QRect second(1280, 30, 1920, 1050);
    // Moving comes before shrinking: a size changes only where it exceeds the free area. With the
    // bottom edge too low, 1000 - 600 gives y = 400; right of the screen, 1280 - 800 gives x =
    // 480. The second screen ends at 1280 + 1920 = 3200 and 30 + 1050 = 1080, so a 400 x 300
    // window goes to 2800, 780 at most.
    struct Case {
        const char* name;
        QRect frame, available, placed;
    } cases[] = {
        {"wholly inside stays", QRect(100, 100, 800, 600), screen, QRect(100, 100, 800, 600)},
        {"touching the edges stays", QRect(480, 400, 800, 600), screen, QRect(480, 400, 800, 600)},
        {"bottom edge below the screen", QRect(100, 500, 800, 600), screen, QRect(100, 400, 800, 600)},
        {"right of the screen", QRect(1900, 100, 800, 600), screen, QRect(480, 100, 800, 600)},
        {"partly left of the screen", QRect(-100, 10, 800, 600), screen, QRect(0, 10, 800, 600)},
        {"above the screen", QRect(100, -50, 800, 600), screen, QRect(100, 0, 800, 600)},
        {"far left of and above every screen", QRect(-5000, -300, 800, 600), screen, QRect(0, 0, 800, 600)},
        {"taller than the screen", QRect(100, 50, 800, 1100), screen, QRect(100, 0, 800, 1000)},
        {"wider and taller than the screen", QRect(-20, -20, 1400, 1100), screen, QRect(0, 0, 1280, 1000)},
        {"second screen: below its bottom", QRect(3000, 900, 400, 300), second, QRect(2800, 780, 400, 300)},
        {"second screen: under its panel", QRect(1500, 0, 400, 300), second, QRect(1500, 30, 400, 300)},
        {"second screen: left of it", QRect(1000, 100, 400, 300), second, QRect(1280, 100, 400, 300)},
        {"no free area: unchanged", QRect(-100, 10, 800, 600), QRect(), QRect(-100, 10, 800, 600)},
    };
    for (const auto& c : cases) {
        const QRect placed = PlaceOnScreen(c.frame, c.available);
        EXPECT_EQ(placed, c.placed) << c.name;
        // An empty area contains no rectangle, so the case without a free area is left out of this
        // check.
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(placed)) << c.name;
        }
    }
}

// The stored bounds are the window's inside; its frame, a title bar of 20 pixels and borders of 1, must lie
// on the screen: a title bar above the screen's top edge brings the inside down.
TEST(PlaceOnScreenTest, TheInsideMovesSoThatItsTitleBarIsOnTheScreen) {
    const QRect screen(0, 0, 1280, 1000);
    const QMargins frame(1, 20, 1, 1);
    // For the frame below the bottom edge, 200 pixels of inside and 1 of border must end at 1000,
    // so y becomes 799. The tallest case needs 990 + 21 = 1011 pixels, so the inside shrinks to
    // 1000 - 21 = 979 and starts at 20, under its title bar.
    struct Case {
        const char* name;
        QRect inside, placed;
    } cases[] = {
        {"frame on the screen stays", QRect(200, 80, 300, 200), QRect(200, 80, 300, 200)},
        {"title bar half above the top edge", QRect(200, 10, 300, 200), QRect(200, 20, 300, 200)},
        {"inside at the top edge", QRect(0, 0, 300, 200), QRect(1, 20, 300, 200)},
        {"frame below the bottom edge", QRect(200, 900, 300, 200), QRect(200, 799, 300, 200)},
        {"taller than the screen with its frame", QRect(200, 50, 300, 990), QRect(200, 20, 300, 979)},
    };
    for (const auto& c : cases) {
        const QRect placed = PlaceInsideOnScreen(c.inside, frame, screen);
        EXPECT_EQ(placed, c.placed) << c.name;
        // Adding the margins again gives the whole frame, and it is the frame that must fit.
        EXPECT_TRUE(screen.contains(placed.marginsAdded(frame))) << c.name;
    }
    EXPECT_EQ(PlaceInsideOnScreen(QRect(5, -30, 10, 10), frame, QRect()), QRect(5, -30, 10, 10))
        << "no free area: unchanged";
}

// Writes and reads the registry values directly, so the tests can prepare a stored position and
// check a saved one without going through TFormPosition.
class FormPositionTest : public ProgramFixture {
protected:
    static QString Key(const QString& form) { return kFormPosRegKey + "Form_" + form; }
    // State 0 is a normal window, state 2 a maximised one. Position and size are those of the
    // inside.
    static void Store(const QString& form, int state, int x, int y, int w, int h) {
        WriteRegValue(RegCurrentUser, Key(form), "XYMax", state);
        WriteRegValue(RegCurrentUser, Key(form), "XPos", x);
        WriteRegValue(RegCurrentUser, Key(form), "YPos", y);
        WriteRegValue(RegCurrentUser, Key(form), "XSize", w);
        WriteRegValue(RegCurrentUser, Key(form), "YSize", h);
    }
    // The default -1 marks a value that was never written, which a stored 0 would not show.
    static int Read(const QString& form, const char* name) {
        return ReadRegValue(RegCurrentUser, Key(form), name, -1).toInt();
    }
    static QSize Screen() {
        // QRect::right() and bottom() name the last pixel inside, hence the + 1. With a desktop
        // starting at 0, 0 the result is its width and height.
        const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
        return QSize(all.right() + 1, all.bottom() + 1);
    }
};

TEST_F(FormPositionTest, StoredPositionOffScreenLandsOnTheScreen) {
    const QSize screen = Screen();
    // Both coordinates lie beyond the far edges, so the form has to come back in both directions.
    Store("FmBuch", 0, screen.width() + 500, screen.height() + 300, 300, 200);
    QDialog form;
    form.setObjectName("FmBuch");
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    EXPECT_EQ(form.size(), QSize(300, 200));
    // The form is moved only as far as needed: its last pixel is the last pixel of the screen.
    EXPECT_EQ(form.frameGeometry().bottomRight(), QPoint(screen.width() - 1, screen.height() - 1));
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(form.frameGeometry()));
}

// A form larger than the screen, with or without stored bounds, opens wholly on the screen, made smaller.
TEST_F(FormPositionTest, AFormTallerThanTheScreenOpensWhollyOnIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        bool stored;
    } cases[] = {{"nothing stored", false}, {"stored below the bottom edge", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing a form stores its bounds, so the case without a stored position has to delete
        // the key explicitly.
        if (c.stored)
            Store("FmBuch", 0, 40, area.height() - 100, 500, area.height() + 300);
        else
            DeleteRegKey(RegCurrentUser, kFormPosRegKey, "Form_FmBuch");
        QDialog form;
        form.setObjectName("FmBuch");
        // Taller than the free area by 200 pixels, so the form must also shrink when no stored
        // size is applied.
        form.resize(500, area.height() + 200);
        AttachFormPosition(&form);
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry()))
            << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
        // The height is cut to exactly the free area with the frame counted, while the width,
        // which fits, stays at 500.
        EXPECT_EQ(form.frameGeometry().height(), area.height());
        EXPECT_EQ(form.width(), 500);
        form.close();
    }
}

TEST_F(FormPositionTest, CloseStoresAndTheNextShowRestores) {
    {
        QDialog form;
        form.setObjectName("FmKonto");
        auto* pos = new TFormPosition(&form);
        pos->SetDepot(TDepot::dpRegistry);
        pos->SetRegFileName(kFormPosRegKey);
        form.show();
        // Set after show, because showing applies the form's own placing and would replace bounds
        // set earlier.
        form.setGeometry(30, 40, 310, 210); // the inside: the frame lies around it
        form.close();
    }
    EXPECT_EQ(Read("FmKonto", "XPos"), 30);
    EXPECT_EQ(Read("FmKonto", "YPos"), 40);
    EXPECT_EQ(Read("FmKonto", "XSize"), 310);
    EXPECT_EQ(Read("FmKonto", "YSize"), 210);
    EXPECT_EQ(Read("FmKonto", "XYMax"), 0);

    QDialog again;
    again.setObjectName("FmKonto");
    auto* pos = new TFormPosition(&again);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    // A size unlike the stored one, so the 310 x 210 below can come only from the registry.
    again.resize(100, 100);
    again.show();
    EXPECT_EQ(again.geometry(), QRect(30, 40, 310, 210));
    EXPECT_FALSE(pos->GetIsMaxiMized());
}

TEST_F(FormPositionTest, NothingStoredCentresTheDesignSize) {
    QDialog form;
    form.setObjectName("FmGlied");
    form.resize(200, 100);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    form.show();
    // The expected corner is half the space left over: (width - 200) / 2 and (height - 100) / 2.
    const QSize screen = Screen();
    EXPECT_EQ(form.size(), QSize(200, 100));
    EXPECT_EQ(form.geometry().topLeft(), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
    // without RegFileName the key is the component's own
    form.close();
    EXPECT_EQ(ReadRegValue(RegCurrentUser, "\\Software\\FormPos\\Form_FmGlied", "XSize", -1).toInt(), 200);
}

namespace {

// A form that fills itself only as it shows, as the editors do: a panel of `grows` pixels appears in its show
// event, and its layout makes it that much taller once the events are processed.
class FillingForm : public QDialog {
public:
    FillingForm(int width, int height, int grows) {
        setObjectName("FmFilling");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* body = new QWidget(this);
        body->setMinimumSize(width, height);
        layout->addWidget(body);
        panel_ = new QWidget(this);
        // A hidden widget takes no room in a layout, so the form starts without these pixels. The
        // fixed height is set already, since showEvent reads it to decide whether the panel
        // appears.
        panel_->setFixedHeight(grows);
        panel_->hide();
        layout->addWidget(panel_);
        AttachFormPosition(this); // before the form knows its size, as the program's forms do
    }

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // With a height of 0 the panel stays hidden and the form keeps its first size.
        panel_->setVisible(panel_->height() > 0);
    }

private:
    QWidget* panel_ = nullptr;
};

} // namespace

// A first showing with nothing stored centres the size the window really has, also when it grows while it
// shows; a window placed elsewhere keeps its place as it grows, but never hangs over the screen's edge.
TEST_F(FormPositionTest, TheFirstShowingCentresTheRealSizeAndGrowingKeepsItOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        int grows;               // pixels the form grows by once it shows
        bool stored;             // a position stored near the bottom edge
        bool movedBeforeGrowing; // moved by the program before the panel appears
    } cases[] = {
        {"its size known when it shows", 0, false, false},
        {"growing as it shows", 150, false, false},
        {"stored near the bottom edge, growing over it", 150, true, false},
        {"moved, then growing", 150, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case closes its form and thereby stores bounds under this key; left there, they
        // would turn the next case into a restored one.
        DeleteRegKey(RegCurrentUser, kFormPosRegKey, "Form_FmFilling");
        // The inside starts 260 above the last row and is 200 tall, so it ends 61 above it.
        // Growing by 150 would carry it 89 pixels over the edge, even without a frame.
        if (c.stored)
            Store("FmFilling", 0, 40, area.bottom() - 260, 300, 200);
        // In the moved case the panel gets no height, since the growth must come after the move
        // and not with the show event.
        FillingForm form(300, 200, c.movedBeforeGrowing ? 0 : c.grows);
        form.show();
        if (c.movedBeforeGrowing) {
            form.move(area.left() + 30, area.top() + 40);
            // Adds the growth to the layout by hand, after the program has chosen the place.
            form.findChild<QVBoxLayout*>()->addSpacing(c.grows);
        }
        // The layout grows the form only as events are processed, and its place is corrected along
        // with that. Without this the old size would be measured.
        QApplication::processEvents();
        const QRect frame = form.frameGeometry();
        const QString seen = QStringLiteral("%1,%2 %3x%4")
                                 .arg(frame.x())
                                 .arg(frame.y())
                                 .arg(frame.width())
                                 .arg(frame.height());
        EXPECT_EQ(form.height(), 200 + c.grows) << seen.toStdString();
        EXPECT_TRUE(area.contains(frame)) << seen.toStdString();
        if (c.stored) {
            EXPECT_EQ(form.geometry().x(), 40) << "the stored left edge of the inside";
            // The window is pushed up just until its frame touches the bottom edge; its left edge
            // is not changed.
            EXPECT_EQ(frame.bottom(), area.bottom()) << seen.toStdString();
        } else if (c.movedBeforeGrowing) {
            // The grown form still fits at this place, so it must not be centred again.
            EXPECT_EQ(form.pos(), QPoint(area.left() + 30, area.top() + 40)) << seen.toStdString();
        } else {
            // One pixel of difference is allowed because halving an odd size rounds.
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1) << seen.toStdString();
            EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1) << seen.toStdString();
        }
        form.close();
    }
}

TEST_F(FormPositionTest, AfterTheResetTheDesignBoundsStay) {
    Store("FmFilter", 0, 500, 400, 700, 500);
    {
        testsupport::ScriptedMessages messages; // the context's own warnings on a bare installation
        CreateYContext();
    }
    // Runs after Store, so there is a position to reset.
    YContext().ResetFormPositions();
    FreeYContext();
    QDialog form;
    form.setObjectName("FmFilter");
    form.setGeometry(11, 22, 250, 150);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    // After a reset the form is not centred, as it would be with nothing stored: it keeps the
    // place and size it was given before showing.
    EXPECT_EQ(form.geometry(), QRect(11, 22, 250, 150));
    EXPECT_EQ(pos->Remembered(), QRect(11, 22, 250, 150));
    // A missing value would read as -1, so the 0 shows that the entry exists with its position
    // zeroed.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, Key("FmFilter"), "XPos", -1).toInt(), 0);
}

TEST_F(FormPositionTest, MaximisedStoresOnlyItsState) {
    Store("FmMainAZU", 2, 10, 20, 400, 300);
    QDialog form;
    form.setObjectName("FmMainAZU");
    // These bounds differ from the stored ones, so overwriting the stored ones at closing would be
    // noticed.
    form.setGeometry(50, 60, 200, 100);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    // The state is reported from the registry even though the window itself opens in normal size.
    EXPECT_TRUE(pos->GetIsMaxiMized());
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized); // NowMax is off
    form.setWindowState(Qt::WindowMaximized);
    form.close();
    // Closing a maximised window writes the state but not the screen-filling bounds, so the
    // earlier normal size is still there to return to.
    EXPECT_EQ(Read("FmMainAZU", "XYMax"), 2);
    EXPECT_EQ(Read("FmMainAZU", "XPos"), 10); // the older bounds stay
    EXPECT_EQ(Read("FmMainAZU", "XSize"), 400);
}

TEST_F(FormPositionTest, HiddenAndFreedStoresOnlyWhenChanged) {
    {
        QDialog form;
        form.setObjectName("FmManSt");
        auto* pos = new TFormPosition(&form);
        pos->SetDepot(TDepot::dpRegistry);
        pos->SetRegFileName(kFormPosRegKey);
        form.show();
        form.hide(); // nothing changed since the restore
    }
    // The values are still missing: hiding and freeing an unchanged form writes nothing.
    EXPECT_EQ(Read("FmManSt", "XPos"), -1);
    {
        QDialog form;
        form.setObjectName("FmManSt");
        auto* pos = new TFormPosition(&form);
        pos->SetDepot(TDepot::dpRegistry);
        pos->SetRegFileName(kFormPosRegKey);
        form.show();
        // Only the position changes, which is enough for the bounds to count as changed. They are
        // written when the block frees the form.
        form.setGeometry(QRect(QPoint(77, 88), form.size()));
    } // freed without closing
    EXPECT_EQ(Read("FmManSt", "XPos"), 77);
    EXPECT_EQ(Read("FmManSt", "YPos"), 88);
}

TEST_F(FormPositionTest, IniDepotAndEvents) {
    const QString ini = tmp_.path() + "pos.ini";
    int restores = 0, saves = 0;
    {
        QDialog form;
        form.setObjectName("FmSafe");
        auto* pos = new TFormPosition(&form);
        // No depot is chosen here, and the values land in the INI file, so that is the depot used
        // by default.
        pos->SetIniFileName(ini);
        pos->OnRestore = [&](TFormPosition*) { ++restores; };
        pos->OnSave = [&](TFormPosition*) { ++saves; };
        form.show();
        form.resize(220, 120);
        form.close();
    }
    // One show and one close give one event each; freeing the closed form does not save a second
    // time.
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ReadIniValue(ini, "XSize", 0, "Form_FmSafe").toInt(), 220);
    QDialog form;
    form.setObjectName("FmSafe");
    auto* pos = new TFormPosition(&form);
    pos->SetIniFileName(ini);
    // The file holds a width of 220 from the first form, so keeping 100 shows that nothing was
    // restored.
    pos->SetActive(false); // inactive: the window keeps its bounds (they lie on the screen, frame included)
    form.setGeometry(11, 12, 100, 90);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(11, 12, 100, 90));
}

// The window system adds the title bar only when the window shows: a window shown, closed and shown again,
// also by a program started again, stays where it was instead of creeping upward by its title bar.
TEST_F(FormPositionTest, OnADesktopAWindowReopensWhereItWas) {
    // Starts a display of its own, with a window manager that adds title bars; without one the
    // difference between inside and frame would not appear.
    const testsupport::XDisplay desktop(true);
    if (desktop.Display().isEmpty())
        GTEST_SKIP() << "no Xvfb and openbox here";
    Store("FmKonto", 0, 200, 80, 300, 200);
    // Qt picks its platform when an application starts, so the windows are shown by a separate
    // worker process whose environment names the new display. It prints one line for each showing.
    const auto showThreeTimes = [&desktop] {
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", desktop.Display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        worker.setProcessEnvironment(env);
        worker.start(QStringLiteral(AZU_TEST_WORKER), {"windows", "3"});
        worker.waitForFinished(60000);
        EXPECT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().toStdString();
        return QString::fromUtf8(worker.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    // The second run starts from what the first one stored. A shift by the title bar would
    // therefore add up over six showings.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "the program started again");
        const QStringList shown = showThreeTimes();
        ASSERT_EQ(shown.size(), 3);
        for (const QString& line : shown) {
            // The first two numbers are the corner of the inside, the next two that of the frame.
            const QStringList v = line.split(' ');
            EXPECT_EQ(QPoint(v[0].toInt(), v[1].toInt()), QPoint(200, 80))
                << "inside, frame: " << line.toStdString();
            // The frame must begin higher than the inside. Equal values would mean that no title
            // bar was there and the test proved nothing.
            EXPECT_LT(v[3].toInt(), 80) << "the title bar above the inside";
        }
        // Checked after each run, so the stored position may not drift either, not just the
        // visible one.
        EXPECT_EQ(Read("FmKonto", "XPos"), 200);
        EXPECT_EQ(Read("FmKonto", "YPos"), 80);
    }
}
