#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The client master update of a data folder: the client master table brought into the current layout
// (rows without client number go, an old file stays as ".OLD"), every client option an older version left
// empty filled with its default, and the client information file of every client rewritten. With the
// program kind "A" an empty fiscal start month, and one of "12", becomes "1"; other openers (the
// reorganisation) give no kind and leave it. `progress` hears the number of rows done and of all rows after
// each row. Answers the number of rows worked on; an error ends the run, the rows before it stay updated.
int UpdateMandMaster(const QString& dataFolder, const QString& kind,
                     const std::function<void(int done, int total)>& progress = {});

// The dialog of the update: a short text, the table's path, "&Start" and a progress bar.
class TFActY : public QDialog {
    Q_OBJECT
public:
    explicit TFActY(QWidget* parent = nullptr);

    // The data folder and the program kind letter, set before showing.
    void SetConnectPath(const QString& folder);
    void SetArt(const QString& kind) { kind_ = kind; }
    // The rows worked on by the run.
    int Count() const { return count_; }

    QPlainTextEdit* Memo = nullptr;
    QLabel* LbTbYName = nullptr;
    QPushButton* BnExec = nullptr;
    QProgressBar* ProgressBar = nullptr;

private:
    void BnExecClick();
    void Run();

    QString folder_; // the data folder, with a trailing '/'
    QString kind_;   // program kind letter; empty from the reorganisation
    int count_ = 0;  // rows worked on
};

// Shows the update modally on the data folder with the program kind letter; answers the rows worked on.
int ShowActY(QWidget* parent, const QString& dataFolder, const QString& kind);
