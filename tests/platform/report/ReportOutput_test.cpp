#include "platform/base/FileStore.h"
#include "platform/base/SystemErrorText.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRender.h"
#include "platform/system/ScopedEnv.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"
#include "support/WhenShown.h"
#include "support/XDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rpt;
using testsupport::TempFolder;

// Exports once and reads the PDF back in two ways: the document's properties, then its words,
// first of the whole file and then page by page. The page-wise reading is what proves that each
// group landed on its own page.
TEST(ReportPdf, ThreePagesWithGroupsReadBack) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    EXPECT_EQ(r.Prepare().count(), 3); // known before anything is drawn
    TempFolder tmp;
    const QString pdf = tmp.file("konten.pdf");
    ExportPdf(r, pdf);

    const testsupport::PdfInfo info = testsupport::ReadPdfInfo(pdf);
    EXPECT_EQ(info.pages, 3) << info.text.toStdString();
    // A4 is 595.28 x 841.89 points, so the pattern takes 841 as well as 842, with or without
    // decimals, and does not hang on how the reading tool rounds.
    EXPECT_TRUE(info.pageSize.contains(QRegularExpression("^595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
        << info.text.toStdString();
    EXPECT_EQ(info.title, "Kontodruck") << info.text.toStdString(); // the document name as title

    const QString all = PdfText(pdf);
    EXPECT_EQ(all.count("Kontendruck Testmandant"), 1); // the title band prints once
    EXPECT_EQ(all.count("Kopfzeile"), 3);
    for (int page = 1; page <= 3; ++page) {
        // Page numbers are 1-based here. Page 2, for example, must hold "Seite 2 von 3", the
        // account number 4000 + (2 - 1) * 100 = 4100 and "Konto 2", along with the same fixed date
        // and time as the other pages.
        const QString text = PdfText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von 3").arg(page))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("%1").arg(4000 + (page - 1) * 100))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Konto %1").arg(page))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("5. März 2024 - 14:07"))) << page;
    }
    // Group sums: 5 x 100,25 + 10 = 511,25; 5 x 200,50 + 10 = 1.012,50; 5 x 300,75 + 10 = 1.513,75.
    EXPECT_TRUE(PdfText(pdf, 1).contains(QRegularExpression("Summe Konto\\s+511,25")));
    EXPECT_TRUE(PdfText(pdf, 2).contains(QRegularExpression("Summe Konto\\s+1.012,50")));
    EXPECT_TRUE(PdfText(pdf, 3).contains(QRegularExpression("Summe Konto\\s+1.513,75")));
    // The grand total is the sum of the three group sums: 511,25 + 1.012,50 + 1.513,75 = 3.037,50.
    // It belongs on the last page alone, hence the counter-check on page 2.
    EXPECT_TRUE(PdfText(pdf, 3).contains(QRegularExpression("Gesamtsumme\\s+3.037,50")));
    EXPECT_FALSE(PdfText(pdf, 2).contains("Gesamtsumme"));
}

TEST(ReportPdf, UnwritableFileRaises) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    // The folder "fehlt" is never made inside the temporary folder, so creating the file fails
    // with ENOENT, whoever runs the test.
    const QString path = tmp.file("fehlt/bericht.pdf");
    // The expected message nests two sentences that both name the path. The two-argument form of
    // arg() fills both places of %1 and the %2 in one pass, so a percent sign inside the path
    // could not be taken for a place marker.
    EXPECT_EQ(
        testsupport::ErrorOf([&] { ExportPdf(r, path); }),
        QStringLiteral(
            "Die Datei '%1' kann nicht geschrieben werden:\nDie Datei '%1' kann nicht angelegt werden: %2")
            .arg(path, SystemErrorText(ENOENT)));
}

