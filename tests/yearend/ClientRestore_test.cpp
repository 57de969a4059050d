#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/RegIni.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/TableHeader.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "yearend/ClientFiles.h"
#include "yearend/FmRest.h"
#include "yearend/YearEndFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cerrno>
#include <random>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

const std::map<QChar, TTableKind> kKinds = {{u'P', TTableKind::Gliederung},
                                            {u'O', TTableKind::Konten},
                                            {u'R', TTableKind::Belegart},
                                            {u'U', TTableKind::Buchungen}};

class ClientRestoreTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(Backup()));
    }

    QString Backup() const { return Root() + "sicherung/"; }
    static QString Name(int year, QChar letter) { return BuildClientYearFileName("001", year, letter); }
    QString Year(int year, QChar letter) const { return File(Name(year, letter)); }

    // A year of client 001 in `folder` with `bookings` bookings of 100.00 on type 01; the type's sum
    // counts `counted` of them.
    void MakeYear(const QString& folder, int year, int bookings, int counted) {
        const QString jahr = QString::number(year);
        const auto path = [&](QChar letter) { return folder + Name(year, letter); };
        MakeTable(path('P'), CurrentFields(TTableKind::Gliederung), {{"GNR=  1", "GART=E"}});
        MakeTable(path('O'), CurrentFields(TTableKind::Konten), {{"KNR=4000", "GNR=  1", "KEA=1"}});
        MakeTable(path('R'), CurrentFields(TTableKind::Belegart),
                  {{"BBA=01", "AART=T", "ASALDO=T", "ASA_A=1000.00",
                    QString("ABR=%1.00").arg(1000 + 100 * counted), "AFWC=EUR"}});
        std::vector<QStringList> rows;
        for (int i = 1; i <= bookings; ++i)
            rows.push_back({"JAHR=" + jahr, "KNR=4000", "BBA=01", QString("BBN=%1").arg(i, 4, 10, QChar('0')),
                            "BDA=" + jahr + "0301", "BBR=100.00", "BBR_H1=100.00", "BBR_SPL=100.00",
                            QString("REC_NO=%1").arg(i),
                            QString("CHRON=%1030100%2").arg(jahr).arg(i, 2, 10, QChar('0'))});
        MakeTable(path('U'), CurrentFields(TTableKind::Buchungen), rows);
    }

    QStringList Rows(const QString& path, QChar letter) const {
        return RowsOf(path, AllColumns(kKinds.at(letter)));
    }

    TRestJob Job(const QString& mask) {
        TRestJob job;
        job.caption = "Rücksichern Daten aller Jahre...";
        job.panelText = "[001] Alpha GmbH  [ALLE Jahre]";
        job.targetFolder = ClientDir();
        job.mask = mask;
        job.filter = "  Alle Jahre |" + mask;
        job.exclude = "AZUW";
        job.sourceFolder = Backup();
        job.automatic = true;
        job.reorganise = [this](const QList<int>& years) {
            recomputed_ << years;
            RecomputeYears(ClientDir(), "001", years);
        };
        return job;
    }

    // Opens the restore on the backup folder and presses "&Kopieren"; answers the result.
    int RunRestore(const TRestJob& job) {
        TFmRest form(job);
        form.show();
        memo_ = form.Memo->toPlainText();
        listed_.clear();
        for (int i = 0; i < form.ListView->topLevelItemCount(); ++i)
            listed_ << form.ListView->topLevelItem(i)->text(0);
        form.BnStart->click();
        return form.Result();
    }

    QList<int> recomputed_;
    QString memo_;
    QStringList listed_;
};

} // namespace

