#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

// The list a backup folder keeps of its files ("ZARNSAFE.LST"), and the replacement of a client's years
// there that a backup cut short left under way.
//
// A backup puts each year of a client in place as one unit: before the first file moves, the list names
// the new files beside the earlier ones and every move of the replacement (the new file staged under a
// private name, the file there before kept under another); only when all are in place does it name the
// new files alone. So whatever stops it, the folder holds every earlier file or every new one of a year,
// and SettleBackups makes the year one backup's whole set again.

// The unit a file is backed up and restored in: a year of a client with its index files ("A001Y05"), else
// the file alone (its upper-cased name).
QString RestoreUnitOf(const QString& name);

// One file as a backup left it.
struct TSafeEntry {
    QString id;   // the backup the file came with
    QString name; // the file's name, as spelt on disk
    qint64 size = 0;
    QByteArray sum; // SHA-256 of its bytes, in hex
};

// A move of a replacement under way: the file `name` of the backup `id` staged as `staged`, the file there
// before kept as `kept`; either empty where there is none.
struct TSafeMove {
    QString id;
    QString name;
    QString staged;
    QString kept;
};

struct TSafeList {
    std::vector<TSafeEntry> entries;
    std::vector<TSafeMove> moves; // of the replacements under way
};

// "ZARNSAFE.LST".
QString SafeListName();

// Whether the list names the file: index files go unlisted, a restore builds them anew.
bool SafeListed(const QString& name);

// The file at `path` as the entry of `name` in the backup `id`; a failure names `shown` (the file a
// private copy is of), else `path`.
TSafeEntry SafeEntryOf(const QString& id, const QString& name, const QString& path,
                       const QString& shown = {});

// Whether two entries name the same file with the same bytes.
bool SameSafeFile(const TSafeEntry& a, const TSafeEntry& b);

// The list of the backup in `folder` (with a trailing slash); none where the backup keeps none (one made
// before backups kept it). Raises, naming the list, where it cannot be read or is damaged.
std::optional<TSafeList> ReadSafeList(const QString& folder);

// Writes the list whole.
void WriteSafeList(const QString& folder, const TSafeList& list);

// How a replacement under way is ended.
enum class TSettleWay {
    ByFiles, // finished where the new files are all there, in place or staged; else undone
    Finish,  // the new files put in place
    Undo     // the earlier files put back
};

// Ends the replacements under way in `folder` of the units `units` (RestoreUnitOf) and answers the units
// ended. Raises, naming the file, where a file cannot be moved: the list then still names the
// replacement, and the next call ends it.
QSet<QString> SettleBackups(const QString& folder, const QSet<QString>& units,
                            TSettleWay way = TSettleWay::ByFiles);

// The private files of `folder` that backups make (their staged, kept and written copies) and no
// replacement under way needs; the leftovers rule decides which of them go.
QStringList SafePrivateFiles(const QString& folder);
