/*
 * Drives the booking form's journal grid, its account, booking-type, goods and filter views, and
 * the filter dialog, and compares what they show with known sums. The base test fixture supplies
 * the table files, client record and folder; four fixed bookings are posted on top, and the
 * expected row numbers and amounts rest on their order and values. Tests change tables or the
 * client record before they open the form, then switch views by action or key and read grid,
 * footer, caption and command states. A scripted message object answers the message boxes and
 * records them, so an empty record also proves that nothing was asked. A derived fixture adds
 * reversing and correcting a row from within a view.
 */
#include "FmBuchFixture.h"

#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/booking/FmBuchJournal.h"
#include "bookkeeping/booking/FmFilter.h"
#include "core/controls/BtnEdit.h"
#include "core/controls/SpinDblEdit.h"
#include "core/frames/FrameBTN2.h"
#include "core/model/PathRec.h"
#include "platform/system/Launcher.h"
#include "platform/system/ScopedEnv.h"
#include "reports/rbFilter.h"
#include "reports/rbReportForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using testsupport::ScriptedMessages;

namespace {

// The booking form's views and journal filter over a year of four bookings of type 01.
class FmBuchViewsTest : public FmBuchTest {
protected:
    // The four bookings are the base data of the tests: rows 0 to 3 in date order, with the
    // January and March bookings reachable as document numbers 0001 and 0003. Adding, removing or
    // reordering one shifts row numbers, sums and balances throughout. The message script covers
    // just the posting and is released at the end, so that a test can install its own.
    void SetUp() override {
        FmBuchTest::SetUp();
        quiet_ = std::make_unique<ScriptedMessages>();
        Book("4000", QDate(2024, 1, 10), "MIETE JÄNNER", "120.00");
        Book("1000", QDate(2024, 2, 5), "Ärztekammer Erlös", "500.00");
        Book("4000", QDate(2024, 3, 1), "MIETE MÄRZ", "80.00");
        Book("5000", QDate(2024, 4, 2), "Einlage", "15.00", kBmmIncome);
        quiet_.reset();
    }

    // Posts straight into the tables through the poster, without the form. A null direction leaves
    // the one that Start gives the entry; "Einlage" passes kBmmIncome and so appears on the income
    // side.
    void Book(const char* knr, const QDate& date, const char* text, const char* gross, QChar bmm = {}) {
        auto e = Start(knr, date, "");
        e.row.BTE = QString::fromUtf8(text);
        if (!bmm.isNull())
            e.SetDirection(bmm);
        e.SetGross(M(gross), true);
        TBuchPoster poster(files_, e.MaxRate());
        poster.PostNew(e.RowToPost(), 0);
    }

    // The grid's texts of a column, row by row.
    static QStringList Column(QTableView* grid, int column) {
        // Reads the display texts, so expectations are written as the user sees them: "1.380,00"
        // with separators, and an empty string where a zero is blank.
        QStringList texts;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            texts << grid->model()->index(r, column).data().toString();
        return texts;
    }
    // The footer is a one-row table with the journal's column numbers, so the same Jc constants
    // address both. The text comes from the model, whether or not the footer is visible.
    static QString Footer(TFmBuch& fm, int column) {
        return fm.GrFooter->model()->index(0, column).data().toString();
    }

    // Runs `inDialog` on the filter dialog once it is shown modally by `open`.
    void WithFilterDialog(const std::function<void()>& open,
                          const std::function<void(TFmFilter&)>& inDialog) {
        // Set by the timer's code and checked after open() has returned; without it a dialog that
        // never appeared would let the test pass with inDialog not run.
        bool seen = false;
        // The timer must be queued before open(): a modal dialog holds that call until it closes,
        // and the timer fires from the dialog's own event loop. The locals are captured by
        // reference, which works because this function is still waiting in open() at that point.
        QTimer::singleShot(0, [&] {
            // The dialog is created inside the form, so there is no pointer to it here; it is
            // found among the top-level widgets by type and visibility.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TFmFilter*>(w); d && d->isVisible()) {
                    seen = true;
                    inDialog(*d);
                }
        });
        // Returns once the dialog is closed, so inDialog has to end by closing it, as the callers
        // do with an OK click.
        open();
        EXPECT_TRUE(seen);
    }

    // Opens the filter result of the bookings whose text holds `text`.
    void FilterByText(TFmBuch& fm, const QString& text) {
        // A plain text matches from the beginning of the booking text: "MIETE" finds "MIETE MÄRZ".
        // A leading "*" would be needed to find it further inside.
        WithFilterDialog([&] { fm.AcFilter->trigger(); },
                         [&](TFmFilter& d) {
                             d.edtBTE->setText(text);
                             d.BnOk->click();
                         });
        // The grid's keys and the focus-dependent commands need the form to be the active window
        // again, and the pending events must be handled before a caller looks at the result.
        testsupport::ActivateWindow(fm); // back from the dialog
        QApplication::processEvents();
    }

    // A kind of journal row and whether the grid offers correction and reversal on it.
    struct RowCase {
        // Names the case in failure messages and takes no part in finding the row.
        const char* kind;
        // Compared with the row's BM1 field; together with the open mark it identifies the kind.
        int bm1;
        bool open; // of the split being entered
        bool correction;
        bool reversal;
    };
    // Moves the focused grid to the first row of each kind and compares the commands.
    void ExpectRowCommands(TFmBuch& fm, const char* state, std::initializer_list<RowCase> cases) {
        // The commands depend on the grid having the focus as well as on the row, so the focus is
        // asserted first; otherwise a disabled command would say nothing about the row.
        auto* grid = Child<QTableView>(fm, "GrJournal");
        grid->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(grid->hasFocus()) << state;
        for (const RowCase& c : cases) {
            int row = -1;
            // Stops at the first match. A row counts as open when its BMZ field is "#", so a
            // finished split head and one still being entered share the same BM1 but are told
            // apart.
            for (int r = 0; r < grid->model()->rowCount() && row < 0; ++r)
                if (fm.Journal()->FieldValue(r, "BM1").toInt() == c.bm1 &&
                    (fm.Journal()->FieldValue(r, "BMZ").toString().trimmed() == "#") == c.open)
                    row = r;
            // A missing kind is reported as a failure, and the loop goes on so that the remaining
            // kinds are still checked.
            if (row < 0) {
                ADD_FAILURE() << state << ": no row " << c.kind;
                continue;
            }
            // Clearing the current index first makes the next call a real change. If the wanted
            // row were already current, Qt would signal nothing and the commands would keep their
            // earlier state.
            grid->setCurrentIndex({});
            grid->setCurrentIndex(grid->model()->index(row, 0));
            EXPECT_EQ(fm.AcKorr->isEnabled(), c.correction) << state << ", " << c.kind << ": Korrektur";
            EXPECT_EQ(fm.AcStorno->isEnabled(), c.reversal) << state << ", " << c.kind << ": Storno";
        }
    }