// Backed up, wiped and restored: every table as it was, its index built, the sums recomputed.
TEST_F(ClientRestoreTest, AWipedClientComesBackWithItsSums) {
    MakeYear(Backup(), 2005, 3, 1); // the sum of the backup counts one booking of three
    MakeYear(Backup(), 2006, 1, 1);
    testsupport::WriteFile(Backup() + "A001AZUW.DBF", "[EAFSTAXY.001]\r\n");
    testsupport::WriteFile(Backup() + "A001Y05U.CDX", "stale index");
    ScriptedMessages messages;
    EXPECT_EQ(RunRestore(Job("A001????.DBF")), 9999);
    EXPECT_EQ(memo_, "Rücksichern der Jahre\n\n2005 bis 2006");
    EXPECT_EQ(listed_.size(), 8) << listed_.join(',').toStdString(); // no information file, no index
    EXPECT_EQ(messages.texts(), QStringList{"ALLE 8 Dateien wurden ordnungsgemäß von " +
                                            QDir::toNativeSeparators(Backup()) + " kopiert"});
    EXPECT_EQ(recomputed_, (QList<int>{2005, 2006}));
    const QStringList booking = {"JAHR", "KNR", "BBA", "BBN", "BDA", "BBR", "REC_NO", "CHRON"};
    for (int year : {2005, 2006}) {
        EXPECT_EQ(Rows(Year(year, 'P'), 'P'), Rows(Backup() + Name(year, 'P'), 'P'));
        EXPECT_EQ(RowsOf(Year(year, 'U'), booking), RowsOf(Backup() + Name(year, 'U'), booking));
    }
    EXPECT_EQ(RowsOf(Year(2005, 'O'), {"KNR", "KBR"}), QStringList{"4000|300.00"});
    EXPECT_EQ(RowsOf(Year(2005, 'R'), {"ABR"}), QStringList{"1300.00"});
    EXPECT_EQ(RowsOf(Year(2006, 'R'), {"ABR"}), QStringList{"1100.00"});
    EXPECT_TRUE(QFileInfo::exists(File("A001Y05U.CDX")));
    EXPECT_NE(ReadFile(File("A001Y05U.CDX")), QByteArray("stale index"));
    EXPECT_FALSE(QFileInfo::exists(File("A001AZUW.DBF")));
}

// One year of a backup that holds two: only that year is listed and put back; its old tables stay as ".OLD".
TEST_F(ClientRestoreTest, OneYearAloneIsRestored) {
    MakeYear(Backup(), 2005, 2, 2);
    MakeYear(Backup(), 2006, 2, 2);
    MakeYear(ClientDir(), 2005, 1, 1);
    MakeYear(ClientDir(), 2006, 1, 1);
    const QByteArray year2006 = ReadFile(Year(2006, 'U'));
    const QByteArray old2005 = ReadFile(Year(2005, 'U'));
    ScriptedMessages messages;
    TRestJob job = Job("A001Y05?.DBF");
    job.filter = " Jahr 2005 |A001Y05?.DBF";
    EXPECT_EQ(RunRestore(job), 2005);
    EXPECT_EQ(memo_, "Rücksichern Jahr\n\n2005");
    EXPECT_EQ(listed_, QStringList({"A001Y05O.DBF", "A001Y05P.DBF", "A001Y05R.DBF", "A001Y05U.DBF"}));
    EXPECT_EQ(Rows(Year(2005, 'U'), 'U').size(), 2);
    EXPECT_EQ(ReadFile(Year(2006, 'U')), year2006);
    EXPECT_EQ(ReadFile(db::OldCopyPath(Year(2005, 'U'))), old2005);
}