namespace {
// The names in a folder, hidden ones included (a temporary file of an unfinished write among them).
QStringList FilesIn(const QString& folder) {
    // entryList() leaves out hidden entries unless asked for them, so without these flags a
    // leftover file whose name starts with a dot would go unnoticed and the checks for a clean
    // folder would prove nothing.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

TEST(ReportPdf, ProgressStepsOverThePages) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    std::vector<std::pair<int, int>> steps;
    // The callback gets the pages done and the page count, and its answer decides whether the
    // export goes on. It is called once before the first page and once after each page, so three
    // pages give four steps, from 0 of 3 to 3 of 3.
    const bool written = ExportPdf(r, tmp.file("konten.pdf"), [&](int done, int count) {
        steps.emplace_back(done, count);
        return true;
    });
    EXPECT_TRUE(written);
    const std::vector<std::pair<int, int>> expected{{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(FilesIn(tmp.path()), QStringList{"konten.pdf"});
    EXPECT_EQ(testsupport::ReadPdfInfo(tmp.file("konten.pdf")).pages, 3);
}

TEST(ReportPdf, StoppedExportLeavesNoFile) {
    // Stopped before the first page, after one, after the last: no target and no temporary file, and an
    // older file of the name stays as it was.
    for (int stopAt : {0, 1, 3}) {
        Report r;
        MemoryDataSource* source = nullptr;
        BuildAccountsReport(r, source);
        TempFolder tmp;
        int last = -1;
        // The answer turns to "stop" exactly when done reaches stopAt. With stopAt 1 the step 0
        // goes on (0 < 1) and the step 1 stops, so last ends as 1. With 3 all pages are already
        // drawn, yet the stop still counts and the file must not appear.
        const bool written = ExportPdf(r, tmp.file("konten.pdf"), [&](int done, int) {
            last = done;
            return done < stopAt;
        });
        EXPECT_FALSE(written) << stopAt;
        EXPECT_EQ(last, stopAt);
        EXPECT_TRUE(FilesIn(tmp.path()).isEmpty()) << stopAt << FilesIn(tmp.path()).join(",").toStdString();

        // Second round with a file already under the target name. A stopped export must leave its
        // content alone, which rules out writing straight into the target.
        testsupport::WriteFile(tmp.file("konten.pdf"), "alt");
        EXPECT_FALSE(ExportPdf(r, tmp.file("konten.pdf"), [&](int done, int) { return done < stopAt; }));
        EXPECT_EQ(testsupport::ReadFile(tmp.file("konten.pdf")), "alt") << stopAt;
        EXPECT_EQ(FilesIn(tmp.path()), QStringList{"konten.pdf"}) << stopAt;
    }
}

// Follows the layout step rather than an export: the hook is asked as each page is begun, and a
// stop must leave the report unprepared, tell the user, and leave nothing behind that would
// disturb the next preparation.
TEST(ReportPdf, PreparationShowsItsPagesAndCanBeStopped) {
    struct Case {
        int stopAt; // the page begun whose step answers "stop"; 0 none
        bool prepared;
    };
    for (const Case& c : {Case{0, true}, Case{2, false}}) {
        Report r;
        MemoryDataSource* source = nullptr;
        BuildAccountsReport(r, source);
        std::vector<std::pair<int, int>> steps;
        // The maker is a factory: it is called with the title of the work and returns the hook
        // that receives the steps. Both lambdas refer to locals of this loop pass, so the previous
        // maker has to be back in place before the pass ends.
        ProgressMaker previous = SetProgressMaker([&](QWidget*, const QString& title) -> ProgressHook {
            EXPECT_EQ(title, "Bericht aufbereiten");
            return [&](int done, int count) {
                steps.emplace_back(done, count);
                return done != c.stopAt;
            };
        });
        testsupport::ScriptedMessages boxes;
        EXPECT_EQ(PrepareShowingProgress(r), c.prepared);
        SetProgressMaker(previous);
        // Pages as they are begun, their count not known yet.
        const std::vector<std::pair<int, int>> expected =
            c.prepared ? std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {3, 0}}
                       : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}};
        EXPECT_EQ(steps, expected);
        // With stopAt 2 the steps are 1 and 2: the second page's step answers "stop", page 3 is
        // never begun, and the half-done layout does not count as prepared.
        EXPECT_EQ(r.IsPrepared(), c.prepared);
        EXPECT_EQ(boxes.texts(), c.prepared ? QStringList{} : QStringList{"Die Ausgabe wurde abgebrochen."});
        // The hook goes with the preparation; the next one runs whole.
        EXPECT_FALSE(r.onLayoutPage);
        EXPECT_EQ(r.Prepare().count(), 3);
    }
}

// The return value, the file on disk and the message to the user have to agree, both for a
// finished export and for one stopped on the way.
TEST(ReportPdf, ExportSaysWhetherTheFileIsWritten) {
    struct Case {
        int stopAt; // the step that answers "stop"; -1 none
        bool written;
        const char* message;
    };
    const Case cases[] = {
        {-1, true, "Die Datei '%1' wurde geschrieben."},
        {2, false, "Die Ausgabe wurde abgebrochen.\nDie Datei '%1' wurde nicht geschrieben."},
    };
    for (const Case& c : cases) {
        Report r;
        MemoryDataSource* source = nullptr;
        BuildAccountsReport(r, source);
        TempFolder tmp;
        QString title;
        std::vector<int> steps;
        ProgressMaker previous = SetProgressMaker([&](QWidget*, const QString& t) -> ProgressHook {
            title = t;
            return [&](int done, int) {
                steps.push_back(done);
                // Steps count up from 0, so a stopAt of -1 equals none of them and the export runs
                // through to step 3.
                return done != c.stopAt;
            };
        });
        testsupport::ScriptedMessages boxes;
        const QString path = tmp.file("konten.pdf");
        EXPECT_EQ(ExportPdfShowingProgress(r, path), c.written);
        SetProgressMaker(previous);
        EXPECT_EQ(title, "PDF-Datei schreiben");
        EXPECT_EQ(steps.back(), c.written ? 3 : c.stopAt);
        EXPECT_EQ(QFileInfo::exists(path), c.written);
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(c.message).arg(path)});
    }
}