    // Describes client 001 with 2024 as its only year. No last input is set, so a test of that
    // feature has to add its own record.
    TFilterSetup DialogSetup() {
        TFilterSetup s;
        s.clientText = "001 Testfirma";
        s.buchFile = files_.buch;
        s.belegFile = files_.beleg;
        s.fnr = "001";
        s.year = 2024;
        s.minYear = s.maxYear = 2024;
        s.yearFirst = QDate(2024, 1, 1);
        s.yearLast = QDate(2024, 12, 31);
        return s;
    }

    // Holds an object during SetUp only and is null while a test body runs.
    std::unique_ptr<ScriptedMessages> quiet_;
};

// Checks the untouched journal: visible columns, headings, widths, number formats and the starting
// row.
TEST_F(FmBuchViewsTest, TheJournalStartsWithItsColumnsHeadingsAndWidths) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    QStringList shown, heads;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) {
            // Counted from 1, unlike the Jc constants used as indexes; the numbers 3 and 6 absent
            // from the expected list are hidden columns.
            shown << QString::number(c + 1);
            heads << grid->model()->headerData(c, Qt::Horizontal).toString();
            // A column is at least its defined width and may grow to 100 at most if defined
            // narrower: one of 60 may measure 60 to 100, one of 250 must be exactly 250.
            EXPECT_GE(grid->columnWidth(c), JournalColumnAt(c).width) << c + 1;
            EXPECT_LE(grid->columnWidth(c), std::max(JournalColumnAt(c).width, 100)) << c + 1;
        }
    EXPECT_EQ(shown.join(' '), "1 2 4 5 7 8 9 10 11 12 13");
    EXPECT_EQ(heads, (QStringList{"Datum", "UM", "Beleg", "KtoNr", "Ausgaben", "Einnahmen", "netto", "USt-%",
                                  "", "Steuer", "Buchungstext"}));
    ASSERT_EQ(grid->model()->rowCount(), 4);
    // Expenses stand in JcBBR_H2 and income in JcBBR_H1. A booking fills one of the two and leaves
    // the other blank, so the lists complement each other row by row.
    EXPECT_EQ(Column(grid, JcBBR_H2), (QStringList{"120,00", "", "80,00", ""}));
    EXPECT_EQ(Column(grid, JcBBR_H1), (QStringList{"", "500,00", "", "15,00"}));
    EXPECT_EQ(Column(grid, JcPROZ), (QStringList{"20,00", "20,00", "20,00", ""}))
        << "no tax kind: zero is blank";
    EXPECT_EQ(Column(grid, JcBDA).first(), "10.01.2024");
    EXPECT_EQ(grid->currentIndex().row(), 3) << "the journal stands on its last row";
    EXPECT_FALSE(fm->GrFooter->isVisible());
}

TEST_F(FmBuchViewsTest, HomeAndEndMoveToTheFirstAndLastRow) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    grid->setFocus();
    // Going to the top first matters: the journal opens on its last row, where a Ctrl+End that
    // wrongly moved could not be told from one that did nothing.
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().row(), 0) << "Ctrl+End does nothing";
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    // The status text counts from 1, so row index 3 of four rows reads "4 / 4".
    EXPECT_EQ(fm->StatusText(2), "Datensatz-Nr.: 4 / 4");
    EXPECT_TRUE(fm->AcFilter->isEnabled()) << "the journal's own rows can be filtered";
}

TEST_F(FmBuchViewsTest, TheAccountViewShowsTheTypedAccountWithItsSumsAndBackRestoresTheJournal) {
    ScriptedMessages messages;
    auto fm = Open();
    // The account number stays uncommitted in the edit field, so the view command has to take up
    // the typed text itself.
    Type(*fm, "EdKNR", "4000", false); // typed, not left
    fm->AcKontoView->trigger();
    QApplication::processEvents();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    EXPECT_EQ(fm->LbPage->text(), "Ansicht Konto [4000 Wareneinkauf]");
    EXPECT_EQ(Column(grid, JcKNR), (QStringList{"4000", "4000"}));
    EXPECT_TRUE(grid->hasFocus());
    // With one account in view, the single gross column replaces the pair for income and expenses.
    EXPECT_FALSE(grid->isColumnHidden(JcBBR));
    EXPECT_TRUE(grid->isColumnHidden(JcBBR_H1));
    EXPECT_TRUE(grid->isColumnHidden(JcBBR_H2));
    ASSERT_TRUE(fm->GrFooter->isVisible());
    EXPECT_EQ(Footer(*fm, JcBDA), "Summen");
    EXPECT_EQ(Footer(*fm, JcBTE), "Wareneinkauf");
    // The two bookings at 20 %: 120.00 is 100.00 net and 20.00 tax, 80.00 is 66.67 and 13.33.
    // Together that makes 200.00, 166.67 and 33.33.
    EXPECT_EQ(Footer(*fm, JcBBR), "200,00");
    EXPECT_EQ(Footer(*fm, JcBNE), "166,67");
    EXPECT_EQ(Footer(*fm, JcBST), "33,33");
    EXPECT_EQ(fm->GrFooter->columnWidth(JcBTE), grid->columnWidth(JcBTE)) << "the footer follows the journal";
    testsupport::SavePicture(*fm, "FmBuch_AccountView");

    // Escape in the grid leaves the view and has to undo all of it: caption, footer, row set and
    // the pair of amount columns.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(fm->LbPage->text(), "Journal");
    EXPECT_FALSE(fm->GrFooter->isVisible());
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_FALSE(grid->isColumnHidden(JcBBR_H1));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(FmBuchViewsTest, AnAccountWithoutBookingsSaysSoAndTheEntryStaysUsable) {
    ScriptedMessages messages;
    auto fm = Open();
    // Account 4300 has none of the bookings, so the view would be empty. The form reports this and
    // stays in the journal, with its four rows and the account panel still enabled.
    Type(*fm, "EdKNR", "4300", false);
    fm->AcKontoView->trigger();
    QApplication::processEvents();
    // An ASSERT, because the following lines index the first message and would read past the end
    // of an empty record.
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].text, "Keine Daten vorhanden");
    EXPECT_EQ(messages.asked()[0].caption, "Ansicht");
    EXPECT_EQ(Child<QTableView>(*fm, "GrJournal")->model()->rowCount(), 4);
    EXPECT_TRUE(Child<QWidget>(*fm, "GbKonto")->isEnabled());
}