// A smaller bookings table asks first; No keeps the whole year as it is (an account added since the
// backup stays with its bookings, the sums mark stays), the report names the year, and only the years put
// back are recomputed.
TEST_F(ClientRestoreTest, ASmallerBookingsTableRefusedKeepsItsWholeYear) {
    MakeYear(Backup(), 2005, 1, 1);
    MakeYear(Backup(), 2006, 2, 2);
    MakeYear(ClientDir(), 2005, 40, 40);
    MakeYear(ClientDir(), 2006, 1, 1);
    {
        auto konten = db::DbfFile::Open(Year(2005, 'O'));
        konten->Append({QString("6000")});
    }
    MarkSumsOpen(Year(2005, 'U'));
    const QStringList larger = RowsOf(Year(2005, 'U'), {"BBN", "BBR"});
    QMap<QChar, QByteArray> kept;
    for (const auto& [letter, kind] : kKinds)
        kept[letter] = ReadFile(Year(2005, letter));
    ScriptedMessages messages({ui::BtnNo});
    EXPECT_EQ(RunRestore(Job("A001????.DBF")), 0);
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.asked()[0].caption, "Überschreibung");
    EXPECT_EQ(messages.asked()[0].text, "ACHTUNG!\r\n\r\nDie Datei von der Rücksicherung ist kleiner als die "
                                        "vorhandene.\r\n\r\nTrotzdem kopieren?");
    EXPECT_EQ(messages.asked()[1].text,
              "ACHTUNG !\r\n\r\nNICHT ALLE Dateien wurden kopiert\r\n\r\n4 Datei(en) von "
              "8 Datei(en) von " +
                  QDir::toNativeSeparators(Backup()) + " kopiert\r\n\r\nNicht rückgesichert: Jahr 2005");
    EXPECT_EQ(RowsOf(Year(2005, 'U'), {"BBN", "BBR"}), larger);
    for (const auto& [letter, kind] : kKinds) {
        EXPECT_EQ(ReadFile(Year(2005, letter)), kept[letter]) << letter.toLatin1();
        EXPECT_FALSE(QFileInfo::exists(db::OldCopyPath(Year(2005, letter)))) << letter.toLatin1();
    }
    EXPECT_EQ(RowsOf(Year(2005, 'O'), {"KNR"}), (QStringList{"4000", "6000"}));
    EXPECT_TRUE(SumsMarked(Year(2005, 'U')));
    EXPECT_EQ(recomputed_, QList<int>{2006});
    EXPECT_EQ(RowsOf(Year(2005, 'R'), {"ABR"}), QStringList{"5000.00"});
    EXPECT_EQ(Rows(Year(2006, 'U'), 'U').size(), 2);
}

// A file of the backup that is not a table of its kind refuses its year before anything of it is
// replaced, naming the file; the other year is put back.
TEST_F(ClientRestoreTest, AFileThatIsNoTableOfItsKindRefusesItsYear) {
    std::mt19937 rng(49);
    QByteArray noise(700, '\0');
    for (char& c : noise)
        c = char(rng());
    const struct Case {
        const char* name;
        QChar letter; // the file of 2005 spoilt
        std::function<void(const QString& path)> spoil;
    } cases[] = {
        {"random bytes", u'P', [&](const QString& path) { testsupport::WriteFile(path, noise); }},
        {"cut short", u'U',
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.resize(f.size() - 200));
         }},
        {"accounts as bookings", u'U',
         [&](const QString& path) {
             QFile::remove(path);
             QFile::copy(Backup() + Name(2005, 'O'), path);
         }},
        {"bookings as account groups", u'P',
         [&](const QString& path) {
             QFile::remove(path);
             QFile::copy(Backup() + Name(2005, 'U'), path);
         }},
        {"booking types with a foreign field", u'R',
         [&](const QString& path) {
             QFile::remove(path);
             MakeTable(path, OldLayout(TTableKind::Belegart, {}, {{"FREMD", 'C', 4, 0}}), {{"BBA=01"}});
         }},
        {"key field of another type", u'O',
         [&](const QString& path) {
             QFile::remove(path);
             std::vector<db::FieldDef> fields = CurrentFields(TTableKind::Konten);
             for (db::FieldDef& f : fields)
                 if (f.name == "KNR")
                     f = {"KNR", 'N', 4, 0};
             MakeTable(path, fields, {{"KNR=4000"}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : {Backup(), ClientDir()})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + name);
        MakeYear(Backup(), 2005, 50, 50);
        MakeYear(Backup(), 2006, 2, 2);
        MakeYear(ClientDir(), 2005, 1, 1);
        c.spoil(Backup() + Name(2005, c.letter));
        QMap<QChar, QByteArray> kept;
        for (const auto& [letter, kind] : kKinds)
            kept[letter] = ReadFile(Year(2005, letter));
        recomputed_.clear();
        // Yes to a smaller-file question, where a spoilt bookings table is smaller than the one there.
        ScriptedMessages messages({ui::BtnYes});
        EXPECT_EQ(RunRestore(Job("A001????.DBF")), 0);
        const QStringList texts = messages.texts();
        ASSERT_GE(texts.size(), 2);
        ASSERT_LE(texts.size(), 3);
        const QString refusal = texts[texts.size() - 2], report = texts.last();
        EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(Backup() + Name(2005, c.letter))))
            << refusal.toStdString();
        EXPECT_TRUE(report.startsWith("ACHTUNG !\r\n\r\nNICHT ALLE Dateien wurden kopiert"));
        EXPECT_TRUE(report.endsWith("Nicht rückgesichert: Jahr 2005")) << report.toStdString();
        for (const auto& [letter, kind] : kKinds)
            EXPECT_EQ(ReadFile(Year(2005, letter)), kept[letter]) << letter.toLatin1();
        EXPECT_EQ(QDir(ClientDir()).entryList({"$$*", "*.JNL", "*.OLD"}, QDir::Files | QDir::Hidden),
                  QStringList{});
        EXPECT_EQ(recomputed_, QList<int>{2006});
        EXPECT_EQ(Rows(Year(2006, 'U'), 'U').size(), 2);
    }
}

