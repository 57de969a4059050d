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
#include <map>
#include <optional>
#include <signal.h>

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

// A temporary table of this workstation is a leftover when its process runs no more; a name without a
// known owner (made by an older run, or not by the program) when it is old, held open by no process of
// this machine and its table is in nobody's use.
class TUnownedRule {
public:
    bool Leftover(const QFileInfo& file) {
        if (const std::optional<TTempTableOwner> owner = TempTableOwner(file.fileName()))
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
    QStringList failed;
    const auto remove = [&](const QString& path) {
        if (!QFile::remove(path) && QFileInfo::exists(path))
            failed << path;
    };
    // The private names by their owner: each owner's go together, once its hold is taken from it.
    std::map<std::pair<QString, qint64>, QStringList> owned;
    TUnownedRule unowned;
    for (const QString& name : names) {
        const QFileInfo file(dir.filePath(name));
        if (journalled.contains(name) || !file.isFile())
            continue;
        if (const std::optional<store::PrivateOwner> owner = store::OwnerOfPrivateName(name))
            owned[{owner->workstation, owner->pid}] << name;
        else if (unowned.Leftover(file))
            remove(file.absoluteFilePath());
    }
    for (const auto& [owner, files] : owned) {
        const store::PrivateOwner who{owner.first, owner.second};
        const store::AbandonedOwner claim(dir.absolutePath(), who);
        if (!claim.taken())
            continue; // at work on them
        const QString hold = store::HoldName(who);
        for (const QString& name : files)
            if (name != hold) // goes with the claim
                remove(dir.absoluteFilePath(name));
    }
    return failed;
}

} // namespace leftovers