TEST_F(FmBuchViewsTest, TheBookingTypeViewShowsTheRunningBalanceFromTheOpeningBalance) {
    ScriptedMessages messages;
    auto fm = Open();
    fm->AcBelegView->trigger();
    QApplication::processEvents();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    EXPECT_EQ(fm->LbPage->text(), "Ansicht Belegkreis");
    ASSERT_FALSE(grid->isColumnHidden(JcBSA));
    // The heading has two lines, the second carrying the opening balance of 1,000.00 on which the
    // column's first value builds.
    EXPECT_EQ(grid->model()->headerData(JcBSA, Qt::Horizontal).toString(), "Saldo zum 1.1.\n  1.000,00");
    // 1000.00 - 120.00 + 500.00 - 80.00 + 15.00, in date order
    EXPECT_EQ(Column(grid, JcBSA), (QStringList{"880,00", "1.380,00", "1.300,00", "1.315,00"}));
    testsupport::SavePicture(*fm, "FmBuch_BelegView");
    // The amount breakdown and the VAT number give way to the balance column in this view.
    for (int c : {JcBBR, JcBNE, JcPROZ, JcBSZ, JcBST, JcUID})
        EXPECT_TRUE(grid->isColumnHidden(c)) << c + 1;
    EXPECT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(grid->isColumnHidden(JcBSA));
    // Back in the journal the column is hidden and has its plain heading again, so no opening
    // balance lingers in it.
    EXPECT_EQ(grid->model()->headerData(JcBSA, Qt::Horizontal).toString(), "BSA");
}

TEST_F(FmBuchViewsTest, TheFilterDialogRefusesNoConditionAndKeepsItsFieldsRules) {
    {
        SCOPED_TRACE("nothing chosen: Retry keeps it open, Cancel closes it with no filter");
        // The answers are used up in order: the first OK click gets Retry, the second Cancel. Each
        // block has its own script, which ends with the block before the next one is made.
        ScriptedMessages messages({ui::BtnRetry, ui::BtnCancel});
        TFmFilter dialog(DialogSetup());
        // Shown without a modal loop, so a click returns at once and the dialog's visibility tells
        // whether it accepted, refused or closed.
        dialog.show();
        dialog.BnOk->click();
        EXPECT_TRUE(dialog.isVisible());
        dialog.BnOk->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(messages.texts(), (QStringList{"Keine Bedingungen gesetzt und keine Reihung ausgewählt",
                                                 "Keine Bedingungen gesetzt und keine Reihung ausgewählt"}));
        EXPECT_EQ(messages.asked()[0].caption, "Frage-Filter");
        EXPECT_TRUE(dialog.SqlText().isEmpty());
    }
    {
        SCOPED_TRACE("Hilfe opens the help at the filter's section");
        ScriptedMessages messages;
        const QString helpFile = folder_.path() + "AZUw.html";
        // The file has to exist before CreateYContext runs, since that call looks it up through
        // PathRec.HelpFile.
        testsupport::WriteFile(helpFile, "<html></html>");
        // PathRec and the program starter are shared by the whole test program, so both old values
        // are kept and put back below.
        const QString savedHelp = PathRec.HelpFile;
        PathRec.HelpFile = helpFile;
        ASSERT_FALSE(YContextExists());
        CreateYContext(); // it finds the help file
        ScopedEnv browser("BROWSER", QString("true"));
        std::vector<sys::LaunchRequest> started;
        // Takes the place of starting a real browser: the request is recorded, and true reports a
        // successful start.
        const sys::ProgramStarter previous = sys::SetProgramStarter([&](const sys::LaunchRequest& r) {
            started.push_back(r);
            return true;
        });
        TFmFilter dialog(DialogSetup());
        dialog.show();
        dialog.BnHelp->click();
        // Everything is restored before the first ASSERT, which would otherwise leave the test
        // early with the shared state still changed and a starter that refers to the local list.
        sys::SetProgramStarter(previous);
        PathRec.HelpFile = savedHelp;
        FreeYContext();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
        ASSERT_EQ(started.size(), 1u);
        // The first argument is a file URL whose fragment names the section. value(0) yields an
        // empty string if there are no arguments, so the comparison fails cleanly rather than
        // reading out of range.
        const QUrl shown(started[0].arguments.value(0));
        EXPECT_EQ(shown.toLocalFile(), helpFile);
        EXPECT_EQ(shown.fragment(), "h1015");
    }
    {
        SCOPED_TRACE("a from-date before the year searches all years");
        ScriptedMessages messages;
        TFmFilter dialog(DialogSetup());
        // One December 2023 lies before the year's first day, 1 January 2024, so the dialog ticks
        // "all years" by itself and disables the choice of order.
        dialog.edtDatVon->setDate(QDate(2023, 12, 1));
        EXPECT_TRUE(dialog.ckbAllYear->isChecked());
        EXPECT_FALSE(dialog.findChild<QWidget*>("rgOrder")->isEnabled());
        // A date inside the year takes the tick away again, and the to-date can then not be set
        // earlier than the from-date.
        dialog.edtDatVon->setDate(QDate(2024, 2, 1));
        EXPECT_FALSE(dialog.ckbAllYear->isChecked());
        EXPECT_EQ(dialog.edtDatBis->minimumDate(), QDate(2024, 2, 1));
    }
    {
        SCOPED_TRACE("typed text is upper case, OK gives the filter and its description");
        ScriptedMessages messages;
        TFmFilter dialog(DialogSetup());
        dialog.show();
        // Real key strokes are needed here, as the upper-casing belongs to typing; the form tests
        // that call setText with "*ä" get the text back unchanged.
        QTest::keyClicks(dialog.edtBTE, QString::fromUtf8("miete j"));
        EXPECT_EQ(dialog.edtBTE->text(), QString::fromUtf8("MIETE J"));
        dialog.BnOk->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The typed text becomes a prefix pattern with "%" at its end and is looked for in both
        // text columns.
        EXPECT_EQ(dialog.SqlText(), "WHERE (UPPER(bte) LIKE 'MIETE J%' OR UPPER(bte_2) LIKE 'MIETE J%')");
        EXPECT_TRUE(messages.texts().isEmpty());
    }
}

