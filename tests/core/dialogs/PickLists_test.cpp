/*
 * Drives two pick lists, TFmWahl for the rows of a table under an edit field and TFmWahlFNR for
 * clients, against DBF files in a temporary folder. The static Show calls return after the list
 * has closed, so a test first creates a WhenShown object whose callback works the window while the
 * call is still running. The answer is the bool result plus the chosen values in reference
 * arguments. The position and column rules are free functions and are tested without a window.
 */
#include "core/dialogs/FmWahl.h"
#include "core/dialogs/FmWahlFNR.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"
#include "support/WhenShown.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using testsupport::ScriptedMessages;
using testsupport::TempFolder;
using testsupport::WhenShown;

namespace {

void Press(QWidget* w, Qt::Key key) {
    QTest::keyClick(w, key);
}

class PickListTest : public ::testing::Test {
protected:
    void SetUp() override {
        konto_ = dir_.file("KONTO.DBF");
        db::DbfFile::Create(konto_, {db::FieldDef::Char("KNR", 4), db::FieldDef::Char("KBE", 40),
                                     db::FieldDef::Numeric("KBR", 12, 2)});
        mand_ = dir_.file("EAFSTAXY.DBF");
        db::DbfFile::Create(mand_, {db::FieldDef::Char("FNR", 3), db::FieldDef::Char("FIRMA", 40)});
        edit_.resize(120, 21);
        edit_.move(100, 100);
        edit_.show();
    }
    // Rows run from number 2700 upwards with the amount 10.5 * i: a count of 5 ends at 2704, and
    // row 0 has a zero amount, which the test of the amount column relies on.
    void AddKonten(int count) {
        db::Table t(konto_);
        t.Open();
        for (int i = 0; i < count; ++i)
            t.AppendRecord({QString::number(2700 + i), QString("Konto %1").arg(i), 10.5 * i});
    }
    void AddMand(const QString& fnr, const QString& firma) {
        db::Table t(mand_);
        t.Open();
        t.AppendRecord({fnr, firma});
    }

    TempFolder dir_;
    QString konto_, mand_;
    QLineEdit edit_;
};

} // namespace

TEST_F(PickListTest, OneRowAnswersWithoutAWindow) {
    AddKonten(3);
    // Should a window open after all, the callback rejects it, so the test fails instead of
    // waiting for a user.
    WhenShown<TFmWahl> guard([](TFmWahl& fm) { fm.reject(); });
    QString value;
    EXPECT_TRUE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE", "knr = '2701'", "KBE", value));
    EXPECT_EQ(value, "Konto 1");
    // Pending events are delivered first, so that a window opened late would still be noticed.
    QApplication::processEvents();
    EXPECT_FALSE(guard.shown());
}

TEST_F(PickListTest, ChoosingARowByKeysAndByClick) {
    AddKonten(5);
    QString value;
    {
        WhenShown<TFmWahl> chooser([](TFmWahl& fm) {
            // End goes to the last of the five rows, 2704, and Return takes it.
            Press(fm.Gr(), Qt::Key_End);
            Press(fm.Gr(), Qt::Key_Return);
        });
        EXPECT_TRUE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE", "", "KNR", value));
        EXPECT_TRUE(chooser.shown());
        EXPECT_EQ(value, "2704");
    }
    {
        WhenShown<TFmWahl> chooser([](TFmWahl& fm) {
            // visualRect answers in viewport coordinates, so the click has to go to the viewport
            // and not to the view. One click on row 2 is enough to choose "Konto 2".
            const QRect row = fm.Gr()->visualRect(fm.Gr()->model()->index(2, 1));
            QTest::mouseClick(fm.Gr()->viewport(), Qt::LeftButton, {}, row.center());
        });
        // This condition starts with WHERE while the one for a single row above does not; both
        // forms have to work.
        EXPECT_TRUE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE", "WHERE knr >= '2700'", "KBE", value));
        EXPECT_EQ(value, "Konto 2");
    }
    {
        WhenShown<TFmWahl> chooser([](TFmWahl& fm) { Press(fm.Gr(), Qt::Key_Escape); });
        // The preset text proves that cancelling leaves the output argument untouched.
        value = "unchanged";
        EXPECT_FALSE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE", "", "KNR", value));
        EXPECT_EQ(value, "unchanged");
    }
}

