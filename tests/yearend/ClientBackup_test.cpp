#include "bookkeeping/ledger/SumsMark.h"
#include "core/dialogs/FolderChooser.h"
#include "core/model/MandRec.h"
#include "core/model/RegIni.h"
#include "platform/base/FileStore.h"
#include "platform/system/FileMask.h"
#include "support/ChildProcess.h"
#include "support/SmallDisk.h"
#include "yearend/ClientFiles.h"
#include "yearend/FmSafe.h"
#include "yearend/TaggedYears.h"
#include "yearend/YearEndFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cerrno>
#include <map>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

void WriteId(const char* file, const QByteArray& text) {
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

// In a child process: a mount namespace of its own (a user namespace too when not root) with an empty
// file system mounted read-only on `folder`. False when the system allows neither.
bool MountReadOnly(const QString& folder) {
    if (::unshare(CLONE_NEWNS) != 0) {
        const QByteArray uid = QByteArray::number(::getuid()), gid = QByteArray::number(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteId("/proc/self/setgroups", "deny");
        WriteId("/proc/self/uid_map", "0 " + uid + " 1");
        WriteId("/proc/self/gid_map", "0 " + gid + " 1");
    }
    // Private first, so that the mount stays in this namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return ::mount("none", QFile::encodeName(folder).constData(), "tmpfs", MS_RDONLY, nullptr) == 0;
}

class ClientBackupTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(Backup()));
        chooser_ = SetFolderChooser([this](const QString&, const QString&) { return chosen_; });
    }
    void TearDown() override {
        SetFolderChooser(chooser_);
        YearEndFixture::TearDown();
    }

    QString Backup() const { return Root() + "sicherung/"; }
    QString Year(int year, QChar letter) const { return File(BuildClientYearFileName("001", year, letter)); }

    // A year of client 001 with one booking of 300.00 on type 01, whose sums already count it.
    void MakeYear(int year) {
        const QString jahr = QString::number(year);
        MakeTable(Year(year, 'P'), CurrentFields(TTableKind::Gliederung), {{"GNR=  1", "GART=E"}});
        MakeTable(Year(year, 'O'), CurrentFields(TTableKind::Konten),
                  {{"KNR=4000", "GNR=  1", "KEA=1", "KBR=300.00"}});
        MakeTable(Year(year, 'R'), CurrentFields(TTableKind::Belegart),
                  {{"BBA=01", "AART=T", "ASALDO=T", "ASA_A=1000.00", "ABR=1300.00", "AFWC=EUR"}});
        MakeTable(Year(year, 'U'), CurrentFields(TTableKind::Buchungen),
                  {{"JAHR=" + jahr, "KNR=4000", "BBA=01", "BBN=0001", "BDA=" + jahr + "0301", "BBR=300.00",
                    "BBR_H1=300.00", "BBR_SPL=300.00", "REC_NO=1", "CHRON=" + jahr + "03010001"}});
    }

    // Two years with their indexes, the information and the settings file, and files that are not the
    // client's. Answers the client's files by name.
    QStringList MakeClient() {
        MakeYear(2005);
        MakeYear(2006);
        testsupport::WriteFile(File("A001AZUW.DBF"), "[EAFSTAXY.001]\r\nFNR=001\r\n");
        testsupport::WriteFile(File("DAT001.INI"), "[AZU]\r\nx=1\r\n");
        testsupport::WriteFile(File("A002Y05U.DBF"), "other client");
        testsupport::WriteFile(File("NOTES.TXT"), "not a table");
        QStringList names = Names(ClientDir());
        names.removeAll("A002Y05U.DBF");
        names.removeAll("NOTES.TXT");
        return names;
    }

    TSafeJob Job(const QString& mask) const {
        TSafeJob job;
        job.caption = "Sichern Daten aller Jahre...";
        job.clientText = "001 Alpha GmbH";
        job.panelText = "[001] Alpha GmbH  [ALLE Jahre]";
        job.dataFolder = DataDir();
        job.sourceFolder = ClientDir();
        job.mask = mask;
        return job;
    }

    // Opens the form on the job, chooses the backup folder (Backup() when none is given) and presses
    // "&Sichern".
    void RunBackup(const TSafeJob& job, bool confirm = false, const QString& folder = {}) {
        TFmSafe form(job);
        form.show();
        chosen_ = folder.isEmpty() ? Backup() : folder;
        form.BnSearchClick();
        form.CbUeber->setChecked(confirm);
        form.BnSafe->click();
        memo_ = form.Memo->toPlainText();
        closeText_ = form.BnCls->text();
    }

    static QStringList Names(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString chosen_;
    QString memo_, closeText_;
    FolderChooser chooser_;
};

} // namespace