TEST_F(FmBuchViewsTest, LastInputRestoresEveryFieldInTheSelectedYear) {
    ScriptedMessages messages;
    // The fields hold distinct, recognisable values, so one that was not restored, or was swapped
    // with another, shows up below.
    TFindRec last;
    last.FilterSet = true;
    last.FilterBTE = "MIETE";
    last.FilterBTE2 = "X";
    last.FilterAndOr = 0;
    last.FilterBtrVon = M("10");
    last.FilterBtrBis = M("200");
    last.FilterBetrag = 1;
    last.FilterDatVon = QDate(2023, 3, 1);
    last.FilterDatBis = QDate(2023, 6, 30);
    last.FilterDatum = 1;
    last.FilterOrder = 8;
    TFilterSetup s = DialogSetup();
    // Only the address is handed over, so the record has to outlive the dialog.
    s.lastFind = &last;
    TFmFilter dialog(s);
    ASSERT_TRUE(dialog.BnDefault->isEnabled());
    dialog.BnDefault->click();
    TFindRec got = dialog.Input();
    EXPECT_EQ(got.FilterBTE, "MIETE");
    EXPECT_EQ(got.FilterBTE2, "X");
    EXPECT_EQ(got.FilterAndOr, 0);
    EXPECT_EQ(got.FilterBtrVon, M("10"));
    EXPECT_EQ(got.FilterBtrBis, M("200"));
    EXPECT_EQ(got.FilterBetrag, 1);
    EXPECT_EQ(got.FilterDatum, 1);
    EXPECT_EQ(got.FilterOrder, 8);
    // The stored dates are from 2023 while 2024 is selected. The from-date keeps day and month, 1
    // March, and changes its year; the to-date does not become 30 June 2024 but the last day of
    // the year.
    EXPECT_EQ(got.FilterDatVon, QDate(2024, 3, 1));
    EXPECT_EQ(got.FilterDatBis, QDate(2024, 12, 31)) << "the end of the selected year";

    TFmFilter fresh(DialogSetup());
    EXPECT_FALSE(fresh.BnDefault->isEnabled()) << "no filter confirmed yet";
}

