#pragma once

#include <QString>
#include <QStringList>

// What a killed or failed operation left in a folder, and the one rule of when such a file may go.
//
// A file is a leftover when nobody can be using it any more:
//  - a private name that carries its owner (store::OwnerOfPrivateName) when the owner holds the folder no
//    more (store::PrivateHold): its process has ended, or its operation is over. The owner's hold is
//    taken from it first (store::AbandonedOwner), so it cannot begin anew there while its files go; this
//    holds across workstations and PID namespaces as the tables' locks do;
//  - a temporary table "_TMP_<workstation>_<pid>" of this workstation whose process runs no more;
//    another workstation's stays;
//  - a name without an owner (an older run's) only when it is older than a minute, no process of this
//    machine holds it open, and the table it was made for (the table itself, or the one a private name is
//    derived from) is in nobody's use: its exclusive lock reaches every workstation.
// A file a restore journal still names is never one: the journal is rolled forward first.
namespace leftovers {

// The masks of the program's private names: "$$" names and the hidden names of a table's replacement,
// copy, creation, pack and index.
const QStringList& PrivateNameMasks();

// Removes the leftovers among the files of `folder` whose names match `masks` (any case), a restore cut
// short there completed first. Answers the paths that could not be removed.
QStringList Remove(const QString& folder, const QStringList& masks = PrivateNameMasks());

} // namespace leftovers
