/*
 * Drives the evaluation dialog TFmAswAZU from its menu tags to finished PDF files and checks
 * pages, periods, options, stored settings and layout. The fixture writes bookings for client
 * "001", activates the main window and builds dialogs from its AswChoice, with the tag set before
 * Init. Modal steps are replaced through runner hooks, which count previews, print into a PDF or
 * press buttons in a picker; each hook returns the runner it replaces, and that one has to be put
 * back. Results are read from the dialog's Options, from the words of written PDFs, or from tables
 * and INI files reopened on disk.
 */
#include "core/controls/BtnEdit.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/SpinDblEdit.h"
#include "core/frames/FrameBELEG.h"
#include "core/frames/FrameBTN5.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/RegIni.h"
#include "platform/db/Table.h"
#include "platform/report/ReportOutput.h"
#include "reports/FmAswAZU.h"
#include "reports/JournalFixture.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "vat/B_UStSum.h"
#include <QComboBox>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// The main window on the fixture's data folder, client "001" with bookings in 2024 and 2023.
class AswDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        AppendBookings(ClientDir("001"), "001", 2024, FixtureYear2024());
        // 2023 gets one booking in July and 2024 the fixture's eight, so a test can tell the years
        // by their counts, 1 against 8, and a comparison of the first half-years finds nothing in
        // 2023. The bookings are on disk before the window is made and activated.
        AppendBookings(
            ClientDir("001"), "001", 2023,
            {{"4000", "01", "0001", QDate(2023, 7, 1), "07", "Erlös Juli", 50.00, "U", 8.33, 0, 20.00}});
        fm_ = std::make_unique<TFmMainAZU>();
        fm_->FormActivate();
        ASSERT_EQ(fm_->FNr(), "001");
        ASSERT_EQ(fm_->ActYear(), 2024);
        // The preview is only counted and not shown. The print runner below writes a real PDF
        // before it counts, so a test can check both that printing took place and what was
        // printed.
        previousPreview_ = SetPreviewRunner([this](rpt::TReportPreview&) { ++previews_; });
        previousPrint_ = SetPrintRunner([this](rpt::Report& report, QWidget*) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(tmp_.path() + "printed.pdf");
            rpt::PrintToPrinter(report, printer);
            ++prints_;
            return true;
        });
    }
    void TearDown() override {
        // The lambdas use members of this fixture, so the old runners return before anything is
        // taken down. The window goes before the base class ends its own set-up.
        SetPreviewRunner(previousPreview_);
        SetPrintRunner(previousPrint_);
        fm_.reset();
        MainWindowFixture::TearDown();
    }

    // A dialog made as the menu makes it, not shown.
    std::unique_ptr<TFmAswAZU> Open(int tag) {
        auto d = std::make_unique<TFmAswAZU>(fm_->AswChoice());
        // Init chooses the page by this tag, so it has to be set between construction and Init.
        d->ShowTag = tag;
        d->Init();
        return d;
    }

    // A dialog as Open makes it, with the optional pages (form codes, goods receipts, beverage tax, chamber
    // levy) offered or not.
    std::unique_ptr<TFmAswAZU> OpenOffering(int tag, bool optionalPages) {
        TAswChoice choice = fm_->AswChoice();
        // Only this copy of the choice is changed, so other dialogs of the same window keep their
        // own answer. The flag is captured by value because the dialog can ask after this method
        // has returned.
        choice.offers = [optionalPages](const QString&) { return optionalPages; };
        auto d = std::make_unique<TFmAswAZU>(choice);
        d->ShowTag = tag;
        d->Init();
        return d;
    }

    // The booking type "01" "Kassa" of 2024, keeping a balance from `openingBalance`; answers the table's
    // path.
    QString AddKassa(double openingBalance) {
        const QString beleg = ClientDir("001") + BuildClientYearFileName("001", 2024, 'R');
        db::Table t(beleg);
        t.Open();
        t.Append();
        t.SetFieldValue("BBA", "01");
        t.SetFieldValue("ABE_LANG", "Kassa");
        // With this flag set the type keeps a balance, which the dialog reports as BelegWithSaldo,
        // and ASA_A is the amount the balance starts from on 1 January. The tests call this before
        // they open a dialog, so the type is in the table when the chooser is filled.
        t.SetFieldValue("AART", true);
        t.SetFieldValue("ASA_A", openingBalance);
        t.Post();
        return beleg;
    }

    std::unique_ptr<TFmMainAZU> fm_;
    int previews_ = 0;
    int prints_ = 0;
    PreviewRunner previousPreview_;
    PrintRunner previousPrint_;
};

} // namespace

TEST_F(AswDialogTest, JournalMenuItemOpensTheJournalPage) {
    // Optional, because the expected page is 0: a plain int starting at 0 could not tell a dialog
    // on the first page from a menu item that opened none.
    std::optional<int> page;
    QString caption;
    // The runner stands in for showing the dialog, so trigger() returns without waiting for a
    // user. The expectations run inside it, while the menu's dialog is alive.
    AswDialogRunner previous = SetAswDialogRunner([&](TFmAswAZU& d) {
        page = d.PageControl->currentIndex();
        caption = d.windowTitle();
        EXPECT_EQ(d.SelYear, 2024);
        EXPECT_EQ(d.PrevYear, 2023);
        EXPECT_EQ(d.YearCurrency, "EUR");
        EXPECT_EQ(d.BuchCount, 8);
    });
    QAction* item = fm_->Action("M_Journal");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Journal...");
    item->trigger();
    // Put back before the assertion on the page, which leaves the test when it fails; the lambda
    // refers to local variables that are gone by then.
    SetAswDialogRunner(previous);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, 0);
    EXPECT_EQ(caption, "Auswertungen");
    EXPECT_FALSE(boxes_.texts().join("|").contains(QString::fromUtf8("nicht verfügbar")));
}

TEST_F(AswDialogTest, MenuTagsChooseTheirPages) {
    // Pairs of menu tag and page index. The tags follow no formula, 206 opening page 4 and 208
    // page 5, so a page moved or inserted in the dialog has to be matched here.
    const std::pair<int, int> tags[] = {{203, 1}, {206, 4}, {208, 5}, {214, 6}, {223, 10}, {605, 13}};
    for (const auto& [tag, page] : tags) {
        auto d = Open(tag);
        EXPECT_EQ(d->PageControl->currentIndex(), page) << tag;
    }
}