TEST_F(FmBuchViewsTest, TheFilterCommandShowsTheFilteredJournalWithSumsAndRemembersTheInput) {
    ScriptedMessages messages;
    // The form writes the confirmed input and, on printing, the filter into these two records
    // through the pointers in the setup. They are declared before the form and so outlive it.
    TFindRec last;
    TFilter printed;
    auto setup = FormSetup();
    setup.lastFind = &last;
    setup.lastFilter = &printed;
    setup.printFilter = ShowFilterReport;
    TFmBuch fm(setup);
    testsupport::ActivateWindow(fm);
    auto* grid = Child<QTableView>(fm, "GrJournal");
    WithFilterDialog([&] { fm.AcFilter->trigger(); },
                     [&](TFmFilter& d) {
                         // The leading "*" turns the prefix search into a search anywhere in the
                         // text, giving the pattern "%Ä%".
                         d.edtBTE->setText(QString::fromUtf8("*ä"));
                         d.edtBtrVon->SetValue(50);
                         // Button 8 sorts by the gross amount, which appears as ORDER BY bbr in
                         // the filter handed to printing.
                         d.rgOrder->button(8)->setChecked(true);
                         testsupport::SavePicture(d, "FmFilter");
                         d.BnOk->click();
                     });
    QApplication::processEvents();
    EXPECT_EQ(fm.LbPage->text(), "Ansicht Journal gefiltert");
    // "ä" finds the upper-case umlauts in both lines, at least 50.00, by the gross amount's value
    EXPECT_EQ(Column(grid, JcBTE), (QStringList{"MIETE MÄRZ", "MIETE JÄNNER", "Ärztekammer Erlös"}));
    ASSERT_TRUE(fm.GrFooter->isVisible());
    // The gross total adds amounts regardless of direction, 80.00 + 120.00 + 500.00 = 700.00,
    // while the other two columns separate 500.00 income from 200.00 expenses.
    EXPECT_EQ(Footer(fm, JcBBR), "700,00");
    EXPECT_EQ(Footer(fm, JcBBR_H1), "500,00");
    EXPECT_EQ(Footer(fm, JcBBR_H2), "200,00");
    EXPECT_TRUE(grid->toolTip().contains("gereiht : 'Bruttobetarg'")) << grid->toolTip().toStdString();
    // In the filter result, printing takes the place of the filter command.
    EXPECT_TRUE(fm.AcPrint->isVisible());
    EXPECT_FALSE(fm.AcFilter->isVisible());
    // "Drucken" hands the filter over and previews the filtered journal; the focus goes back to the grid.
    // The report reads its appearance from the program's settings file.
    ScopedEnv home{"AZU_HOME", folder_.path() + "home"};
    ScopedEnv config{"AZU_CONFIG_HOME", folder_.path() + "config"};
    InitPathRec(folder_.path() + "bin/AZUw");
    int previews = 0, pages = 0;
    // Replaces the interactive preview, so the test does not wait for a user. The runner counts
    // its calls and reads the page count while the preview object still exists.
    const PreviewRunner previous = SetPreviewRunner([&](rpt::TReportPreview& p) {
        ++previews;
        pages = p.PageCount();
        p.show();
        QApplication::processEvents();
        testsupport::SavePicture(p, "FmBuch-filter-preview");
    });
    fm.AcPrint->trigger();
    // Put back directly after the one call, because the runner refers to this test's local
    // counters.
    SetPreviewRunner(previous);
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pages, 1);
    QApplication::processEvents();
    EXPECT_EQ(fm.focusWidget(), grid);
    // The SQL holds the upper-case form of the search text, whereas the remembered input below
    // keeps "*ä" as entered, so that the dialog can offer it again.
    EXPECT_TRUE(printed.FilterSQL.startsWith("WHERE (UPPER(bte) LIKE '%Ä%' OR UPPER(bte_2) LIKE '%Ä%')"))
        << printed.FilterSQL.toStdString();
    EXPECT_TRUE(printed.FilterSQL.endsWith(" ORDER BY bbr"));
    EXPECT_EQ(printed.FilterHint, grid->toolTip());
    EXPECT_TRUE(last.FilterSet);
    EXPECT_EQ(last.FilterBTE, QString::fromUtf8("*ä"));
    EXPECT_EQ(last.FilterBtrVon, M("50"));
    EXPECT_EQ(last.FilterOrder, 8);

    fm.AcBack->trigger();
    EXPECT_EQ(fm.LbPage->text(), "Journal");
    EXPECT_FALSE(fm.GrFooter->isVisible());
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_TRUE(fm.AcFilter->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsTest, TheGoodsViewShowsTheBookingsWithAnInvoiceDate) {
    ScriptedMessages messages;
    // Gives the January booking an invoice date directly in the table. This and the client flag
    // are set before the form opens, so that its first load already sees them.
    SqlUpdateFile(files_.buch, "bbd = '09.01.2024'", "(bbn = '0001')");
    mand_.FM1 = true;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    // A booking with an invoice date is marked by an asterisk after its booking date in the
    // journal.
    EXPECT_EQ(Column(grid, JcBDA).first(), "10.01.2024*") << "a booking with an invoice date";
    ASSERT_TRUE(fm->AcWarenView->isVisible());
    fm->AcWarenView->trigger();
    QApplication::processEvents();
    EXPECT_EQ(fm->LbPage->text(), "Wareneingangsbuch");
    // The other three bookings have no invoice date and drop out, leaving the one of 120.00 that
    // the footer sums.
    EXPECT_EQ(Column(grid, JcBBD), QStringList{"09.01.2024"});
    EXPECT_FALSE(grid->isColumnHidden(JcBBD));
    EXPECT_FALSE(grid->isColumnHidden(JcBBR));
    EXPECT_TRUE(grid->isColumnHidden(JcBBR_H2));
    // The view's own command is off while the view is shown.
    EXPECT_FALSE(fm->AcWarenView->isEnabled());
    ASSERT_TRUE(fm->GrFooter->isVisible());
    EXPECT_EQ(Footer(*fm, JcBBR), "120,00");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsTest, TheSearchInAllYearsOffersNoCorrectionOrReversal) {
    ScriptedMessages messages;
    const QString dir = folder_.path() + "001/";
    ASSERT_TRUE(CreateYearTables(dir, "001", 2023));
    // The row is inserted directly, as the poster in this test works on the 2024 files. It is an
    // expense of 70.00 with a text that the search for "MIETE" finds.
    SqlInsertFile(dir + BuildClientYearFileName("001", 2023, 'U'),
                  "(JAHR,KNR,BBA,BBN,BDA,BTE,BBR,BBR_H2,BM1,REC_NO) VALUES "
                  "('2023','4000','01','0009','2023-05-02','MIETE ALT',70,70,0,1)");
    auto setup = FormSetup();
    // The form is given a range of two years; with 2024 alone there would be no second year to
    // search.
    setup.minYear = 2023;
    setup.maxYear = 2024;
    TFmBuch fm(setup);
    testsupport::ActivateWindow(fm);
    auto* grid = Child<QTableView>(fm, "GrJournal");
    WithFilterDialog([&] { fm.AcFilter->trigger(); },
                     [&](TFmFilter& d) {
                         d.edtBTE->setText("MIETE");
                         d.ckbAllYear->setChecked(true);
                         d.BnOk->click();
                     });
    QApplication::processEvents();
    EXPECT_EQ(fm.LbPage->text(), "Ansicht Journal alle Jahre gefiltert");
    // The rows of the years are joined in order of time, 2023 before 2024.
    EXPECT_EQ(Column(grid, JcBTE), (QStringList{"MIETE ALT", "MIETE JÄNNER", "MIETE MÄRZ"}));
    for (QAction* a : {fm.AcKorr, fm.AcStorno, fm.AcFilter, fm.AcPrint})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    // In the journal, Return on a row starts a correction. Here it must do nothing, even though
    // the command is merely hidden.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(fm.InCorrection());
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_TRUE(fm.AcKorr->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsTest, CorrectionAndReversalFollowTheKindOfTheCurrentRow) {
    ScriptedMessages messages;
    // Done in the tables before the form opens, so that the journal holds a reversed row and its
    // counter row from the start.
    ReverseBooking(files_, StoredRows().at(0)); // MIETE JÄNNER and its counter row
    auto fm = Open();
    EnterIncomeHead(*fm, "MIETE SAMMEL");
    // A part of 500.00 completes the split, which the following assertion confirms. The later
    // split gets only 300.00 and therefore stays open.
    EnterPart(*fm, "1000", "500,00", "MIETE TEIL");
    ASSERT_FALSE(fm->Entry().SplitActive) << messages.texts().join('|').toStdString();

    // A reversed booking and its counter row offer nothing. A split is reversed as a whole through
    // its head, so a part can be corrected but not reversed.
    ExpectRowCommands(*fm, "journal",
                      {{"ordinary", kBm1Ordinary, false, true, true},
                       {"reversed", kBm1Reversed, false, false, false},
                       {"counter row", kBm1Counter, false, false, false},
                       {"split head", kBm1SplitHead, false, true, true},
                       {"split part", kBm1SplitPart, false, true, false}});

    // the account view filters the journal table: a split head is neither corrected nor reversed there
    fm->AcBack->trigger(); // out of the grid, to the entry row
    Type(*fm, "EdKNR", "9991", false);
    // Page Up in the account field opens the account view, the same one that AcKontoView shows.
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_PageUp);
    QApplication::processEvents();
    ASSERT_EQ(fm->LbPage->text(), "Ansicht Konto [9991 " + fm->Journal()->AccountName(0) + "]");
    ExpectRowCommands(*fm, "account view", {{"split head", kBm1SplitHead, false, false, false}});
    fm->AcBack->trigger();

    // a filter result's rows are corrected but not reversed
    FilterByText(*fm, "MIETE");
    ASSERT_EQ(fm->LbPage->text(), "Ansicht Journal gefiltert");
    // The split head, which can be corrected in the journal, cannot be corrected from a filter
    // result, while its part can.
    ExpectRowCommands(*fm, "filter result",
                      {{"ordinary", kBm1Ordinary, false, true, false},
                       {"reversed", kBm1Reversed, false, false, false},
                       {"split head", kBm1SplitHead, false, false, false},
                       {"split part", kBm1SplitPart, false, true, false}});
    fm->AcBack->trigger();

    // while a split is entered only its own open rows are corrected, and nothing is reversed
    EnterIncomeHead(*fm);
    EnterPart(*fm, "1000", "300,00");
    ASSERT_TRUE(fm->Entry().SplitActive);
    // The open flag separates the two splits: the finished one is locked along with the ordinary
    // rows, and the one being entered allows correction only.
    ExpectRowCommands(*fm, "split entry",
                      {{"ordinary", kBm1Ordinary, false, false, false},
                       {"complete split head", kBm1SplitHead, false, false, false},
                       {"complete split part", kBm1SplitPart, false, false, false},
                       {"open split head", kBm1SplitHead, true, true, false},
                       {"open split part", kBm1SplitPart, true, true, false}});

    // the reversal key follows the same rule
    QTest::keyClick(Child<QTableView>(*fm, "GrJournal"), Qt::Key_Delete);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsTest, ACorrectionFromAFilterResultShowsInTheResultAndItsSums) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    FilterByText(*fm, "MIETE");
    ASSERT_EQ(Column(grid, JcBTE), (QStringList{"MIETE JÄNNER", "MIETE MÄRZ"}));
    ASSERT_EQ(Footer(*fm, JcBBR), "200,00");
    // Row 1 of the result is the March booking of 80.00.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    fm->StartCorrection();
    ASSERT_TRUE(fm->InCorrection());
    Type(*fm, "EdBBR", "90,00");
    // The new text still begins with "MIETE", so the row keeps matching the filter and has to stay
    // in the result under its new text.
    Type(*fm, "EdBTE", "MIETE APRIL");
    Post(*fm);
    EXPECT_FALSE(fm->InCorrection());
    EXPECT_EQ(fm->LbPage->text(), "Ansicht Journal gefiltert");
    EXPECT_EQ(Column(grid, JcBTE), (QStringList{"MIETE JÄNNER", "MIETE APRIL"}));
    EXPECT_EQ(Column(grid, JcBBR_H2), (QStringList{"120,00", "90,00"}));
    // 120.00 + 90.00; the footer is summed again after the correction rather than kept from when
    // the filter was applied.
    EXPECT_EQ(Footer(*fm, JcBBR), "210,00");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Reversals and corrections made in a view: the booking-type view's stored running balances and every
