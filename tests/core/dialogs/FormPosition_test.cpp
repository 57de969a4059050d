#include "core/dialogs/FormPosition.h"
#include "core/model/RegIni.h"
#include "core/model/YContext.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <gtest/gtest.h>

TEST(FitOnScreenTest, BoundsComeOntoTheScreen) {
    const QSize screen(1280, 1024);
    struct Case {
        QRect in, out;
    } cases[] = {
        {QRect(1900, 100, 800, 600), QRect(480, 100, 800, 600)},  // right of the screen
        {QRect(1265, 100, 800, 600), QRect(480, 100, 800, 600)},  // less than 20 pixels inside
        {QRect(1250, 100, 800, 600), QRect(1250, 100, 800, 600)}, // enough of it shows
        {QRect(1900, 100, 1400, 600), QRect(0, 100, 1400, 600)},  // wider than the screen
        {QRect(100, 990, 800, 600), QRect(100, 424, 800, 600)},   // below
        {QRect(100, 990, 800, 1100), QRect(100, 0, 800, 1100)},   // taller than the screen
        {QRect(-5000, -300, 800, 600), QRect(0, 0, 800, 600)},    // left of and above every screen
        {QRect(-100, 10, 800, 600), QRect(-100, 10, 800, 600)},   // partly left: stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOnScreen(c.in, screen), c.out) << c.in.x() << "," << c.in.y();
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
    pos->SetActive(false); // inactive: the window keeps its bounds
    form.setGeometry(1, 2, 100, 90);
    form.show();
    EXPECT_EQ(form.geometry(), QRect(1, 2, 100, 90));
}
