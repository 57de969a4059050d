#pragma once

#include "core/dialogs/FileSearch.h"

// The search for the client master table "EAFSTAXY.DBF" on every drive: lists the tables in folders whose
// name holds the folder word, with the estimated number of clients and the date of the chosen one, and
// answers the chosen table's folder. "  &Neu anlegen  " makes a new data folder in the program folder
// instead. The tables it listed are remembered and listed again at the next opening.
class TFmSearchFileY : public TFmSearch {
    Q_OBJECT
public:
    // `caption` as the opener names the search; `newVisible` shows "  &Neu anlegen  "; `statsAllowed`
    // lets the bar with the count and the date show with the list.
    TFmSearchFileY(const QString& caption, const QString& folderWord, bool newVisible, bool statsAllowed,
                   QWidget* parent = nullptr);

    // The chosen folder with trailing '/'; empty when none was chosen.
    QString Result() const { return result_; }

    QStatusBar* StInfo = nullptr; // "Stammdatei", the count, the date
    QLabel* PnCount = nullptr;
    QLabel* PnDate = nullptr;

    // "&Datei übernehmen", "  &Neu anlegen  ".
    void AcTakeExecute();
    void AcNewExecute();

protected:
    QStringList SearchNames() const override;
    QStringList Drives() const override;
    QString FolderWord() const override { return folderWord_; }
    void BeforeSearch() override;
    void FindClicked(QListWidgetItem* item) override;
    void ShowList() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void AddRememberedFinds();

    QString folderWord_;
    bool statsAllowed_ = true;
    QString result_;
    bool remembered_ = false; // the finds were written at closing
};

// Opens the search modally; answers the chosen folder with trailing '/', empty when none was chosen.
QString SearchMasterFolder(const QString& caption, const QString& folderWord, bool newVisible,
                           bool statsAllowed, QWidget* parent = nullptr);