// view's footer follow what was written.
class FmBuchViewsAfterChangesTest : public FmBuchViewsTest {
protected:
    // Reverses the view's row `row` by the grid's Delete key, answering Yes.
    void ReverseRow(TFmBuch& fm, int row) {
        // This inner script takes the one question and its Yes, so the calling test's own script
        // stays empty and can still prove that nothing else was asked.
        ScriptedMessages yes({ui::BtnYes});
        auto* grid = Child<QTableView>(fm, "GrJournal");
        grid->setFocus();
        // The row number counts in the view as shown now. An earlier reversal can have added or
        // removed rows, so callers must recount before the next call.
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QApplication::processEvents();
        QTest::keyClick(grid, Qt::Key_Delete);
        // An ASSERT in a helper ends only the helper; the test goes on and its own comparisons
        // then fail as well.
        ASSERT_EQ(yes.texts().size(), 1) << "the reversal asked";
    }
    // Corrects the gross of the view's row `row`.
    void CorrectRow(TFmBuch& fm, int row, const QString& gross) {
        auto* grid = Child<QTableView>(fm, "GrJournal");
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QApplication::processEvents();
        // Return opens the current row for correction in the entry fields. The assertion after it
        // keeps the amount from being posted as a new booking if that did not happen.
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(fm.InCorrection());
        Type(fm, "EdBBR", gross);
        Post(fm);
        ASSERT_FALSE(fm.InCorrection());
    }
};