TEST_F(ClientBackupTest, MasksMatchWithoutRegardToCaseAndNameTheirYear) {
    const struct {
        const char *name, *mask;
        bool matches;
    } cases[] = {{"A001Y05U.DBF", "A001Y05?.DBF", true},  {"a001y05u.dbf", "A001Y05?.DBF", true},
                 {"A001Y06U.DBF", "A001Y05?.DBF", false}, {"A001AZUW.DBF", "A001????.DBF", true},
                 {"A001Y05U.CDX", "A001????.DBF", false}, {"EAFSTAXY.DBF", "EAFSTAXY.DBF", true},
                 {"A001Y05UU.DBF", "A001Y05?.DBF", false}};
    for (const auto& c : cases)
        EXPECT_EQ(sys::MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
    EXPECT_EQ(YearOfMask("A001Y05?.DBF"), 2005);
    EXPECT_EQ(YearOfMask("A001X98?.DBF"), 1998);
    EXPECT_EQ(YearOfMask("A001????.DBF"), 0);
    EXPECT_TRUE(IsSameOrInside(DataDir(), DataDir()));
    EXPECT_TRUE(IsSameOrInside(ClientDir() + "sub/", DataDir()));
    EXPECT_FALSE(IsSameOrInside(Backup(), DataDir()));
    EXPECT_FALSE(IsSameOrInside(Root() + "daten/AZUX/", DataDir()));
}

// All years of a client: every table, its index, the information and the settings file, equal by content
// with their times kept; nothing of another client.
TEST_F(ClientBackupTest, AllYearsAreCopiedEqualWithTheirTimes) {
    const QStringList names = MakeClient();
    EXPECT_EQ(names.filter(".CDX").size(), 8);
    std::map<QString, QByteArray> bytes;
    for (const QString& name : names)
        bytes[name] = ReadFile(File(name));
    {
        QFile old(File("A001Y05U.DBF"));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime(QDate(2006, 1, 2), QTime(10, 11, 13)),
                                    QFileDevice::FileModificationTime));
    }
    ScriptedMessages messages;
    RunBackup(Job("A001????.DBF"));
    EXPECT_EQ(Names(Backup()), names + QStringList{"ZARNSAFE.LST"}); // the backup's list beside its files
    for (const QString& name : names) {
        EXPECT_EQ(ReadFile(Backup() + name), ReadFile(File(name))) << name.toStdString();
        // Only the settings file changes: it remembers the backup folder, before the copy.
        if (!name.endsWith(".INI")) {
            EXPECT_EQ(ReadFile(Backup() + name), bytes[name]) << name.toStdString();
        }
        EXPECT_TRUE(
            SameFileTime(QFileInfo(Backup() + name).lastModified(), QFileInfo(File(name)).lastModified()))
            << name.toStdString();
    }
    EXPECT_TRUE(ReadFile(Backup() + "DAT001.INI").contains("safe_Path"));
    EXPECT_EQ(QFileInfo(Backup() + "A001Y05U.DBF").lastModified(),
              QDateTime(QDate(2006, 1, 2), QTime(10, 11, 13)));
    EXPECT_EQ(memo_, "Sicherung der Jahre\n\n2005 bis 2006");
    EXPECT_EQ(messages.texts(),
              QStringList{
                  QString("ALLE 18 Dateien des Mandanten '001 Alpha GmbH'\n\rwurden ordnungsgemäß nach '%1' "
                          "kopiert")
                      .arg(QDir::toNativeSeparators(Backup()))});
    EXPECT_EQ(ReadIniValue(File("DAT001.INI"), "safe_Path", QString()).toString(),
              QDir::toNativeSeparators(Backup()));
}

