/*
 * Drives the reorganisation dialog against real year tables of client 001: how the kind of run
 * sets up its controls, how it looks halfway through, and what a finished, a stopped and a
 * self-starting run leave behind. The fixture writes three years of tables with a row to repair in
 * each and gives the dialog callbacks that work on the fixture's own members. Runs are judged from
 * two sides: the dialog's labels, lights and result, and the ".OLD" copies on disk, which tell
 * which years were worked on.
 */
#include "core/model/PathRec.h"
#include "platform/db/TableReplace.h"
#include "support/WhenShown.h"
#include "yearend/FmReorg.h"
#include "yearend/YearEndFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>
#include <vector>

namespace {

// The callbacks from Choice() keep a pointer to the fixture, so a form must not outlive its test.
// gtest builds a new fixture for each test, so a changed years_ or clients_ does not reach the
// next one.
class FmReorgTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        for (int year : years_) {
            ASSERT_TRUE(CreateYearTables(ClientDir(), "001", year));
            // a booking without its sort key: each year has a row for the run to put right, so its
            // bookings are kept as ".OLD" when it runs
            auto u = db::DbfFile::Open(Buch(year));
            // One null value per field of the table; fields not named below, the sort key among
            // them, stay null.
            std::vector<QVariant> values(u->fields().size());
            // Only the first pair spells out its type; the braced ones after it are converted to
            // that type.
            for (const auto& [field, value] : {std::pair{"KNR", "9999"},
                                               {"BBA", "AA"},
                                               {"BBN", "0001"},
                                               {"BM1", "0"},
                                               {"BBR", "1.00"},
                                               {"BBR_SPL", "1.00"}})
                values[size_t(u->FieldIndex(field))] = QString::fromLatin1(value);
            // Set apart from the loop because it is a QDate, not text; the 2022 table gets 5
            // January 2022.
            values[size_t(u->FieldIndex("BDA"))] = QDate(year, 1, 5);
            u->Append(values);
        }
    }

    QString Buch(int year) const { return ClientDir() + BuildClientYearFileName("001", year, u'U'); }

    // clients_ and the two limit years are copied here, so a test sets them before the call. The
    // lambdas read years_ and chosenYear_ when they are called, and so see a year picked through
    // selectYear.
    TReorgChoice Choice() {
        TReorgChoice c;
        c.selector.dataFolder = DataDir();
        c.selector.tempFolder = PathRec.TempDir;
        c.selector.clientCount = clients_;
        c.selector.current = [this] { return TReorgClient{"001", ClientDir(), years_, chosenYear_}; };
        c.selector.selectYear = [this](int y) { chosenYear_ = y; };
        // Does nothing, so current keeps answering client 001 even when clients_ is 7.
        c.selector.selectClient = [](int) {};
        c.selector.updateMaster = [] {};
        c.headerText = [this] { return QStringLiteral(" 001 Alpha GmbH  [%1]").arg(chosenYear_); };
        // Relies on years_ running from newest to oldest.
        c.oldestYear = years_.last();
        c.newestYear = years_.first();
        c.restore = [this] { ++restored_; };
        return c;
    }

    QList<int> years_{2024, 2023, 2022};
    int chosenYear_ = 2024;
    int clients_ = 1;
    int restored_ = 0;
};