// A table of the year held by another workstation refuses the whole year with its name; a read-only
// backup file becomes writable; the code-page mark of the table replaced is kept.
TEST_F(ClientRestoreTest, AHeldYearStaysOldAndRestoredTablesAreWritableWithTheirMark) {
    MakeYear(Backup(), 2005, 2, 2);
    MakeYear(ClientDir(), 2005, 1, 1);
    QMap<QChar, QByteArray> old;
    for (const auto& [letter, kind] : kKinds)
        old[letter] = ReadFile(Year(2005, letter));
    {
        auto held = db::DbfFile::Open(Year(2005, 'O'), db::OpenMode::Exclusive);
        ScriptedMessages messages;
        EXPECT_EQ(RunRestore(Job("A001Y05?.DBF")), 0);
        ASSERT_FALSE(messages.texts().isEmpty());
        EXPECT_TRUE(messages.texts()[0].contains("A001Y05O.DBF")) << messages.texts()[0].toStdString();
        for (const auto& [letter, kind] : kKinds)
            EXPECT_EQ(ReadFile(Year(2005, letter)), old[letter]) << letter.toLatin1();
        EXPECT_EQ(QDir(ClientDir()).entryList({".*~", "$$*"}, QDir::Files | QDir::Hidden), QStringList{});
    }
    // The table there is marked with code page 1252 (0x03), the backup with 850 (0x02) and read-only.
    {
        QFile table(Year(2005, 'U'));
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        table.seek(29);
        table.write("\x03", 1);
    }
    QFile::setPermissions(Backup() + Name(2005, 'U'), QFileDevice::ReadOwner);
    ScriptedMessages messages;
    EXPECT_EQ(RunRestore(Job("A001Y05?.DBF")), 2005);
    EXPECT_TRUE(QFileInfo(Year(2005, 'U')).permissions() & QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(Year(2005, 'U')).at(29), '\x03');
    EXPECT_EQ(Rows(Year(2005, 'U'), 'U').size(), 2);
}