// One year and the client master table: the memo and the report of one file, the form stays.
TEST_F(ClientBackupTest, OneYearAndTheClientMasterAreDescribedAndReported) {
    MakeYear(2024);
    MakeYear(2005);
    {
        ScriptedMessages messages;
        RunBackup(Job("A001Y24?.DBF"));
        EXPECT_EQ(memo_, "Sicherung Jahr\n\n2024");
        EXPECT_EQ(Names(Backup()),
                  QStringList({"A001Y24O.CDX", "A001Y24O.DBF", "A001Y24P.CDX", "A001Y24P.DBF", "A001Y24R.CDX",
                               "A001Y24R.DBF", "A001Y24U.CDX", "A001Y24U.DBF", "ZARNSAFE.LST"}));
    }
    ASSERT_TRUE(CreateTableFmt(DataDir() + "EAFSTAXY.DBF", kCreateMandant, false));
    AddMasterRow(DataDir() + "EAFSTAXY.DBF", "001");
    TSafeJob job = Job("EAFSTAXY.DBF");
    job.sourceFolder = DataDir();
    ScriptedMessages messages;
    RunBackup(job);
    EXPECT_EQ(memo_, "Sicherung Mandantenstamm");
    EXPECT_EQ(messages.texts(), QStringList{QString("Die Datei wurde ordnungsgemäß nach %1 kopiert")
                                                .arg(QDir::toNativeSeparators(Backup()))});
    EXPECT_EQ(closeText_, "&Schließen");
    EXPECT_EQ(ReadFile(Backup() + "EAFSTAXY.DBF"), ReadFile(DataDir() + "EAFSTAXY.DBF"));
}

// A second backup over the first asks for each file when asked to; No for one table keeps its whole year
// as the first backup has it, which the report names, and the other year is replaced: a restore puts the
// first year back whole from the first backup, the other from the second.
TEST_F(ClientBackupTest, NoForOneTableKeepsItsWholeYearFromTheEarlierBackup) {
    for (int year : {2005, 2006})
        taggedyears::MakeYear(ClientDir(), "001", year, "alt");
    {
        ScriptedMessages first;
        RunBackup(Job("A001????.DBF"));
    }
    std::map<QString, QByteArray> earlier;
    for (const QString& name : Names(Backup()))
        earlier[name] = ReadFile(Backup() + name);
    for (const QString& name : QDir(ClientDir()).entryList({"A001Y*"}, QDir::Files))
        QFile::remove(File(name));
    for (int year : {2005, 2006})
        taggedyears::MakeYear(ClientDir(), "001", year, "neu");
    // Each file there is asked for, up to the No; the rest of that year is kept unasked.
    std::deque<ui::Button> answers;
    QStringList asked;
    for (const TListedFile& f : ListSetFiles(ClientDir(), "A001????.DBF")) {
        if (!QFileInfo::exists(Backup() + f.name) ||
            (f.name.startsWith("A001Y05") && asked.contains("A001Y05P.DBF")))
            continue;
        asked << f.name;
        answers.push_back(f.name == "A001Y05P.DBF" ? ui::BtnNo : ui::BtnYes);
    }
    ScriptedMessages messages(answers);
    RunBackup(Job("A001????.DBF"), true);
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), asked.size() + 1) << texts.join('|').toStdString();
    const int no = int(asked.indexOf("A001Y05P.DBF"));
    EXPECT_TRUE(texts[no].startsWith("Datei " + QDir::toNativeSeparators(Backup() + "A001Y05P.DBF") + " / "))
        << texts[no].toStdString();
    EXPECT_TRUE(texts[no].contains(" überschreiben"));
    const int listed = int(ListSetFiles(ClientDir(), "A001????.DBF").size());
    const int year2005 = int(ListSetFiles(ClientDir(), "A001Y05?.DBF").size());
    EXPECT_EQ(texts.last(),
              QString("%1 Datei(en) von %2 Datei(en) des Mandanten '001 Alpha GmbH'\n\rwurden nach '%3' "
                      "kopiert\n\r\n\rFrühere Sicherung behalten: Jahr 2005")
                  .arg(listed - year2005)
                  .arg(listed)
                  .arg(QDir::toNativeSeparators(Backup())));
    for (const auto& [name, bytes] : earlier)
        if (name.startsWith("A001Y05")) {
            EXPECT_EQ(ReadFile(Backup() + name), bytes) << name.toStdString();
        }
    const QString restored = Root() + "zurueck/";
    ASSERT_TRUE(QDir().mkpath(restored));
    QStringList names, errors;
    for (const TListedFile& f : ListSetFiles(Backup(), "A001????.DBF", "AZUW"))
        names << f.name;
    RestoreFiles(Backup(), restored, names, &errors);
    EXPECT_EQ(errors, QStringList{});
    EXPECT_EQ(taggedyears::Tags(restored, "001", 2005), taggedyears::Same("alt"));
    EXPECT_EQ(taggedyears::Tags(restored, "001", 2006), taggedyears::Same("neu"));
}

