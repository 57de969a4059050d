#include "core/controls/BtnEdit.h"
#include "core/frames/FrameBTN5.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "reports/FmAswAZU.h"
#include "reports/JournalFixture.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/PdfWords.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The main window on the fixture's data folder; client "001" has beverage tax, a user group and an account
// of its own in 2024 beside the journal's bookings.
class AswListPagesTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        DmAZU().SelectMand("001");
        CreateYContext(); // as the program makes it at the start; its help-file message goes to boxes_
        DmAZU().UpdateMand("M_GAST = True, BED_PROZ = 10");
        const QString dir = ClientDir("001");
        AppendBookings(dir, "001", 2024, FixtureYear2024());
        db::Table groups(dir + BuildClientYearFileName("001", 2024, 'P'));
        groups.Open();
        groups.Append();
        groups.SetFieldValue("GNR", " 10");
        groups.SetFieldValue("GBE", QString::fromUtf8("Erlöse"));
        groups.SetFieldValue("GART", "E");
        groups.Post();
        groups.Close();
        db::Table accounts(dir + BuildClientYearFileName("001", 2024, 'O'));
        accounts.Open();
        accounts.Append();
        accounts.SetFieldValue("KNR", "4000");
        accounts.SetFieldValue("KBE", QString::fromUtf8("Erlöse Getränke"));
        accounts.SetFieldValue("KEA", "1");
        accounts.SetFieldValue("GNR", " 10");
        accounts.SetFieldValue("KM1", "5");
        accounts.Post();
        accounts.Close();
        fm_ = std::make_unique<TFmMainAZU>();
        fm_->FormActivate();
        ASSERT_EQ(fm_->FNr(), "001");
        previousPreview_ = SetPreviewRunner([this](rpt::TReportPreview&) { ++previews_; });
    }
    void TearDown() override {
        SetPreviewRunner(previousPreview_);
        fm_.reset();
        MainWindowFixture::TearDown();
    }

    std::unique_ptr<TFmAswAZU> Open(int tag) {
        auto d = std::make_unique<TFmAswAZU>(fm_->AswChoice());
        d->ShowTag = tag;
        d->Init();
        return d;
    }

    // The active page's report exported to PDF through the dialog, read back.
    QString Export(TFmAswAZU& d, const QString& name) {
        const QString path = tmp_.path() + name;
        d.FrBTN5->EdPathFile()->setText(path);
        d.PrintReport(TReportDevice::PDF);
        return testsupport::PdfText(path);
    }

    std::unique_ptr<TFmMainAZU> fm_;
    int previews_ = 0;
    PreviewRunner previousPreview_;
};

} // namespace

TEST_F(AswListPagesTest, EachPageShowsItsReport) {
    const std::pair<int, int> pages[] = {{220, 9}, {223, 10}, {405, 11}, {604, 12}, {605, 13}};
    for (const auto& [tag, page] : pages) {
        SCOPED_TRACE(tag);
        auto d = Open(tag);
        ASSERT_EQ(d->PageControl->currentIndex(), page);
        EXPECT_EQ(d->PageControl->currentWidget()->findChild<QLabel*>("lbNotAvailable"), nullptr);
        ASSERT_TRUE(d->FrBTN5->BnPrev()->isEnabled());
        const int before = previews_;
        const size_t asked = boxes_.asked().size();
        d->FrBTN5->BnPrev()->click();
        EXPECT_EQ(previews_, before + 1);
        EXPECT_EQ(boxes_.asked().size(), asked) << boxes_.texts().join("|").toStdString();
        testsupport::SavePicture(*d, QStringLiteral("FmAswAZU-page%1").arg(page));
    }
}

TEST_F(AswListPagesTest, TheDialogsChoicesReachTheReports) {
    auto d = Open(604);
    d->rgKtoSort->SetItemIndex(0);
    EXPECT_TRUE(Export(*d, "ktost.pdf").contains("nach Kontonummer gereiht"));
    d->rgKtoSort->SetItemIndex(2);
    EXPECT_TRUE(Export(*d, "ktost2.pdf").contains("nach Kontoart und Kontonummer gereiht"));

    // Two clients: the list form may be chosen; the small list has no tax-office lines.
    d->PageControl->setCurrentIndex(11);
    ASSERT_TRUE(d->rgManList->isEnabled());
    d->rgManList->SetItemIndex(2);
    QString text = Export(*d, "manst.pdf");
    EXPECT_TRUE(text.contains("Beta KG"));
    EXPECT_FALSE(text.contains("Dienststelle"));

    d->PageControl->setCurrentIndex(10);
    d->rgZM->SetItemIndex(1);
    text = Export(*d, "zusam.pdf");
    EXPECT_TRUE(text.contains("Bauleistungen"));
    EXPECT_TRUE(text.contains("Zusammenfassende Meldung (ZM)"));

    d->PageControl->setCurrentIndex(9);
    text = Export(*d, "getra.pdf");
    EXPECT_TRUE(text.contains("Bedienungsprozente : 10,00%"));

    d->PageControl->setCurrentIndex(13);
    text = Export(*d, "glied.pdf");
    EXPECT_TRUE(text.contains(QString::fromUtf8("Gliederungsübersicht 2024")));
    EXPECT_TRUE(text.contains("EINNAHMEN"));
}

TEST_F(AswListPagesTest, EachReportPreviewsUnderItsOwnName) {
    // The preview's caption and the file name it proposes name the report, also where its design's
    // document name is another report's. A year before, for the comparison.
    AppendBookings(
        ClientDir("001"), "001", 2023,
        {{"4000", "01", "0001", QDate(2023, 7, 1), "07", "Erlös Juli", 50.00, "U", 8.33, 0, 20.00}});
    const char* const titles[15] = {"Journal",
                                    "Überschuss-Rechnung",
                                    "Kennzahlen",
                                    "Vorjahresvergleich",
                                    "Kontodruck",
                                    "Umsatzsteuervoranmeldung",
                                    "Saldenliste",
                                    "Belegkreis",
                                    "Wareneingangsbuch",
                                    "Getränkesteuer",
                                    "Zusamm. Meldung (ZM)",
                                    "Mandantenstamm",
                                    "Kontenübersicht",
                                    "Gliederung",
                                    "Kammerumlage"};
    QString caption;
    QString pdfName;
    SetPreviewRunner([&](rpt::TReportPreview& p) {
        caption = p.windowTitle();
        pdfName = rpt::ProposedFileName(p.report(), ".pdf");
    });
    TAswChoice choice = fm_->AswChoice();
    choice.offers = [](const QString&) { return true; };
    TFmAswAZU d(choice);
    d.ShowTag = 201;
    d.Init();
    for (int page = 0; page < 15; ++page) {
        SCOPED_TRACE(page);
        d.PageControl->setCurrentIndex(page);
        // The whole year where the page offers it, else the quarter.
        (d.RbAllYear->isEnabled() ? d.RbAllYear : d.RbSinQua)->click();
        ASSERT_TRUE(d.FrBTN5->BnPrev()->isEnabled());
        caption.clear();
        d.FrBTN5->EdPathFile()->clear(); // the preview proposes the report's own name
        d.FrBTN5->BnPrev()->click();
        const QString title = QString::fromUtf8(titles[page]);
        EXPECT_EQ(caption.toStdString(), ("Vorschau - " + title).toStdString());
        EXPECT_EQ(pdfName.toStdString(), (title + ".pdf").toStdString());
    }
}
