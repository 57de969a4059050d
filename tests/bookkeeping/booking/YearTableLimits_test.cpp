#include "../BookingFixture.h"

#include "bookkeeping/booking/BuchStorno.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <tuple>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;
using testsupport::WriteFile;

namespace {

class YearTableLimits : public BookingFixture {
protected:
    TBuchRec PostOne(const char* text) {
        auto e = Start("4000", QDate(2024, 3, 5), text);
        e.SetGross(M("120.00"), true);
        return TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost());
    }
    TBuchRec RowToPost(const char* text) {
        auto e = Start("4000", QDate(2024, 3, 5), text);
        e.SetGross(M("120.00"), true);
        return e.RowToPost();
    }
    Money MaxRate() { return NewEntry().MaxRate(); }
    std::vector<QByteArray> Tables() {
        return {ReadFile(files_.buch), ReadFile(files_.konto), ReadFile(files_.beleg)};
    }
    QString Name() const { return QFileInfo(files_.buch).fileName(); }
};

// A refused open names its cause as the database layer gives it, after the booking form's sentence, for
// the form's opening, a posting, a correction and the removal of a taken-over booking alike; nothing is
// written then.
TEST_F(YearTableLimits, ARefusedOpenNamesItsCause) {
    ScriptedMessages quiet;
    const TBuchRec stored = PostOne("Ware");
    const QString path = files_.buch;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> spoil; // the state lasts while the answer lives
        QString cause;                                // after the sentence and a line break
        ErrorKind kind;
    };
    const Case cases[] = {
        {"missing",
         [&]() -> std::shared_ptr<void> {
             const QByteArray bytes = ReadFile(path);
             QFile::remove(path);
             return std::shared_ptr<void>(nullptr, [=](void*) { WriteFile(path, bytes); });
         },
         QString("Die Tabelle '%1' wurde nicht gefunden.").arg(path), ErrorKind::NotFound},
        {"held by maintenance on another workstation",
         [&] { return std::shared_ptr<void>(db::DbfFile::Open(path, db::OpenMode::Exclusive)); },
         QString("Tabelle '%1' wird von einem anderen Benutzer verwendet.").arg(path), ErrorKind::InUse},
        {"damaged: a record count the file does not hold",
         [&]() -> std::shared_ptr<void> {
             const QByteArray bytes = ReadFile(path);
             QByteArray spoilt = bytes;
             spoilt[4] = char(5); // five records claimed, one there
             WriteFile(path, spoilt);
             return std::shared_ptr<void>(nullptr, [=](void*) { WriteFile(path, bytes); });
         },
         QString("Die Tabelle '%1' ist beschädigt: die Satzanzahl 5 übersteigt die Dateigröße.").arg(path),
         ErrorKind::General},
        {"another workstation's posting does not end in time",
         [&] {
             struct Held {
                 explicit Held(const QString& file) : file(db::DbfFile::Open(file)), lock(*this->file, 0) {}
                 std::unique_ptr<db::DbfFile> file;
                 db::WritersLock lock;
             };
             auto held = std::make_shared<Held>(path);
             EXPECT_TRUE(held->lock.held());
             return std::shared_ptr<void>(held);
         },
         "Eine andere Arbeitsstation schreibt gerade in diese Tabelle. Bitte noch einmal versuchen.",
         ErrorKind::InUse},
    };
    // The last cause comes after the open, which the form's opening does not wait for, nor does the
    // removal (it waits as long as a person would).
    const bool opensFirst[] = {true, true, true, false};
    const QByteArray before = ReadFile(path);
    const TBuchRec fresh = RowToPost("Neu");
    for (size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE(k.name);
        const QString expected = QString("Datei (%1) konnte nicht geöffnet werden:\n%2").arg(Name(), k.cause);
        const auto state = k.spoil();
        const std::vector<QByteArray> tables = Tables();
        TBuchPoster poster(files_, MaxRate());
        poster.writerWaitMs = 50;
        // a posting and a correction refused by a table that is not held by another user say what holds
        const bool held = k.kind == ErrorKind::InUse;
        const QString notPosted = held ? QString() : QStringLiteral("\nDie Buchung wurde nicht gespeichert.");
        const QString notCorrected =
            held ? QString() : QStringLiteral("\nDie Korrektur wurde nicht gespeichert.");
        std::vector<std::tuple<const char*, std::function<void()>, QString>> actions = {
            {"posting", [&] { poster.PostNew(fresh); }, notPosted},
            {"correction", [&] { poster.Correct(stored); }, notCorrected},
        };
        if (opensFirst[c]) {
            actions.push_back({"removal", [&] { DeleteCustomerBooking(files_, stored); }, QString()});
            actions.push_back({"the form's opening", [&] { RequireYearTable(path); }, QString()});
        } else {
            EXPECT_EQ(RequireYearTable(path), path);
        }
        for (const auto& [what, action, notDone] : actions) {
            SCOPED_TRACE(what);
            try {
                action();
                ADD_FAILURE() << "not refused";
            } catch (const AppException& e) {
                EXPECT_EQ(e.message(), expected + notDone);
                EXPECT_EQ(e.kind(), k.kind);
            }
        }
        EXPECT_EQ(Tables(), tables) << "nothing written";
    }
    EXPECT_EQ(ReadFile(path), before);
}

