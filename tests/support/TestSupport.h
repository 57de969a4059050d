#pragma once

#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"

class QWidget;

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testsupport {

// The German number and date format of a fresh installation while it lives; the user's format comes back
// afterwards.
class GermanFormat {
public:
    GermanFormat() : saved_(txt::UserSettings()) { txt::UserSettings() = txt::FormatSettings(); }
    ~GermanFormat() { txt::UserSettings() = saved_; }
    GermanFormat(const GermanFormat&) = delete;
    GermanFormat& operator=(const GermanFormat&) = delete;

private:
    txt::FormatSettings saved_;
};

// A fresh temporary folder for one test; its path ends with "/".
class TempFolder {
public:
    TempFolder();
    QString path() const;                    // with trailing slash
    QString file(const QString& name) const; // path + name

private:
    QTemporaryDir dir_;
};

// The folder "run" in `tmp` with `mode`, owned by nobody where `otherOwner` (which only root can do), as a
// runtime folder a program must refuse; empty where it cannot be made so.
QString MakeRuntimeFolder(const TempFolder& tmp, unsigned mode, bool otherOwner);

// Answers every message box and question while it lives, and records what was asked.
class ScriptedMessages {
public:
    explicit ScriptedMessages(std::deque<ui::Button> answers = {});
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void Push(ui::Button answer) { answers_.push_back(answer); }
    const std::vector<ui::MessageRequest>& asked() const { return asked_; }
    QStringList texts() const;

private:
    std::deque<ui::Button> answers_;
    std::vector<ui::MessageRequest> asked_;
    ui::MessageHandler previous_;
};

// Records the storage's notices of rebuilt index files while it lives (instead of the program's handler).
class StorageNotices {
public:
    StorageNotices() : previous_(db::SetNoticeHandler([this](const QString& t) { texts_ << t; })) {}
    ~StorageNotices() { db::SetNoticeHandler(previous_); }
    StorageNotices(const StorageNotices&) = delete;
    StorageNotices& operator=(const StorageNotices&) = delete;

    const QStringList& texts() const { return texts_; }

private:
    QStringList texts_;
    db::NoticeHandler previous_;
};

// The German message of the AppException that `action` raises; empty when it raises none.
QString ErrorOf(const std::function<void()>& action);
// The kind of the AppException that `action` raises; nullopt when it raises none.
std::optional<ErrorKind> ErrorKindOf(const std::function<void()>& action);

// Points HOME, the XDG folders and the registry store's folder below `home` and drops AZU_HOME, so nothing
// a test does reaches the user's own files. The test main calls it before anything reads the environment.
bool UseHomeForTests(const QString& home);
// The folder given to UseHomeForTests.
QString TestHome();

// Shows the window and makes it the active one, so focus changes take effect at once.
void ActivateWindow(QWidget& window);

// The built program on the offscreen platform, its program folder, store, lock folder, data folder and
// message log in `folder` (the log is "<logName>.log", one per process). Waits until the program says its
// main window is up, or until it ends without doing so (a second instance, a failed start) or three
// minutes pass. Without `withDataFolder` nothing names a data folder: a new user's first start (`folder`
// must not hold "AZU").
class StartedProgram {
public:
    // On the X display `display` when one is given, else on the offscreen platform.
    StartedProgram(const QString& exePath, const QString& folder, const QString& logName,
                   bool withDataFolder = true, const QString& display = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Ready() const { return ready_; }
    QString Log() const; // what the program said through the message service
    QProcess& process() { return process_; }
    // One command to the running program ("modal", "state <name>", "click <name>") and its answer line;
    // empty when the program ended first.
    QString Command(const QString& command);
    // Repeats the command until it answers `expected` (a click takes effect in the program's own time);
    // the last answer.
    QString AwaitAnswer(const QString& command, const QString& expected);

private:
    QProcess process_;
    QString logFile_;
    bool ready_ = false;
};

// While it lives, no file of this process may grow beyond `bytes`: writes beyond fail with EFBIG (the
// signal that would end the process is ignored), for root as for anybody, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(quint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    quint64 oldSoft_ = 0;
    void (*oldSignal_)(int) = nullptr;
};

// While it lives, `file` cannot be opened for writing, for root as for anybody: its write permissions are
// taken away, and for root, whom permissions do not stop, it is made immutable. ok() is false when the file
// system does not allow that.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString& file);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile&) = delete;
    UnwritableFile& operator=(const UnwritableFile&) = delete;

    bool ok() const { return ok_; }

private:
    QString file_;
    bool immutable_ = false;
    bool ok_ = false;
};
// Sets or clears the immutable flag of a file (root only); false when that fails.
bool SetImmutable(const QString& file, bool on);

// Renders `widget` as it stands into "<build folder>/pictures/<name>.png", the tests' output folder for
// pictures a person looks at, and returns the file's path (empty when it could not be written).
QString SavePicture(QWidget& widget, const QString& name);

// The seed of a test that kills at random: AZU_TEST_SEED when set (to replay a failure), else a fresh one;
// printed either way.
uint32_t KillSeed();

// Runs `run` and answers, for each of `paths`, how the storage unit's syncs went with it: "durable" when
// its file (the same inode) was synced while that name was not there yet and its folder once it was;
// else what was missing ("bytes not synced before the name", "folder not synced after the name").
QStringList SyncOrderOf(const QStringList& paths, const std::function<void()>& run);

// Every sync of the storage unit under `under` fails while it lives, as on a disk that cannot write.
class FailingSync {
public:
    explicit FailingSync(const QString& under);
    ~FailingSync();
    FailingSync(const FailingSync&) = delete;
    FailingSync& operator=(const FailingSync&) = delete;
};

// While it lives, the storage's writes into files under `under` are counted (from 1), and those `fails`
// answers true for fail with EIO, as on a disk failing to write.
class FailingWrites {
public:
    FailingWrites(const QString& under, std::function<bool(int n)> fails);
    ~FailingWrites();
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    int count() const { return count_; }

private:
    int count_ = 0;
};

// The storage's writes and syncs of files under a folder while it lives, in their order, each as
// "write <name>" or "sync <name>" (the folder itself as "sync ."), with whether `watched` existed at that
// moment.
class StoreTrace {
public:
    StoreTrace(const QString& folder, const QString& watched);
    ~StoreTrace();
    StoreTrace(const StoreTrace&) = delete;
    StoreTrace& operator=(const StoreTrace&) = delete;

    struct Event {
        QString what;
        bool watchedThere = false;
    };
    const std::vector<Event>& events() const { return events_; }
    // The events as text, "+" before those while `watched` existed.
    QStringList texts() const;

private:
    void Note(const QString& kind, const QString& path);

    QString folder_, watched_;
    std::vector<Event> events_;
};

// The sync of the folder `folder` itself fails while it lives, the syncs of its files do not: a disk failing
// just after a file was put in its place.
class FailingFolderSync {
public:
    explicit FailingFolderSync(const QString& folder);
    ~FailingFolderSync();
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};

// Writes bytes to a file, making its folder.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// The names of the files in a folder, hidden ones too, sorted.
QStringList FolderEntries(const QString& folder);

} // namespace testsupport