TEST_F(FmBuchViewsAfterChangesTest, TheBookingTypeViewsRunningBalancesFollowEachReversalAndCorrection) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    fm->AcBelegView->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Column(grid, JcBSA), (QStringList{"880,00", "1.380,00", "1.300,00", "1.315,00"}));

    // the income of February reversed: its counter row follows it in date order
    ReverseRow(*fm, 1);
    // The form stays in the view after the reversal instead of falling back to the journal.
    EXPECT_EQ(fm->LbPage->text(), "Ansicht Belegkreis");
    EXPECT_EQ(Column(grid, JcBTE).size(), 5);
    // 1000.00 - 120.00 + 500.00 - 500.00 - 80.00 + 15.00
    EXPECT_EQ(Column(grid, JcBSA), (QStringList{"880,00", "1.380,00", "880,00", "800,00", "815,00"}));
    EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>{});
    testsupport::SavePicture(*fm, "FmBuch_BelegViewAfterReversal");

    // March's rent corrected from 80.00 to 100.00
    CorrectRow(*fm, 3, "100,00");
    // Only balances from the corrected row onward change: 880.00 - 100.00 = 780.00, then + 15.00 =
    // 795.00.
    EXPECT_EQ(Column(grid, JcBSA), (QStringList{"880,00", "1.380,00", "880,00", "780,00", "795,00"}));
    EXPECT_EQ(SumsOutOfStep(), std::vector<std::string>{});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsAfterChangesTest, TheAccountViewsFooterFollowsTheAccountsTotals) {
    ScriptedMessages messages;
    auto fm = Open();
    Type(*fm, "EdKNR", "4000", false);
    fm->AcKontoView->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Footer(*fm, JcBBR), "200,00");

    // January's 120.00 reversed: 80.00 left, 66.67 net and 13.33 tax
    ReverseRow(*fm, 0);
    EXPECT_EQ(fm->LbPage->text(), "Ansicht Konto [4000 Wareneinkauf]");
    EXPECT_EQ(Column(Child<QTableView>(*fm, "GrJournal"), JcBBR),
              (QStringList{"120,00", "-120,00", "80,00"}));
    EXPECT_EQ(Footer(*fm, JcBBR), "80,00");
    EXPECT_EQ(Footer(*fm, JcBNE), "66,67");
    EXPECT_EQ(Footer(*fm, JcBST), "13,33");

    // March's 80.00 corrected to 60.00
    CorrectRow(*fm, 2, "60,00");
    // 60.00 at 20 % is 50.00 net and 10.00 tax; the cancelled January pair adds nothing.
    EXPECT_EQ(Footer(*fm, JcBBR), "60,00");
    EXPECT_EQ(Footer(*fm, JcBNE), "50,00");
    EXPECT_EQ(Footer(*fm, JcBST), "10,00");
    EXPECT_EQ(Footer(*fm, JcBTE), "Wareneinkauf");
    EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>{});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(FmBuchViewsAfterChangesTest, TheGoodsViewsFooterSumsTheRowsItStillShows) {
    ScriptedMessages messages;
    // Both bookings of account 4000 get an invoice date, so one is left in the view after the
    // other is reversed.
    SqlUpdateFile(files_.buch, "bbd = '09.01.2024'", "(bbn = '0001')");
    SqlUpdateFile(files_.buch, "bbd = '28.02.2024'", "(bbn = '0003')");
    mand_.FM1 = true;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    fm->AcWarenView->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Column(grid, JcBBD), (QStringList{"09.01.2024", "28.02.2024"}));
    ASSERT_EQ(Footer(*fm, JcBBR), "200,00");

    // the reversed row and its counter row leave the goods receipts
    ReverseRow(*fm, 0);
    EXPECT_EQ(fm->LbPage->text(), "Wareneingangsbuch");
    EXPECT_EQ(Column(grid, JcBBD), QStringList{"28.02.2024"});
    EXPECT_EQ(Footer(*fm, JcBBR), "80,00");
    EXPECT_EQ(Footer(*fm, JcBNE), "66,67");
    EXPECT_EQ(Footer(*fm, JcBST), "13,33");
}

// F9 is the journal command from the entry panel; in the journal it reverses the current booking, as
// Delete does.
TEST_F(FmBuchViewsTest, F9InTheJournalReversesTheCurrentBooking) {
    // Holds a single Yes, for the one question that the second F9 raises; the first F9 must not
    // ask anything.
    ScriptedMessages messages({ui::BtnYes});
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    QTest::keyClick(Child<QWidget>(*fm, "EdKNR"), Qt::Key_F9);
    QApplication::processEvents();
    ASSERT_TRUE(grid->hasFocus()) << "F9 from the entry panel goes to the journal";
    // Entering the journal from the panel lands on the last row, so the test moves to row 0 to
    // reverse the January booking.
    EXPECT_EQ(grid->currentIndex().row(), 3);
    grid->setCurrentIndex(grid->model()->index(0, 0));
    QTest::keyClick(grid, Qt::Key_F9);
    ASSERT_EQ(messages.texts().size(), 1) << "the reversal's question";
    EXPECT_TRUE(messages.texts()[0].startsWith("BUCHUNG ")) << messages.texts()[0].toStdString();
    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), 5u);
    // The stored rows keep their order of writing: the original remains first with its mark
    // changed, and the counter row is appended as the fifth.
    EXPECT_EQ(rows[0].BM1, kBm1Reversed);
    EXPECT_EQ(rows[4].BM1, kBm1Counter);
    EXPECT_EQ(grid->model()->rowCount(), 5) << "the journal shows the counter row";
    EXPECT_TRUE(grid->hasFocus());
}

