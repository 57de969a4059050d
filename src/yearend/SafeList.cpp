/*
 * Keeps a backup folder's list, a tab-separated text of files with size and SHA-256, and brings
 * replacements that stopped halfway to a definite end. ReadSafeList and WriteSafeList turn the
 * text into a TSafeList and back; its moves record which staged file is to take a name and where
 * the earlier file is kept. SettleBackups works from those moves, carrying each unit forward or
 * back, and then writes the list without them. The folder is joined to names as it stands, so it
 * has to end with a separator.
 */
#include "yearend/SafeList.h"

#include "core/model/YearFileNames.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/SystemErrorText.h"
#include "platform/system/PathLookup.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

const QLatin1String kSafeList("ZARNSAFE.LST");
// Compared as a whole line on reading: with any other text here, lists already written are
// rejected as damaged.
const QByteArray kSafeListHead("ZARNSAFE 1");
const QByteArray kMoveMark(">"); // the first field of a move's line
const QByteArray kNone("-");     // a move's staged or kept file that is not there

// The placeholder keeps the field count. An empty kept name would end the line in a tab, which
// trimmed() in ReadSafeList cuts off, leaving four fields instead of five and a list that counts
// as damaged.
QByteArray FieldOf(const QString& name) {
    return name.isEmpty() ? kNone : name.toUtf8();
}

QString NameOf(const QByteArray& field) {
    return field == kNone ? QString() : QString::fromUtf8(field);
}

// A bare file name of the folder, never a way out of it.
bool IsBare(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// Unlike QFile::rename, which refuses an existing target, the POSIX rename replaces it in one
// step, so the name is at no moment without a file.
void Move(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw AppException(QStringLiteral("Die Datei '%1' kann nicht an ihre Stelle gesetzt werden: %2")
                               .arg(store::ShownPath(to), SystemErrorText(errno)));
}

// A file that is already gone counts as removed, which lets an interrupted Finish or Undo be run
// again.
void Remove(const QString& path) {
    if (!QFile::remove(path) && QFileInfo::exists(path))
        throw AppException(
            QStringLiteral("Die Datei '%1' kann nicht gelöscht werden").arg(store::ShownPath(path)));
}

// Whether `path` holds the file of the entry.
bool Holds(const QString& path, const TSafeEntry& entry) {
    // The size is compared first, so a file of another length is ruled out without hashing it.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() != entry.size)
        return false;
    try {
        // The entry's own name is passed in, not that of the path, so a staged file under its
        // temporary name can still match.
        return SameSafeFile(SafeEntryOf(entry.id, entry.name, path), entry);
    } catch (const AppException&) {
        return false;
    }
}

// Whether every file the backup `id` listed of `unit` is there, in place or staged by its move.
bool NewFilesThere(const QString& folder, const TSafeList& list, const QString& unit, const QString& id) {
    for (const TSafeEntry& e : list.entries) {
        // Entries of other backups or units don't count; if none is left to check, the answer is
        // true.
        if (e.id != id || RestoreUnitOf(e.name) != unit)
            continue;
        const auto move = std::find_if(list.moves.begin(), list.moves.end(), [&](const TSafeMove& m) {
            return m.id == id && m.name.compare(e.name, Qt::CaseInsensitive) == 0;
        });
        const bool staged =
            move != list.moves.end() && !move->staged.isEmpty() && Holds(folder + move->staged, e);
        if (!staged && !Holds(folder + e.name, e))
            return false;
    }
    return true;
}

// The moves of one replacement, done to their end: each new file in place, an earlier one without a
// successor gone.
void Finish(const QString& folder, const std::vector<TSafeMove>& moves) {
    // Can be repeated: a staged file that no longer exists is taken as moved by an earlier attempt
    // and passed over.
    for (const TSafeMove& m : moves) {
        if (m.staged.isEmpty())
            Remove(folder + m.name);
        else if (QFileInfo::exists(folder + m.staged))
            Move(folder + m.staged, folder + m.name);
    }
}

// The moves of one replacement, undone: each earlier file back in place, a new one without a predecessor
// gone, every staged file gone.
void Undo(const QString& folder, const std::vector<TSafeMove>& moves) {
    for (const TSafeMove& m : moves) {
        // A kept name whose file is missing leaves the file in place untouched; only a move
        // without any kept name lets the new file be deleted below.
        if (!m.kept.isEmpty() && QFileInfo::exists(folder + m.kept)) {
            Move(folder + m.kept, folder + m.name);
            Remove(folder + m.kept); // a second name of the file in place renames to nothing
        } else if (m.kept.isEmpty() && !m.staged.isEmpty()) {
            Remove(folder + m.name);
        }
        if (!m.staged.isEmpty())
            Remove(folder + m.staged);
    }
}

} // namespace