// Reads the text form of the report as a fixed-width page image: pages are told apart by form
// feeds, columns by padding with spaces.
TEST(ReportText, LinesAndColumnsPerPage) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    const QString text = ReportToText(r);
    // The form feed stands between pages, not after the last one; a closing one would make split()
    // return a fourth, empty part.
    const QStringList pages = text.split(QChar('\f'));
    ASSERT_EQ(pages.size(), 3);
    // The line break straight after the amount shows that lines are not padded on the right. The
    // amount therefore ends the line, and equal line lengths below mean that the amounts end in
    // the same column.
    EXPECT_TRUE(pages[0].contains(QRegularExpression("Buchung 1-1 +100,25\\n")));
    EXPECT_TRUE(pages[1].contains("Seite 2 von 3"));
    EXPECT_TRUE(pages[2].contains(QRegularExpression("Gesamtsumme +3.037,50")));
    // Right-aligned amounts end in one column.
    const QStringList lines = pages[0].split('\n').filter("Buchung 1-");
    ASSERT_EQ(lines.size(), 5);
    for (const QString& line : lines)
        EXPECT_EQ(line.size(), lines[0].size()) << line.toStdString();
}

TEST(ReportText, AFullDiskKeepsTheOldFile) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    const QString path = tmp.file("bericht.txt");
    testsupport::WriteFile(path, "alt");
    {
        // The limit of 0 bytes stands in for a full disk and holds only inside this block. It must
        // be gone before the old content is checked and the export is repeated, because that
        // second export has to succeed.
        testsupport::FileSizeLimit full(0);
        const QString error = testsupport::ErrorOf([&] { ExportText(r, path); });
        EXPECT_TRUE(
            error.startsWith(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: ").arg(path)))
            << error.toStdString(); // with its cause
    }
    EXPECT_EQ(testsupport::ReadFile(path), "alt");
    // The same call on the same path now replaces the old content, so the failed attempt left
    // nothing that blocks a later one.
    ExportText(r, path);
    EXPECT_EQ(QString::fromUtf8(testsupport::ReadFile(path)), ReportToText(r));
}

namespace {
// The permission bits of a file or folder, -1 when it is missing.
int ModeOf(const QString& path) {
    struct stat st {};
    // lstat() looks at the entry itself and does not follow a link, so a link put in place of a
    // file or folder is not mistaken for its target. The mask 07777 drops the file type and keeps
    // the permission bits, so results compare directly with values such as 0600.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

// A client's report goes to the mail program from a folder of the user's own, where no other local user can
// read it (not the shared temporary folder), and is there, whole, when the mail program starts.
TEST(ReportMail, PdfInTheUsersOwnFolderHandedToMailProgram) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    r.mail.recipients = {"office@example.at"};
    r.mail.subject = "Kontodruck 2024 von 001 Muster";
    // A name that tries to climb out of the mail folder. Only its last part may survive, with the
    // suffix added: "Konten 2024.pdf".
    r.mail.attachmentName = "../../Konten 2024";
    QString gotFile, gotSubject;
    QStringList gotTo;
    QString textWhenStarted;
    // Stands in for the mail program and keeps what it was handed. It reads the PDF during the
    // call, because a check after SendByMail() returns could not tell whether the file was already
    // complete when the program started. Returning true means the program was started, so no
    // message is expected.
    MailLauncher previous = SetMailLauncher([&](const QString& f, const QString& s, const QStringList& to) {
        gotFile = f;
        gotSubject = s;
        gotTo = to;
        textWhenStarted = PdfText(f);
        return true;
    });
    testsupport::ScriptedMessages messages;
    const QString path = SendByMail(r);
    SetMailLauncher(previous);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(path, QDir(runtime).filePath("mail/Konten 2024.pdf")); // the name stays inside its folder
    EXPECT_NE(QFileInfo(path).absolutePath(), QDir::tempPath());
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(ModeOf(path), 0600);
    EXPECT_EQ(gotFile, path);
    EXPECT_EQ(gotSubject, "Kontodruck 2024 von 001 Muster");
    EXPECT_EQ(gotTo, QStringList{"office@example.at"});
    EXPECT_TRUE(messages.asked().empty());
    EXPECT_TRUE(textWhenStarted.contains("Seite 3 von 3"));
    EXPECT_TRUE(PdfText(path).contains("Seite 3 von 3")) << "the mail program may read it later";
    QFile::remove(path);
}

// A mail folder left open to others is closed again; a link in its place is never followed.
TEST(ReportMail, TheMailFolderIsTheUsersAlone) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const QString folder = QDir(runtime).filePath("mail");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    // mkpath() applies the file mode mask, so the open mode is set explicitly; otherwise a strict
    // mask could make the folder private from the start and the check for 0700 would pass without
    // any work done.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(MailAttachmentFolder(), folder);
    EXPECT_EQ(ModeOf(folder), 0700);

    TempFolder elsewhere;
    // The real folder has to go first, since a link cannot be created under a name that is taken.
    // The link leads to a folder that does exist, so sending could succeed if links were followed.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    MailLauncher previous =
        SetMailLauncher([](const QString&, const QString&, const QStringList&) { return true; });
    // Sending must fail with an error instead of falling back silently. The empty target folder
    // checked afterwards shows that the failure came before anything was written there.
    EXPECT_FALSE(testsupport::ErrorOf([&] { SendByMail(r); }).isEmpty());
    SetMailLauncher(previous);
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty())
        << "nothing written through the link";
    QFile::remove(folder);
}

