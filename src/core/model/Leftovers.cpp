#include "core/model/Leftovers.h"

#include "core/model/ClientYearTables.h"
#include "core/model/RestoreJournal.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/DbfFile.h"
#include "platform/system/OpenFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <optional>
#include <signal.h>
#include <unistd.h>

namespace leftovers {
namespace {

constexpr int kYoungSeconds = 60; // a file without a known owner younger than this may be just made

bool Runs(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// A table open elsewhere (also on another workstation of the share) refuses an exclusive open.
bool TableInUse(const QString& path) {
    try {
        db::DbfFile::Open(path, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        return e.kind() == ErrorKind::InUse;
    }
    return false;
}

// The table a file was made for: itself when it is one, else the table whose name a private name
// starts with ("$$A001Y24U.DBF.…", ".A001Y24U.DBF.replace-…"); empty for none.
QString TableOf(const QFileInfo& file) {
    if (file.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0)
        return file.absoluteFilePath();
    static const QRegularExpression table(QStringLiteral("^[$.]*([^$.][^.]*\\.DBF)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = table.match(file.fileName());
    return m.hasMatch() ? file.absolutePath() + QLatin1Char('/') + m.captured(1) : QString();
}

class TRule {
public:
    bool Leftover(const QFileInfo& file) {
        const QString name = file.fileName();
        if (const std::optional<store::PrivateOwner> owner = store::OwnerOfPrivateName(name);
            owner && owner->host == store::HostTag())
            return owner->pid == ::getpid() || !Runs(owner->pid);
        if (const std::optional<TTempTableOwner> owner = TempTableOwner(name))
            return owner->host == TempTableHost() && !Runs(owner->pid);
        if (file.lastModified().secsTo(QDateTime::currentDateTime()) < kYoungSeconds)
            return false;
        if (!held_)
            held_ = sys::FilesHeldByProcesses();
        if (held_->contains(file.canonicalFilePath()))
            return false;
        const QString table = TableOf(file);
        return table.isEmpty() || !TableInUse(table);
    }

private:
    std::optional<QSet<QString>> held_; // looked up once, and only when a file needs it
};

} // namespace

const QStringList& PrivateNameMasks() {
    static const QStringList masks{QStringLiteral("$$*"), QStringLiteral(".*.replace-*"),
                                   QStringLiteral(".*.old-*"), QStringLiteral(".*.new-*"),
                                   QStringLiteral(".*.pack-*")};
    return masks;
}

QStringList Remove(const QString& folder, const QStringList& masks) {
    QDir dir(folder);
    const QDir::Filters filter = QDir::Files | QDir::Hidden | QDir::System;
    QStringList names = dir.entryList(masks, filter);
    if (names.isEmpty())
        return {};
    // Restores cut short are completed first; the files of one still running stay.
    const QString journals = RestoreJournalName(QStringLiteral("*"));
    if (!dir.entryList({journals}, filter).isEmpty()) {
        RollForwardRestores(folder);
        names = dir.entryList(masks, filter);
    }
    const QSet<QString> journalled = FilesOfRestoreJournals(folder);
    TRule rule;
    QStringList failed;
    for (const QString& name : names) {
        const QFileInfo file(dir.filePath(name));
        if (journalled.contains(name) || !file.isFile() || !rule.Leftover(file))
            continue;
        const QString path = file.absoluteFilePath();
        if (!QFile::remove(path) && QFileInfo::exists(path))
            failed << path;
    }
    return failed;
}

} // namespace leftovers