// A backup keeps a list of its files: a year whose files are not the whole set of one backup by that list
// (a table of another backup, a table gone) is refused naming it and stays as it is, as is a file changed
// since; a backup without its list (made before backups kept one) is put back as it is.
TEST_F(ClientRestoreTest, AYearNotWhollyOfOneBackupByItsListIsRefused) {
    const QString backup = QDir::toNativeSeparators(Backup());
    const QString mixed =
        "Das Jahr 2005 in '" + backup +
        "' ist keine vollständige Sicherung: seine Dateien stammen aus verschiedenen Sicherungen";
    const QString refused2005 = "\r\nDas Jahr 2005 wurde nicht zurückgesichert, nichts wurde ersetzt.";
    const QString damaged =
        "Die Liste der Sicherung '" + backup + "ZARNSAFE.LST' kann nicht gelesen werden: unbekannter Aufbau";
    // The bookings of 2005 from another backup.
    const auto otherBookings = [&] {
        QDir(Root() + "andere/").removeRecursively();
        QDir().mkpath(Root() + "andere/");
        MakeYear(Root() + "andere/", 2005, 3, 3);
        QFile::remove(Backup() + Name(2005, 'U'));
        QFile::copy(Root() + "andere/" + Name(2005, 'U'), Backup() + Name(2005, 'U'));
    };
    const struct Case {
        const char* name;
        std::function<void()> spoil; // what happens to the backup after it was made
        QStringList errors;
        QStringList restored; // the years and files put back
    } cases[] = {
        {"whole", [] {}, {}, {"2005", "2006", "DAT001.INI"}},
        {"a table of another backup", otherBookings, {mixed + refused2005}, {"2006", "DAT001.INI"}},
        {"a table gone",
         [&] { QFile::remove(Backup() + Name(2005, 'P')); },
         {"Das Jahr 2005 in '" + backup + "' ist keine vollständige Sicherung: die Datei A001Y05P.DBF fehlt" +
          refused2005},
         {"2006", "DAT001.INI"}},
        {"the settings changed since",
         [&] { testsupport::WriteFile(Backup() + "DAT001.INI", "[AZU]\r\nx=2\r\n"); },
         {"Die Datei '" + backup +
          "DAT001.INI' gleicht nicht der gesicherten: sie wurde nach der Sicherung geändert\r\nDie Datei "
          "wurde "
          "nicht zurückgesichert, nichts wurde ersetzt."},
         {"2005", "2006"}},
        {"no list, as before backups kept one",
         [&] {
             QFile::remove(Backup() + "ZARNSAFE.LST");
             otherBookings();
         },
         {},
         {"2005", "2006", "DAT001.INI"}},
        {"a damaged list",
         [&] { testsupport::WriteFile(Backup() + "ZARNSAFE.LST", "ZARNSAFE 9\n"); },
         {damaged + refused2005, damaged + QString(refused2005).replace("2005", "2006"),
          damaged + "\r\nDie Datei wurde nicht zurückgesichert, nichts wurde ersetzt."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& folder : {Backup(), ClientDir()})
            for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(folder + name);
        for (int year : {2005, 2006})
            MakeYear(ClientDir(), year, 2, 2);
        testsupport::WriteFile(File("DAT001.INI"), "[AZU]\r\nx=1\r\n");
        QStringList names;
        for (const TListedFile& f : ListSetFiles(ClientDir(), "A001????.DBF"))
            names << f.name;
        BackupFiles(ClientDir(), Backup(), names);
        c.spoil();
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(File(name));
        for (int year : {2005, 2006})
            MakeYear(ClientDir(), year, 1, 1);
        testsupport::WriteFile(File("DAT001.INI"), "[AZU]\r\nx=0\r\n");
        std::map<QString, QByteArray> before;
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files))
            before[name] = ReadFile(File(name));

        QStringList wanted, errors;
        for (const TListedFile& f : ListSetFiles(Backup(), "A001????.DBF", "AZUW"))
            wanted << f.name;
        const QStringList restored = RestoreFiles(Backup(), ClientDir(), wanted, &errors);
        EXPECT_EQ(errors, c.errors);
        for (const QString& name : wanted) {
            if (name.endsWith(".CDX"))
                continue;
            const bool back =
                c.restored.contains(QString::number(YearOfYearFile(name))) || c.restored.contains(name);
            EXPECT_EQ(restored.contains(name), back) << name.toStdString();
            if (!back) {
                EXPECT_EQ(ReadFile(File(name)), before.at(name)) << name.toStdString();
            }
        }
        EXPECT_EQ(QDir(ClientDir()).entryList({"$$*", "*.JNL"}, QDir::Files | QDir::Hidden), QStringList{});
    }
}