// The attachment is the user's alone from its creation on, whatever the file mode mask lets others read:
// whenever the storage lets a test look (before each sync of the file and of its folder), every file in
// the mail folder has mode 0600. An older attachment readable by others leaves its mode to nothing.
TEST(ReportMail, TheAttachmentIsTheUsersAloneFromItsCreation) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    r.mail.attachmentName = "Konten";
    const QString folder = MailAttachmentFolder();
    // With the mask 022 a file created in the usual way would get 0644. A mode of 0600 can then
    // come only from the writing code itself. The old mask is kept, as it applies to the whole
    // process.
    const mode_t mask = ::umask(022);
    MailLauncher previous =
        SetMailLauncher([](const QString&, const QString&, const QStringList&) { return true; });
    std::vector<std::pair<QString, int>> seen; // file name, mode
    // The hook runs in the middle of the write and notes each file in the mail folder with its
    // mode at that moment. Paths outside that folder are skipped. It refers to the local list, so
    // it is taken out right after sending.
    store::SetSyncHookForTest([&](const QString& path) {
        if (path.startsWith(folder))
            for (const QString& name : testsupport::FolderEntries(folder))
                seen.push_back({name, ModeOf(QDir(folder).filePath(name))});
    });
    const QString path = SendByMail(r);
    store::SetSyncHookForTest(nullptr);
    ASSERT_EQ(QFileInfo(path).fileName(), "Konten.pdf");
    // Without this check the loop below would pass on an empty list, for instance if the hook were
    // never called.
    ASSERT_FALSE(seen.empty());
    bool inTheMaking = false;
    for (const auto& [name, mode] : seen) {
        EXPECT_EQ(mode, 0600) << name.toStdString();
        // At least one look must have caught the file under a name other than its final one. That
        // shows the mode was right while the file was still being made, not just after it had
        // received its name.
        inTheMaking = inTheMaking || name != "Konten.pdf";
    }
    EXPECT_TRUE(inTheMaking) << "the file was looked at under its private name";

    // Opens the finished attachment to others and sends again. The path stays the same, so the new
    // file replaces the old one, and it must come out with 0600 rather than take over 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    EXPECT_EQ(SendByMail(r), path);
    EXPECT_EQ(ModeOf(path), 0600);
    SetMailLauncher(previous);
    ::umask(mask);
    QFile::remove(path);
}

// The attachment never goes into a runtime folder that another user owns or that others may enter, but into
// the user's private folder in /tmp.
TEST(ReportMail, NotIntoARuntimeFolderOfAnotherOwnerOrOpenToOthers) {
    struct Case {
        const char* what;
        mode_t mode;
        bool otherOwner;
    };
    // Each case breaks one condition alone: the first folder has the right owner but an open mode,
    // the second a private mode but the wrong owner. Either one must be enough to turn the folder
    // down.
    const Case cases[] = {{"the user's own, 0777", 0777, false}, {"another user's, 0700", 0700, true}};
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    MailLauncher previous =
        SetMailLauncher([](const QString&, const QString&, const QStringList&) { return true; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root can give a folder to another user. Leaving out just this case keeps the first
        // one tested for ordinary users.
        if (c.otherOwner && ::getuid() != 0) {
            std::puts("another owner's folder needs root to be made: left out");
            continue;
        }
        TempFolder tmp;
        const QString run = testsupport::MakeRuntimeFolder(tmp, c.mode, c.otherOwner);
        ASSERT_FALSE(run.isEmpty());
        // The variable points to the unsuitable folder for this pass only; the object's end
        // restores it before the next case.
        ScopedEnv runtime("XDG_RUNTIME_DIR", run);
        const QString path = SendByMail(r);
        // The fallback folder carries the user's number in its name, so two users of one machine
        // do not meet in the same place. The empty runtime folder below shows that nothing was
        // even begun there.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QString("/tmp/zarnWERK-%1/mail").arg(::getuid()));
        EXPECT_TRUE(testsupport::FolderEntries(run).isEmpty());
        QFile::remove(path);
    }
    SetMailLauncher(previous);
}

TEST(ReportMail, WithoutMailProgramSaysWhereTheFileIs) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    MailLauncher previous =
        SetMailLauncher([](const QString&, const QString&, const QStringList&) { return false; });
    // The launcher answers false, so one message is expected, and the script answers it with OK.
    // The file has to stay, since the message names its path for the user to attach by hand.
    testsupport::ScriptedMessages messages({ui::BtnOk});
    const QString path = SendByMail(r);
    SetMailLauncher(previous);
    EXPECT_EQ(QFileInfo(path).fileName(), "Kontodruck.pdf");
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(QFileInfo::exists(path));
    QFile::remove(path);
}

