/*
 * Gives tests folders and a home of their own, a program running as a separate process, and ways
 * to make writes and syncs fail or to record them. Most helpers work by scope: the constructor
 * changes something the whole process shares, such as the message handler, a hook or the file size
 * limit, and the destructor undoes it. SyncOrderOf, StoreTrace and FailingFolderSync use the same
 * sync hook, StoreTrace and FailingWrites the same write hook. They clear a hook at the end
 * instead of restoring the former one, so helpers that share a hook must not overlap.
 */
#include "support/TestSupport.h"
#include "support/ProcIo.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/TempFiles.h"
#include "platform/base/WholeIo.h"
#include "platform/settings/RegistryStore.h"
#include "support/PictureChecks.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

qint64 ProcIo(const char* field) {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole field name match, not just its beginning. From "rchar: 4096" the
    // result is 4096.
    const QByteArray prefix = QByteArray(field) + ':';
    // Read in one go, since files under /proc report a size of 0 and a loop on atEnd() would stop
    // at once.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().toLongLong();
    return -1;
}

TempFolder::TempFolder() : dir_(tmp::TempFilePattern("test")) {
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

// Ends in a slash, so callers append names directly.
QString TempFolder::path() const {
    return dir_.path() + "/";
}
QString TempFolder::file(const QString& name) const {
    return path() + name;
}

QString MakeRuntimeFolder(const TempFolder& tmp, unsigned mode, bool otherOwner) {
    const QString run = tmp.path() + "run";
    const QByteArray native = QFile::encodeName(run);
    // The mode is set by chmod because mkpath's folder is subject to the umask. An empty result
    // means that the folder could not be made as asked.
    if (!QDir().mkpath(run) || ::chmod(native.constData(), mode) != 0)
        return {};
    // Giving a folder to another user takes privilege; without it the result is empty.
    if (otherOwner && ::chown(native.constData(), 65534, 65534) != 0) // nobody
        return {};
    return run;
}

ScriptedMessages::ScriptedMessages(std::deque<ui::Button> answers) : answers_(std::move(answers)) {
    // Each request is recorded before it is answered, scripted or not. With {BtnOk} scripted, the
    // first box gets BtnOk and a second one offering BtnNo gets BtnNo. The handler holds `this`,
    // so it must not outlast the object.
    previous_ = ui::SetMessageHandler([this](const ui::MessageRequest& r) {
        asked_.push_back(r);
        if (!answers_.empty()) {
            ui::Button b = answers_.front();
            answers_.pop_front();
            return b;
        }
        // Unscripted: the safe answer of the box.
        if (r.buttons & ui::BtnNo)
            return ui::BtnNo;
        if (r.buttons & ui::BtnCancel)
            return ui::BtnCancel;
        return ui::BtnOk;
    });
}

ScriptedMessages::~ScriptedMessages() {
    // Restoring the former handler lets these objects be nested, as long as the inner one ends
    // first.
    ui::SetMessageHandler(previous_);
}

QStringList ScriptedMessages::texts() const {
    QStringList out;
    for (const auto& r : asked_)
        out << r.text;
    return out;
}

// Other exceptions pass through to the caller. An empty text means no AppException or one without
// a message; ErrorKindOf tells the two apart.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        return e.message();
    }
    return {};
}

std::optional<ErrorKind> ErrorKindOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        return e.kind();
    }
    return std::nullopt;
}

namespace {
QString& HomeForTests() {
    static QString home;
    return home;
}
} // namespace