// A backup killed while it copies leaves its private files; the next backup into the folder removes them,
// and leaves those of a backup that still runs.
TEST_F(ClientBackupTest, TheNextBackupRemovesTheKilledOnesPrivateFiles) {
    const QStringList names = MakeClient();
    for (const store::CopyStep killAt : {store::CopyStep::Written, store::CopyStep::Compared}) {
        SCOPED_TRACE(int(killAt));
        int copies = 0;
        testsupport::Child killed([&](int) {
            TBackupSteps steps;
            steps.copy = [&](store::CopyStep step) {
                if (step == killAt && ++copies == 3)
                    ::raise(SIGKILL);
            };
            BackupFiles(ClientDir(), Backup(), names, {}, steps);
        });
        killed.Wait();
        ASSERT_FALSE(QDir(Backup()).entryList({"$$*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // a private file of a backup that runs: the child, as a process of this workstation holding the folder
    testsupport::Child running([this](int fd) {
        const store::PrivateHold hold(Backup());
        testsupport::Report(fd, int(::getpid()));
        ::pause();
    });
    int pid = 0;
    ASSERT_TRUE(running.Read(pid));
    const QString runningFile =
        QString("$$A002Y05U.DBF.%1-0@%2.safe~").arg(pid).arg(store::WorkstationTag());
    testsupport::WriteFile(Backup() + runningFile, "still being copied");
    BackupFiles(ClientDir(), Backup(), names);
    const QString holdFile = store::HoldName({store::WorkstationTag(), pid});
    QStringList left = QDir(Backup()).entryList({"$$*"}, QDir::Files | QDir::Hidden);
    QStringList kept{runningFile, holdFile};
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
    for (const QString& name : names)
        EXPECT_EQ(ReadFile(Backup() + name), ReadFile(File(name))) << name.toStdString();
}

// A year a killed writer left marked is repaired before it is copied: the copy carries the right sums.
TEST_F(ClientBackupTest, AMarkedYearIsRepairedBeforeItIsCopied) {
    MakeYear(2005);
    QFile::remove(Year(2005, 'R'));
    MakeTable(Year(2005, 'R'), CurrentFields(TTableKind::Belegart),
              {{"BBA=01", "AART=T", "ASALDO=T", "ASA_A=1000.00", "ABR=1000.00", "AFWC=EUR"}});
    MarkSumsOpen(Year(2005, 'U'));
    ScriptedMessages messages;
    RunBackup(Job("A001Y05?.DBF"));
    EXPECT_FALSE(SumsMarked(Year(2005, 'U')));
    EXPECT_EQ(RowsOf(Backup() + "A001Y05R.DBF", {"ABR"}), QStringList{"1300.00"});
    EXPECT_FALSE(QFileInfo::exists(Backup() + "A001Y05U.SUM"));
}

// A table another workstation holds exclusively refuses the backup with its name; nothing is written.
TEST_F(ClientBackupTest, ATableHeldElsewhereRefusesTheBackup) {
    MakeYear(2005);
    auto held = db::DbfFile::Open(Year(2005, 'O'), db::OpenMode::Exclusive);
    ScriptedMessages messages;
    RunBackup(Job("A001Y05?.DBF"));
    ASSERT_GE(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].contains("A001Y05O.DBF")) << messages.texts()[0].toStdString();
    EXPECT_EQ(messages.texts()[1],
              QString("0 Datei(en) von 8 Datei(en) des Mandanten '001 Alpha GmbH'\n\rwurden "
                      "nach '%1' kopiert")
                  .arg(QDir::toNativeSeparators(Backup())));
    EXPECT_TRUE(Names(Backup()).isEmpty());
}

// A backup folder that is the data folder or lies inside it is refused, and so is a remembered one.
TEST_F(ClientBackupTest, AFolderInsideTheDataFolderIsRefused) {
    MakeYear(2005);
    WriteIniValue(File("DAT001.INI"), "safe_Path", QDir::toNativeSeparators(DataDir()));
    for (const QString& folder : {DataDir(), ClientDir(), DataDir() + "002/"}) {
        QDir().mkpath(folder);
        TFmSafe form(Job("A001Y05?.DBF"));
        EXPECT_EQ(form.SafeFolder(), SafeFallbackFolder());
        ScriptedMessages messages;
        chosen_ = folder;
        form.BnSearchClick();
        EXPECT_EQ(messages.texts(), QStringList{"Ziel- und Quellverzeichnis sind gleich"})
            << folder.toStdString();
        EXPECT_EQ(form.SafeFolder(), SafeFallbackFolder());
    }
}

// A copy killed at any moment leaves the earlier backup or the complete new copy, never a cut file.
TEST_F(ClientBackupTest, AKilledCopyLeavesTheOldOrTheNewFile) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    QByteArray big(8 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(rng());
    testsupport::WriteFile(File("A001Y05U.DBF"), big);
    const QByteArray old("the earlier backup");
    QElapsedTimer clock;
    clock.start();
    CopyFileChecked(File("A001Y05U.DBF"), Backup() + "probe");
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        testsupport::WriteFile(Backup() + "A001Y05U.DBF", old);
        {
            testsupport::Child child(
                [&](int) { CopyFileChecked(File("A001Y05U.DBF"), Backup() + "A001Y05U.DBF"); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        const QByteArray now = ReadFile(Backup() + "A001Y05U.DBF");
        EXPECT_TRUE(now == old || now == big) << "size " << now.size();
    }
}

// The diskette is the removable-media folder of the settings: without one the command says so; with one
// the set is copied there.
TEST_F(ClientBackupTest, TheDisketteIsTheRemovableMediaFolder) {
    MakeYear(2005);
    {
        ScriptedMessages messages;
        TFmSafe form(Job("A001Y05?.DBF"));
        form.show();
        form.AcSafeA->trigger();
        EXPECT_EQ(messages.texts(), QStringList{"Keine Diskette im Laufwerk"});
    }
    const QString diskette = Root() + "media/floppy/";
    ASSERT_TRUE(QDir().mkpath(diskette));
    WriteParamIni("Diskette_Path", diskette, "ZARN.INI");
    ScriptedMessages messages;
    TFmSafe form(Job("A001Y05?.DBF"));
    form.show();
    form.AcSafeA->trigger();
    EXPECT_EQ(form.SafeFolder(), diskette);
    EXPECT_EQ(ReadFile(diskette + "A001Y05U.DBF"), ReadFile(Year(2005, 'U')));
    EXPECT_FALSE(QFileInfo::exists(diskette + "_Tmp.Txt"));
    EXPECT_EQ(messages.texts().size(), 1);
}

// A folder on a file system mounted read-only takes the place of the optical drive: the backup refuses it
// as its folder, and the diskette there is write-protected. The mount is made in a mount namespace of a
// child process of its own, so nothing outside the child sees it.
TEST_F(ClientBackupTest, AReadOnlyFileSystemIsRefused) {
    MakeYear(2005);
    const QString readOnly = Root() + "cdrom/";
    const QString writable = Root() + "stick/";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QDir().mkpath(writable));
    enum : int { Unmountable = -1, Probe = 1, NotOnWritable = 2, Refused = 4, Protected = 8, Taken = 16 };
    testsupport::Child child([&](int fd) {
        if (!MountReadOnly(readOnly)) {
            testsupport::Report(fd, Unmountable);
            return;
        }
        int seen = 0;
        seen |= IsOnReadOnlyMedium(readOnly) ? Probe : 0;
        seen |= IsOnReadOnlyMedium(writable) ? 0 : NotOnWritable;
        {
            TFmSafe form(Job("A001Y05?.DBF"));
            const QString before = form.SafeFolder();
            ScriptedMessages messages;
            chosen_ = readOnly;
            form.BnSearchClick();
            if (messages.texts() == QStringList{"Auf CD-Laufwerk kann nicht kopiert werden"} &&
                form.SafeFolder() == before)
                seen |= Refused;
            chosen_ = writable;
            form.BnSearchClick();
            if (form.SafeFolder() == writable)
                seen |= Taken;
        }
        {
            WriteParamIni("Diskette_Path", readOnly, "ZARN.INI");
            TFmSafe form(Job("A001Y05?.DBF"));
            form.show();
            ScriptedMessages messages;
            form.AcSafeA->trigger();
            if (messages.texts() == QStringList{"Diskette ist schreibgeschützt"})
                seen |= Protected;
        }
        testsupport::Report(fd, seen);
    });
    int seen = 0;
    ASSERT_TRUE(child.Read(seen));
    if (seen == Unmountable)
        GTEST_SKIP() << "no mount namespace can be made here, so no read-only file system to test on";
    EXPECT_EQ(seen, Probe | NotOnWritable | Refused | Protected | Taken);
    EXPECT_EQ(child.Wait(), 0);
}

// A backup over an earlier one that fills its medium (a small file system of its own): the first failure
// stops it, the report names the file and its cause, and the earlier backup stays as it was, without a
// private copy left beside it.
TEST_F(ClientBackupTest, ABackupThatFillsItsMediumKeepsTheEarlierOne) {
    testsupport::SmallDisk disk(96 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    MakeYear(2005);
    {
        ScriptedMessages first;
        RunBackup(Job("A001Y05?.DBF"), false, disk.path());
    }
    ASSERT_EQ(Names(disk.path()).size(), 9); // with the backup's list
    std::map<QString, QByteArray> earlier;
    for (const QString& name : Names(disk.path()))
        earlier[name] = ReadFile(disk.path() + name);
    {
        auto buch = db::DbfFile::Open(Year(2005, 'U'));
        for (int i = 2; i <= 1500; ++i)
            buch->Append({QString("2005"), QString("4000"), QString("01")});
    }
    ScriptedMessages messages;
    RunBackup(Job("A001Y05?.DBF"), false, disk.path());
    std::map<QString, QByteArray> now;
    for (const QString& name : Names(disk.path()))
        now[name] = ReadFile(disk.path() + name);
    EXPECT_TRUE(now == earlier) << Names(disk.path()).join(' ').toStdString();
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    // the bookings table or its index, whichever no longer fits, with the cause
    EXPECT_TRUE(
        texts[0].startsWith("Beim Kopiervorgang der Datei " + QDir::toNativeSeparators(File("A001Y05U.")) +
                            "DBF ist ein Fehler aufgetreten\r\n") ||
        texts[0].startsWith("Beim Kopiervorgang der Datei " + QDir::toNativeSeparators(File("A001Y05U.")) +
                            "CDX ist ein Fehler aufgetreten\r\n"))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].section("\r\n", 1).contains(SystemErrorText(ENOSPC))) << texts[0].toStdString();
    EXPECT_EQ(texts[1],
              QString("0 Datei(en) von 8 Datei(en) des Mandanten '001 Alpha GmbH'\n\rwurden nach '%1' "
                      "kopiert")
                  .arg(QDir::toNativeSeparators(disk.path())));
}