TEST(ReportFiles, SafeFileNameStaysInItsFolder) {
    // The name is cut after the last separator, where both slash and backslash count, also on
    // Linux. Characters such as : * ? become underscores, so "a:b*c?" gives "a_b_c_". Leading dots
    // are dropped, and when nothing is left, as with "..", the fallback name is used.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Journal", "Journal"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Daten\\Konten", "Konten"},
        {"a:b*c?", "a_b_c_"},
        {"..", "Bericht"},
        {"", "Bericht"},
        {".versteckt", "versteckt"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeFileName(in, "Bericht"), out) << in.toStdString();
}

TEST(ReportFiles, TheTitleNamesThePreviewAndTheProposedFiles) {
    struct Case {
        const char* document;
        const char* title;
        const char* file; // file output named by the caller
        const char* suffix;
        const char* proposed;
    };
    // A title goes before the document name. A slash in either is text and becomes "-", unlike in
    // SafeFileName(), which cuts there: "../../etc/passwd" turns into "..-..-etc-passwd" and,
    // without its leading dots, "-..-etc-passwd". A file named by the caller keeps its folder; its
    // suffix stays if it matches regardless of case (".PDF" for ".pdf") and is exchanged
    // otherwise. The dot in "Zusamm. Meldung (ZM)" does not count as the start of a suffix.
    const Case cases[] = {
        {"Umsatzsteuervoranmeldung", "Kontenrahmen", "", ".pdf", "Kontenrahmen.pdf"},
        {"Journal", "", "", ".txt", "Journal.txt"},
        {"Einnahmen/Ausgaben-Rechnung", "", "", ".pdf", "Einnahmen-Ausgaben-Rechnung.pdf"},
        {"Zusamm. Meldung (ZM)", "", "", ".xlsx", "Zusamm. Meldung (ZM).xlsx"},
        {"Journal", "Kontenrahmen", "/daten/Journ-001-2024.PDF", ".pdf", "/daten/Journ-001-2024.PDF"},
        {"Journal", "", "/daten/Journ-001-2024.PDF", ".txt", "/daten/Journ-001-2024.txt"},
        {"../../etc/passwd", "", "", ".pdf", "-..-etc-passwd.pdf"},
        {"", "", "", ".pdf", "Bericht.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        Report report;
        report.documentName = QString::fromUtf8(c.document);
        report.title = QString::fromUtf8(c.title);
        report.textFileName = QString::fromUtf8(c.file);
        EXPECT_EQ(ProposedFileName(report, c.suffix), QString::fromUtf8(c.proposed));
        const QString shown = *c.title ? c.title : c.document;
        EXPECT_EQ(report.Title(), shown);
        TReportPreview preview(report);
        EXPECT_EQ(preview.windowTitle(), "Vorschau - " + shown);
    }
}

namespace {
// The darkest pixel of an image: text on a page makes it nearly black.
int MinGray(const QImage& image) {
    // Starts at white, so an empty image counts as blank. Looking at every second pixel in both
    // directions checks a quarter of them, which is enough to meet the strokes of text.
    int best = 255;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            best = std::min(best, qGray(image.pixel(x, y)));
    return best;
}
} // namespace

TEST(ReportPreview, OpensInEveryZoomAndDisplay) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TReportPreview preview(r);
    preview.resize(800, 900);
    preview.show();
    // Layout and resizing happen through events, so sizes read before they are handled would still
    // be the old ones. The same holds after each change of zoom and display below.
    QApplication::processEvents();
    for (ZoomMode zoom : {ZoomMode::WholePage, ZoomMode::PageWidth, ZoomMode::Percent100}) {
        for (PageDisplay display : {PageDisplay::Single, PageDisplay::Continuous, PageDisplay::TwoUp}) {
            preview.SetPageDisplay(display);
            preview.SetZoom(zoom);
            QApplication::processEvents();
            PreviewPages* pages = preview.pagesWidget();
            const size_t shown = pages->VisiblePages().size();
            // The current page is still the first of three: the continuous display shows all of
            // them, the two-page display pages 1 and 2, the single display page 1.
            EXPECT_EQ(shown, display == PageDisplay::Continuous ? 3u
                             : display == PageDisplay::TwoUp    ? 2u
                                                                : 1u);
            const QRect page = pages->PageRect(pages->VisiblePages().front());
            const int viewport = preview.findChild<QScrollArea*>("SbPages")->viewport()->width();
            if (zoom == ZoomMode::WholePage) {
                EXPECT_LE(page.height(), preview.findChild<QScrollArea*>("SbPages")->viewport()->height());
                EXPECT_LE(page.width() * int(display == PageDisplay::TwoUp ? 2 : 1), viewport);
            }
            if (zoom == ZoomMode::Percent100) {
                // At 100 percent an inch of paper takes an inch of screen, so the pixels per
                // layout unit are the screen's pixels per inch divided by the units per inch.
                EXPECT_NEAR(pages->Scale(), preview.logicalDpiX() / 25400.0, 1e-9);
            }
            if (zoom == ZoomMode::PageWidth && display != PageDisplay::TwoUp) {
                // The two-page display is left out because two pages share the width there, and
                // neither could fill three quarters of it.
                EXPECT_GT(page.width(), viewport * 3 / 4);
            }
            EXPECT_LT(MinGray(pages->PageImage(0)), 80);
            // The zoom was set from code, not by a click, so this checks that the toolbar follows
            // the state and shows the matching button pressed.
            EXPECT_TRUE(preview
                            .findChild<QToolButton*>(zoom == ZoomMode::WholePage   ? "BnWholePage"
                                                     : zoom == ZoomMode::PageWidth ? "BnPageWidth"
                                                                                   : "Bn100")
                            ->isChecked());
        }
    }
    // The loop ends in the two-page display; single pages are needed here so that one click means
    // one page. CurrentPage() counts from 0 while the label counts from 1, and a click on "next"
    // at the last page stays there.
    preview.SetPageDisplay(PageDisplay::Single);
    preview.findChild<QToolButton*>("BnNext")->click();
    EXPECT_EQ(preview.CurrentPage(), 1);
    preview.findChild<QToolButton*>("BnLast")->click();
    EXPECT_EQ(preview.CurrentPage(), 2);
    preview.findChild<QToolButton*>("BnNext")->click();
    EXPECT_EQ(preview.CurrentPage(), 2);
    preview.findChild<QToolButton*>("BnFirst")->click();
    EXPECT_EQ(preview.CurrentPage(), 0);
    EXPECT_EQ(preview.findChild<QLabel*>("LbPage")->text(), "Seite 1 von 3");
    for (const char* name : {"BnPrint", "BnPdf", "BnText", "BnMail", "BnClose"})
        EXPECT_NE(preview.findChild<QToolButton*>(name), nullptr) << name;
}