// A bookings table of `records` records (all but the last deleted) whose highest running number is
// `highest`: the group number of a new row is its record number (five digits), its running number one
// above the highest (six digits).
void FillBookings(const QString& path, uint32_t records, int highest) {
    auto file = db::DbfFile::Open(path);
    ASSERT_EQ(file->RecordCount(), 1u);
    QByteArray last;
    ASSERT_TRUE(file->ReadRecord(1, last));
    const db::FieldDef& recNo = file->fields()[size_t(file->FieldIndex("REC_NO"))];
    last.replace(recNo.offset, recNo.width, QByteArray::number(highest).rightJustified(recNo.width, ' '));
    QByteArray deleted = last;
    deleted[0] = '*';
    QByteArray bytes = ReadFile(path).left(file->headerLength());
    bytes.reserve(bytes.size() + qsizetype(records) * last.size() + 1);
    for (uint32_t i = 1; i < records; ++i)
        bytes += deleted;
    bytes += last;
    bytes += char(0x1A);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = char((records >> (8 * i)) & 0xFF);
    file.reset();
    WriteFile(path, bytes);
}

// The 100 000th booking of a year does not fit: it is refused in plain words before anything is written.
TEST_F(YearTableLimits, AFullYearRefusesTheNextBookingAndWritesNothing) {
    ScriptedMessages quiet;
    PostOne("Ware");
    const QByteArray one = ReadFile(files_.buch);
    struct Case {
        uint32_t records;
        int highest;
        const char* message; // empty: posted
    };
    const Case cases[] = {
        {99999, 99999,
         "Das Jahr ist voll: es hat bereits 99.999 Buchungen. Die Buchung wurde nicht gespeichert."},
        {99998, 99998, ""}, // the last booking that fits gets group and running number 99999
        {1, 999999,
         "Das Jahr ist voll: die laufenden Nummern bis 999.999 sind vergeben. Die Buchung wurde nicht "
         "gespeichert."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        WriteFile(files_.buch, one);
        FillBookings(files_.buch, c.records, c.highest);
        const std::vector<QByteArray> before = Tables();
        const TBuchRec row = RowToPost("Neu");
        const QString error = ErrorOf([&] {
            const TBuchRec written = TBuchPoster(files_, MaxRate()).PostNew(row);
            EXPECT_EQ(written.REC, 99999);
            EXPECT_EQ(written.REC_NO, 99999);
        });
        EXPECT_EQ(error, c.message);
        if (*c.message)
            EXPECT_EQ(Tables(), before) << "nothing written";
        else
            EXPECT_NE(Tables(), before);
    }
}

} // namespace
