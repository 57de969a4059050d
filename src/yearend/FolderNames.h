#pragma once

#include <QString>
#include <QStringList>
#include <time.h>

// The names in a folder, read once: looked up ignoring case as FindPathNoCase looks them up (the exact name,
// else the smallest that matches), without a look at the disk each. A folder that cannot be read is looked
// at name by name.
class TFolderNames {
public:
    explicit TFolderNames(const QString& folder);

    const QString& folder() const { return folder_; }
    // Whether the names are still the folder's: its modification time is the one before the listing, which
    // lay long enough before it that any change since (also through a share's cached attributes) would
    // show as another time.
    bool Current() const;

    // The path of `name` in the folder; the folder and `name` as given when there is none.
    QString Path(const QString& name) const;
    bool Has(const QString& name) const;
    // The paths of the files whose names match one of the masks; empty when the folder cannot be read.
    QStringList Matching(const QStringList& masks) const;
    bool listed() const { return listed_; }
    // Whether a restore journal of a unit starting with `unitPrefix` is there.
    bool HasJournal(const QString& unitPrefix) const;

private:
    QString folder_;
    QStringList names_;
    bool listed_ = false;
    bool dated_ = false;
    timespec modified_{}; // the folder's modification time before the listing
    timespec listedAt_{};
};

// The names of a folder: the last listing again while the folder has not changed since (a run goes over the
// years of one client folder after another), else a new one.
TFolderNames FolderNames(const QString& folder);