TEST(ReportPreview, OpensFittedWithEveryControlInSight) {
    // As the output procedure opens it: default size, zoom set before it is shown.
    for (ZoomMode zoom : {ZoomMode::WholePage, ZoomMode::PageWidth}) {
        Report r;
        MemoryDataSource* source = nullptr;
        BuildAccountsReport(r, source);
        TReportPreview preview(r);
        // Set before the window is shown, when its final size is not yet known. The sizes are
        // measured straight after show(), with no events handled in between by the test, so the
        // fit must be in place by then.
        preview.SetZoom(zoom);
        preview.show();
        const QWidget* viewport = preview.findChild<QScrollArea*>("SbPages")->viewport();
        const QRect page = preview.pagesWidget()->PageRect(0);
        if (zoom == ZoomMode::WholePage) {
            // The page fits and touches the margins across or down: no thumbnail.
            EXPECT_LE(page.width(), viewport->width());
            EXPECT_LE(page.height(), viewport->height());
            // A page keeps its proportions, so a fitted one can be tight in only one direction in
            // general. It is enough that either height or width comes within 26 pixels of the
            // visible area; the two checks above keep it from being larger.
            EXPECT_TRUE(page.height() >= viewport->height() - 26 || page.width() >= viewport->width() - 26)
                << page.width() << "x" << page.height() << " in " << viewport->width() << "x"
                << viewport->height();
        } else {
            EXPECT_LE(page.right(), viewport->width());
            EXPECT_GE(page.width(), viewport->width() - 26);
        }

        // Every control shows inside the window, none is left to a toolbar's overflow.
        for (const char* name :
             {"BnPrint", "BnPdf", "BnText", "BnMail", "BnWholePage", "BnPageWidth", "Bn100", "BnSingle",
              "BnContinuous", "BnTwoUp", "BnFirst", "BnPrior", "LbPage", "BnNext", "BnLast", "BnClose"}) {
            const QWidget* w = preview.findChild<QWidget*>(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_TRUE(w->isVisible()) << name;
            // A control's own position is relative to its parent, so it is mapped to the window
            // first. isVisible() alone would also be true for a control that lies partly outside
            // the window.
            const QRect inWindow(w->mapTo(&preview, QPoint(0, 0)), w->size());
            EXPECT_TRUE(preview.rect().contains(inWindow)) << name;
        }
        // This is the object name Qt gives the arrow button of a toolbar that has run out of room;
        // if it shows, some control is hidden behind it.
        for (const QToolButton* more : preview.findChildren<QToolButton*>("qt_toolbar_ext_button"))
            EXPECT_FALSE(more->isVisible());
        EXPECT_FALSE(preview.findChild<QScrollArea*>("SbPages")->horizontalScrollBar()->isVisible());
        testsupport::SavePicture(preview,
                                 zoom == ZoomMode::WholePage ? "preview-whole-page" : "preview-page-width");
    }
}

TEST(ReportPreview, PageImageMatchesThePdfPage) {
    // Preview and PDF draw the same laid-out page: the preview's image has its text where the layout put it.
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    // Held as a reference, because the title found below is a pointer into this list. The report
    // must not be prepared anew while that pointer is in use.
    const PageList& pages = r.Prepare();
    const PageItem* title = nullptr;
    for (const PageItem& item : pages.pages[0].items)
        if (item.text == "Kontendruck Testmandant")
            title = &item;
    ASSERT_NE(title, nullptr);
    const double scale = 0.004; // pixels per unit
    QImage image(int(pages.paper.width * scale), int(pages.paper.height * scale), QImage::Format_RGB32);
    // A new QImage has undefined content, so it needs a white ground before the test can tell ink
    // from paper.
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read. Multiplying pixels per unit by units per inch gives the pixels per inch that
        // the transform expects.
        QPainter painter(&image);
        SetUnitTransform(painter, scale * kUnitsPerInch);
        RenderPage(painter, pages.pages[0]);
    }
    const QRect inside(int(title->rect.left() * scale), int(title->rect.top() * scale), 40,
                       int(title->rect.height() * scale));
    EXPECT_LT(MinGray(image.copy(inside)), 80);
    // A strip 8 pixels high that ends 4 pixels above the title. It must be nearly white, so that
    // the dark pixels found inside the title's box prove its position and not merely that
    // something was drawn.
    const QRect above(int(title->rect.left() * scale), int(title->rect.top() * scale) - 12, 40, 8);
    EXPECT_GT(MinGray(image.copy(above)), 200);
}