// Files with the same unit are replaced together. A ".CDX" belongs to the year of the ".DBF" of
// the same base name; the minimum of 11 characters is the seven of the unit plus the extension.
// Any other file is a unit of its own, under its whole name in capitals.
QString RestoreUnitOf(const QString& name) {
    if (IsClientYearFile(name) || IsAssetYearFile(name))
        return name.left(7).toUpper();
    const QString upper = name.toUpper();
    if (upper.endsWith(QLatin1String(".CDX")) && upper.size() >= 11 &&
        (IsClientYearFile(upper.left(upper.size() - 4) + QStringLiteral(".DBF")) ||
         IsAssetYearFile(upper.left(upper.size() - 4) + QStringLiteral(".DBF"))))
        return upper.left(7);
    return upper;
}

QString SafeListName() {
    return kSafeList;
}

bool SafeListed(const QString& name) {
    return !name.toUpper().endsWith(QLatin1String(".CDX"));
}

TSafeEntry SafeEntryOf(const QString& id, const QString& name, const QString& path, const QString& shown) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Cleared so that an older error isn't reported; a failure that sets no errno is shown as EIO.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw AppException(QStringLiteral("Die Datei '%1' kann nicht gelesen werden: %2")
                               .arg(QDir::toNativeSeparators(shown.isEmpty() ? path : shown),
                                    SystemErrorText(errno != 0 ? errno : EIO)));
    return {id, name, file.size(), hash.result().toHex()};
}

// The id is left out, so the same file listed by two backups compares equal.
bool SameSafeFile(const TSafeEntry& a, const TSafeEntry& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) == 0 && a.size == b.size && a.sum == b.sum;
}

// No list gives nullopt, while one that can't be opened or parsed throws, so callers can tell a
// folder without a list from a damaged one.
std::optional<TSafeList> ReadSafeList(const QString& folder) {
    const QString path = sys::FindPathNoCase(folder + kSafeList);
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const auto damaged = [&](const QString& cause) {
        return AppException(QStringLiteral("Die Liste der Sicherung '%1' kann nicht gelesen werden: %2")
                                .arg(QDir::toNativeSeparators(path), cause));
    };
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw damaged(SystemErrorText(errno != 0 ? errno : EIO));
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines[0].trimmed() != kSafeListHead)
        throw damaged(QStringLiteral("unbekannter Aufbau"));
    TSafeList list;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() == 5 && fields[0] == kMoveMark) {
            const TSafeMove move{QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                                 NameOf(fields[3]), NameOf(fields[4])};
            // These names are later joined to the folder and renamed or deleted, so one with a
            // path in it rejects the whole list.
            if (move.id.isEmpty() || !IsBare(move.name) || (!move.staged.isEmpty() && !IsBare(move.staged)) ||
                (!move.kept.isEmpty() && !IsBare(move.kept)))
                throw damaged(QStringLiteral("Zeile %1").arg(i + 1));
            list.moves.push_back(move);
            continue;
        }
        bool sized = false;
        const qint64 size = fields.size() == 4 ? fields[2].toLongLong(&sized) : 0;
        const QString name = fields.size() == 4 ? QString::fromUtf8(fields[1]) : QString();
        if (!sized || size < 0 || fields[0].isEmpty() || fields[0] == kMoveMark || !IsBare(name) ||
            fields[3].size() != 64)
            throw damaged(QStringLiteral("Zeile %1").arg(i + 1));
        list.entries.push_back({QString::fromUtf8(fields[0]), name, size, fields[3]});
    }
    return list;
}