bool UseHomeForTests(const QString& home) {
    // Made absolute so that the variables still hold after a change of the working directory.
    const QString base = QDir(home).absolutePath();
    const QString runtime = base + "/run";
    // All folders are made before the first variable is set, so a false result leaves the
    // environment as it was. The runtime folder is open to its owner only, as the XDG rules
    // demand.
    if (!QDir().mkpath(base + "/.config") || !QDir().mkpath(base + "/.local/share") ||
        !QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    qputenv("HOME", QFile::encodeName(base));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + "/.cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("AZU_CONFIG_HOME", QFile::encodeName(base + "/.config/zarnWERK"));
    // A program folder of the user's would take the place of the folders the tests make.
    qunsetenv("AZU_HOME");
    HomeForTests() = base;
    return true;
}

QString TestHome() {
    return HomeForTests();
}

void ActivateWindow(QWidget& window) {
    window.show();
    // Showing queues the window system's activation; once every queued event is handled, nothing older can
    // take the activation away again.
    while (QApplication::activeWindow() != &window) {
        // Asked for again on each turn, with no time limit: the call returns only once the window
        // is active, so the platform must be able to activate it.
        window.activateWindow();
        QApplication::processEvents();
    }
}

namespace {
// How long a start may take before the program counts as never ready (a loaded machine is slow).
constexpr qint64 kReadyWaitMs = 180000;
} // namespace

StartedProgram::StartedProgram(const QString& exePath, const QString& folder, const QString& logName,
                               bool withDataFolder, const QString& display)
    : logFile_(QDir(folder).filePath(logName + ".log")) {
    // Runtime folder, settings, home and log all lie under `folder`, so programs started with
    // different folders share none of them.
    const QString run = QDir(folder).filePath("run");
    QDir().mkpath(run);
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A data folder of its own: without one the program would take its program folder (whose path holds
    // "AZU") for the data folder, or ask for one.
    if (withDataFolder) {
        const QString data = QDir(folder).filePath("daten/AZU/");
        QDir().mkpath(data);
        // This is the store the program finds through AZU_CONFIG_HOME, set below, so the value
        // must be written before the start.
        settings::RegistryStore(QDir(folder).filePath("config/registry.ini"))
            .WriteValue("HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUW", "Path_Dat",
                        {settings::RegKind::Text, 0, data, 0, {}});
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", display.isEmpty() ? "offscreen" : "xcb");
    if (!display.isEmpty())
        env.insert("DISPLAY", display);
    env.insert("XDG_RUNTIME_DIR", run);
    env.insert("AZU_HOME", QDir(folder).filePath("home"));
    env.insert("AZU_CONFIG_HOME", QDir(folder).filePath("config"));
    env.insert("AZU_MESSAGE_LOG", logFile_);
    env.insert("AZU_READY_SIGNAL", "1");
    env.remove("AZU_EXE_NAME");
    process_.setProcessEnvironment(env);
    // Only the error output is passed on to the test's own. Standard output stays with process_,
    // which reads the ready line and the answers of Command from it.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(exePath, {});
    // The program writes one line once its main window is up; a program that ends first never will, nor
    // one that waits for something that never comes.
    QElapsedTimer waited;
    waited.start();
    // Each wait gets only the time left: after 30000 ms it is 150000. A line may arrive in pieces,
    // so data without a line end leads to another turn; the wait fails when the program ends.
    while (waited.elapsed() < kReadyWaitMs &&
           process_.waitForReadyRead(int(kReadyWaitMs - waited.elapsed()))) {
        if (process_.canReadLine()) {
            // The first whole line decides; any other text leaves the program not ready.
            ready_ = process_.readLine().trimmed() == "ready";
            break;
        }
    }
}

StartedProgram::~StartedProgram() {
    if (process_.state() != QProcess::NotRunning) {
        // Killed without a chance to clean up, then awaited without limit, so the process is gone
        // before its QProcess and, with it, before the test goes on.
        process_.kill();
        process_.waitForFinished(-1);
    }
}

QString StartedProgram::Log() const {
    return QString::fromUtf8(ReadFile(logFile_));
}

QString StartedProgram::Command(const QString& command) {
    if (process_.state() != QProcess::Running)
        return {};
    process_.write((command + '\n').toUtf8());
    process_.waitForBytesWritten(-1);
    // One line out, one line back. There is no time limit, but the wait fails when the program
    // ends, and the answer is then empty.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(-1))
            return {};
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString StartedProgram::AwaitAnswer(const QString& command, const QString& expected) {
    QString answer;
    // 400 tries with 25 ms between them give at least 10 seconds. An empty answer stops the loop
    // early, since a program that has ended answers so. The last answer is returned even if it is
    // not the expected one, so the test can show it.
    for (int tries = 0; tries < 400; ++tries) {
        answer = Command(command);
        if (answer == expected || answer.isEmpty())
            break;
        QThread::msleep(25);
    }
    return answer;
}

bool SetImmutable(const QString& file, bool on) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The present flags are read first so that only the immutable one changes. Setting it takes
    // privilege and a file system that knows it; otherwise the result is false.
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

UnwritableFile::UnwritableFile(const QString& file) : file_(file) {
    ok_ = QFile::setPermissions(file_,
                                QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Root may write whatever the mode says, so for root the immutable flag has to stop the write.
    // If it cannot be set, ok_ turns false.
    if (ok_ && ::geteuid() == 0)
        ok_ = immutable_ = SetImmutable(file_, true);
}

UnwritableFile::~UnwritableFile() {
    // The flag must go first, as the mode of an immutable file cannot be changed. The file ends
    // with mode 0644, whatever it had before.
    if (immutable_)
        SetImmutable(file_, false);
    QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                     QFileDevice::ReadOther);
}

FileSizeLimit::FileSizeLimit(quint64 bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    oldSoft_ = limit.rlim_cur;
    // A write beyond the limit raises SIGXFSZ, which would end the process; ignored, the write
    // fails with EFBIG instead.
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, because a process without privilege could not raise the hard
    // one again. It holds for every file the process writes.
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit is lifted before the signal gets its old action back, so no write in between can
    // end the process.
    limit.rlim_cur = rlim_t(oldSoft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldSignal_);
}

QString SavePicture(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(AZU_PICTURE_DIR);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // grabbing lays out a form not yet shown: the check sees what the picture shows
    const QPixmap picture = widget.grab();
    const QStringList cut = CutWidgets(widget);
    // This marks the test as failed but lets it go on, so the picture is still written and can be
    // looked at.
    EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << " shows cut: " << cut.join(", ").toStdString();
    return picture.save(path) ? path : QString();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write(bytes);
}

uint32_t KillSeed() {
    bool given = false;
    // An unset or unreadable value, such as "12x", leads to a random seed; "0" is a seed like any
    // other.
    uint32_t seed = qEnvironmentVariable("AZU_TEST_SEED").toUInt(&given);
    if (!given)
        seed = QRandomGenerator::global()->generate();
    std::printf("seed %u (AZU_TEST_SEED=%u replays it)\n", seed, seed);
    // Flushed at once, so the seed is not lost in the buffer if the process ends abruptly.
    std::fflush(stdout);
    return seed;
}

QStringList SyncOrderOf(const QStringList& paths, const std::function<void()>& run) {
    // Files are remembered by inode because that survives a rename: bytes synced under a temporary
    // name are found again under the final one.
    std::vector<ino_t> syncedUnnamed;            // files synced while some name of `paths` was free
    std::vector<bool> folderAfter(paths.size()); // the folder synced while the name was there
    store::SetSyncHookForTest([&](const QString& synced) {
        struct stat st {};
        if (::stat(QFile::encodeName(synced).constData(), &st) != 0)
            return;
        // Example for one path "a": "a.tmp" is synced while "a" is free, so its inode is noted;
        // after the rename the folder is synced while "a" is there, so folderAfter is set, and the
        // result is "durable". A name that exists from the start is never free, so its own sync is
        // not noted on its account.
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const bool named = QFileInfo::exists(paths[i]);
            if (S_ISDIR(st.st_mode)) {
                if (named && QFileInfo(paths[i]).absolutePath() == QFileInfo(synced).absoluteFilePath())
                    folderAfter[size_t(i)] = true;
            } else if (!named) {
                syncedUnnamed.push_back(st.st_ino);
            }
        }
    });
    // The hook refers to local variables, so it must be cleared on the way out of an exception
    // too.
    try {
        run();
    } catch (...) {
        store::SetSyncHookForTest({});
        throw;
    }
    store::SetSyncHookForTest({});
    QStringList out;
    // One verdict per path, in the order of `paths`; the first condition not met names it.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        struct stat st {};
        if (::stat(QFile::encodeName(paths[i]).constData(), &st) != 0)
            out << QStringLiteral("not there");
        else if (std::find(syncedUnnamed.begin(), syncedUnnamed.end(), st.st_ino) == syncedUnnamed.end())
            out << QStringLiteral("bytes not synced before the name");
        else if (!folderAfter[size_t(i)])
            out << QStringLiteral("folder not synced after the name");
        else
            out << QStringLiteral("durable");
    }
    return out;
}

namespace {

// The path of an open file of this process.
QString PathOfFd(int fd) {
    // The link gives the file's name at this moment, so after a rename it is the new one.
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
}

} // namespace

FailingWrites::FailingWrites(const QString& under, std::function<bool(int n)> fails) {
    // `under` is a plain prefix: "/t/a" also takes in "/t/ab". Only matching writes are counted,
    // and the number passed to `fails` already includes the present one.
    io::SetWriteHookForTest([this, under, fails = std::move(fails)](int fd) {
        if (!PathOfFd(fd).startsWith(under))
            return true;
        return !fails(++count_);
    });
}

FailingWrites::~FailingWrites() {
    io::SetWriteHookForTest({});
}

StoreTrace::StoreTrace(const QString& folder, const QString& watched)
    : folder_(QDir::cleanPath(folder)), watched_(watched) {
    // Both hooks feed the same list, so writes and syncs stay in the order they happened.
    io::SetWriteHookForTest([this](int fd) {
        Note(QStringLiteral("write"), PathOfFd(fd));
        return true;
    });
    store::SetSyncHookForTest([this](const QString& path) { Note(QStringLiteral("sync"), path); });
}

StoreTrace::~StoreTrace() {
    io::SetWriteHookForTest({});
    store::SetSyncHookForTest({});
}

void StoreTrace::Note(const QString& kind, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    // Only the folder itself and its direct entries are noted. For the folder /t, a write to /t/a
    // gives "write a", or "+write a" once the watched file exists, and a sync of /t gives "sync
    // .".
    if (clean != folder_ && QFileInfo(clean).absolutePath() != folder_)
        return;
    const QString name = clean == folder_ ? QStringLiteral(".") : QFileInfo(clean).fileName();
    events_.push_back({kind + u' ' + name, QFileInfo::exists(watched_)});
}

QStringList StoreTrace::texts() const {
    QStringList out;
    for (const Event& e : events_)
        out << (e.watchedThere ? QStringLiteral("+") : QString()) + e.what;
    return out;
}

FailingFolderSync::FailingFolderSync(const QString& folder) {
    // Both paths are cleaned, so the closing slash of TempFolder::path() does not prevent a match.
    // Syncs of files in the folder pass through.
    const QString dir = QDir::cleanPath(folder);
    store::SetSyncHookForTest([dir](const QString& synced) {
        if (QDir::cleanPath(synced) == dir)
            RaiseError(QStringLiteral("Der Ordner '%1' kann nicht auf den Datenträger geschrieben werden: %2")
                           .arg(dir, SystemErrorText(EIO)));
    });
}

FailingFolderSync::~FailingFolderSync() {
    store::SetSyncHookForTest({});
}

FailingSync::FailingSync(const QString& under) {
    store::SetFailingSyncForTest(under);
}

FailingSync::~FailingSync() {
    store::SetFailingSyncForTest({});
}

// A missing file and an empty one look the same here, so Log() is empty as long as the program has
// logged nothing.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList FolderEntries(const QString& folder) {
    // Hidden files are listed too, so leftovers with a leading dot show up; folders are not.
    // Sorting by name gives tests a fixed order to compare.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace testsupport
