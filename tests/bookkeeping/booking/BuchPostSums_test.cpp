#include "../SplitFixture.h"

#include "bookkeeping/ledger/SumsMark.h"
#include "platform/base/AppException.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/DbfFile.h"
#include "support/ChildProcess.h"

#include <QFileInfo>
#include <memory>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ScriptedMessages;

namespace {

using BuchPostSumsTest = SplitFixture;

// Another process holding a table of the sums (a reorganisation, say) or a table of the sums that cannot be
// written refuses a posting before its row is written: the message says so, the bookings table is as it was
// and the sums are in step. Once the table is free again the same booking posts.
TEST_F(BuchPostSumsTest, APostingWhoseSumsCannotBeWrittenIsRefusedBeforeItsRow) {
    ScriptedMessages quiet;
    PostOrdinary("1000", "50.00", "Vorher");
    enum class Hold { OtherProcess, Unwritable };
    const struct {
        const char* what;
        const QString* file;
        Hold hold;
        const char* message; // the start of the message
    } cases[] = {
        {"accounts held by another process", &files_.konto, Hold::OtherProcess, "Tabelle '"},
        {"booking types held by another process", &files_.beleg, Hold::OtherProcess, "Tabelle '"},
        {"accounts that cannot be written", &files_.konto, Hold::Unwritable, "Die Tabelle '"},
        {"booking types that cannot be written", &files_.beleg, Hold::Unwritable, "Die Tabelle '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = testsupport::ReadFile(files_.buch);
        const size_t rows = StoredRows().size();
        // the booking is typed before its tables are taken
        auto e = Start("4000", QDate(2024, 4, 2), "Einkauf");
        e.SetGross(M("120.00"), true);
        {
            std::unique_ptr<testsupport::Child> holder;
            std::unique_ptr<testsupport::UnwritableFile> unwritable;
            if (c.hold == Hold::OtherProcess) {
                holder = std::make_unique<testsupport::Child>([&](int report) {
                    auto held = db::DbfFile::Open(*c.file, db::OpenMode::Exclusive);
                    const int ready = 1;
                    (void)::write(report, &ready, sizeof ready);
                    ::pause(); // until killed
                });
                int ready = 0;
                ASSERT_TRUE(holder->Read(ready));
            } else {
                unwritable = std::make_unique<testsupport::UnwritableFile>(*c.file);
                ASSERT_TRUE(unwritable->ok());
            }
            const QString error = ErrorOf([&] { Post(e); });
            EXPECT_TRUE(error.startsWith(c.message)) << error.toStdString();
            EXPECT_TRUE(error.contains(QFileInfo(*c.file).fileName())) << error.toStdString();
            EXPECT_TRUE(error.endsWith("\nDie Buchung wurde nicht gespeichert.")) << error.toStdString();
            EXPECT_EQ(testsupport::ReadFile(files_.buch), before) << "no byte of the bookings written";
            EXPECT_FALSE(SumsMarked(files_.buch));
        }
        EXPECT_EQ(StoredRows().size(), rows);
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
        EXPECT_FALSE(RepairMarkedYear(files_));

        PostOrdinary("4000", "120.00", "Einkauf", QDate(2024, 4, 2));
        EXPECT_EQ(StoredRows().size(), rows + 1);
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
    }
}

// Between a posting's row and its sums no other process can take the accounts for itself: the posting is
// written whole.
TEST_F(BuchPostSumsTest, NoOtherProcessTakesTheAccountsBetweenAPostingsRowAndItsSums) {
    ScriptedMessages quiet;
    std::unique_ptr<testsupport::Child> other;
    int taken = -1;
    SetSumsWriterInterruption([&] {
        other = std::make_unique<testsupport::Child>([&](int report) {
            int got = 0;
            std::unique_ptr<db::DbfFile> held;
            try {
                held = db::DbfFile::Open(files_.konto, db::OpenMode::Exclusive);
                got = 1;
            } catch (const AppException&) {
            }
            (void)::write(report, &got, sizeof got);
            ::pause(); // holding what it got until killed
        });
        EXPECT_TRUE(other->Read(taken));
    });
    auto e = Start("4000", QDate(2024, 4, 2), "Einkauf");
    e.SetGross(M("120.00"), true);
    const QString error = ErrorOf([&] { Post(e); });
    SetSumsWriterInterruption({});
    other.reset();
    EXPECT_EQ(taken, 0) << "the other process got the accounts";
    EXPECT_EQ(error, "");
    ASSERT_EQ(StoredRows().size(), 1u);
    EXPECT_EQ(Sums("4000").kbr, M("120.00"));
    EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
    EXPECT_FALSE(SumsMarked(files_.buch));
}

// A table of the sums failing while it is written (an input/output error), after the posting's row: the
// row and the sums already written are taken back, the message says the booking was not stored, and the
// year holds exactly the bookings reported as posted, also for the next opening and to other readers.
const char* g_failingTable = nullptr;
int g_failures = 0;
void FailSumWrite(db::ChangeStep step, const QString& path) {
    if (step == db::ChangeStep::UpdateRowWritten && path.endsWith(QLatin1String(g_failingTable)) &&
        g_failures++ == 0)
        RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': Ein-/Ausgabefehler").arg(path));
}

TEST_F(BuchPostSumsTest, ASumWriteFailingAfterTheRowTakesTheRowBack) {
    ScriptedMessages quiet;
    PostOrdinary("4000", "30.00", "Vorher");
    const struct {
        const char* what;
        const char* table; // the end of the failing table's name
    } cases[] = {
        {"accounts", "O.DBF"}, {"booking types", "R.DBF"}, // after the accounts were written
    };
    QStringList posted{"Vorher"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AccountSums before = Sums("4000");
        const QString lastText = posted.last();
        g_failingTable = c.table;
        g_failures = 0;
        db::SetChangeStepHook(FailSumWrite);
        auto e = Start("4000", QDate(2024, 4, 2), "Fehlschlag");
        e.SetGross(M("120.00"), true);
        const QString error = ErrorOf([&] { Post(e); });
        db::SetChangeStepHook(nullptr);
        EXPECT_EQ(g_failures, 2) << "failed once, then taken back";
        EXPECT_TRUE(error.startsWith("Schreibfehler in Tabelle '")) << error.toStdString();
        EXPECT_TRUE(error.endsWith("Ein-/Ausgabefehler\nDie Buchung wurde nicht gespeichert."))
            << error.toStdString();
        EXPECT_FALSE(SumsMarked(files_.buch));
        EXPECT_EQ(Sums("4000").kbr, before.kbr);
        EXPECT_EQ(Sums("4000").srec, before.srec);
        EXPECT_EQ(AccountText("4000", "KTE"), lastText);
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());

        const TBuchRec next = PostOrdinary("4000", "40.00", c.what, QDate(2024, 4, 3));
        posted << c.what;
        QStringList texts;
        for (const TBuchRec& r : StoredRows())
            texts << r.BTE;
        EXPECT_EQ(texts, posted);
        EXPECT_EQ(next.REC_NO, int(posted.size()));
        EXPECT_FALSE(RepairMarkedYear(files_));
        EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
    }
}

// The bookings table failing after a correction's row was written (its header, say): the correction stays
// stored and the message says so; the sums come right at the next opening.
void FailAfterBuchRow(db::ChangeStep step, const QString& path) {
    if (step == db::ChangeStep::UpdateRowWritten && path.endsWith(QLatin1String("U.DBF")) &&
        g_failures++ == 0)
        RaiseError(QStringLiteral("Schreibfehler in Tabelle '%1': Ein-/Ausgabefehler").arg(path));
}

TEST_F(BuchPostSumsTest, ACorrectionWrittenBeforeAFailureIsReportedAsStored) {
    ScriptedMessages quiet;
    PostOrdinary("4000", "120.00", "Einkauf");
    const TBuchRec stored = StoredRows()[0];
    auto e = NewEntry();
    e.StartCorrection(stored, LoadKontoRec(files_.konto, stored.KNR));
    e.SetGross(M("60.00"), true);
    g_failures = 0;
    db::SetChangeStepHook(FailAfterBuchRow);
    const QString error = ErrorOf([&] { TBuchPoster(files_, e.MaxRate()).Correct(e.RowToPost()); });
    db::SetChangeStepHook(nullptr);
    EXPECT_EQ(error, QStringLiteral("Schreibfehler in Tabelle '%1': Ein-/Ausgabefehler\nDie Korrektur ist "
                                    "gespeichert; ihre Summen werden beim nächsten Öffnen des Jahres "
                                    "nachgerechnet.")
                         .arg(files_.buch));
    ASSERT_EQ(StoredRows().size(), 1u);
    EXPECT_EQ(StoredRows()[0].BBR, M("60.00"));
    EXPECT_TRUE(SumsMarked(files_.buch));
    EXPECT_TRUE(RepairMarkedYear(files_));
    EXPECT_EQ(Sums("4000").kbr, M("60.00"));
    EXPECT_EQ(SumsOutOfStep(false), std::vector<std::string>());
}

// A posting into a year whose folder takes no new file: the mark of the sums cannot be made, nothing is
// written, and the message ends as every refusal does.
TEST_F(BuchPostSumsTest, APostingRefusedByAReadOnlyFolderSaysTheBookingWasNotStored) {
    ScriptedMessages quiet;
    PostOrdinary("4000", "30.00", "Vorher");
    const QString folder = QFileInfo(files_.buch).absolutePath();
    const QByteArray before = testsupport::ReadFile(files_.buch);
    // root is not stopped by permissions: the folder is made immutable for it
    const bool root = ::geteuid() == 0;
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(!root || testsupport::SetImmutable(folder, true));
    auto e = Start("4000", QDate(2024, 4, 2), "Einkauf");
    e.SetGross(M("120.00"), true);
    const QString error = ErrorOf([&] { Post(e); });
    if (root)
        testsupport::SetImmutable(folder, false);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(error, QStringLiteral("Die Markierung '%1' kann nicht angelegt werden: %2\nDie Buchung wurde "
                                    "nicht gespeichert.")
                         .arg(SumsMarkPath(files_.buch), SystemErrorText(root ? EPERM : EACCES)));
    EXPECT_EQ(testsupport::ReadFile(files_.buch), before) << "no byte of the bookings written";
    EXPECT_EQ(StoredRows().size(), 1u);
}

} // namespace
