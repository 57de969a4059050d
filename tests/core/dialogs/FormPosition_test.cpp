#include "core/dialogs/FormPosition.h"
#include "core/model/RegIni.h"
#include "core/model/YContext.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <gtest/gtest.h>

TEST(PlaceOnScreenTest, TheWholeFrameComesIntoTheFreeAreaOfTheScreen) {
    const QRect screen(0, 0, 1280, 1000);
    // A second screen right of the first, with a panel of 30 pixels along its top.
    const QRect second(1280, 30, 1920, 1050);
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
        if (!c.available.isEmpty()) {
            EXPECT_TRUE(c.available.contains(placed)) << c.name;
        }
    }
}

class FormPositionTest : public ProgramFixture {
protected:
    static QString Key(const QString& form) { return kFormPosRegKey + "Form_" + form; }
    static void Store(const QString& form, int state, int x, int y, int w, int h) {
        WriteRegValue(RegCurrentUser, Key(form), "XYMax", state);
        WriteRegValue(RegCurrentUser, Key(form), "XPos", x);
        WriteRegValue(RegCurrentUser, Key(form), "YPos", y);
        WriteRegValue(RegCurrentUser, Key(form), "XSize", w);
        WriteRegValue(RegCurrentUser, Key(form), "YSize", h);
    }
    static int Read(const QString& form, const char* name) {
        return ReadRegValue(RegCurrentUser, Key(form), name, -1).toInt();
    }
    static QSize Screen() {
        const QRect all = QGuiApplication::primaryScreen()->virtualGeometry();
        return QSize(all.right() + 1, all.bottom() + 1);
    }
};

TEST_F(FormPositionTest, StoredPositionOffScreenLandsOnTheScreen) {
    const QSize screen = Screen();
    Store("FmBuch", 0, screen.width() + 500, screen.height() + 300, 300, 200);
    QDialog form;
    form.setObjectName("FmBuch");
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    EXPECT_EQ(form.size(), QSize(300, 200));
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
        if (c.stored)
            Store("FmBuch", 0, 40, area.height() - 100, 500, area.height() + 300);
        else
            DeleteRegKey(RegCurrentUser, kFormPosRegKey, "Form_FmBuch");
        QDialog form;
        form.setObjectName("FmBuch");
        form.resize(500, area.height() + 200);
        AttachFormPosition(&form);
        form.show();
        EXPECT_TRUE(area.contains(form.frameGeometry()))
            << form.frameGeometry().x() << "," << form.frameGeometry().y() << " "
            << form.frameGeometry().width() << "x" << form.frameGeometry().height();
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
        form.move(30, 40);
        form.resize(310, 210);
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
    again.resize(100, 100);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    EXPECT_EQ(again.size(), QSize(310, 210));
    EXPECT_FALSE(pos->GetIsMaxiMized());
}

TEST_F(FormPositionTest, NothingStoredCentresTheDesignSize) {
    QDialog form;
    form.setObjectName("FmGlied");
    form.resize(200, 100);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    form.show();
    const QSize screen = Screen();
    EXPECT_EQ(form.size(), QSize(200, 100));
    EXPECT_EQ(form.pos(), QPoint((screen.width() - 200) / 2, (screen.height() - 100) / 2));
    // without RegFileName the key is the component's own
    form.close();
    EXPECT_EQ(ReadRegValue(RegCurrentUser, "\\Software\\FormPos\\Form_FmGlied", "XSize", -1).toInt(), 200);
}

TEST_F(FormPositionTest, AfterTheResetTheDesignBoundsStay) {
    Store("FmFilter", 0, 500, 400, 700, 500);
    {
        testsupport::ScriptedMessages messages; // the context's own warnings on a bare installation
        CreateYContext();
    }
    YContext().ResetFormPositions();
    FreeYContext();
    QDialog form;
    form.setObjectName("FmFilter");
    form.setGeometry(11, 22, 250, 150);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(11, 22, 250, 150));
    EXPECT_EQ(pos->Remembered(), QRect(form.pos(), QSize(250, 150)));
    EXPECT_EQ(ReadRegValue(RegCurrentUser, Key("FmFilter"), "XPos", -1).toInt(), 0);
}

TEST_F(FormPositionTest, MaximisedStoresOnlyItsState) {
    Store("FmMainAZU", 2, 10, 20, 400, 300);
    QDialog form;
    form.setObjectName("FmMainAZU");
    form.setGeometry(50, 60, 200, 100);
    auto* pos = new TFormPosition(&form);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    form.show();
    EXPECT_TRUE(pos->GetIsMaxiMized());
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized); // NowMax is off
    form.setWindowState(Qt::WindowMaximized);
    form.close();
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
    EXPECT_EQ(Read("FmManSt", "XPos"), -1);
    {
        QDialog form;
        form.setObjectName("FmManSt");
        auto* pos = new TFormPosition(&form);
        pos->SetDepot(TDepot::dpRegistry);
        pos->SetRegFileName(kFormPosRegKey);
        form.show();
        form.move(77, 88);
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
        pos->SetIniFileName(ini);
        pos->OnRestore = [&](TFormPosition*) { ++restores; };
        pos->OnSave = [&](TFormPosition*) { ++saves; };
        form.show();
        form.resize(220, 120);
        form.close();
    }
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ReadIniValue(ini, "XSize", 0, "Form_FmSafe").toInt(), 220);
    QDialog form;
    form.setObjectName("FmSafe");
    auto* pos = new TFormPosition(&form);
    pos->SetIniFileName(ini);
    pos->SetActive(false); // inactive: the window keeps its bounds (they lie on the screen, frame included)
    form.setGeometry(11, 12, 100, 90);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(11, 12, 100, 90));
}