TEST_F(PickListTest, NineRowsShowEightWithAScrollBar) {
    AddKonten(9);
    int height = 0;
    bool scrollBar = false;
    QString heading;
    QString amount;
    // Everything is read inside the callback, while the form is open, and compared after the call
    // has returned.
    WhenShown<TFmWahl> look([&](TFmWahl& fm) {
        height = fm.height();
        scrollBar = fm.Gr()->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
        heading = fm.Gr()->model()->headerData(1, Qt::Horizontal).toString();
        amount = fm.Gr()->model()->index(0, 2).data().toString();
        fm.reject();
    });
    QString value;
    EXPECT_FALSE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE,KBR", "", "KNR", value));
    // The ninth row adds no height: the window stops at the heading, eight rows and 4 more pixels,
    // and the scroll bar leads to the rest.
    EXPECT_EQ(height, TFmWahl::kHeadingHeight + 8 * TFmWahl::kRowHeight + 4);
    EXPECT_TRUE(scrollBar);
    EXPECT_EQ(heading, "Kontobezeichnung");
    EXPECT_EQ(amount, "-,--"); // a zero amount
}

TEST_F(PickListTest, EmptyTableMissingFileAndNoEdit) {
    QString value = "x";
    WhenShown<TFmWahl> enter([](TFmWahl& fm) { Press(fm.Gr(), Qt::Key_Return); });
    EXPECT_FALSE(TFmWahl::ShowWahl(&edit_, konto_, "KNR,KBE", "", "KNR", value)); // nothing to choose
    EXPECT_EQ(value, "x");

    EXPECT_FALSE(TFmWahl::ShowWahl(&edit_, dir_.file("FEHLT.DBF"), "KNR", "", "KNR", value));
    QLabel label;
    // With one row an edit would get its answer at once, so the two refusals below come from the
    // widget: a label or a null pointer is not accepted.
    AddKonten(1);
    EXPECT_FALSE(TFmWahl::ShowWahl(&label, konto_, "KNR", "", "KNR", value));
    EXPECT_FALSE(TFmWahl::ShowWahl(nullptr, konto_, "KNR", "", "KNR", value));
}

TEST_F(PickListTest, EngineErrorSaysFehler) {
    AddKonten(2);
    // NIX is no field of the table, so the query fails; the scripted OK answers the message box
    // that reports it.
    ScriptedMessages messages({ui::BtnOk});
    QString value;
    EXPECT_FALSE(TFmWahl::ShowWahl(&edit_, konto_, "NIX,KBE", "", "KNR", value));
    EXPECT_EQ(messages.texts(), QStringList({"Fehler"}));
}

TEST(PickListGeometryTest, BelowTheEditOrAboveNearTheBottom) {
    const QSize screen(1280, 1024);
    const QSize list(300, 168);
    // An edit of height 21 at 100 has its last pixel line at 120, and the list starts on that
    // line.
    EXPECT_EQ(WahlGeometry(QRect(100, 100, 120, 21), list, screen), QRect(100, 120, 300, 168));
    // near the bottom: above the edit
    const QRect above = WahlGeometry(QRect(100, 950, 120, 21), list, screen);
    EXPECT_LT(above.bottom(), 950);
    EXPECT_EQ(above.top(), 970 + 1 - 168 - 21 - 1);
    // near the right edge: aligned to it
    EXPECT_EQ(WahlGeometry(QRect(1200, 100, 60, 21), list, screen).right(), 1279);
    // never negative
    EXPECT_EQ(WahlGeometry(QRect(-50, 5, 60, 21), QSize(300, 2000), screen).topLeft(), QPoint(0, 0));
}

