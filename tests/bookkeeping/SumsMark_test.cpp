#include "BookingFixture.h"

#include "bookkeeping/BuchPost.h"
#include "bookkeeping/SumsMark.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "support/TestWorker.h"

#include <QProcess>
#include <QSet>
#include <map>
#include <random>

namespace {

class SumsMarkTest : public BookingFixture {
protected:
    TBuchPoster Poster() { return TBuchPoster(files_, Money::FromDouble(tax_.MaxRate)); }

    // The account sums and the booking type's balance equal those of the stored bookings.
    void ExpectSumsOfBookings() { ExpectSumsOf(StoredRows(), {"1000", "1100", "4000"}); }

    // Every record of the year's three tables reads.
    void ExpectTablesReadable() {
        for (const QString& path : {files_.buch, files_.konto, files_.beleg}) {
            SCOPED_TRACE(path.toStdString());
            try {
                auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
                db::RecordScan scan(*file);
                for (scan.Start(); scan.Next();)
                    for (int f = 0; f < int(file->fields().size()); ++f)
                        scan.Value(f);
            } catch (const AppException& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // Sums of account 1000 and booking type 01 as a killed writer leaves them: out of step with the rows.
    void SpoilSums() {
        SqlUpdateFile(files_.konto, "kbr = 1, kne = 2, kst = 3, srec = 4", "knr = '1000'");
        SqlUpdateFile(files_.beleg, "abr = 5, srec = 6", "bba = '01'");
    }
};

// The mark is what makes the sums be recomputed: without it a year is trusted as it is, with it the next
// writer and the next opening recompute before anything else, and remove it.
TEST_F(SumsMarkTest, AMarkedYearIsRecomputedByTheNextWriterOrOpening) {
    auto poster = Poster();
    auto a = Start("1000", QDate(2024, 3, 1), "Erlös");
    a.SetGross(M("120.00"), true);
    poster.PostNew(a.RowToPost());
    auto b = Start("4000", QDate(2024, 3, 2), "Einkauf");
    b.SetGross(M("60.00"), true);
    poster.PostNew(b.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch)); // a whole posting leaves no mark
    ExpectSumsOfBookings();

    SpoilSums();
    EXPECT_FALSE(RepairMarkedYear(files_));
    EXPECT_EQ(Sums("1000").kbr, M("1.00")); // unmarked: left alone

    // the next opening
    MarkSumsOpen(files_.buch);
    EXPECT_TRUE(QFileInfo::exists(SumsMarkPath(files_.buch)));
    EXPECT_TRUE(RepairMarkedYear(files_));
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();

    // the next writer: its own account is another, yet every sum of the year comes right
    SpoilSums();
    MarkSumsOpen(files_.buch);
    auto c = Start("1100", QDate(2024, 3, 3), "Zinsen");
    c.SetGross(M("7.00"), true);
    poster.PostNew(c.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();

    // and a correction
    SpoilSums();
    MarkSumsOpen(files_.buch);
    const auto rows = StoredRows();
    TBuchEntry fix = NewEntry();
    fix.StartCorrection(rows[2], LoadKontoRec(files_.konto, "1100"));
    fix.SetGross(M("8.00"), true);
    poster.Correct(fix.RowToPost());
    EXPECT_FALSE(SumsMarked(files_.buch));
    ExpectSumsOfBookings();
}

#ifdef AZU_TEST_WORKER
// A writer killed at random moments of its postings and corrections: every booking it reported is there,
// every table reads, and after the next opening the sums are those of the bookings.
TEST_F(SumsMarkTest, AWriterKilledAtRandomMomentsLeavesAYearThatComesRight) {
    constexpr int kTrials = 100;
    constexpr int kCount = 4;
    std::mt19937 random(19);
    int marked = 0;
    QSet<QString> reported;
    for (int trial = 1; trial <= kTrials; ++trial) {
        SCOPED_TRACE(trial);
        QProcess worker;
        worker.start(QStringLiteral(AZU_TEST_WORKER), {"post", QFileInfo(files_.buch).path(),
                                                       QString::number(trial), QString::number(kCount)});
        ASSERT_TRUE(worker.waitForStarted(-1));
        const int lines = int(random() % kCount); // kill after this many reported bookings
        worker.write("\n");
        int seen = 0;
        while (seen < lines && worker.state() == QProcess::Running) {
            if (!worker.canReadLine() && !worker.waitForReadyRead(-1))
                break;
            while (worker.canReadLine()) {
                reported.insert(QString::fromUtf8(worker.readLine()).trimmed());
                ++seen;
            }
        }
        if (trial % 2 == 0) {
            // half of the kills fall on the moment a row is written and its sums are not yet
            const QString mark = SumsMarkPath(files_.buch);
            while (!QFileInfo::exists(mark) && worker.state() == QProcess::Running &&
                   !worker.waitForFinished(0)) {
            }
        }
        worker.kill();
        worker.waitForFinished(-1);
        while (worker.canReadLine())
            reported.insert(QString::fromUtf8(worker.readLine()).trimmed());
        if (SumsMarked(files_.buch))
            ++marked;
        ExpectTablesReadable();
        // the next opening
        RepairMarkedYear(files_);
        EXPECT_FALSE(SumsMarked(files_.buch));
        ExpectSumsOfBookings();
        if (HasFailure())
            break;
    }
    QSet<QString> stored;
    for (const auto& r : StoredRows())
        stored.insert(r.BTE);
    for (const QString& text : reported)
        EXPECT_TRUE(stored.contains(text)) << text.toStdString();
    // how often the kill fell between a row and its sums (timing decides; shown, not required)
    std::printf("killed between row and sums: %d of %d\n", marked, kTrials);
}
#endif

} // namespace
