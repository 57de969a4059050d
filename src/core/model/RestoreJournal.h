#pragma once

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

// A set of files put in place as one unit (a year of a client restored from a backup), all or nothing even
// when the process dies on the way. The new files are staged complete and synced under private names
// ("$$REST_<pid>@<workstation>_" + the target's name) beside their targets, the stager holding the folder
// (store::PrivateHold); then a journal naming every staged file and its
// target ("$$REST_<unit>.JNL") is written, synced and put in place whole, and only then are the staged files
// renamed over their targets. The journal goes last. A journal found later is rolled forward: every staged
// file still there is renamed over its target, so the unit ends complete. While its writer works, the
// journal is locked; a locked journal is left to it.
//
// Each replaced table stays beside its successor as ".OLD"; the index of each year table put in place is
// built anew (the staged tables come detached from their index).

using TRenameList = QList<QPair<QString, QString>>; // staged name -> target name, bare names in one folder

// The steps of a journal's life, in their order.
enum class TJournalStep {
    Written, // the journal in place
    Renamed, // a staged file renamed over its target
    Synced,  // the renames synced
    Indexed, // the indexes built
    Removed  // the journal gone
};
// For tests: told each step of a journal's life as it is done; what it throws stops there.
using TJournalStepHook = std::function<void(TJournalStep step)>;

// "$$REST_<pid>@<workstation>_" + name: the private name this process stages a file under beside its
// target.
QString RestoreStagedName(const QString& name);
// The journal's name for a unit ("A001Y05" gives "$$REST_A001Y05.JNL").
QString RestoreJournalName(const QString& unit);

// The writer's journal of one unit in `folder`. Construction writes, syncs and puts the journal in place
// and keeps it locked; the staged files must all be there, complete and synced (else it raises and writes
// no journal). Apply renames; Finish removes the journal. Destroyed without Finish, the journal stays for
// the next roll-forward. `step` is told each step.
class TRestoreJournal {
public:
    TRestoreJournal(const QString& folder, const QString& unit, const TRenameList& renames,
                    TJournalStepHook step = {});
    ~TRestoreJournal();
    TRestoreJournal(const TRestoreJournal&) = delete;
    TRestoreJournal& operator=(const TRestoreJournal&) = delete;

    // Renames every staged file over its target (the table there kept as ".OLD") and syncs the folder.
    // Answers the paths put in place.
    QStringList Apply();
    // Builds the index of each year table put in place, then removes the journal.
    void Finish();

private:
    QString folder_;
    QString path_;
    TRenameList renames_;
    TJournalStepHook step_;
    int fd_ = -1;
};

// Rolls forward every journal in `folder` whose unit starts with `unitPrefix` (all when empty) and that no
// running restore holds: its staged files go in place, indexes are built, the journal goes. A journal
// whose tables another workstation has open is left for later. Answers the units completed. `step` is told
// each step.
QStringList RollForwardRestores(const QString& folder, const QString& unitPrefix = {},
                                const TJournalStepHook& step = {});

// The bare names the journals of `folder` still refer to (staged files and the journals themselves): the
// temporary-file cleanup leaves them alone.
QSet<QString> FilesOfRestoreJournals(const QString& folder);
