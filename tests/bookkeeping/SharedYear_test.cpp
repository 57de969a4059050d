#include "BookingFixture.h"

#include "support/TestWorker.h"

#include <QSet>
#include <map>

namespace {

// Several workstations post into one client year at the same moment, each through the posting and the
// correction of the booking form, while each also reads the year for its entry defaults: none is refused,
// and the year holds every booking once, as corrected, with sums that add up.
class SharedYearTest : public BookingFixture {
protected:
    // Runs `workers` workstations of `count` bookings each, numbered from `firstWorker`.
    void PostAtOnce(int firstWorker, int workers, int count) {
        std::vector<QStringList> runs;
        for (int w = firstWorker; w < firstWorker + workers; ++w)
            runs.push_back(
                {"post", QFileInfo(files_.buch).path(), QString::number(w), QString::number(count)});
        const auto results = RunWorkersAtOnce(runs);
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i].exitCode, 0)
                << "worker " << firstWorker + int(i) << ": " << results[i].errors.toStdString();
            EXPECT_TRUE(results[i].errors.isEmpty()) << results[i].errors.toStdString();
        }
    }

    // Every booking of workers 1 to `workers` once, with its gross; unique numbers; the sums of each
    // account and of the booking type equal to the sums of their bookings.
    void ExpectYearAddsUp(int workers, int count) {
        const auto rows = StoredRows();
        ASSERT_EQ(rows.size(), size_t(workers * count));
        std::map<QString, const TBuchRec*> byText;
        QSet<qint32> recNos, recs;
        for (const auto& r : rows) {
            EXPECT_TRUE(byText.emplace(r.BTE, &r).second) << "twice: " << r.BTE.toStdString();
            EXPECT_FALSE(recNos.contains(r.REC_NO)) << "running number twice: " << r.REC_NO;
            EXPECT_FALSE(recs.contains(r.REC)) << "group number twice: " << r.REC;
            recNos.insert(r.REC_NO);
            recs.insert(r.REC);
        }
        for (int w = 1; w <= workers; ++w)
            for (int i = 0; i < count; ++i) {
                const auto found = byText.find(WorkerText(w, i));
                ASSERT_NE(found, byText.end()) << WorkerText(w, i).toStdString();
                EXPECT_EQ(found->second->BBR, WorkerGross(w, i));
                EXPECT_EQ(found->second->KNR, WorkerAccount(i));
            }

        ExpectSumsOf(rows);
    }
};

TEST_F(SharedYearTest, TwoThenFourWorkstationsPostingAndCorrectingAtOnceAreNeverRefused) {
    constexpr int kCount = 30;
    PostAtOnce(1, 2, kCount);
    ExpectYearAddsUp(2, kCount);
    PostAtOnce(3, 4, kCount);
    ExpectYearAddsUp(6, kCount);
}

} // namespace
