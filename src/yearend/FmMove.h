#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

// The files of client `oldFnr` in its folder that take the new number when it moves: its settings file,
// its year tables of both program kinds and its information files, each with the files of the same name
// and any extension (index, crash mark, old copy). Names as on disk.
QStringList ClientFilesToMove(const QString& folder, const QString& oldFnr);

// Moves every entry of the data folder's folder `oldFnr` (tables, settings, upload files, anything else)
// into the folder `newFnr`, the client's own files renamed to the new number, and changes the client's row,
// so that the old number is free again. Refused before anything changes: a new number that is not three
// digits, is "000" or is taken, a client without its row, a new folder that holds a client's files or an
// entry of a name that moves in, a table another workstation has open. Then a journal in the data folder
// names the move, the entries are renamed (a table lives under one name only, never two), the row
// changes, the moved tables are detached from their index and the journal goes. A move killed after its
// journal is finished by the next `RollForwardMoves`, which a retry runs first.
void MoveClientFiles(const QString& dataFolder, const QString& oldFnr, const QString& newFnr);

// Finishes every move the data folder's journals name whose tables nobody has open (the others are left for
// later). Answers the moves finished, old and new number.
QList<QPair<QString, QString>> RollForwardMoves(const QString& dataFolder);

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
    // Cursor down or F2 in the new number: the clients' numbers to pick from drop down below it.
    void PickNumber();
    // The new number once the files moved; empty otherwise.
    const QString& NewFnr() const { return newFnr_; }

    static constexpr int kWidth = 329;
    static constexpr int kHeight = 221;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString dataFolder_, oldFnr_, newFnr_;
};

// Shows the form modally and answers the new number (empty when nothing moved).
QString ShowMove(QWidget* parent, const QString& dataFolder, const QString& oldFnr,
                 const QString& clientText);