// The account and goods views show the VAT identification number for an account whose VAT code has no tax.
TEST_F(FmBuchViewsTest, TheAccountAndGoodsViewsShowTheUidForAVatCodeWithoutTax) {
    ScriptedMessages messages;
    SqlUpdateFile(files_.buch, "bbd = '09.01.2024'", "(bbn = '0001')");
    {
        // Posted in its own block before the form opens. The entry carries a VAT number, which the
        // views are to show for account 1200.
        auto e = Start("1200", QDate(2024, 5, 3), "ig Lieferung Müller");
        e.row.UID = "DE123456789";
        e.SetGross(M("300.00"), true);
        TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost(), 0);
    }
    mand_.FM1 = true;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    // Pairs an account with a view, held as a pointer to the form's action member so that one loop
    // can trigger either of them.
    const struct {
        const char* knr;
        QAction* TFmBuch::*view;
        bool uid;
    } cases[] = {
        {"1200", &TFmBuch::AcKontoView, true},
        {"4000", &TFmBuch::AcKontoView, false},
        {"1200", &TFmBuch::AcWarenView, true},
        {"4000", &TFmBuch::AcWarenView, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knr);
        // The goods view is tested with both accounts and expects different results, so the column
        // follows the account entered here and not the view alone.
        Type(*fm, "EdKNR", c.knr);
        ((*fm).*c.view)->trigger();
        QApplication::processEvents();
        ASSERT_NE(fm->LbPage->text(), "Journal");
        EXPECT_EQ(grid->isColumnHidden(JcUID), !c.uid) << fm->LbPage->text().toStdString();
        // The number itself and its full width are checked in the account view; for the goods view
        // the test looks only at the column's visibility.
        if (c.uid && c.view == &TFmBuch::AcKontoView) {
            EXPECT_EQ(Column(grid, JcUID), QStringList{"DE123456789"});
            EXPECT_GE(grid->columnWidth(JcUID), grid->fontMetrics().horizontalAdvance("DE123456789"))
                << "the number shows whole";
            testsupport::SavePicture(*fm, "FmBuch_AccountViewUid");
        }
        // Returning to the journal resets the column, so each case starts from the same state.
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_TRUE(grid->isColumnHidden(JcUID)) << "back in the journal";
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

// Every page caption shows whole at the form's smallest size, beside the tool bar and the account panel.
TEST_F(FmBuchViewsTest, ThePageCaptionsShowWholeAtTheSmallestSize) {
    ScriptedMessages messages;
    // The long account name makes the account view's caption long, the hardest case for the space
    // beside the tool bar. The booking below is needed because an account without bookings gets a
    // message instead of a view.
    AddAccount("4400", "Instandhaltung Geschäftsräume", "A", "2", "V", "0", "2", "", false);
    Book("4400", QDate(2024, 4, 9), "Reparatur Tür", "55.00");
    SqlUpdateFile(files_.buch, "bbd = '09.01.2024'", "(bbn = '0001')");
    const QString dir = folder_.path() + "001/";
    // The search in all years needs tables for 2023 too; they may stay empty, as only the caption
    // matters here.
    ASSERT_TRUE(CreateYearTables(dir, "001", 2023));
    mand_.FM1 = true;
    auto setup = FormSetup();
    setup.minYear = 2023;
    setup.maxYear = 2024;
    TFmBuch fm(setup);
    testsupport::ActivateWindow(fm);
    fm.resize(fm.minimumSize());
    auto* grid = Child<QTableView>(fm, "GrJournal");
    // Expects a view to be open and leaves it with Escape, so every call ends in the journal and
    // the next command can start from there.
    const auto expectWhole = [&](const QString& caption, const char* picture) {
        QApplication::processEvents();
        ASSERT_EQ(fm.LbPage->text(), caption);
        EXPECT_TRUE(fm.LbPage->isVisible());
        EXPECT_GE(fm.LbPage->width(), fm.LbPage->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString() << " is cut at a form width of " << fm.width();
        // the grid's headings too (drawn bold)
        QFont bold = grid->horizontalHeader()->font();
        bold.setBold(true);
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            // Only the first line of a heading is measured; for the running balance that is the
            // part before the line break, without the opening balance.
            const QString head = grid->model()->headerData(c, Qt::Horizontal).toString().section('\n', 0, 0);
            if (!grid->isColumnHidden(c)) {
                EXPECT_GE(grid->columnWidth(c), QFontMetrics(bold).horizontalAdvance(head))
                    << caption.toStdString() << ": heading " << head.toStdString();
            }
        }
        testsupport::SavePicture(fm, picture);
        QTest::keyClick(grid, Qt::Key_Escape);
        EXPECT_EQ(fm.LbPage->text(), "Journal") << "back from " << caption.toStdString();
    };
    Type(fm, "EdKNR", "4400", false);
    fm.AcKontoView->trigger();
    expectWhole(QString::fromUtf8("Ansicht Konto [4400 Instandhaltung Geschäftsräume]"),
                "FmBuch_caption_konto");
    fm.AcBelegView->trigger();
    expectWhole("Ansicht Belegkreis", "FmBuch_caption_beleg");
    fm.AcWarenView->trigger();
    expectWhole("Wareneingangsbuch", "FmBuch_caption_waren");
    FilterByText(fm, "MIETE");
    expectWhole("Ansicht Journal gefiltert", "FmBuch_caption_filter");
    WithFilterDialog([&] { fm.AcFilter->trigger(); },
                     [&](TFmFilter& d) {
                         d.edtBTE->setText("MIETE");
                         d.ckbAllYear->setChecked(true);
                         d.BnOk->click();
                     });
    // The form has to be active again after the dialog so that the Escape key in the check reaches
    // the grid. FilterByText does this itself, but this dialog was run directly.
    testsupport::ActivateWindow(fm);
    expectWhole("Ansicht Journal alle Jahre gefiltert", "FmBuch_caption_alle");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

} // namespace

// Correction and reversal are the journal's: when the grid gives up the focus to another control of the form,
// they go off and the entry row comes back.
TEST_F(FmBuchViewsTest, LeavingTheGridTurnsCorrectionAndReversalOffAndTheEntryOn) {
    ScriptedMessages messages;
    auto fm = Open();
    auto* grid = Child<QTableView>(*fm, "GrJournal");
    QWidget* other = fm->FrBTN->BnCls();
    // The second round shows that returning to the grid switches the commands on again and that
    // the change works repeatedly.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        grid->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(grid->hasFocus());
        // Row 0 is an ordinary booking, for which both commands are allowed, so that any later
        // change comes from the focus and not from the row.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        EXPECT_TRUE(fm->AcKorr->isEnabled());
        EXPECT_TRUE(fm->AcStorno->isEnabled());
        // While the grid has the focus the entry row is disabled; exactly one of the two sides is
        // usable at a time.
        EXPECT_FALSE(Child<QWidget>(*fm, "EdKNR")->isEnabled());
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(other->hasFocus());
        EXPECT_TRUE(Child<QWidget>(*fm, "EdKNR")->isEnabled());
        EXPECT_FALSE(fm->AcKorr->isEnabled());
        EXPECT_FALSE(fm->AcStorno->isEnabled());
    }
}
