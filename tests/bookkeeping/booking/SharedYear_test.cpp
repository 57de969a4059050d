#include "../BookingFixture.h"

#include "platform/db/CdxIndex.h"
#include "support/TestWorker.h"

#include <QSet>
#include <algorithm>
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
        ExpectIndexFilesCurrent();
    }

    // Every index file of the year is on the state of its table: each tag holds the keys of a fresh sort
    // of the table, in the same order, with the same record numbers.
    void ExpectIndexFilesCurrent() {
        for (const QString& table : {files_.buch, files_.konto, files_.beleg}) {
            SCOPED_TRACE(table.toStdString());
            auto file = db::DbfFile::Open(table);
            ASSERT_TRUE(file->tableFlags() & 0x01);
            db::cdx::TableView view;
            view.path = file->path();
            view.fields = &file->fields();
            view.recordLength = file->recordLength();
            view.count = file->RecordCount();
            view.signature = uint32_t(file->headerLength()) << 16 | uint32_t(file->recordLength());
            view.read = [&file](uint32_t first, uint32_t n, QByteArray& buffer) {
                return file->ReadRecords(first, n, buffer);
            };
            try {
                db::cdx::Index index(db::cdx::PathFor(table), view, false);
                ASSERT_FALSE(index.tags().isEmpty());
                for (const QString& tag : index.tags()) {
                    const db::FieldDef& f = file->fields()[size_t(file->FieldIndex(tag))];
                    std::vector<std::pair<QByteArray, uint32_t>> sorted;
                    QByteArray raw;
                    for (uint32_t r = 1; r <= view.count; ++r) {
                        ASSERT_TRUE(file->ReadRecord(r, raw));
                        sorted.emplace_back(db::cdx::KeyOf(f, raw.constData()), r);
                    }
                    std::sort(sorted.begin(), sorted.end());
                    EXPECT_TRUE(index.Entries(index.TagOf(tag)) == sorted) << tag.toStdString();
                }
            } catch (const db::cdx::Invalid& bad) {
                ADD_FAILURE() << "index file not usable: " << bad.why.toStdString();
            }
        }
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
