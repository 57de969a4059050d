#include "../SplitFixture.h"

#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/OlderUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/DbfFile.h"

#include <QFileInfo>
#include <cerrno>
#include <memory>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;

namespace {

using BuchPostRefusalsTest = SplitFixture;

// The bookings table failing where its new row's bytes are written but not yet counted, as a full disk does.
void DiskFullAtTheRow(db::ChangeStep step, const QString& path) {
    if (step == db::ChangeStep::AppendRowWritten && path.endsWith(QLatin1String("U.DBF")))
        RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': %2").arg(path, SystemErrorText(ENOSPC)));
}

// A posting or a correction refused by its bookings table before its row is in place: the message says
// what holds (nothing was stored), the rows and sums are as before. A posting whose row is in place when
// its index fails says that it is stored, and the next opening puts its sums right.
TEST_F(BuchPostRefusalsTest, ARefusalByTheBookingsTableSaysWhatWasStored) {
    ScriptedMessages quiet;
    PostOrdinary("4000", "50.00", "Vorher");
    enum class Fault { ReadOnlyTable, FullDisk, IndexAfterTheRow };
    const struct {
        const char* what;
        bool correction;
        Fault fault;
        const char* says; // the message's last line
        size_t added;     // rows stored
    } cases[] = {
        {"a posting into a read-only table", false, Fault::ReadOnlyTable,
         "Die Buchung wurde nicht gespeichert.", 0},
        {"a posting on a full disk", false, Fault::FullDisk, "Die Buchung wurde nicht gespeichert.", 0},
        {"a correction in a read-only table", true, Fault::ReadOnlyTable,
         "Die Korrektur wurde nicht gespeichert.", 0},
        {"a posting whose index cannot be built after its row", false, Fault::IndexAfterTheRow,
         "Die Buchung ist gespeichert; ihre Summen werden beim nächsten Öffnen des Jahres nachgerechnet.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TBuchRec> rows = StoredRows();
        const QByteArray before = testsupport::ReadFile(files_.buch);
        auto e = NewEntry();
        if (c.correction) {
            e.StartCorrection(rows[0], LoadKontoRec(files_.konto, rows[0].KNR));
            e.SetGross(M("60.00"), true);
        } else {
            e = Start("4000", QDate(2024, 4, 2), "Einkauf");
            e.SetGross(M("120.00"), true);
        }
        QString error;
        {
            std::unique_ptr<testsupport::UnwritableFile> unwritable;
            std::unique_ptr<testsupport::FileSizeLimit> full;
            if (c.fault == Fault::ReadOnlyTable) {
                unwritable = std::make_unique<testsupport::UnwritableFile>(files_.buch);
                ASSERT_TRUE(unwritable->ok());
            } else if (c.fault == Fault::FullDisk) {
                db::SetChangeStepHook(DiskFullAtTheRow);
            } else {
                // a table without its index, which the posting builds after its row: the disk has room
                // for the row only
                DetachIndexFile(files_.buch);
                full = std::make_unique<testsupport::FileSizeLimit>(QFileInfo(files_.buch).size() + 1024);
            }
            TBuchPoster poster(files_, e.MaxRate());
            error = ErrorOf([&] {
                if (c.correction)
                    poster.Correct(e.RowToPost());
                else
                    poster.PostNew(e.RowToPost());
            });
            db::SetChangeStepHook(nullptr);
        }
        EXPECT_TRUE(error.contains(QFileInfo(files_.buch).completeBaseName()))
            << error.toStdString(); // or its index
        EXPECT_TRUE(error.endsWith(QLatin1Char('\n') + QString::fromUtf8(c.says))) << error.toStdString();
        EXPECT_EQ(error.count(QStringLiteral("gespeichert")), 1) << error.toStdString();
        // what the message says holds
        EXPECT_EQ(StoredRows().size(), rows.size() + c.added);
        EXPECT_EQ(StoredRows()[0].BBR, rows[0].BBR);
        RepairMarkedYear(files_); // the next opening, which puts the sums of a marked year right
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
        if (c.fault == Fault::ReadOnlyTable) {
            EXPECT_EQ(testsupport::ReadFile(files_.buch), before) << "no byte of the bookings written";
        }
    }
}

} // namespace
