#pragma once

#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "platform/db/Table.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportRender.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"
#include "support/DataFolderFixture.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <ostream>
#include <vector>

// One booking of the statement fixtures, with the columns the statements and the VAT return read.
struct StatementRow {
    const char* knr;
    const char* bart; // E income, A expenditure, I investment
    QDate bda;
    double bbr;
    double bne;
    double bst = 0;
    const char* bsz = "";
    double proz = 0;
    const char* bea = "";
    const char* bba = "01";
    double bst1 = 0;
};

// One account of the chart: number, name, kind, group and income-tax form code.
struct StatementAccount {
    const char* knr;
    const char* kbe;
    const char* kart;
    const char* gnr;
    const char* kkz;
};

// A data folder with client "001" (firm, tax office, chamber levy 0.29 %) made current in the data module;
// today is 15 June 2024, so 2023 is a year that is over.
class StatementFixture : public DataFolderFixture {
protected:
    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        AddMasterRow(DataDir() + kMandantFileName, "001",
                     {{"FIRMA", "Alpha GmbH"},
                      {"FIRMA_2", "Handel"},
                      {"STRASSE", "Hauptstraße 1"},
                      {"PLZ", "1010"},
                      {"ORT", "Wien"},
                      {"FI_NR", "07"},
                      {"FI_AMT", "Wien 1/23"},
                      {"STNR", "1234567"},
                      {"REF", "T12"},
                      {"EIN_UEB", "E"},
                      {"KUM_PROZ", 0.29}});
        DmAZU().SelectMand("001");
        dir_ = DataDir() + "001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
    }

    // The year's tables with the fixture's groups and accounts and the given bookings.
    void MakeYear(int year, const std::vector<StatementRow>& rows) {
        ASSERT_TRUE(CreateYearTables(dir_, "001", year));
        {
            db::Table g(dir_ + BuildClientYearFileName("001", year, 'P'));
            g.Open();
            for (const auto& [gnr, gbe, gart] : {std::tuple{" 10", "Erlöse", "E"},
                                                 {" 20", "Betriebsausgaben", "A"},
                                                 {" 30", "Anlagen", "A"}}) {
                g.Append();
                g.SetFieldValue("GNR", QString::fromUtf8(gnr));
                g.SetFieldValue("GBE", QString::fromUtf8(gbe));
                g.SetFieldValue("GART", QString::fromUtf8(gart));
                g.Post();
            }
        }
        {
            db::Table o(dir_ + BuildClientYearFileName("001", year, 'O'));
            o.Open();
            for (const StatementAccount& a : Accounts()) {
                o.Append();
                o.SetFieldValue("KNR", QString::fromUtf8(a.knr));
                o.SetFieldValue("KBE", QString::fromUtf8(a.kbe));
                o.SetFieldValue("KART", QString::fromUtf8(a.kart));
                o.SetFieldValue("GNR", QString::fromUtf8(a.gnr));
                o.SetFieldValue("KKZ", QString::fromUtf8(a.kkz));
                o.Post();
            }
        }
        db::Table u(dir_ + BuildClientYearFileName("001", year, 'U'));
        u.Open();
        int n = 0;
        for (const StatementRow& r : rows) {
            u.Append();
            u.SetFieldValue("JAHR", QString::number(year));
            u.SetFieldValue("KNR", QString::fromUtf8(r.knr));
            u.SetFieldValue("BBA", QString::fromUtf8(r.bba));
            u.SetFieldValue("BZZ", "-");
            u.SetFieldValue("BBN", QString("%1").arg(++n, 4, 10, QChar('0')));
            u.SetFieldValue("BDA", r.bda);
            u.SetFieldValue("BMO", QString("%1").arg(r.bda.month(), 2)); // " 2", as postings store it
            u.SetFieldValue("CHRON", r.bda.toString("yyyyMMdd") + QString("%1").arg(n, 4, 10, QChar('0')));
            u.SetFieldValue("BTE", QString("Buchung %1").arg(n));
            u.SetFieldValue("BBR", r.bbr);
            u.SetFieldValue("BNE", r.bne);
            u.SetFieldValue("BST", r.bst);
            u.SetFieldValue("BST_1", r.bst1);
            u.SetFieldValue("PROZ", r.proz);
            u.SetFieldValue("BSZ", QString::fromUtf8(r.bsz));
            u.SetFieldValue("BEA", QString::fromUtf8(r.bea));
            u.SetFieldValue("BART", QString::fromUtf8(r.bart));
            u.SetFieldValue("KMS", "");
            u.SetFieldValue("BM1", 0);
            u.Post();
        }
    }

    static std::vector<StatementAccount> Accounts() {
        return {
            {"4000", "Erlöse 20 %", "E", " 10", "9040"},
            {"4100", "Erlöse 10 %", "E", " 10", "9040"},
            {"4900", "Sonstige Erträge", "E", " 10", "9090"},
            {"7200", "Miete", "A", " 20", "9180"},
            {"7600", "Büromaterial", "A", " 20", "9230"},
            {"7610", "Gutschrift Lieferant", "E", " 20", "9230"},
            {"0400", "Maschine", "I", " 30", "9130"},
        };
    }

    // The small year 2023: income 2 000 + 10,03 net (2 400 + 11,03 gross), expenditure 300 + 305 net
    // (360 + 366 gross), a machine with 200 input tax, a VAT payment of 150.
    static std::vector<StatementRow> Year2023() {
        return {
            {"4000", "E", QDate(2023, 1, 15), 2400.00, 2000.00, 400.00, "U", 20, "1"},
            {"4100", "E", QDate(2023, 3, 10), 11.03, 10.03, 1.00, "U", 10, "1"},
            {"7600", "A", QDate(2023, 2, 20), 240.00, 200.00, 40.00, "V", 20, "2"},
            {"7200", "A", QDate(2023, 4, 5), 366.00, 305.00, 61.00, "V", 20, "2", "02"},
            {"0400", "I", QDate(2023, 5, 2), 1200.00, 1000.00, 200.00, "V", 20, "3"},
            {"9998", "A", QDate(2023, 2, 15), -150.00, -150.00},
        };
    }

    // The small year and an income account booked in an expenditure group.
    static std::vector<StatementRow> Year2023WithCredit() {
        auto rows = Year2023();
        rows.push_back({"7610", "E", QDate(2023, 6, 1), 50.00, 50.00});
        return rows;
    }

    TAswOptions Options(int year = 2023) const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.clientCaption = "[001] Alpha GmbH";
        o.firmLines = QStringList{"Handel", "Hauptstraße 1", "1010 Wien"};
        o.selYear = year;
        return o;
    }

    QString BuchFile(int year = 2023) const { return dir_ + BuildClientYearFileName("001", year, 'U'); }

    // The report as PDF, read back as text.
    QString Pdf(TrbReportForm& form, const QString& name) {
        const QString path = tmp_.path() + name + ".pdf";
        rpt::ExportPdf(form.GetReport(), path);
        return testsupport::PdfText(path);
    }

    // Every page of the laid-out report as the preview draws it, into the tests' picture folder; each must
    // show every word of the same page of the report's PDF at its place.
    static void SavePages(rpt::Report& report, const QString& name) {
        testsupport::TempFolder folder;
        const QString pdf = folder.file("pages.pdf");
        rpt::ExportPdf(report, pdf);
        const rpt::PageList& pages = report.Prepare();
        ASSERT_EQ(testsupport::ReadPdfInfo(pdf).pages, pages.count()) << name.toStdString();
        for (int i = 0; i < pages.count(); ++i) {
            const QSizeF paper = testsupport::PdfPageSize(pdf, i + 1); // A4: 1240 x 1754 pixels at 150 dpi
            QImage image((paper * 150.0 / 72.0).toSize(), QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                rpt::SetUnitTransform(painter, 150);
                rpt::RenderPage(painter, pages.pages.at(size_t(i)));
            }
            const QStringList missing =
                testsupport::WordsWithoutInk(image, paper, testsupport::PdfWords(pdf, i + 1));
            EXPECT_TRUE(missing.isEmpty())
                << name.toStdString() << " page " << i + 1 << ": " << missing.join(' ').toStdString();
            QLabel label;
            label.setPixmap(QPixmap::fromImage(image));
            label.resize(image.size());
            EXPECT_FALSE(testsupport::SavePicture(label, QString("%1-%2").arg(name).arg(i + 1)).isEmpty());
        }
    }

    QString dir_;
};

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The line of the text that holds `needle`; empty when none.
inline QString TextLine(const QString& text, const QString& needle) {
    for (const QString& line : text.split('\n'))
        if (line.contains(needle))
            return line;
    return {};
}

// The words of a line, blanks between them dropped.
inline QStringList Words(const QString& line) {
    return line.split(' ', Qt::SkipEmptyParts);
}
