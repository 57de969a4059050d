#pragma once

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QToolBar;

// The recursive search of both file-search dialogs: walks a folder and its sub-folders for files of the
// given names and hands over every find. Links to folders are never followed, folders whose names begin
// with '.' and the `skipped` folders (other drives, /proc, /sys, /dev) never entered, so every folder is
// walked once.
class TFileSearch {
public:
    QStringList fileNames;        // matched without regard to case
    QString folderWord;           // when set, only finds whose upper-cased folder contains it count
    bool executablesOnly = false; // only files this user may run count (the search for a program)
    QSet<QString> skipped;        // folders with trailing '/' that are never entered
    bool descend = true;          // cleared while the walk runs: it finishes the current folders, no deeper
    bool stopped = false;         // set while the walk runs: it ends at once

    // Each find, its full path.
    std::function<void(const QString& file)> found;
    // The folder being searched, after its files and after each of its sub-folders: the dialog shows it and
    // lets the message queue run (where a click may set `descend` or `stopped`).
    std::function<void(const QString& folder)> visiting;

    // Walks the folder (with trailing '/').
    void Search(const QString& folder);
    // Walks each drive from its root, also when `skipped` names it: that only keeps the walks of the other
    // drives out of it.
    void SearchDrives(const QStringList& drives);

private:
    bool Matches(const QString& name) const;
};

// Folders a search of this machine never enters from above: every drive and every other mount point (a
// drive is searched from its own root, a pseudo file system never) and the kernel's folders.
QSet<QString> SearchSkippedFolders();

// The estimated number of clients in a client master table of `bytes` (header 1536 bytes, 496 bytes a row);
// 0 for a file too short for a header.
qint64 EstimatedClients(qint64 bytes);

// The finds the client-master search remembers: the registry texts "Search_Path_00" to "Search_Path_15"
// under GetProgRegKey() of the current user, full file names.
inline constexpr int kRememberedFinds = 16;
QStringList ReadRememberedFinds();
// Replaces the remembered finds by the first sixteen of `files`, numbered from 0 in their order.
void WriteRememberedFinds(const QStringList& files);

// What both search dialogs have: the tool bar with the actions, the list of finds, the status bar that shows
// the folder being searched, and the course of a search with its "&Abbrechen". Each dialog adds its own
// inputs, its click on a find and its result.
class TFmSearch : public QDialog {
    Q_OBJECT
public:
    // The actions, in the order their dialog puts them on its tool bar.
    QAction* AcTake = nullptr;   // "&Datei übernehmen"
    QAction* AcStart = nullptr;  // "&Suche starten"
    QAction* AcNew = nullptr;    // "  &Neu anlegen  "
    QAction* AcCancel = nullptr; // "&Abbrechen"
    QAction* AcClose = nullptr;  // "Schließen" (Escape)
    QToolBar* TbTools = nullptr;
    QListWidget* LbFiles = nullptr; // the finds, sorted
    QStatusBar* StBar = nullptr;    // shows the folder being searched
    QLabel* PnPath = nullptr;       // its one panel

    // The full names of the finds in list order.
    QStringList Finds() const;
    // The find selected; empty when none is.
    QString SelectedFind() const;
    // Whether a search runs now.
    bool Searching() const { return searching_; }

    // "&Suche starten", "&Abbrechen": the handlers of the actions.
    void AcStartExecute();
    void AcCancelExecute();

protected:
    explicit TFmSearch(QWidget* parent);

    // Builds the tool bar with the actions (in that order; nullptr is a separator) above the list and the
    // status bar, and what the dialog puts below (its own bars).
    void Arrange(const QList<QAction*>& tools, const QList<QWidget*>& below);
    // Adds a find to the list when it is not there yet.
    void AddFind(const QString& file);
    // Shows the list when it has items.
    virtual void ShowList();

    // What the dialog's search needs: the file names, the drives in order, the folder word, whether only
    // programs count.
    virtual QStringList SearchNames() const = 0;
    virtual QStringList Drives() const = 0;
    virtual QString FolderWord() const { return {}; }
    virtual bool ProgramsOnly() const { return false; }
    // Around the search: before it starts, after each folder, after it ended.
    virtual void BeforeSearch() {}
    virtual void AfterFolder() {}
    // A click on a find (also the single find of a search).
    virtual void FindClicked(QListWidgetItem* item) = 0;

    void keyPressEvent(QKeyEvent* event) override;
    // However the dialog closes, a running search ends with it.
    void done(int result) override;

private:
    bool searching_ = false;
    TFileSearch* search_ = nullptr; // the running search
};
