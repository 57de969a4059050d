#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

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