// The header of a staged table that cannot be written refuses its year before anything of it is replaced,
// naming the table and saying the year was not put back; the year's tables there keep their bytes (the
// code-page mark too); the other year is put back.
TEST_F(ClientRestoreTest, AHeaderThatCannotBeWrittenRefusesItsYearWithNothingReplaced) {
    for (int year : {2005, 2006}) {
        MakeYear(Backup(), year, 2, 2);
        MakeYear(ClientDir(), year, 1, 1);
    }
    {
        QFile table(Year(2005, 'R')); // marked with code page 1252, the backup with 850
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        table.seek(29);
        table.write("\x03", 1);
    }
    QMap<QChar, QByteArray> kept;
    for (const auto& [letter, kind] : kKinds)
        kept[letter] = ReadFile(Year(2005, letter));
    QStringList texts;
    db::SetFailingHeaderWriteForTest(ClientDir() + RestoreStagedName(Name(2005, 'R')));
    {
        ScriptedMessages messages;
        const int result = RunRestore(Job("A001????.DBF"));
        texts = messages.texts();
        db::SetFailingHeaderWriteForTest({});
        EXPECT_EQ(result, 0);
    }
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], "Der Kopf der Tabelle '" + QDir::toNativeSeparators(Year(2005, 'R')) +
                            "' kann nicht geschrieben werden: " + SystemErrorText(EIO) +
                            "\r\nDas Jahr 2005 wurde nicht zurückgesichert, nichts wurde ersetzt.");
    EXPECT_TRUE(texts[1].endsWith("Nicht rückgesichert: Jahr 2005")) << texts[1].toStdString();
    for (const auto& [letter, kind] : kKinds) {
        EXPECT_EQ(ReadFile(Year(2005, letter)), kept[letter]) << letter.toLatin1();
        EXPECT_FALSE(QFileInfo::exists(db::OldCopyPath(Year(2005, letter)))) << letter.toLatin1();
    }
    EXPECT_EQ(QDir(ClientDir()).entryList({"$$*", "*.JNL"}, QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_EQ(recomputed_, QList<int>{2006});
    EXPECT_EQ(Rows(Year(2006, 'U'), 'U').size(), 2);
}

// A restore killed at any moment leaves every table of the year old or new, never cut; run again it
// completes.
TEST_F(ClientRestoreTest, AKilledRestoreLeavesEachTableOldOrNew) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    MakeYear(Backup(), 2005, 3000, 3000);
    QMap<QChar, QStringList> fresh;
    for (const auto& [letter, kind] : kKinds)
        fresh[letter] = Rows(Backup() + Name(2005, letter), letter);
    const QStringList names = {Name(2005, 'O'), Name(2005, 'P'), Name(2005, 'R'), Name(2005, 'U')};
    MakeYear(ClientDir(), 2005, 1, 1);
    QElapsedTimer clock;
    clock.start();
    RestoreFiles(Backup(), ClientDir(), names);
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(File(name));
        MakeYear(ClientDir(), 2005, 1, 1);
        QMap<QChar, QStringList> old;
        for (const auto& [letter, kind] : kKinds)
            old[letter] = Rows(Year(2005, letter), letter);
        {
            testsupport::Child child([&](int) { RestoreFiles(Backup(), ClientDir(), names); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        for (const auto& [letter, kind] : kKinds) {
            const QStringList now = Rows(Year(2005, letter), letter);
            EXPECT_TRUE(now == old[letter] || now == fresh[letter]) << letter.toLatin1();
        }
        EXPECT_EQ(RestoreFiles(Backup(), ClientDir(), names).size(), 4);
        for (const auto& [letter, kind] : kKinds)
            EXPECT_EQ(Rows(Year(2005, letter), letter), fresh[letter]);
    }
}

// Chosen by hand: the target folder is refused as source; another folder is listed and remembered with the
// confirmation in the client's settings file.
TEST_F(ClientRestoreTest, AChosenSourceIsListedAndRemembered) {
    MakeYear(Backup(), 2005, 1, 1);
    MakeYear(ClientDir(), 2006, 1, 1);
    QString chosen;
    const TFmRest::FileChooser before =
        TFmRest::SetFileChooser([&](const QString&, const QString&) { return chosen; });
    {
        TRestJob job = Job("A001????.DBF");
        job.automatic = false;
        TFmRest form(job);
        form.show();
        ScriptedMessages messages;
        chosen = File(Name(2006, 'U'));
        form.BnRestClick();
        EXPECT_EQ(messages.texts(), QStringList{"Ziel- und Quellverzeichnis sind gleich"});
        EXPECT_EQ(form.ListView->topLevelItemCount(), 0);
        chosen = Backup() + Name(2005, 'U');
        form.BnRestClick();
        EXPECT_EQ(form.ListView->topLevelItemCount(), 4);
        EXPECT_TRUE(form.BnStart->isEnabled());
        form.ckbUeber->setChecked(true);
    }
    TFmRest::SetFileChooser(before);
    EXPECT_EQ(ReadIniValue(File("DAT001.INI"), "FmRest_safe_Path", QString()).toString(),
              QDir::toNativeSeparators(Backup()));
    EXPECT_TRUE(ReadIniValue(File("DAT001.INI"), "FmRest_ckbUeber", false).toBool());
}

// The reorganisation runs over the years put back and keeps the ".OLD" of every table the restore
// replaced: the tables as they were before the restore, not the restored files it rewrote (the bookings,
// and the account groups brought from an older layout into the current one).
TEST_F(ClientRestoreTest, TheReorganisationKeepsTheOldCopiesOfTheRestore) {
    MakeYear(Backup(), 2005, 3, 1);
    QFile::remove(Backup() + Name(2005, 'P'));
    MakeTable(Backup() + Name(2005, 'P'), OldLayout(TTableKind::Gliederung, {"SREC"}, {}),
              {{"GNR=  1", "GART=E"}});
    MakeYear(ClientDir(), 2005, 1, 1);
    QMap<QChar, QStringList> before;
    for (const auto& [letter, kind] : kKinds)
        before[letter] = Rows(Year(2005, letter), letter);
    TRestJob job = Job("A001Y05?.DBF");
    job.reorganise = [this](const QList<int>& years) { ReorganiseRestoredYears(ClientDir(), "001", years); };
    ScriptedMessages messages;
    EXPECT_EQ(RunRestore(job), 2005);
    for (const auto& [letter, kind] : kKinds)
        EXPECT_EQ(Rows(db::OldCopyPath(Year(2005, letter)), letter), before[letter]) << letter.toLatin1();
    EXPECT_EQ(db::DbfFile::Open(Year(2005, 'P'), db::OpenMode::Shared, true)->signature(),
              kSignatureGliederung);
    EXPECT_EQ(RowsOf(Year(2005, 'U'), {"BBN", "REC_NO"}), (QStringList{"0001|1", "0002|2", "0003|3"}));
    EXPECT_EQ(RowsOf(Year(2005, 'O'), {"KNR", "KBR"}).filter("4000|"), QStringList{"4000|300.00"});
    EXPECT_EQ(RowsOf(Year(2005, 'R'), {"BBA", "ABR"}).filter("01|"), QStringList{"01|1300.00"});
}