void WriteSafeList(const QString& folder, const TSafeList& list) {
    QByteArray text = kSafeListHead + '\n';
    for (const TSafeEntry& e : list.entries)
        text +=
            e.id.toUtf8() + '\t' + e.name.toUtf8() + '\t' + QByteArray::number(e.size) + '\t' + e.sum + '\n';
    for (const TSafeMove& m : list.moves)
        text += kMoveMark + '\t' + m.id.toUtf8() + '\t' + m.name.toUtf8() + '\t' + FieldOf(m.staged) + '\t' +
                FieldOf(m.kept) + '\n';
    // An existing list is written under the spelling it has, so no second one differing only in
    // case appears beside it.
    const QString there = sys::FindPathNoCase(folder + kSafeList);
    store::WriteFileWhole(QFileInfo::exists(there) ? there : folder + kSafeList, text);
}

// `units` must hold names as RestoreUnitOf returns them, in capitals. Returns the units that had
// moves pending, whichever way they ended. If a rename or deletion throws, that unit's moves are
// still in the list and a later call can take them up again.
QSet<QString> SettleBackups(const QString& folder, const QSet<QString>& units, TSettleWay way) {
    std::optional<TSafeList> list;
    try {
        list = ReadSafeList(folder);
    } catch (const AppException&) {
        return {}; // a damaged list names no replacement to end
    }
    if (!list)
        return {};
    QSet<QString> begun;
    for (const TSafeMove& m : list->moves)
        if (units.contains(RestoreUnitOf(m.name)))
            begun << RestoreUnitOf(m.name);
    for (const QString& unit : begun) {
        std::vector<TSafeMove> moves;
        for (const TSafeMove& m : list->moves)
            if (RestoreUnitOf(m.name) == unit)
                moves.push_back(m);
        // The first move's id stands for the whole unit; `moves` can't be empty, since the unit
        // was itself taken from a move.
        const QString id = moves.front().id;
        const bool finish = way == TSettleWay::Finish ||
                            (way == TSettleWay::ByFiles && NewFilesThere(folder, *list, unit, id));
        if (finish)
            Finish(folder, moves);
        else
            Undo(folder, moves);
        // Comes before the list is written, so that the moves are not struck off ahead of the
        // renames they describe.
        store::SyncFolder(QDir::cleanPath(folder));
        // The list names the year as it now is; the files kept of a finished one go after it.
        std::erase_if(list->entries, [&](const TSafeEntry& e) {
            // With entries of an earlier backup A and the new backup B, finishing leaves those of
            // B and undoing leaves those of A; other units keep theirs.
            return RestoreUnitOf(e.name) == unit && (finish ? e.id != id : e.id == id);
        });
        std::erase_if(list->moves, [&](const TSafeMove& m) { return RestoreUnitOf(m.name) == unit; });
        // Written once per unit, so an error in a later unit doesn't undo the record of those
        // already settled.
        WriteSafeList(folder, *list);
        if (finish)
            for (const TSafeMove& m : moves)
                if (!m.kept.isEmpty())
                    QFile::remove(folder + m.kept); // else a leftover for the next backup
    }
    return begun;
}

// Only names the leftovers and deletes nothing. Files a pending move still refers to are held
// back, because SettleBackups needs them to finish or undo.
QStringList SafePrivateFiles(const QString& folder) {
    QSet<QString> needed;
    try {
        if (const std::optional<TSafeList> list = ReadSafeList(folder))
            for (const TSafeMove& m : list->moves)
                needed << m.staged << m.kept;
    } catch (const AppException&) {
        return {}; // what a damaged list named is not known
    }
    QStringList files;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("$$*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The prefix alone is enough for the first kind; names ending in "~" or ".own" count only
        // if OwnerOfPrivateName recognises an owner in them.
        const bool ours = name.startsWith(QLatin1String("$$SAFE_")) ||
                          ((name.endsWith(u'~') || name.endsWith(QLatin1String(".own"))) &&
                           store::OwnerOfPrivateName(name).has_value());
        if (ours && !needed.contains(name))
            files << name;
    }
    return files;
}
