#pragma once

#include <QString>
#include <functional>

// What an information file ("A007AZUW.DBF") of another data folder says of its client.
struct TAppendSource {
    QString fnr;    // the three digits of the file's name, equal to the number inside
    QString folder; // the file's folder, with a trailing slash
    QString firma, strasse, ort, date;
};

// Reads the information file: its name must be "A" + three digits + "AZUW.DBF" ("Dateiname ungültig"),
// the client number inside it the same three digits, and a firm must be named. Raises the refusal.
TAppendSource ReadAppendSource(const QString& path);

// Restores every table of the client from `source` into `target`, the private folder that becomes the new
// client folder `clientFolder` (the folder the user is told of); answers the restore's result (9999 when
// all came).
using AppendRestore =
    std::function<int(const QString& source, const QString& target, const QString& clientFolder,
                      const QString& fnr, const QString& panelText)>;

// The steps of an insert from its journal on, in their order.
enum class TInsertStep {
    JournalWritten,  // the journal's private copy written
    JournalCompared, // compared with the information file
    JournalPlaced,   // the journal in place
    FolderPlaced,    // the client folder in place
    RowAppended      // the client's row appended
};
// For tests: told each step of an insert as it is done; what it throws stops the insert there.
using TInsertStepHook = std::function<void(TInsertStep step)>;

// Takes the client of the information file into the data folder: under the writers' lock of the client
// master table the number is checked ("Die Mandantennummer '%s' existiert bereits") and every table of the
// source checked as one of its kind; the client folder is made complete under a private name (the tables
// restored into it), a journal written, the folder put in place, and only then the client's row appended
// from the file's values. A failed insert leaves no row and no folder. Raises the refusal.
void InsertClient(const QString& dataFolder, const QString& infoFile, const AppendRestore& restore,
                  const TInsertStepHook& step = {});

// Finishes every insert that a killed process left in the data folder (its journal written: the folder put
// in place, the row appended) or removes what it left (before its journal: the private folder). Another
// insert's running under the client master's writers' lock is left to it.
void FinishClientInserts(const QString& dataFolder);
