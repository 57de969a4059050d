#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

// The files of client `oldFnr` in its folder that move to a new number: its settings file, its year
// tables of both program kinds and its information files, each with the files of the same name and any
// extension (index, crash mark, old copy). Names as on disk.
QStringList ClientFilesToMove(const QString& folder, const QString& oldFnr);

// Moves the client's files from the data folder's folder `oldFnr` into the folder `newFnr`, renamed to
// the new number. Refused before anything changes: a new number that is not three digits or is "000",
// a target folder that holds files already, a table another workstation has open. The new folder is
// made complete under a private name (the files linked, or copied and compared across file systems) and
// renamed into place; only then is the client's row changed, and only after that do the old files go.
// A failure before the row changed removes the new folder and raises the cause. The moved tables are
// detached from their index.
void MoveClientFiles(const QString& dataFolder, const QString& oldFnr, const QString& newFnr);

// "Verschieben": the current client's files to a new number.
class TFmMove : public QDialog {
    Q_OBJECT
public:
    TFmMove(const QString& dataFolder, const QString& oldFnr, const QString& clientText,
            QWidget* parent = nullptr);

    QLabel* PnFNr = nullptr;
    QLabel* PnFNrOld = nullptr;
    QLineEdit* EdFNrNew = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnCancel = nullptr;

    void BnOkClick();
    // The new number once the files moved; empty otherwise.
    const QString& NewFnr() const { return newFnr_; }

    static constexpr int kWidth = 329;
    static constexpr int kHeight = 221;

private:
    QString dataFolder_, oldFnr_, newFnr_;
};

// Shows the form modally and answers the new number (empty when nothing moved).
QString ShowMove(QWidget* parent, const QString& dataFolder, const QString& oldFnr,
                 const QString& clientText);