TEST_F(FmReorgTest, TheKindsSetTheWindowUp) {
    // killTicked also stands for the bold font of ckbKill, and masterStep for the sixth step
    // label.
    const struct {
        int kind;
        int clients;
        const char* caption;
        bool allShown, allTicked, killTicked, killEnabled, masterStep;
        const char* counter;
    } cases[] = {
        {ReorgReversals, 1, "Reorganisation", false, false, true, true, false, ""},
        {ReorgYear, 1, "Reorganisation", true, false, false, true, false, ""},
        {ReorgAllYears, 1, "Reorganisation", true, true, false, true, false, ""},
        {ReorgAllClients, 1, "Reorganisation von einem MANDANTEN", false, true, false, false, true,
         "Mandant 1 von 1"},
        {ReorgAllClients, 7, "Reorganisation von allen 7 MANDANTEN", false, true, false, false, true,
         "Mandant 1 von 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        clients_ = c.clients;
        TFmReorg form(nullptr, c.kind, false, Choice());
        // isVisible() is false for children of a window not yet shown, so the form is shown before
        // the checks.
        form.show();
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(form.ckbAll->isVisible(), c.allShown);
        EXPECT_EQ(form.ckbAll->isChecked(), c.allTicked);
        EXPECT_EQ(form.ckbAll->text(), "Alle Jahre von 2022 bis 2024");
        EXPECT_TRUE(form.ckbAll->isEnabled());
        EXPECT_EQ(form.ckbKill->isChecked(), c.killTicked);
        EXPECT_EQ(form.ckbKill->isEnabled(), c.killEnabled);
        EXPECT_EQ(form.ckbKill->font().bold(), c.killTicked);
        EXPECT_EQ(form.LbStep[5]->isVisible(), c.masterStep);
        EXPECT_EQ(form.LbCountMand->text(), QString::fromUtf8(c.counter));
        EXPECT_EQ(form.LbYear->text(), "");
        EXPECT_EQ(form.findChild<QLabel*>("LbFNr")->text(), " 001 Alpha GmbH  [2024]");
        for (int i = 0; i < 6; ++i) {
            EXPECT_FALSE(form.ShRed[size_t(i)]->isVisible());
            EXPECT_FALSE(form.ShGreen[size_t(i)]->isVisible());
        }
        EXPECT_GE(form.height(), 393);
        EXPECT_FALSE(form.LbEsc->isVisible());
    }
    // A single year: the box cannot be ticked.
    years_ = {2024};
    // Oldest and newest year are now both 2024, hence the caption "von 2024 bis 2024".
    TFmReorg single(nullptr, ReorgYear, false, Choice());
    EXPECT_FALSE(single.ckbAll->isEnabled());
    EXPECT_EQ(single.ckbAll->text(), "Alle Jahre von 2024 bis 2024");
}

TEST_F(FmReorgTest, TheWindowAsDrawn) {
    clients_ = 3;
    TFmReorg form(nullptr, ReorgAllClients, false, Choice());
    form.show();
    // No run is started: the state is set by hand as if three steps were done and the fourth, lit
    // red below, were in hand.
    for (int i = 0; i < 6; ++i)
        form.ShGreen[size_t(i)]->setVisible(i < 3);
    form.ShRed[3]->show();
    form.LbStepFile[1]->setText("A001Y24P.DBF");
    form.LbStepFile[2]->setText("A001Y24R.DBF");
    form.LbStepFile[3]->setText("A001Y24O.DBF");
    form.LbYear->setText("Bearbeitetes Jahr 2024");
    form.PbRows->setValue(40);
    // Lets pending layout and paint events through before the picture is taken and positions are
    // compared.
    QApplication::processEvents();
    const QString png = testsupport::SavePicture(form, "FmReorg");
    EXPECT_FALSE(png.isEmpty());
    // nothing overlaps: the steps stand one below the other, the buttons side by side
    for (int i = 1; i < 6; ++i)
        EXPECT_GE(form.LbStep[size_t(i)]->y(), form.LbStep[size_t(i - 1)]->geometry().bottom());
    // right() is x + width - 1: a button at 10, 80 wide, ends at 89, so a neighbour at 90 passes.
    EXPECT_GT(form.BnClose->x(), form.BnOk->geometry().right());
    EXPECT_EQ(form.BnOk->text(), "&Start");
    EXPECT_EQ(form.BnClose->text(), QString::fromUtf8("&Schließen"));
}

TEST_F(FmReorgTest, AOneYearRunShowsItsStepsAndCloses) {
    TFmReorg form(nullptr, ReorgYear, false, Choice());
    form.show();
    EXPECT_TRUE(form.Start());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The finished run has closed the dialog, so isVisible() would be false; isVisibleTo() asks
    // whether the light would show if the form did.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(form.ShGreen[size_t(i)]->isVisibleTo(&form)) << i;
    EXPECT_FALSE(form.ShGreen[5]->isVisibleTo(&form));
    EXPECT_EQ(form.LbStepFile[4]->text(), "A001Y24U.DBF");
    EXPECT_TRUE(QFile::exists(db::OldCopyPath(Buch(2024))));
    // 2023 has a row to repair as well, so a missing copy shows that the run left that year alone.
    EXPECT_FALSE(QFile::exists(db::OldCopyPath(Buch(2023))));
}

TEST_F(FmReorgTest, EscAsksAndAStoppedRunOverAllYearsFinishesItsYearAndStaysOpen) {
    TFmReorg form(nullptr, ReorgAllYears, false, Choice());
    form.show();
    // Esc during the first year: No goes on, Yes stops after the year in hand.
    testsupport::ScriptedMessages boxes({ui::BtnNo, ui::BtnYes});
    QTimer esc;
    QObject::connect(&esc, &QTimer::timeout, [&] {
        // Presses Esc only while a year is in hand, and no more once both scripted answers are
        // used up.
        if (form.LbYear->text().startsWith("Bearbeitetes Jahr") && boxes.asked().size() < 2 &&
            form.IsRunning())
            QTest::keyClick(&form, Qt::Key_Escape);
    });
    // A zero timer fires whenever events are processed, so Esc can arrive only if Start() handles
    // events while it works.
    esc.start(0);
    const bool complete = form.Start();
    esc.stop();
    EXPECT_FALSE(complete);
    // Fatal, because the first question is read right after it.
    ASSERT_GE(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, "Vorgang wirklich abbrechen");
    EXPECT_EQ(boxes.asked()[0].caption, "Reorganisation..");
    EXPECT_EQ(boxes.asked()[0].defaultButton, ui::BtnNo);
    EXPECT_FALSE(form.IsRunning());
    EXPECT_FALSE(form.AcAbort->isEnabled());
    EXPECT_TRUE(form.isVisible()) << "a stopped run over several years stays open";
    EXPECT_TRUE(form.BnClose->isEnabled());
    EXPECT_EQ(form.LbYear->text(), "Abgebrochen");
    // the oldest year first; at most the years until the stop are done, the newest not
    EXPECT_TRUE(QFile::exists(db::OldCopyPath(Buch(2022))));
    // 2023 is not checked, since whether it was done depends on when the second Esc came.
    EXPECT_FALSE(QFile::exists(db::OldCopyPath(Buch(2024))));
    EXPECT_EQ(chosenYear_, 2024) << "the chosen year given back";
}

TEST_F(FmReorgTest, ShowReorgStartsByItselfAndGivesTheChoiceBack) {
    // Nobody calls Start() here; the true makes the dialog begin by itself.
    EXPECT_TRUE(ShowReorg(nullptr, ReorgAllYears, true, Choice()));
    EXPECT_EQ(restored_, 1);
    for (int year : years_)
        EXPECT_TRUE(QFile::exists(db::OldCopyPath(Buch(year)))) << year;
}

} // namespace
