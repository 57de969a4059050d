/*
 * Reads a folder's names once and answers lookups from that list instead of from the disk. The
 * constructor notes the folder's time and the moment of listing along with the names, and Current
 * uses both to decide whether the list can still be used. FolderNames keeps the latest listing for
 * the whole process and hands out copies of it.
 */
#include "yearend/FolderNames.h"

#include "core/model/RestoreJournal.h"
#include "core/model/TextUtils.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/FileMask.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>

TFolderNames::TFolderNames(const QString& folder) : folder_(IncludeSlash(folder)) {
    const QByteArray native = QFile::encodeName(folder_);
    // the folder's time before the listing: a change while it is read shows as another time
    struct stat st {};
    dated_ = ::stat(native.constData(), &st) == 0;
    modified_ = st.st_mtim;
    ::clock_gettime(CLOCK_REALTIME, &listedAt_);
    DIR* dir = ::opendir(native.constData());
    if (dir == nullptr)
        return;
    const ScopeGuard closer([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir))
        names_ << QFile::decodeName(entry->d_name);
    listed_ = true;
}

bool TFolderNames::Current() const {
    constexpr int kSettledSeconds = 10;
    struct stat st {};
    // The folder must have been unchanged for more than 10 seconds when it was listed. Changed at
    // second 100 and listed at 105, the list is not reused, as another change could still carry
    // the same time; listed at 111, it is, provided the time is still the same to the nanosecond.
    return listed_ && dated_ && listedAt_.tv_sec - modified_.tv_sec > kSettledSeconds &&
           ::stat(QFile::encodeName(folder_).constData(), &st) == 0 &&
           st.st_mtim.tv_sec == modified_.tv_sec && st.st_mtim.tv_nsec == modified_.tv_nsec;
}

QString TFolderNames::Path(const QString& name) const {
    if (!listed_)
        return sys::FindPathNoCase(folder_ + name);
    // The exact name wins over one that differs only in case.
    if (names_.contains(name))
        return folder_ + name;
    const QString match = sys::MatchNameNoCase(names_, name);
    return folder_ + (match.isEmpty() ? name : match);
}

bool TFolderNames::Has(const QString& name) const {
    if (!listed_)
        return QFileInfo::exists(Path(name));
    return !sys::MatchNameNoCase(names_, name).isEmpty();
}

QStringList TFolderNames::Matching(const QStringList& masks) const {
    QStringList found;
    for (const QString& entry : names_)
        if (std::any_of(masks.begin(), masks.end(),
                        [&](const QString& m) { return sys::MatchesFileMask(entry, m); }))
            found << folder_ + entry;
    return found;
}

bool TFolderNames::HasJournal(const QString& unitPrefix) const {
    if (!listed_)
        return true; // let the roll-forward look
    // The journal name is split into its start and its four-character ending, so that anything may
    // stand between them. The length test keeps the two parts from overlapping in a short name.
    const QString head = RestoreJournalName(unitPrefix).chopped(4);
    const QString ext = RestoreJournalName(QString()).right(4);
    return std::any_of(names_.begin(), names_.end(), [&](const QString& entry) {
        return entry.size() >= head.size() + ext.size() && entry.startsWith(head, Qt::CaseInsensitive) &&
               entry.endsWith(ext, Qt::CaseInsensitive);
    });
}

TFolderNames FolderNames(const QString& folder) {
    static std::mutex mutex;
    static std::optional<TFolderNames> last;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (last && last->folder() == IncludeSlash(folder) && last->Current())
            return *last;
    }
    // The disk is read outside the lock, so a slow folder does not block other threads. Two
    // threads may then list at the same time; the one that stores last is remembered.
    TFolderNames fresh(folder);
    const std::lock_guard<std::mutex> guard(mutex);
    last = fresh;
    return fresh;
}