TEST(PickListColumnsTest, WidthsAndHeadings) {
    struct Case {
        const char* field;
        int width;
        Qt::Alignment heading;
    } cases[] = {{"BTE", 280, Qt::AlignLeft},   {"KNR", 35, Qt::AlignRight}, {"KART", 30, Qt::AlignHCenter},
                 {"FIRMA", 216, Qt::AlignLeft}, {"KBR", 80, Qt::AlignRight}, {"XYZ", 0, Qt::AlignLeft}};
    for (const auto& c : cases) {
        EXPECT_EQ(WahlColumnOf(c.field).width, c.width) << c.field;
        EXPECT_EQ(WahlColumnOf(c.field).heading, c.heading) << c.field;
    }
}

TEST_F(PickListTest, ClientListOneRowNoRowAndOrder) {
    QString fnr, firma;
    // One guard covers both calls: neither the empty table nor a single client may open a window.
    WhenShown<TFmWahlFNR> guard([](TFmWahlFNR& fm) { fm.reject(); });
    EXPECT_FALSE(TFmWahlFNR::ShowWahlFNR(dir_.path(), "EAFSTAXY.DBF", "FNR,FIRMA", "&Kopieren",
                                         "Mandant wählen", "", fnr, firma));
    AddMand("001", "Huber");
    // The field order is swapped against the first call, yet number and name must still arrive in
    // their own arguments.
    EXPECT_TRUE(TFmWahlFNR::ShowWahlFNR(dir_.path(), "EAFSTAXY.DBF", "FIRMA,FNR", "&Kopieren",
                                        "Mandant wählen", "", fnr, firma));
    EXPECT_EQ(fnr, "001");
    EXPECT_EQ(firma, "Huber");
    QApplication::processEvents();
    EXPECT_FALSE(guard.shown());
}

TEST_F(PickListTest, ClientListWithNameFirstReturnsBoth) {
    AddMand("001", "Zach");
    AddMand("002", "Adler");
    AddMand("003", "Moser");
    QString title, ok, heading;
    WhenShown<TFmWahlFNR> chooser([&](TFmWahlFNR& fm) {
        title = fm.windowTitle();
        ok = fm.BnOk()->text();
        heading = fm.Gr()->model()->headerData(0, Qt::Horizontal).toString();
        fm.Gr()->setCurrentIndex(fm.Gr()->model()->index(1, 0));
        Press(fm.Gr(), Qt::Key_Return);
    });
    QString fnr, firma;
    // The rows were added by number; with FIRMA as the first field the list is sorted by name, so
    // row 1 is the client added last.
    EXPECT_TRUE(TFmWahlFNR::ShowWahlFNR(dir_.path(), "EAFSTAXY.DBF", "FIRMA,FNR", "&Löschen",
                                        "Mandant löschen", "fnr <> '999'", fnr, firma));
    EXPECT_EQ(title, "Mandant löschen");
    EXPECT_EQ(ok, "&Löschen");
    EXPECT_EQ(heading, "Mandantenbezeichnung");
    EXPECT_EQ(firma, "Moser"); // sorted by name: Adler, Moser, Zach
    EXPECT_EQ(fnr, "003");

    WhenShown<TFmWahlFNR> cancel([](TFmWahlFNR& fm) { fm.BnCancel()->click(); });
    EXPECT_FALSE(
        TFmWahlFNR::ShowWahlFNR(dir_.path(), "EAFSTAXY.DBF", "FNR,FIRMA", "&Ok", "x", "", fnr, firma));
}

TEST_F(PickListTest, ClientListEngineErrorReachesTheCaller) {
    QString fnr, firma;
    // TFmWahl shows an engine error in a box and answers false; the client list lets the error
    // out, and ErrorOf turns it into a text.
    EXPECT_FALSE(testsupport::ErrorOf([&] {
                     TFmWahlFNR::ShowWahlFNR(dir_.path(), "FEHLT.DBF", "FNR,FIRMA", "&Ok", "x", "", fnr,
                                             firma);
                 }).isEmpty());
}
