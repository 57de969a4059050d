#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The reorganisation: the tables of a client's years brought into the current layout and every value the
// program derives rebuilt. For each year the account groups, booking types and accounts are repaired
// (TableRepair.h), then one pass over the bookings drops incomplete rows (and, when asked, reversed ones),
// recomputes every row's codes and derived columns, its running number and split group, and adds the sums
// of the accounts and the balances of the booking types anew.
//
// A year is worked on only when none of its four tables is in use elsewhere: a held table skips the year
// with a message naming the file, and the run goes on. From the repair of its groups until the last sum is
// written the year carries the sums mark (bookkeeping/SumsMark.h), so a run killed in between leaves a
// year whose next opening recomputes every sum. The bookings table is replaced as a whole; its former file
// stays beside it as ".OLD".

// The six steps as the window shows them.
enum class TReorgStep { TempFiles = 1, Groups = 2, Types = 3, Accounts = 4, Bookings = 5, Master = 6 };
enum class TReorgMarker { Hidden, Running, Done };

// The kinds of run.
enum TReorgKind {
    ReorgReversals = 0, // the current year, offering to delete its reversed bookings too
    ReorgYear = 1,      // the current year
    ReorgAllYears = 2,  // every year of the current client
    ReorgAllClients = 3 // every year of every client of the data folder, the client master first
};

// A client as the main window has it loaded.
struct TReorgClient {
    QString fnr;
    QString folder;   // the client's folder
    QList<int> years; // newest first, as the year list shows them
    int year = 0;     // the year chosen
};

// What the run works on, and how it moves the main window's choice.
struct TReorgSelector {
    QString dataFolder;
    QString tempFolder;                          // the program's own folder of temporary files
    int clientCount = 0;                         // the clients of the list (all-clients run)
    std::function<TReorgClient()> current;       // the client chosen now
    std::function<void(int index)> selectClient; // loads the client at `index` of the list
    std::function<void(int year)> selectYear;    // chooses the year (may be empty)
    std::function<void()> updateMaster;          // the all-clients run's client master update; empty:
                                                 // UpdateMandMaster on the data folder
};

// How the run talks to its window.
struct TReorgHooks {
    std::function<bool(const QString& question)> ask; // Yes/No; empty: a confirmation box
    std::function<void(const QString& text)> tell;    // empty: a message box
    std::function<void(TReorgStep step, TReorgMarker marker, const QString& file)> step;
    std::function<void(int done, int total)> rows;    // rows of the table being worked on
    std::function<void(int year)> year;               // a year begins
    std::function<void(int index, int count)> client; // a client of the all-clients run begins
    std::function<bool()> running;                    // false once the user stopped
};

class TReorg {
public:
    TReorg(TReorgSelector selector, TReorgHooks hooks);

    // Runs the kind over the current choice: `allYears` every year of the client (oldest first),
    // `killReversals` the reversed bookings deleted (whatever the kind: its window's box decides). Answers
    // whether the run was complete: not stopped and no year skipped. Only a complete all-clients run records
    // the running program version, which silences the new-version guard. Errors other than a table in use
    // end the run with the error.
    bool Run(int kind, bool allYears, bool killReversals);

    // The repairs and the bookings pass for one year of a client: false when a table of the year is in use
    // (told, nothing changed).
    bool ReorganiseYear(const QString& fnr, const QString& clientFolder, int year, bool killReversals);

    // The program's temporary and private files in its temporary folder and the client's folder, each only
    // when it is a leftover by the one rule of core/model/Leftovers.h.
    // An all-clients run looks at the temporary folder with its first client only.
    void DeleteTempFiles(const QString& clientFolder, const QString& fnr);

    // On: a ".OLD" a table has already stays as it is (a restore's, of the tables the restore replaced);
    // the tables of the run get none of their own then.
    void SpareOldCopies(bool on) { spareOld_ = on; }

    // The missing accounts and booking types the user declined to create in this run.
    const QStringList& refusals() const { return refusals_; }

private:
    bool ClientRun(bool allYears, bool killReversals);
    void Step(TReorgStep step, TReorgMarker marker, const QString& file = {}) const;
    bool Running() const { return !hooks_.running || hooks_.running(); }
    bool Ask(const QString& question) const;
    // Asks whether to create a missing account or booking type the text names, once per run: false
    // without a question when the user refused it before.
    bool AskToCreate(const QString& text, const QString& question);
    void Tell(const QString& text) const;

    TReorgSelector selector_;
    TReorgHooks hooks_;
    QStringList refusals_;
    bool spareOld_ = false;
    bool allClients_ = false;     // an all-clients run is on
    bool tempFolderDone_ = false; // and has cleaned the temporary folder
};