TEST_F(AswDialogTest, PreviewPrintAndExportOfTheJournal) {
    auto d = Open(201);
    ASSERT_TRUE(d->FrBTN5->BnPrev()->isEnabled());
    d->FrBTN5->BnPrev()->click();
    EXPECT_EQ(previews_, 1);

    d->FrBTN5->BnPrnt()->click();
    EXPECT_EQ(prints_, 1);
    const QString printed = PdfText(tmp_.path() + "printed.pdf");
    EXPECT_TRUE(printed.contains("Wareneinkauf EU"));
    EXPECT_TRUE(printed.contains("Summe Umsatzsteuer [U]"));

    // Export: the PDF switch, then the export button; the file bears the page's name, client and year.
    const QString exportDir = tmp_.path() + "export/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    // The folder comes from this path and the file name from the dialog: switching to PDF turns
    // "export/x.PDF" into "export/Journ-001-2024.PDF". The path is therefore set before the switch
    // is clicked.
    d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
    d->FrBTN5->CkbPDF()->click();
    EXPECT_FALSE(d->FrBTN5->BnPrev()->isEnabled());
    ASSERT_TRUE(d->FrBTN5->BnExport()->isEnabled());
    EXPECT_EQ(d->FrBTN5->EdPathFile()->text(), exportDir + "Journ-001-2024.PDF");
    d->FrBTN5->BnExport()->click();
    const QString pdf = exportDir + "Journ-001-2024.PDF";
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Journal"));
    EXPECT_TRUE(text.contains("Sammelrechnung"));
    // The whole list is compared, so one more message of any kind fails the test as well as a
    // missing one.
    EXPECT_EQ(boxes_.texts(), QStringList{QStringLiteral("Die Datei '%1' wurde geschrieben.").arg(pdf)});

    // The recipient is kept per client.
    EXPECT_EQ(ReadIniValue(fm_->DatIniFile(), "FmAswAZU_EMail", QString()).toString(), "office@");
}

TEST_F(AswDialogTest, DialogOptionsReachTheJournal) {
    auto d = Open(201);
    d->ckbEingJour->setChecked(true);
    // Choosing the date radio comes first, as the two date edits belong to that choice. The range
    // from 10 March to 5 April then has to keep two bookings and drop the office supplies, which
    // shows that the dates reach the exported report and not just the options.
    d->RbDatum->click();
    ASSERT_TRUE(d->RbDatum->isChecked());
    d->edVON->setDate(QDate(2024, 3, 10));
    d->edBIS->setDate(QDate(2024, 4, 5));
    const TAswOptions o = d->Options();
    EXPECT_EQ(o.period, TPeriodKind::Datum);
    EXPECT_TRUE(o.eingJour);
    EXPECT_EQ(o.pathMand, ClientDir("001"));
    const QString exportDir = tmp_.path() + "ex2/";
    QDir().mkpath(exportDir);
    d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
    d->FrBTN5->CkbPDF()->click();
    d->FrBTN5->BnExport()->click();
    const QString text = PdfText(exportDir + "Journ-001-2024.PDF");
    EXPECT_TRUE(text.contains("Eingabejournal"));
    EXPECT_TRUE(text.contains("Wareneinkauf EU"));
    EXPECT_TRUE(text.contains("Einfuhr Maschine"));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Büromaterial")));
}

