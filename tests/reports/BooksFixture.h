#pragma once

#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <vector>

// What the tests of the account statements, the comparison and the filtered journal share.
namespace books {

// An account of the year's chart: number, name, kind digit, VAT code and kind letter.
inline void AddAccount(const QString& clientDir, const QString& fnr, int year, const char* knr,
                       const char* kbe, const char* kea, const char* kms = "1", const char* kart = "E") {
    SqlInsertFile(clientDir + BuildClientYearFileName(fnr, year, 'O'),
                  QStringLiteral("(knr,kbe,kea,kms,kart) VALUES ('%1','%2','%3','%4','%5')")
                      .arg(QString::fromUtf8(knr), QString::fromUtf8(kbe), QString::fromUtf8(kea),
                           QString::fromUtf8(kms), QString::fromUtf8(kart)));
}

// The bytes of a file, to see that a report leaves it as it was.
inline QByteArray FileHash(const QString& path) {
    return QCryptographicHash::hash(testsupport::ReadFile(path), QCryptographicHash::Sha256);
}

// The report's text by way of a PDF file.
inline QString PdfOf(rpt::Report& report, const QString& path) {
    rpt::ExportPdf(report, path);
    return testsupport::PdfText(path);
}

// The preview of the report's first page as a picture for a person to look at; what it shows wrong.
inline QStringList PreviewPicture(rpt::Report& report, const QString& name) {
    return testsupport::PreviewPictureFaults(report, name, QSize(1000, 1300), rpt::ZoomMode::PageWidth);
}

// The texts printed at a left edge (units from the paper's edge), in print order.
inline QStringList TextsAt(rpt::Report& report, int left) {
    QStringList texts;
    for (const rpt::Page& page : report.Prepare().pages)
        for (const rpt::PageItem& item : page.items)
            if (item.kind == rpt::PageItem::Kind::Text && item.rect.left() == left)
                texts << item.text;
    return texts;
}

// A line of a report's text and the parts it must show.
struct Line {
    const char* needle;
    std::vector<const char*> parts;
};
inline void ExpectLines(const QString& text, std::initializer_list<Line> lines) {
    for (const Line& l : lines) {
        const QString line = LineWith(text, QString::fromUtf8(l.needle));
        EXPECT_FALSE(line.isEmpty()) << l.needle;
        for (const char* part : l.parts)
            EXPECT_TRUE(line.contains(QString::fromUtf8(part)))
                << l.needle << ": " << part << " in " << line.toStdString();
    }
}

// A client folder "001" below the test's folder; today is 15 June 2024.
class ClientFixture : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
        dir_ = tmp_.path() + "daten/001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
    }
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }
    QString BuchFile(int year) const { return dir_ + BuildClientYearFileName("001", year, 'U'); }

    QString dir_;
};

} // namespace books
