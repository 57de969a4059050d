#pragma once

#include "yearend/PrevYear.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The dialog "Vorjahr erstellen".
class TFmVorY : public QDialog {
    Q_OBJECT
public:
    TFmVorY(const TPrevYearJob& job, const QString& fullMandYear, QWidget* parent = nullptr);

    QLabel* PnFNr = nullptr;
    QLabel* LbTxt = nullptr;
    QPushButton* BnOK = nullptr;
    QPushButton* BnCls = nullptr;

    // Whether the year was created.
    bool Done() const { return done_; }
    void BnOKClick();

    static constexpr int kWidth = 377;
    static constexpr int kHeight = 226;

private:
    TPrevYearJob job_;
    bool done_ = false;
};

// Shows the dialog modally (its caption the command's); answers whether the year was created.
bool ShowVorY(QWidget* parent, const TPrevYearJob& job, const QString& fullMandYear);
