#pragma once

#include "yearend/NewYear.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;

// The dialog "Jahresübertrag".
class TFmNewY : public QDialog {
    Q_OBJECT
public:
    TFmNewY(const TNewYearJob& job, const QString& fullMandYear, QWidget* parent = nullptr);

    QLabel* PnFNr = nullptr;
    QLabel* LbTxt = nullptr;
    QCheckBox* CbEuro = nullptr;
    QCheckBox* CbUeber = nullptr;
    QStatusBar* StatusBar = nullptr;
    QPushButton* BnOK = nullptr;
    QPushButton* BnCls = nullptr;

    // Whether the rollover ran.
    bool Done() const { return done_; }
    void BnOKClick();

private:
    TNewYearJob job_;
    QString newBuch_; // the new year's bookings table
    bool done_ = false;
};

// Shows the dialog modally; answers whether the rollover ran.
bool ShowNewY(QWidget* parent, const TNewYearJob& job, const QString& fullMandYear);