namespace {
// A printer that prints into a PDF file.
void PrintIntoPdf(QPrinter& printer, const QString& path) {
    // With this format QPrinter writes the PDF by itself, so the printer tests need neither a
    // printer nor a print service on the machine.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
}
} // namespace

TEST(ReportPrinter, PrinterGetsThePagesOfThePreview) {
    // A printer that prints to a file: the same three pages, A4, with the footers of the layout.
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    QPrinter printer(QPrinter::HighResolution);
    PrintIntoPdf(printer, tmp.file("drucker.pdf"));
    PrintToPrinter(r, printer);
    EXPECT_EQ(printer.docName(), "Kontodruck");
    const testsupport::PdfInfo info = testsupport::ReadPdfInfo(tmp.file("drucker.pdf"));
    EXPECT_EQ(info.pages, 3) << info.text.toStdString();
    EXPECT_TRUE(info.pageSize.contains("(A4)")) << info.text.toStdString();
    for (int page = 1; page <= 3; ++page)
        EXPECT_TRUE(
            PdfText(tmp.file("drucker.pdf"), page).contains(QStringLiteral("Seite %1 von 3").arg(page)));
}

// The page range and order chosen in the print dialog, as the dialog hands them to the printer: each print
// holds exactly the pages of its range, in the order asked for, read back from the printed file.
TEST(ReportPrinter, PrintsTheChosenRangeInTheChosenOrder) {
    struct Case {
        const char* what;
        int from; // 0: every page
        int to;
        bool reversed;
        std::vector<int> pages; // the report's pages as printed, in print order
    };
    const Case cases[] = {
        {"all", 0, 0, false, {1, 2, 3}},
        {"1 to 3", 1, 3, false, {1, 2, 3}},
        {"2 to 2", 2, 2, false, {2}},
        {"2 to 3", 2, 3, false, {2, 3}},
        {"3 to 3", 3, 3, false, {3}},
        {"1 to 2", 1, 2, false, {1, 2}},
        {"all reversed", 0, 0, true, {3, 2, 1}},
        {"1 to 2 reversed", 1, 2, true, {2, 1}},
        {"2 to 3 reversed", 2, 3, true, {3, 2}},
    };
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    ASSERT_EQ(r.Prepare().count(), 3);
    TempFolder tmp;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tmp.file(QStringLiteral("druck%1.pdf").arg(++n));
        // A new printer for each case, since range and order are settings of the printer and would
        // otherwise carry over from the case before.
        QPrinter printer(QPrinter::HighResolution);
        PrintIntoPdf(printer, path);
        // Range limits count from 1 and include both ends. For a start of 0 the range is not
        // touched, which leaves the printer at its default of all pages.
        if (c.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        printer.setPageOrder(c.reversed ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        std::vector<int> counts;
        EXPECT_TRUE(PrintToPrinter(r, printer, [&](int, int count) {
            counts.push_back(count);
            return true;
        }));
        // The count reported is that of the pages to be printed, not of the report: the range 2 to
        // 3 gives 2, so the progress can reach its end.
        EXPECT_EQ(counts.front(), int(c.pages.size())) << "the progress counts the printed pages";
        const testsupport::PdfInfo info = testsupport::ReadPdfInfo(path);
        ASSERT_EQ(info.pages, int(c.pages.size())) << info.text.toStdString();
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const QString text = PdfText(path, int(i) + 1);
            // Each printed page is searched for all three footers, and just the expected one may
            // be found. For "2 to 3 reversed" printed page 1 must hold "Seite 3 von 3" and no
            // other, page 2 "Seite 2 von 3". The total in the footer stays 3, as the range picks
            // from the finished layout.
            for (int page = 1; page <= 3; ++page)
                EXPECT_EQ(text.contains(QStringLiteral("Seite %1 von 3").arg(page)), page == c.pages[i])
                    << "printed page " << i + 1 << ":\n"
                    << text.toStdString();
        }
    }
}

