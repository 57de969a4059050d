#include "core/frames/FrameYEAR.h"
#include "core/model/RestoreJournal.h"
#include "platform/base/AppException.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "yearend/YearEndFixture.h"

#include <QFile>

using testsupport::ReadFile;

namespace {

// A year of client 001 whose tables carry a tag in their text column, in the client folder or staged
// beside it.
class RestoreJournalTest : public YearEndFixture {
protected:
    static QString Name(QChar letter) { return BuildClientYearFileName("001", 2005, letter); }

    void MakeTagged(const QString& path, QChar letter, const QString& tag) {
        MakeTable(path, CurrentFields(KindOfLetter(letter)), {{TextColumnOf(letter) + "=" + tag}});
    }
    QString Tag(const QString& path, QChar letter) const {
        const QStringList rows = RowsOf(path, {TextColumnOf(letter)});
        return rows.size() == 1 ? rows.first() : "cut";
    }
    // The tags of the year's four tables, "O P R U".
    QString Tags() const {
        QStringList tags;
        for (QChar letter : {u'O', u'P', u'R', u'U'})
            tags << Tag(File(Name(letter)), letter);
        return tags.join(' ');
    }

    // The year "alt" in place and "neu" staged beside it; answers the journal's renames.
    TRenameList StageYear() {
        TRenameList renames;
        for (QChar letter : {u'O', u'P', u'R', u'U'}) {
            MakeTagged(File(Name(letter)), letter, "alt");
            MakeTagged(File(RestoreStagedName(Name(letter))), letter, "neu");
            renames.append({RestoreStagedName(Name(letter)), Name(letter)});
        }
        return renames;
    }

    QString Journal() const { return File(RestoreJournalName("A001Y05")); }
};

int g_stopAt = 0;
int g_steps = 0;

void StopAtStep(TJournalStep step) {
    if (step == TJournalStep::Renamed && ++g_steps == g_stopAt)
        throw std::runtime_error("stopped");
}

} // namespace

// A journal whose renames were cut short after the second: the next opening of the client's years puts
// the rest in place, keeps each replaced table as ".OLD", builds the indexes and removes the journal.
TEST_F(RestoreJournalTest, TheNextOpeningCompletesAYearCutShort) {
    const TRenameList renames = StageYear();
    g_steps = 0;
    g_stopAt = 2; // after the second rename
    {
        TRestoreJournal journal(ClientDir(), "A001Y05", renames, StopAtStep);
        EXPECT_THROW(journal.Apply(), std::runtime_error);
    }
    EXPECT_EQ(Tags(), "neu neu alt alt") << "the year is mixed until it is opened";
    ASSERT_TRUE(QFileInfo::exists(Journal()));
    EXPECT_EQ(FindClientYears(ClientDir(), "001"), QList<int>{2005});
    EXPECT_EQ(Tags(), "neu neu neu neu");
    for (QChar letter : {u'O', u'P', u'R', u'U'}) {
        EXPECT_EQ(Tag(db::OldCopyPath(File(Name(letter))), letter), "alt") << letter.toLatin1();
        EXPECT_TRUE(QFileInfo::exists(File(Name(letter).chopped(4) + ".CDX"))) << letter.toLatin1();
    }
    EXPECT_EQ(QDir(ClientDir()).entryList({"$$*"}, QDir::Files | QDir::Hidden), QStringList{});
}

// While its writer lives the journal is locked: nobody else rolls it forward, and the cleanup learns which
// files it names. Once the writer is gone, the journal is rolled forward.
TEST_F(RestoreJournalTest, ALiveJournalIsLeftToItsWriter) {
    const TRenameList renames = StageYear();
    {
        TRestoreJournal journal(ClientDir(), "A001Y05", renames);
        EXPECT_EQ(RollForwardRestores(ClientDir()), QStringList{});
        EXPECT_EQ(Tags(), "alt alt alt alt");
        QSet<QString> expected{RestoreJournalName("A001Y05")};
        for (const auto& [staged, target] : renames)
            expected.insert(staged);
        EXPECT_EQ(FilesOfRestoreJournals(ClientDir()), expected);
    }
    EXPECT_EQ(RollForwardRestores(ClientDir(), "A001Y05"), QStringList{"A001Y05"});
    EXPECT_EQ(Tags(), "neu neu neu neu");
    EXPECT_FALSE(QFileInfo::exists(Journal()));
}

// A table of the year open elsewhere keeps the journal for later; nothing is renamed under it.
TEST_F(RestoreJournalTest, AYearHeldElsewhereWaits) {
    { TRestoreJournal journal(ClientDir(), "A001Y05", StageYear()); }
    {
        auto held = db::DbfFile::Open(File(Name('R')), db::OpenMode::Shared);
        EXPECT_EQ(RollForwardRestores(ClientDir()), QStringList{});
        EXPECT_EQ(Tags(), "alt alt alt alt");
        EXPECT_TRUE(QFileInfo::exists(Journal()));
    }
    EXPECT_EQ(RollForwardRestores(ClientDir()), QStringList{"A001Y05"});
    EXPECT_EQ(Tags(), "neu neu neu neu");
}

// No journal is written while a staged file is missing; a journal that names anything but a staged file
// and its own target is never followed.
TEST_F(RestoreJournalTest, IncompleteStagingAndForeignNamesAreRefused) {
    TRenameList renames = StageYear();
    QFile::remove(File(RestoreStagedName(Name('U'))));
    EXPECT_EQ(testsupport::ErrorOf([&] { TRestoreJournal(ClientDir(), "A001Y05", renames); }),
              QStringLiteral("Die Datei '%1' ist nicht vollständig bereitgestellt").arg(File(Name('U'))));
    EXPECT_FALSE(QFileInfo::exists(Journal()));
    EXPECT_FALSE(QFileInfo::exists(Journal() + "~"));

    testsupport::WriteFile(Root() + "outside.DBF", "outside");
    const QByteArray bad[] = {
        "AZU-RESTORE\n$$REST_A001Y05O.DBF\t../../outside.DBF\nEND 1\n",
        "AZU-RESTORE\n$$REST_A001Y05O.DBF\tA001Y05P.DBF\nEND 1\n",
        "AZU-RESTORE\n$$REST_A001Y05O.DBF\tA001Y05O.DBF\nEND 2\n",
        "AZU-RESTORE\n$$REST_A001Y05O.DBF\tA001Y05O.DBF\n",
        "AZU-RESTORE\n../$$REST_A001Y05O.DBF\tA001Y05O.DBF\nEND 1\n",
    };
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        testsupport::WriteFile(Journal(), text);
        EXPECT_EQ(RollForwardRestores(ClientDir()), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(Journal()));
        EXPECT_EQ(Tags(), "alt alt alt alt");
        EXPECT_EQ(ReadFile(Root() + "outside.DBF"), "outside");
        EXPECT_TRUE(QFileInfo::exists(File(RestoreStagedName(Name('O')))));
    }
}
