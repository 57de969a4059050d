// Opening the booking form on a large year reads the bookings file once: the journal's listing. The proposed
// document number comes through the booking type's index, and nothing is listed twice.

#include "BookGenerator.h"
#include "bookkeeping/booking/FmBuch.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/TempFiles.h"
#include "platform/db/DbfFile.h"
#include "support/ProcIo.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Bytes this process has asked of read calls so far (page cache included).
qint64 BytesRead() {
    return testsupport::ProcIo("rchar");
}

class FmBuchOpening : public ::testing::Test {
protected:
    void SetUp() override {
        InstallIndexTags();
        bench::YearPlan plan;
        plan.year = 2024;
        plan.bookings = 20000;
        plan.accounts = 60;
        year_ = bench::GenerateYear(dir_.filePath("year"), plan);
        mand_.FNR = "001";
        setup_.files = bench::YearFilesOf(year_);
        setup_.clientLabel = "001 Testfirma";
        setup_.fnr = "001";
        setup_.currency = "EUR";
        setup_.mand = &mand_;
        setup_.tax = &tax_;
    }

    // The number the form should propose for the last booking's type, counted by hand: one above the last
    // (AM1 blank) or the highest (AM1 "0") number of its active bookings.
    QString Expected(bool highest) {
        auto file = db::DbfFile::Open(year_.bookings, db::OpenMode::Shared, true);
        const int bba = file->FieldIndex("BBA"), bbn = file->FieldIndex("BBN"), bm1 = file->FieldIndex("BM1");
        QByteArray raw;
        file->ReadRecord(file->RecordCount(), raw);
        const QString type = file->Value(raw.constData(), bba).toString();
        int last = 0, most = 0;
        for (uint32_t r = 1; r <= file->RecordCount(); ++r) {
            file->ReadRecord(r, raw);
            if (db::DbfFile::IsDeleted(raw.constData()) || file->Value(raw.constData(), bba) != type ||
                file->Value(raw.constData(), bm1).toInt() >= 98)
                continue;
            last = file->Value(raw.constData(), bbn).toString().toInt();
            most = std::max(most, last);
        }
        return QStringLiteral("%1").arg(std::min((highest ? most : last) + 1, 9999), 4);
    }

    QTemporaryDir dir_{tmp::TempFilePattern("test")};
    bench::GeneratedYear year_;
    TMandRec mand_;
    TY tax_;
    TBuchFormSetup setup_;
};

TEST_F(FmBuchOpening, ReadsTheBookingsOnceAndProposesTheTypesNumber) {
    testsupport::ScriptedMessages messages;
    {
        TFmBuch first(setup_); // fonts and styles load once per program
        first.show();
        QApplication::processEvents();
    }
    const qint64 size = QFileInfo(year_.bookings).size();
    for (const bool highest : {true, false}) {
        SqlUpdateFile(year_.types, highest ? "AM1 = '0'" : "AM1 = ' '", "(bba <> 'AA')");
        bench::ForgetKeptCopies(year_.bookings);
        const qint64 before = BytesRead();
        TFmBuch fm(setup_);
        ASSERT_TRUE(fm.TablesOpened());
        fm.show();
        QApplication::processEvents();
        const qint64 read = BytesRead() - before;
        EXPECT_EQ(fm.Entry().row.BBN, Expected(highest)) << "highest " << highest;
        // The journal's listing of the year and a little more (the small tables, index pages); the highest
        // number also reads the type's rows, which for the year's busiest type lie in every part of the file.
        const qint64 most = highest ? size * 5 / 2 : size * 3 / 2;
        EXPECT_LT(read, most) << "read " << read << " bytes of a year of " << size << ", highest " << highest;
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
}

} // namespace