// The print dialog as the user fills it in: pages 2 to 3, reversed ("Umgekehrt"), into a PDF file.
TEST(ReportPrinter, TheDialogsRangeAndOrderArePrinted) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    const QString path = tmp.file("dialog.pdf");
    QStringList missing;
    // Set up before PrintWithDialog() is called, because that call does not return until the
    // dialog is closed; the filling has to happen from inside, when the dialog appears.
    testsupport::WhenShown<QPrintDialog> fill([&](QPrintDialog& dialog) {
        auto* file = dialog.findChild<QLineEdit*>("filename");
        auto* range = dialog.findChild<QRadioButton*>("printRange");
        auto* from = dialog.findChild<QSpinBox*>("from");
        auto* to = dialog.findChild<QSpinBox*>("to");
        auto* reverse = dialog.findChild<QCheckBox*>("reverse");
        // The two page fields are enabled only once the range button is chosen, so this has to
        // come before the check below, which takes a disabled field for a missing one.
        if (range)
            range->setChecked(true);
        for (const auto& [name, widget] : {std::pair<const char*, QWidget*>{"filename", file},
                                           {"printRange", range},
                                           {"from", from},
                                           {"to", to},
                                           {"reverse", reverse}})
            if (!widget || !widget->isEnabled())
                missing << name;
        if (missing.isEmpty()) {
            // The dialog must know the report's page count, or the user could ask for pages that
            // do not exist.
            EXPECT_EQ(from->maximum(), 3);
            file->setText(path);
            from->setValue(2);
            to->setValue(3);
            reverse->setChecked(true);
        }
        // As the user confirms it: the dialog takes its fields only through its own button.
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        // Without an OK button the dialog is rejected, so that the test ends with a failure
        // instead of waiting forever in an open dialog.
        if (buttons && buttons->button(QDialogButtonBox::Ok))
            buttons->button(QDialogButtonBox::Ok)->click();
        else
            dialog.reject();
    });
    const ProgressMaker previous = SetProgressMaker([](QWidget*, const QString&) { return ProgressHook(); });
    testsupport::ScriptedMessages messages;
    const bool printed = PrintWithDialog(r);
    SetProgressMaker(previous);
    // Checked first: if the dialog never appeared, the list of missing fields would be empty too
    // and would look like success.
    ASSERT_TRUE(fill.shown());
    ASSERT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
    EXPECT_TRUE(printed);
    const testsupport::PdfInfo info = testsupport::ReadPdfInfo(path);
    ASSERT_EQ(info.pages, 2) << info.text.toStdString();
    EXPECT_TRUE(PdfText(path, 1).contains("Seite 3 von 3"));
    EXPECT_TRUE(PdfText(path, 2).contains("Seite 2 von 3"));
}

TEST(ReportPrinter, StoppedPrintDrawsNoFurtherPage) {
    Report r;
    MemoryDataSource* source = nullptr;
    BuildAccountsReport(r, source);
    TempFolder tmp;
    QPrinter printer(QPrinter::HighResolution);
    PrintIntoPdf(printer, tmp.file("drucker.pdf"));
    std::vector<int> steps;
    // Steps 0 and 1 answer "go on", step 2 answers "stop". Two pages are then drawn, the third is
    // not begun, and no further step is reported after the stop.
    EXPECT_FALSE(PrintToPrinter(r, printer, [&](int done, int count) {
        EXPECT_EQ(count, 3);
        steps.push_back(done);
        return done < 2;
    }));
    EXPECT_EQ(steps, std::vector<int>({0, 1, 2})); // no page after the stop
}

// The preview's design size is taller than a screen of 1280 x 800: it opens wholly on the screen, frame
// included, as the program's other windows do, with a window manager and without one.
TEST(ReportPreview, OpensWhollyOnTheScreenOfADesktop) {
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "with a window manager" : "without");
        const testsupport::XDisplay desktop(managed);
        if (desktop.Display().isEmpty())
            GTEST_SKIP() << "no Xvfb and openbox here";
        // The preview runs in a process of its own, because a Qt application is tied to one
        // platform and display from its start and this one already has its own.
        QProcess worker;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", desktop.Display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        worker.setProcessEnvironment(env);
        worker.start(QStringLiteral(AZU_TEST_WORKER), {"preview", managed ? "framed" : "bare"});
        ASSERT_TRUE(worker.waitForFinished(60000));
        ASSERT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().toStdString();
        // The worker prints eight numbers in one line: x, y, width and height of the window's
        // frame, then the same four for the screen area it may use.
        const QStringList v = QString::fromUtf8(worker.readAllStandardOutput()).trimmed().split(u' ');
        ASSERT_EQ(v.size(), 8);
        const QRect frame(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        const QRect area(v[4].toInt(), v[5].toInt(), v[6].toInt(), v[7].toInt());
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .toStdString();
        };
        EXPECT_TRUE(area.contains(frame)) << "frame " << text(frame) << " on " << text(area);
        // Lying inside the area would also be true of a tiny window. For an area 800 pixels high
        // the frame must be taller than 720, so the window is limited by the screen and not simply
        // small.
        EXPECT_GT(frame.height(), area.height() * 9 / 10) << "about as tall as the screen: " << text(frame);
    }
}
