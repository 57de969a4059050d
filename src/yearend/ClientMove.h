#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// The files of client `oldFnr` in its folder that take the new number when it moves: its settings file,
// its year tables of both program kinds and its information files, each with the files of the same name
// and any extension (index, crash mark, old copy). Names as on disk.
QStringList ClientFilesToMove(const QString& folder, const QString& oldFnr);

// The steps of a move, in their order (an entry moved and a table detached once for each).
enum class TMoveStep {
    JournalWritten, // the journal in the data folder
    EntryMoved,     // an entry of the old folder renamed into the new one
    FoldersSynced,  // both folders and the data folder
    RowChanged,     // the client's row carries the new number
    IndexDetached,  // a moved table detached from its index
    JournalRemoved  // the move is done
};
// For tests: told each step of a move as it is done; what it throws stops the move there.
using TMoveStepHook = std::function<void(TMoveStep step)>;

// Moves every entry of the data folder's folder `oldFnr` (tables, settings, upload files, anything else)
// into the folder `newFnr`, the client's own files renamed to the new number, and changes the client's row,
// so that the old number is free again. Refused before anything changes: a new number that is not three
// digits, is "000" or is taken, a client without its row, a new folder that holds a client's files or an
// entry of a name that moves in, a table another workstation has open. Then a journal in the data folder
// names the move, the entries are renamed (a table lives under one name only, never two), the row
// changes, the moved tables are detached from their index and the journal goes. A move killed after its
// journal is finished by the next `RollForwardMoves`, which a retry runs first.
void MoveClientFiles(const QString& dataFolder, const QString& oldFnr, const QString& newFnr,
                     const TMoveStepHook& step = {});

// Finishes every move the data folder's journals name whose tables nobody has open (the others are left for
// later), then removes the leftovers of the data folder (core/model/Leftovers.h). Answers the moves
// finished, old and new number.
QList<QPair<QString, QString>> RollForwardMoves(const QString& dataFolder, const TMoveStepHook& step = {});