TEST_F(AswDialogTest, ThePeriodDatesTakeAWholeTypedDate) {
    testsupport::ScriptedMessages messages;
    auto d = Open(201);
    d->RbDatum->click();
    ASSERT_TRUE(d->RbDatum->isChecked());
    // Three ways to type a date: eight digits without dots, single digits with a two-digit year,
    // where "3.2.24" becomes 3 February 2024, and the full form with dots.
    const struct {
        QDateEdit* edit;
        const char* keys;
        QDate date;
    } cases[] = {
        {d->edVON, "15112024", QDate(2024, 11, 15)},
        {d->edVON, "3.2.24", QDate(2024, 2, 3)},
        {d->edBIS, "20.11.2024", QDate(2024, 11, 20)},
    };
    for (const auto& c : cases) {
        // A start date that no case expects, so an edit that ignored the typing would fail.
        c.edit->setDate(QDate(2024, 10, 5));
        c.edit->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Selecting everything makes the keys replace the old date instead of being inserted into
        // it. The Tab afterwards leaves the edit, and leaving is what makes it take over the text.
        QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.edit, c.keys);
        QTest::keyClick(c.edit, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(c.edit->date(), c.date) << c.keys;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    // Anything that is no date is refused with a message, the date unchanged.
    d->edBIS->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(d->edBIS, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d->edBIS, "31.02.2024");
    QTest::keyClick(d->edBIS, Qt::Key_Tab);
    QApplication::processEvents();
    // The date is still the one from the last case of the loop. February has no 31st, so the text
    // is refused as a whole and not moved on to 2 March.
    EXPECT_EQ(d->edBIS->date(), QDate(2024, 11, 20));
    EXPECT_EQ(messages.texts().size(), 1);
}

TEST_F(AswDialogTest, DateChoiceOnlyWhereTheReportFiltersByDates) {
    auto d = Open(201);
    d->RbDatum->click();
    ASSERT_TRUE(d->RbDatum->isChecked());
    // The VAT page is computed by months: the date radio hands its selection on.
    d->PageControl->setCurrentIndex(5);
    EXPECT_FALSE(d->RbDatum->isEnabled());
    EXPECT_FALSE(d->RbDatum->isChecked());
    EXPECT_FALSE(d->edVON->isEnabled());
    // Disabling the radio is not enough: had it stayed chosen, the options would still carry a
    // date range into a report that is computed by months. The test leaves open which period takes
    // over.
    EXPECT_NE(d->Options().period, TPeriodKind::Datum);
    d->PageControl->setCurrentIndex(0);
    EXPECT_TRUE(d->RbDatum->isEnabled());
}

TEST_F(AswDialogTest, BalanceListBookingTypeBookAndGoodsBookPreview) {
    AddKassa(1000.00);
    const std::pair<int, int> pages[] = {{214, 6}, {216, 7}, {218, 8}};
    for (const auto& [tag, page] : pages) {
        auto d = Open(tag);
        d->PageControl->setCurrentIndex(page);
        // The counter runs on through the loop, so each page is measured by the difference. The
        // messages are part of the failure text because a refused report explains itself there.
        const int before = previews_;
        d->FrBTN5->BnPrev()->click();
        EXPECT_EQ(previews_, before + 1) << tag << ": " << boxes_.texts().join("|").toStdString();
    }
    EXPECT_TRUE(boxes_.texts().isEmpty()) << boxes_.texts().join("|").toStdString();

    // The options of the pages reach the reports.
    auto d = Open(218);
    d->PageControl->setCurrentIndex(8);
    d->EdWBNum->setValue(57);
    d->EdMinWKNR->setValue(5000);
    d->ckbGrupSal->setChecked(true);
    d->RgKtoArt->SetItemIndex(2);
    d->ckbWith0Saldo->setChecked(true);
    TAswOptions o = d->Options();
    EXPECT_EQ(o.wbNum, 57);
    EXPECT_EQ(o.minWKnr, 5000);
    // Not set above, so this is the upper limit's default, next to a lower limit of 5000 that was
    // set.
    EXPECT_EQ(o.maxWKnr, 9990);
    EXPECT_TRUE(o.grupSal);
    EXPECT_EQ(o.ktoArt, 2);
    EXPECT_TRUE(o.with0Saldo);
    EXPECT_FALSE(o.euroSal) << "a euro year";
}

TEST_F(AswDialogTest, BookingTypePageTakesExactDates) {
    AddKassa(1000.00);
    auto d = Open(216);
    d->FrBELEG0->cbxBBA->setCurrentIndex(0);
    ASSERT_TRUE(d->BelegWithSaldo);
    ASSERT_TRUE(d->RbDatum->isEnabled());
    d->RbDatum->click();
    d->edVON->setDate(QDate(2024, 1, 16));
    // The receipt of 15 January lies before the first day.
    EXPECT_EQ(d->LbSaldo->text(), "Saldo 16.1.2024");
    // The balance before the first chosen day is the opening balance plus what moved earlier in
    // the year: 1000.00 and the 120.00 received on 15 January give 1120.00. A start on 1 January
    // would show 1000.00.
    EXPECT_DOUBLE_EQ(d->edtASA_H->value(), 1120.00);
    EXPECT_EQ(d->Options().PeriodFirstDay(), QDate(2024, 1, 16));
    // Not the first of January: leaving the edit keeps the type's opening balance.
    d->edtASA_H->setValue(5.00);
    // setValue alone does not count as leaving the edit, so the signal that would trigger the
    // storing is sent by hand. The table is then opened anew, to read what is on disk and not what
    // the dialog holds.
    emit d->edtASA_H->editingFinished();
    db::Table t(ClientDir("001") + BuildClientYearFileName("001", 2024, 'R'));
    t.Open();
    ASSERT_TRUE(t.Locate("BBA", "01"));
    EXPECT_DOUBLE_EQ(t.AsFloat("ASA_A"), 1000.00);
}

TEST_F(AswDialogTest, ComparisonNeedsAPreviousYear) {
    // The oldest year 2022 has no previous year: the page cannot print.
    auto d = Open(205);
    // The years are listed from new to old, so the last entry is the oldest. YearChange is called
    // directly to bring the dialog's year values in line with the list.
    d->FrYEAR1->CbYears()->setCurrentIndex(d->FrYEAR1->CbYears()->count() - 1);
    d->YearChange();
    EXPECT_EQ(d->SelYear, 2022);
    EXPECT_EQ(d->PrevYear, 0);
    EXPECT_FALSE(d->FrBTN5->BnPrnt()->isEnabled());
    EXPECT_EQ(d->PnVergl->text(), QString::fromUtf8("Vorjahresvergleich nicht möglich"));
    // The disabled button keeps a user away, so PrintReport is called past it to show that it also
    // refuses by itself. A PrevYear of 0 stands for "no year before".
    EXPECT_EQ(testsupport::ErrorOf([&] { d->PrintReport(TReportDevice::Screen); }),
              "Es ist kein Vorjahr vorhanden");
}

TEST_F(AswDialogTest, YearStepsStopAtTheEnds) {
    auto d = Open(201);
    EXPECT_EQ(d->SelYear, 2024);
    // True steps to the newer year and false to the older one. The path is 2024, 2024, 2023, 2022,
    // 2022: at either end the step changes nothing, and it neither wraps round nor fails.
    d->SelectYearStep(true); // nothing newer
    EXPECT_EQ(d->SelYear, 2024);
    d->SelectYearStep(false);
    EXPECT_EQ(d->SelYear, 2023);
    EXPECT_EQ(d->BuchCount, 1);
    d->SelectYearStep(false);
    d->SelectYearStep(false); // nothing older than 2022
    EXPECT_EQ(d->SelYear, 2022);
    // The count is taken anew for the chosen year. With 0 bookings the notice panel appears and
    // printing is closed, whereas 2023 with its single booking still has something to print.
    EXPECT_EQ(d->BuchCount, 0);
    EXPECT_FALSE(d->PnBuch->isHidden());
    EXPECT_FALSE(d->FrBTN5->BnPrnt()->isEnabled());
}

TEST_F(AswDialogTest, VatPageChecksBeforePrinting) {
    // Tag 208 in the running year: the monthly client gets "Monat" and no whole year.
    auto d = Open(208);
    // The month is preset because the year is still running for the test; a whole-year return is
    // offered for a year that is over, as the test of the prepayment box shows with 2023.
    EXPECT_TRUE(d->RbSinMon->isChecked());
    EXPECT_FALSE(d->RbAllYear->isEnabled());
    EXPECT_FALSE(d->RbDatum->isEnabled());
    // The computation runs, then the return of the month is shown.
    d->FrBTN5->BnPrev()->click();
    EXPECT_FALSE(boxes_.texts().join("|").contains(QString::fromUtf8("noch nicht verfügbar")));
    EXPECT_EQ(previews_, 1);
}

TEST_F(AswDialogTest, StatementFormCodesAndVatPagesPrint) {
    struct Case {
        int tag;
        int page;
        const char* document;
    };
    const Case cases[] = {
        {203, 1, "Überschuss-Rechnung"},
        {204, 2, "Kennzahlen"},
        {209, 5, "Umsatzsteuervoranmeldung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        QString document;
        int pages = 0;
        // Replaces the fixture's counter, as title and page count matter here. It is set anew in
        // each round because it refers to the two variables of that round; TearDown brings back
        // the runner from before the fixture.
        SetPreviewRunner([&](rpt::TReportPreview& p) {
            document = p.windowTitle();
            pages = p.PageCount();
        });
        auto d = Open(c.tag);
        ASSERT_EQ(d->PageControl->currentIndex(), c.page);
        d->FrBTN5->BnPrev()->click();
        EXPECT_FALSE(boxes_.texts().join("|").contains(QString::fromUtf8("noch nicht verfügbar")));
        EXPECT_EQ(document, QStringLiteral("Vorschau - ") + QString::fromUtf8(c.document));
        EXPECT_GT(pages, 0);
        // The VAT return always has its two pages.
        if (c.page == 5) {
            EXPECT_EQ(pages, 2);
        }
    }
}

TEST_F(AswDialogTest, SettingsAndClientRowRoundTrip) {
    {
        auto d = Open(201);
        // The defaults are checked first, so the values read back later are known to come from the
        // changes made below and not from the way a new dialog starts.
        EXPECT_FALSE(d->ckbWithBMO->isChecked());
        EXPECT_FALSE(d->ckbBttoAZU->isChecked());
        EXPECT_EQ(d->EdMaxWKNR->value(), 9990);
        EXPECT_EQ(d->rgKtoSort->ItemIndex(), 1);
        d->ckbWithBMO->setChecked(true);
        d->ckbVorSpal->setChecked(true);
        d->EdMinGNR->setValue(12);
        d->ckbNotKZ021->setChecked(true);
        d->ckbGrupSal->setChecked(true);
        d->RgKtoArt->SetItemIndex(2);
        d->EdMaxWKNR->setValue(5000);
        d->rgZM->SetItemIndex(3);
        d->rgKtoSort->SetItemIndex(2);
        d->ckbBttoAZU->setChecked(true);
        d->ckbWithKNR->setChecked(true);
        d->cbxSingle->setChecked(true);
        const QString exportDir = tmp_.path() + "keep/";
        QDir().mkpath(exportDir);
        d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
        // Cancelling stores the settings just as accepting does. The block then ends the first
        // dialog, so what follows can only come from the files.
        d->reject(); // closing writes, also without output
    }
    // Where they are kept.
    EXPECT_TRUE(ReadIniValue(fm_->DatIniFile(), "FmAswAZU_ckbWithBMO", false).toBool());
    EXPECT_EQ(ReadIniValue(fm_->DatIniFile(), "FmAswAZU_EdMaxWKNR", 0).toInt(), 5000);
    EXPECT_TRUE(ReadParamIni("FmAswAZU_ckbNotKZ021", false, "ZARN.INI").toBool());
    EXPECT_EQ(ReadParamIni("FmAswAZU_RgKtoArt", 0, "ZARN.INI").toInt(), 2);
    TMandRec row;
    LoadMandRec(DataDir(), "001", true, row);
    EXPECT_EQ(row.BRU_NET, "B");
    EXPECT_TRUE(row.M_KONTO);
    EXPECT_TRUE(row.FM2);

    // And back.
    auto d = Open(201);
    EXPECT_TRUE(d->ckbWithBMO->isChecked());
    EXPECT_TRUE(d->ckbVorSpal->isChecked());
    EXPECT_EQ(d->EdMinGNR->value(), 12);
    EXPECT_TRUE(d->ckbNotKZ021->isChecked());
    EXPECT_TRUE(d->ckbGrupSal->isChecked());
    EXPECT_EQ(d->RgKtoArt->ItemIndex(), 2);
    EXPECT_EQ(d->EdMaxWKNR->value(), 5000);
    EXPECT_EQ(d->rgZM->ItemIndex(), 3);
    EXPECT_EQ(d->rgKtoSort->ItemIndex(), 2);
    EXPECT_TRUE(d->ckbBttoAZU->isChecked());
    // This box was not ticked above. It comes up ticked because both gross boxes show the one
    // choice kept in BRU_NET, where 'B' means ticked and 'N' unticked.
    EXPECT_TRUE(d->ckbBttoKKZ->isChecked());
    EXPECT_TRUE(d->ckbWithKNR->isChecked());
    EXPECT_TRUE(d->cbxSingle->isChecked());
    // The folder survives but "x.PDF" does not: the file name is formed anew from page, client and
    // year each time.
    EXPECT_EQ(d->FrBTN5->EdPathFile()->text(), tmp_.path() + "keep/Journ-001-2024.PDF");

    // Unticked gross box goes back as 'N'.
    d->ckbBttoAZU->setChecked(false);
    d->accept();
    LoadMandRec(DataDir(), "001", true, row);
    EXPECT_EQ(row.BRU_NET, "N");
}

TEST_F(AswDialogTest, BookingTypePageOpeningBalance) {
    const QString beleg = AddKassa(1000.00);
    // Opens the table anew for each call, so it sees what was written last. EXPECT is used because
    // ASSERT returns without a value and cannot stand in a lambda that yields one.
    auto readAsaA = [&] {
        db::Table t(beleg);
        t.Open();
        EXPECT_TRUE(t.Locate("BBA", "01"));
        return t.AsFloat("ASA_A");
    };

    // Tag 216: all types chosen, only the year sums offered.
    auto d = Open(216);
    ASSERT_EQ(d->PageControl->currentIndex(), 7);
    // An empty type stands for all types. There is no single opening balance then, so the balance
    // edit is hidden and the box for the year sums takes its place; choosing a type swaps the two.
    EXPECT_TRUE(d->FrBELEG0->BelegArt().isEmpty());
    EXPECT_FALSE(d->ckbWithSum->isHidden());
    EXPECT_TRUE(d->edtASA_H->isHidden());

    // A type with balance from January: its stored opening balance.
    d->FrBELEG0->cbxBBA->setCurrentIndex(0);
    ASSERT_EQ(d->FrBELEG0->BelegArt(), "01");
    EXPECT_TRUE(d->BelegWithSaldo);
    EXPECT_FALSE(d->edtASA_H->isHidden());
    EXPECT_TRUE(d->ckbWithSum->isHidden());
    EXPECT_EQ(d->LbSaldo->text(), "Saldo 1.1.2024");
    EXPECT_DOUBLE_EQ(d->edtASA_H->value(), 1000.00);
    // The type by code and name, the amount in the German format.
    EXPECT_EQ(d->FrBELEG0->cbxBBA->currentText(), " [01] Kassa");
    EXPECT_EQ(d->edtASA_H->text(), "1.000,00");

    // From March: plus receipts less payments of January and February; leaving the edit keeps ASA_A.
    d->EdMinMon->setValue(3);
    d->RbMinMax->click();
    EXPECT_EQ(d->LbSaldo->text(), "Saldo 1.3.2024");
    // 1000.00 plus 120.00 received in January makes 1120.00, and a further 60.00 net paid out by
    // the end of February leaves 1060.00.
    EXPECT_DOUBLE_EQ(d->edtASA_H->value(), 1060.00);
    d->edtASA_H->setValue(777.00);
    emit d->edtASA_H->editingFinished();
    // The 777.00 is a balance on 1 March and would be wrong as an opening balance for January, so
    // leaving the edit stores nothing. Only with a period that starts on 1 January do both mean
    // the same amount, and then the edit writes ASA_A.
    EXPECT_DOUBLE_EQ(readAsaA(), 1000.00);

    // From January the edit writes the type's opening balance.
    d->RbAllYear->click();
    EXPECT_EQ(d->LbSaldo->text(), "Saldo 1.1.2024");
    d->edtASA_H->setValue(500.00);
    emit d->edtASA_H->editingFinished();
    EXPECT_DOUBLE_EQ(readAsaA(), 500.00);
    const TAswOptions o = d->Options();
    EXPECT_EQ(o.bookTypeSQL, "(bba = '01')");
    EXPECT_TRUE(o.belegWithSaldo);
    // Compared as Money made from decimal text, so the amount has to arrive exact and not merely
    // close.
    EXPECT_EQ(o.asaH, Money::FromDecimalText("500.00"));
}

TEST_F(AswDialogTest, AccountChoiceRangesAndPrepaymentBox) {
    auto d = Open(206);
    // All accounts: no edit open, 1 to 9999.
    EXPECT_FALSE(d->EdMinKNR->isEnabled());
    EXPECT_FALSE(d->EdSinKNR->isEnabled());
    EXPECT_EQ(d->Options().GetMinKnr(), 1);
    EXPECT_EQ(d->Options().GetMaxKnr(), 9999);
    // Item 0 is the account range and item 1 the single account; each opens its own edits and
    // closes the others. A single account is handed on as a range with equal ends, 7600 to 7600.
    d->RgKonto->Item(0)->click();
    EXPECT_TRUE(d->EdMinKNR->isEnabled());
    EXPECT_FALSE(d->EdSinKNR->isEnabled());
    d->EdMaxKNR->setValue(5000);
    d->EdMinKNR->setValue(7000);
    // The end edited last wins and pulls the other along. With 5000 above, a lower end of 7000
    // raises the upper to 7000; an upper end of 4000 then lowers the lower to 4000. The range can
    // be a single account but does not end up reversed.
    emit d->EdMinKNR->editingFinished(); // the upper follows
    EXPECT_EQ(d->EdMaxKNR->value(), 7000);
    d->EdMaxKNR->setValue(4000);
    emit d->EdMaxKNR->editingFinished(); // the lower follows
    EXPECT_EQ(d->EdMinKNR->value(), 4000);
    EXPECT_EQ(d->Options().GetMinKnr(), 4000);
    d->RgKonto->Item(1)->click();
    d->EdSinKNR->setValue(7600);
    EXPECT_EQ(d->Options().GetMinKnr(), 7600);
    EXPECT_EQ(d->Options().GetMaxKnr(), 7600);
    d->cbxArt->setCurrentIndex(2);
    EXPECT_EQ(d->Options().kontoArtCondition, "AND (u.bea = '2')");

    // The prepayment box: shown from 2002, open only for a whole year that is over.
    d->PageControl->setCurrentIndex(5);
    EXPECT_FALSE(d->PnUStVZ->isHidden());
    EXPECT_FALSE(d->PnUStVZ->isEnabled()); // 2024 runs until December
    d->SelectYearStep(false);
    ASSERT_EQ(d->SelYear, 2023);
    EXPECT_TRUE(d->RbSinMon->isChecked()); // the month stays chosen
    // Two conditions have to hold together: the year is over and the whole year is chosen. 2024
    // fails the first, and 2023 with a month still chosen fails the second, so the box opens only
    // after the next click.
    EXPECT_FALSE(d->PnUStVZ->isEnabled());
    d->RbAllYear->click();
    EXPECT_TRUE(d->PnUStVZ->isEnabled());
    // An amount with cents that a double holds only approximately, so passing it on without
    // rounding to cents would show.
    d->EdUStVZ->setValue(-1234567.89); // a prepayment made: to the cent, not the nearest double
    EXPECT_EQ(d->Options().ustVZ, Money::FromDecimalText("-1234567.89"));
}

TEST_F(AswDialogTest, MasterListPagesCountTheirRows) {
    auto d = Open(405);
    EXPECT_EQ(d->PageControl->currentIndex(), 11);
    EXPECT_EQ(d->PnMand->text(), "2 Mandanten angelegt");
    EXPECT_TRUE(d->rgManList->isEnabled());
    EXPECT_TRUE(d->FrBTN5->BnPrnt()->isEnabled());
    // The period does not apply to the client list.
    for (QRadioButton* r : {d->RbAllYear, d->RbMinMax, d->RbSinMon, d->RbSinQua, d->RbDatum})
        EXPECT_FALSE(r->isEnabled()) << r->objectName().toStdString();
    // The fixture's chart holds only the four system accounts and no user group.
    EXPECT_EQ(d->PnKonto->text(), "Keine Konten angelegt");
    EXPECT_EQ(d->PnGlied->text(), "Keine Gliederung angelegt");
    // Pages 12 and 13 have no rows to list, so printing is closed there. The client list on page
    // 11 has two rows and stays printable, which shows that the button follows the current page.
    d->PageControl->setCurrentIndex(12);
    EXPECT_FALSE(d->FrBTN5->BnPrnt()->isEnabled());
    d->PageControl->setCurrentIndex(13);
    EXPECT_FALSE(d->FrBTN5->BnPrnt()->isEnabled());
}

TEST_F(AswDialogTest, AccountPickListAndYearKeys) {
    auto d = Open(206);
    d->RgKonto->Item(0)->click();
    // From the lower edit's account on: one account left, taken without a list.
    d->EdMinKNR->setValue(9999);
    d->EdMaxKNR->setValue(1);
    QTest::keyClick(d->EdMaxKNR, Qt::Key_Down);
    EXPECT_EQ(d->EdMaxKNR->value(), 9999);
    // One user group: picked at once into the group edit.
    {
        // The block ends the table's life before the dialog reads the file. The number is stored
        // padded to three characters as " 15" and has to arrive in the edit as 15.
        db::Table t(d->FrYEAR1->GetGliedFilePath());
        t.Open();
        t.Append();
        t.SetFieldValue("GNR", " 15");
        t.SetFieldValue("GBE", "Fahrzeuge");
        t.Post();
    }
    EXPECT_TRUE(d->PickFor(d->EdMinGNR));
    EXPECT_EQ(d->EdMinGNR->value(), 15);

    // Page Down goes to the older year, Page Up back.
    QTest::keyClick(d.get(), Qt::Key_PageDown);
    EXPECT_EQ(d->SelYear, 2023);
    QTest::keyClick(d.get(), Qt::Key_PageUp);
    EXPECT_EQ(d->SelYear, 2024);
}

TEST_F(AswDialogTest, BookingTypeChooserOnItsPages) {
    // The journal, the statement and the booking-type page carry a chooser, at its height, no other page.
    auto d = Open(201);
    // isVisible is true only when the parents are shown too, so the dialog is shown and each page
    // is made current before its chooser is measured. Otherwise the heights would also be those
    // from before the layout.
    d->show();
    const std::map<int, QString> choosers{{0, "FrBELEG1"}, {1, "FrBELEG2"}, {7, "FrBELEG0"}};
    for (int page = 0; page < d->PageControl->count(); ++page) {
        QWidget* sheet = d->PageControl->widget(page);
        const QList<TFrBELEG*> found = sheet->findChildren<TFrBELEG*>();
        const auto it = choosers.find(page);
        // Pages outside the map must hold no chooser at all, not even a hidden one, as
        // findChildren also returns hidden widgets.
        if (it == choosers.end()) {
            EXPECT_TRUE(found.isEmpty()) << sheet->objectName().toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1) << page;
        EXPECT_EQ(found.front()->objectName(), it->second);
        d->PageControl->setCurrentIndex(page);
        EXPECT_TRUE(found.front()->isVisible()) << page;
        EXPECT_GE(found.front()->height(), 28) << page;
        EXPECT_GE(found.front()->cbxBBA->height(), 20) << page;
        EXPECT_TRUE(found.front()->cbxBBA->isVisible()) << page;
    }
}

TEST_F(AswDialogTest, ChosenBookingTypeLimitsTheReport) {
    // A second type with a split sum, so that both are offered.
    AppendBookings(ClientDir("001"), "001", 2024,
                   {{"7200",
                     "02",
                     "0009",
                     QDate(2024, 7, 2),
                     "07",
                     "Bank Spesen",
                     12.00,
                     "",
                     0,
                     0,
                     0,
                     "",
                     {},
                     "",
                     "",
                     0,
                     12.00}});
    auto d = Open(201);
    // Three entries: type "01", type "02" and the one for all types, which comes last but is the
    // one chosen at the start. The index in the cases below follows this order.
    ASSERT_EQ(d->FrBELEG1->GetItemCount(), 3);
    EXPECT_EQ(d->FrBELEG1->cbxBBA->currentText(), " Alle Belegkreise (*)");
    const QString exportDir = tmp_.path() + "typ/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
    d->FrBTN5->CkbPDF()->click();
    auto exported = [&] {
        d->FrBTN5->BnExport()->click();
        return PdfText(exportDir + "Journ-001-2024.PDF");
    };
    struct Case {
        int item;
        bool type01, type02;
    };
    // Index 1 chooses type "02", so both of its texts appear and the two of type "01" do not;
    // index 0 gives the reverse. The limited reports name the chosen type in their heading, while
    // the report on all types carries no such line.
    for (const Case& c : {Case{2, true, true}, Case{1, false, true}, Case{0, true, false}}) {
        d->FrBELEG1->cbxBBA->setCurrentIndex(c.item);
        const QString text = exported();
        EXPECT_EQ(text.contains(QString::fromUtf8("Erlös Jänner")), c.type01) << c.item;
        EXPECT_EQ(text.contains("Wareneinkauf EU"), c.type01) << c.item;
        EXPECT_EQ(text.contains("Bank Spesen"), c.type02) << c.item;
        EXPECT_EQ(text.contains("Reparatur Leistung"), c.type02) << c.item;
        EXPECT_EQ(text.contains("nur Belegkreis"), c.item != 2) << c.item;
    }

    // The statement leaves the chosen type out and says so beside its chooser.
    EXPECT_TRUE(d->LbBELEG2->text().isEmpty());
    EXPECT_TRUE(d->Options().notBelegSQL.isEmpty());
    d->FrBELEG2->cbxBBA->setCurrentIndex(1);
    EXPECT_EQ(d->LbBELEG2->text(), "OHNE den Belegkreis");
    // This chooser works the other way round: its choice becomes a condition that excludes the
    // type, while the journal's choice keeps only that type. No choice gives an empty condition.
    EXPECT_EQ(d->Options().notBelegSQL, "(u.bba <> '02')");
}

TEST_F(AswDialogTest, ExportShowsProgressAndStopsWithoutAFile) {
    auto d = Open(201);
    const QString exportDir = tmp_.path() + "stop/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
    d->FrBTN5->CkbPDF()->click();
    const QString pdf = exportDir + "Journ-001-2024.PDF";
    struct Case {
        int layoutStop; // the page begun whose step answers "stop"; -1 none
        int drawStop;   // the pages drawn whose step answers "stop"; -1 none
        bool written;
    };
    // On the one-page journal the stops fall at step (1, 0) while laying out, at (1, 1) after the
    // page was drawn, and at (0, 1) before it was drawn. The complete run comes last because its
    // file would spoil the checks for an empty folder in the others.
    for (const Case& c : {Case{1, -1, false}, Case{-1, 1, false}, Case{-1, 0, false}, Case{-1, -1, true}}) {
        std::vector<std::pair<int, int>> steps;
        QStringList titles;
        rpt::ProgressMaker previous = rpt::SetProgressMaker([&](QWidget* parent, const QString& title) {
            EXPECT_EQ(parent, d.get());
            titles << title;
            return [&](int done, int count) {
                steps.emplace_back(done, count);
                // A count of 0 marks the layout phase, where the number of pages is not known yet;
                // any other count marks drawing. Answering false asks for the stop. A limit of -1
                // matches no step, so that phase runs through.
                return count == 0 ? done != c.layoutStop : done != c.drawStop;
            };
        });
        testsupport::ScriptedMessages boxes;
        d->FrBTN5->BnExport()->click();
        // Put back before the assertions, which may leave the test while the maker still refers to
        // this round's variables.
        rpt::SetProgressMaker(previous);
        // The pages as they are laid out (their count still unknown), then as they are drawn: the small
        // journal is one page.
        const bool drawn = c.layoutStop < 0;
        // A stop during layout means that writing has not begun, so the second title must not
        // appear. A stop while drawing comes after both titles.
        EXPECT_EQ(titles, drawn ? QStringList({"Bericht aufbereiten", "PDF-Datei schreiben"})
                                : QStringList{"Bericht aufbereiten"});
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.front(), std::make_pair(1, 0));
        EXPECT_EQ(std::count(steps.begin(), steps.end(), std::make_pair(0, 1)), drawn ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(pdf), c.written);
        // Hidden files are counted too, so a stopped export may not leave a partial or temporary
        // file behind under another name.
        EXPECT_EQ(QDir(exportDir).entryList(QDir::Files | QDir::Hidden).size(), c.written ? 1 : 0);
        ASSERT_EQ(boxes.texts().size(), 1);
        EXPECT_EQ(boxes.texts().front().contains("abgebrochen"), !c.written);
        EXPECT_EQ(boxes.texts().front().contains("wurde geschrieben"), c.written);
    }
}

// The pictures of three pages and of the preview: each page under its tab with every control whole, and the
// preview's page showing every word of the PDF the dialog exports of the same report at its place.
TEST_F(AswDialogTest, Pictures) {
    AddKassa(872.08);
    auto d = Open(201);
    d->show();
    // Events are processed first, so the layout of a page just chosen is finished before it is
    // checked for cut controls and saved as a picture.
    const auto expectPage = [&](const char* picture, const char* sheet, const char* caption) {
        QApplication::processEvents();
        ASSERT_NE(d->PageControl->currentWidget(), nullptr);
        EXPECT_EQ(d->PageControl->currentWidget()->objectName(), sheet);
        EXPECT_EQ(d->PageControl->tabText(d->PageControl->currentIndex()), QString::fromUtf8(caption));
        const QStringList cut = testsupport::CutWidgets(*d);
        EXPECT_TRUE(cut.isEmpty()) << picture << ": " << cut.join(", ").toStdString();
        EXPECT_FALSE(testsupport::SavePicture(*d, picture).isEmpty());
    };
    expectPage("evaluation-journal", "tsJourn", "Journal ");
    // the period choices one below the other, the buttons below the pages side by side
    const QStringList periods =
        testsupport::OutOfOrder(*d, {"RbAllYear", "RbMinMax", "RbSinMon", "RbSinQua", "RbDatum"}, false);
    EXPECT_TRUE(periods.isEmpty()) << periods.join(", ").toStdString();
    const QStringList buttons = testsupport::OutOfOrder(*d, {"BnPrev", "BnPrnt", "ckbPDF", "BnCls"}, true);
    EXPECT_TRUE(buttons.isEmpty()) << buttons.join(", ").toStdString();
    EXPECT_TRUE(testsupport::OutOfOrder(*d, {"PageControl", "BnPrev"}, false).isEmpty());
    d->PageControl->setCurrentIndex(7);
    d->FrBELEG0->cbxBBA->setCurrentIndex(0);
    expectPage("evaluation-booking-type", "tsBeleg", "Belegkreis");
    EXPECT_EQ(d->edtASA_H->text(), "872,08");
    d->PageControl->setCurrentIndex(1);
    d->FrBELEG2->cbxBBA->setCurrentIndex(0);
    expectPage("evaluation-statement", "tsEinAu", "Überschuss-Rechnung");

    QImage previewPage;
    QStringList previewCut;
    // Unlike the fixture's runner this one shows the preview, since its layout and page image are
    // checked. Both results are copied out, as the preview belongs to the caller and is not used
    // after the runner returns.
    SetPreviewRunner([&](rpt::TReportPreview& p) {
        p.show();
        QApplication::processEvents();
        previewCut = testsupport::CutWidgets(p);
        previewPage = p.pagesWidget()->PageImage(p.CurrentPage());
        EXPECT_EQ(p.CurrentPage(), 0);
        EXPECT_FALSE(testsupport::SavePicture(p, "evaluation-preview").isEmpty());
    });
    d->PageControl->setCurrentIndex(0);
    d->FrBTN5->BnPrev()->click();
    ASSERT_FALSE(previewPage.isNull()) << "the preview was shown";
    EXPECT_TRUE(previewCut.isEmpty()) << previewCut.join(", ").toStdString();

    const QString exportDir = tmp_.path() + "pictures/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    d->FrBTN5->EdPathFile()->setText(exportDir + "x.PDF");
    d->FrBTN5->CkbPDF()->click();
    d->FrBTN5->BnExport()->click();
    const QString pdf = exportDir + "Journ-001-2024.PDF";
    const std::vector<testsupport::PdfWord> words = testsupport::PdfWords(pdf, 1);
    ASSERT_FALSE(words.empty());
    // The exported PDF tells where each word belongs, and the preview image must have ink at these
    // places. The export thus serves as the measure for the preview, without fixed coordinates in
    // the test.
    const QStringList missing =
        testsupport::WordsWithoutInk(previewPage, testsupport::PdfPageSize(pdf), words);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(' ').toStdString();
}

TEST_F(AswDialogTest, ThePrepaymentPickerFillsThePrepaymentBox) {
    for (const int year : {2023, 2024}) {
        db::Table t(ClientDir("001") + BuildClientYearFileName("001", year, 'U'));
        t.Open();
        t.Append();
        t.SetFieldValue("JAHR", QString::number(year));
        t.SetFieldValue("KNR", "9998");
        // The two years get different amounts, so the value that reaches the box shows which row
        // was picked: -400 is 2024 and -600 is 2023.
        t.SetFieldValue("BNE", year == 2024 ? -400.0 : -600.0);
        t.Post();
    }
    auto d = Open(208);
    ASSERT_EQ(d->SelYear, 2024);
    int rows = -1;
    UStSumRunner previous = SetUStSumRunner([&](TFUstSum& picker) {
        rows = picker.RowCount();
        picker.DBGrid1->selectAll();
        picker.BnOk->click();
        return picker.result();
    });
    // The box opens only after the year; its button's wiring is what counts here.
    emit d->BnUStVZ->clicked();
    // The dialog stands on 2024, so the row of 2023 is not offered and selecting everything picks
    // just -400.
    EXPECT_EQ(rows, 1) << "the years from the dialog's year on";
    EXPECT_EQ(d->EdUStVZ->Value(), -400.0);
    SetUStSumRunner([](TFUstSum& picker) {
        picker.DBGrid1->selectAll();
        picker.BnCancel->click();
        return picker.result();
    });
    // An amount unlike the picked one, so a cancelled picker that still wrote its selection would
    // show.
    d->EdUStVZ->SetValue(12);
    emit d->BnUStVZ->clicked();
    SetUStSumRunner(previous);
    EXPECT_EQ(d->EdUStVZ->Value(), 12.0) << "cancelled: the box keeps its amount";
}

TEST_F(AswDialogTest, AccountAndComparisonPagesPrintTheChosenDates) {
    const QString exportDir = tmp_.path() + "books/";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    auto exportPage = [&](TFmAswAZU& d, const QString& name) {
        // A click toggles the switch, so it is made only while PDF is off. The path is set after
        // it because switching rewrites the file name.
        if (!d.FrBTN5->CkbPDF()->isChecked())
            d.FrBTN5->CkbPDF()->click();
        d.FrBTN5->EdPathFile()->setText(exportDir + name);
        // The comparison is exported twice under one name, so the old file is removed first and
        // the text read below has to come from this export.
        QFile::remove(exportDir + name);
        d.FrBTN5->BnExport()->click();
        return PdfText(exportDir + name);
    };
    auto chooseDates = [](TFmAswAZU& d, QDate from, QDate to) {
        d.RbDatum->click();
        d.edVON->setDate(from);
        d.edBIS->setDate(to);
    };

    // Account statements: exactly the bookings from the first to the last chosen day.
    auto konto = Open(206);
    ASSERT_EQ(konto->PageControl->currentIndex(), 4);
    // The bookings on either side of the range must be missing, which shows that single days count
    // and not whole months.
    chooseDates(*konto, QDate(2024, 3, 10), QDate(2024, 4, 5));
    QString text = exportPage(*konto, "Konto-001-2024.PDF");
    EXPECT_TRUE(text.contains("Kontendruck"));
    EXPECT_TRUE(text.contains("Wareneinkauf EU"));
    EXPECT_TRUE(text.contains("Einfuhr Maschine"));
    EXPECT_FALSE(text.contains(QString::fromUtf8("Büromaterial")));
    EXPECT_FALSE(text.contains("Einfuhr Zoll"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("10. März 2024 bis 5. April 2024")));

    // Comparison, gross: the whole years, then the first half of both years only.
    auto vergl = Open(205);
    ASSERT_EQ(vergl->PageControl->currentIndex(), 3);
    // Gross means the amount including tax: the booking of 2023 counts with its full 50.00 and not
    // with 41.67 after 8.33 tax.
    vergl->ckbBttoVOR->setChecked(true);
    text = exportPage(*vergl, "Vergl-001-2024.PDF");
    EXPECT_TRUE(LineWith(text, "Vorjahresvergleich").contains("2023/2024"));
    EXPECT_TRUE(LineWith(text, "4000").contains("50,00"));
    EXPECT_TRUE(LineWith(text, "4000").contains("120,00"));
    // From 50.00 to 120.00 the growth is 70.00, and 70 of 50 is 140 percent.
    EXPECT_TRUE(LineWith(text, "4000").contains("+140,0%"));
    // The dates lie in 2024, but the same days are applied to the year before. The booking of 1
    // July 2023 falls one day outside, so there is no base for a percentage.
    chooseDates(*vergl, QDate(2024, 1, 1), QDate(2024, 6, 30));
    text = exportPage(*vergl, "Vergl-001-2024.PDF");
    EXPECT_TRUE(LineWith(text, "4000").contains("-.--")) << "July of the year before lies outside";
    EXPECT_FALSE(text.contains("Sammelrechnung"));
    EXPECT_FALSE(boxes_.texts().join("|").contains(QString::fromUtf8("nicht verfügbar")));
}

TEST_F(AswDialogTest, EveryPageTabCanBeScrolledToAndClicked) {
    // Without the optional pages the last page is one of the hidden ones.
    for (const bool optional : {false, true}) {
        SCOPED_TRACE(optional ? "all pages" : "without the optional pages");
        auto d = OpenOffering(201, optional);
        d->show();
        QApplication::processEvents();
        QTabBar* bar = d->PageControl->tabBar();
        // These are the names Qt gives the scroll arrows inside a tab bar; the bar has no public
        // access to them.
        auto* left = bar->findChild<QToolButton*>("ScrollLeftButton");
        auto* right = bar->findChild<QToolButton*>("ScrollRightButton");
        ASSERT_TRUE(left && right);
        ASSERT_TRUE(right->isVisible()) << "the tabs do not fit beside each other";
        // A tab is seen whole left of the arrows.
        auto inView = [&](int page) {
            // The arrows sit at the right end, so the left one's x is where the visible tabs stop.
            // A hidden page has no valid rectangle and counts as not in view.
            const QRect r = bar->tabRect(page);
            return r.isValid() && r.left() >= 0 && r.right() < left->x();
        };
        std::vector<int> shown;
        for (int page = 0; page < 15; ++page)
            if (d->PageControl->IsPageVisible(page))
                shown.push_back(page);
        // Four of the fifteen pages are optional. Hidden pages keep their index, so the numbers in
        // the list stay valid for tabRect and setCurrentIndex but may have gaps.
        ASSERT_EQ(shown.size(), optional ? 15U : 11U);
        for (const int page : shown) {
            // From the start, the right arrow brings the tab into view; a click on it chooses its page,
            // which stays in view with the tabs after it still reachable.
            d->PageControl->setCurrentIndex(0);
            // The limit of 40 clicks, more than there are tabs, ends the loop even if an arrow
            // stays enabled; the assertion that follows then reports it.
            for (int i = 0; i < 40 && left->isEnabled(); ++i)
                left->click();
            ASSERT_TRUE(inView(0));
            for (int i = 0; i < 40 && !inView(page) && right->isEnabled(); ++i)
                right->click();
            ASSERT_TRUE(inView(page)) << page;
            // A real mouse click at the tab's centre, not a call to setCurrentIndex, so a tab
            // lying under an arrow would not be chosen.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
            QApplication::processEvents();
            EXPECT_EQ(d->PageControl->currentIndex(), page);
            EXPECT_TRUE(inView(page)) << page;
            // The arrows must stay usable while tabs lie beyond the view. For the last page
            // nothing follows, so the right arrow may be disabled there.
            if (page != shown.back()) {
                EXPECT_TRUE(right->isEnabled()) << page;
            }
            if (!inView(shown.front())) {
                EXPECT_TRUE(left->isEnabled()) << page;
            }
        }
        // The arrows scroll as far as the last and the first tab, and choose nothing.
        d->PageControl->setCurrentIndex(0);
        for (int i = 0; i < 40 && right->isEnabled(); ++i)
            right->click();
        EXPECT_TRUE(inView(shown.back()));
        EXPECT_FALSE(inView(0));
        for (int i = 0; i < 40 && left->isEnabled(); ++i)
            left->click();
        EXPECT_TRUE(inView(0));
        // Scrolling moves the tabs alone. The first page stays current even while its own tab is
        // out of view.
        EXPECT_EQ(d->PageControl->currentIndex(), 0);
        // A page chosen through its menu entry shows its tab.
        for (const auto& [tag, page] : {std::pair{214, 6}, std::pair{405, 11}, std::pair{605, 13}}) {
            // The page is chosen in Init, before the dialog is shown and the bar has its final
            // width, so the bar has to scroll to the tab on its own once it is laid out.
            auto opened = OpenOffering(tag, optional);
            opened->show();
            QApplication::processEvents();
            QTabBar* b = opened->PageControl->tabBar();
            const QRect r = b->tabRect(page);
            EXPECT_EQ(opened->PageControl->currentIndex(), page);
            EXPECT_TRUE(r.left() >= 0 && r.right() < b->findChild<QToolButton*>("ScrollLeftButton")->x())
                << tag;
        }
    }
}

namespace {

// Whether a widget's own drawing has ink (dark pixels) inside `area` of its coordinates.
bool InkIn(QWidget& widget, const QRect& area) {
    const QImage image = widget.grab().toImage();
    // Parts of the area outside the widget are cut off; if nothing is left the loops do not run
    // and the answer is no ink. Grey values run from 0 for black to 255 for white, so text counts
    // below 160 and a light background does not.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
    return false;
}

bool IsEdit(QWidget* w) {
    // The spin box base class also covers date edits. Plain line edits do not count, so the text
    // field inside a spin box is not taken for an edit of its own.
    return qobject_cast<QAbstractSpinBox*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr;
}

} // namespace

TEST_F(AswDialogTest, NoPageIsSqueezed) {
    // At the dialog's smallest size every page shows its buttons and edits whole: as high as they need,
    // inside the page, none over another. An edit may lie on a button's caption only over its blanks.
    auto d = OpenOffering(201, true);
    d->show();
    d->resize(d->minimumSize());
    QApplication::processEvents();
    for (int page = 0; page < 15; ++page) {
        d->PageControl->setCurrentIndex(page);
        QApplication::processEvents();
        QWidget* sheet = d->PageControl->widget(page);
        std::vector<std::pair<QWidget*, QRect>> controls;
        for (QWidget* w : sheet->findChildren<QWidget*>()) {
            const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
            if (!w->isVisible() || (!button && !IsEdit(w)))
                continue;
            // The parts of an edit (its buttons) belong to it.
            bool part = false;
            // Climbs from the control to the page; an edit found on the way makes the control a
            // part of it. The climb ends because each control here is a descendant of the page.
            for (QWidget* up = w->parentWidget(); up != sheet; up = up->parentWidget())
                part = part || IsEdit(up);
            if (part)
                continue;
            const std::string name =
                w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
            SCOPED_TRACE(std::to_string(page) + " " + name);
            // Controls sit in group boxes and frames with their own coordinates, so all are mapped
            // to the page before they are compared.
            const QRect r(w->mapTo(sheet, QPoint(0, 0)), w->size());
            // A button needs room for its whole caption, hence its preferred height; an edit may
            // be smaller than it would like, but not below its minimum.
            EXPECT_GE(w->height(), (button ? w->sizeHint() : w->minimumSizeHint()).height());
            EXPECT_TRUE(sheet->rect().contains(r));
            controls.push_back({w, r});
        }
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                auto [a, ra] = controls[i];
                auto [b, rb] = controls[j];
                if (!ra.intersects(rb))
                    continue;
                SCOPED_TRACE(std::to_string(page) + " " + a->objectName().toStdString() + " / " +
                             b->objectName().toStdString() + " " + a->metaObject()->className() + " " +
                             b->metaObject()->className());
                // Two edits or two buttons may not overlap at all. Only an edit over a button goes
                // on to the check for ink, as a radio's caption can leave a gap for it.
                if (IsEdit(a) == IsEdit(b)) {
                    ADD_FAILURE() << "overlap";
                    continue;
                }
                QWidget* button = IsEdit(a) ? b : a;
                const QRect edit = IsEdit(a) ? ra : rb;
                const QRect buttonRect = IsEdit(a) ? rb : ra;
                // Moves the edit's area into the button's coordinates: an edit at (120, 40) over a
                // button at (100, 30) covers the button's picture from (20, 10) on. Any caption
                // ink there would be hidden under the edit.
                EXPECT_FALSE(InkIn(*button, edit.translated(-buttonRect.topLeft())));
            }
    }
    // The account edits lie on their choices' captions.
    d->PageControl->setCurrentIndex(4);
    QApplication::processEvents();
    for (auto [edit, item] :
         {std::pair{d->EdMinKNR, 0}, std::pair{d->EdMaxKNR, 0}, std::pair{d->EdSinKNR, 1}}) {
        // The radio and the edit are compared without mapping, so both have to share one parent,
        // the choice group. Both range edits belong to item 0 and the single one to item 1.
        const QRect radio = d->RgKonto->Item(item)->geometry();
        EXPECT_TRUE(radio.contains(edit->geometry().center())) << edit->objectName().toStdString();
    }
    EXPECT_LT(d->EdMinKNR->x(), d->EdMaxKNR->x());
    EXPECT_FALSE(testsupport::SavePicture(*d, "evaluation-account-statements").isEmpty());
    d->PageControl->setCurrentIndex(5);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::SavePicture(*d, "evaluation-vat").isEmpty());
}
