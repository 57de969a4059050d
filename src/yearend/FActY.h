#pragma once

#include "yearend/MandMasterUpdate.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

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
