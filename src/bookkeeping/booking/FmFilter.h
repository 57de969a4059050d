#pragma once

#include "bookkeeping/booking/BuchFilter.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrBELEG;
class TSpinDblEdit;

// What the journal filter dialog needs of the booking form: the client and year, no widget of it.
struct TFilterSetup {
    QString clientText; // the client's number and name, for the top panel
    QString buchFile;   // the year's bookings table with its folder
    QString belegFile;  // the year's booking-type table with its folder
    QString fnr;        // the client number, for the tables of the other years
    int year = 0;       // the selected year
    int minYear = 0;    // the client's first and last year (search in all years)
    int maxYear = 0;
    QDate yearFirst;                    // the fiscal year's first day
    QDate yearLast;                     // its last day, or today when earlier
    bool showHints = true;              // the main window's hint setting
    const TFindRec* lastFind = nullptr; // the last confirmed input; "&Letzte Eingabe" only with FilterSet
};

// The journal filter dialog "Filter setzen": the user's choice of texts, amounts, dates, booking type and
// sort order, checked to find rows before it closes with OK.
class TFmFilter : public QDialog {
    Q_OBJECT
public:
    explicit TFmFilter(TFilterSetup setup, QWidget* parent = nullptr);
    ~TFmFilter() override;

    // The results for the caller: the filter SQL and its description (empty until a filter is accepted
    // and after Cancel), and whether the search ran over all years.
    const QString& SqlText() const { return sqlText_; }
    const QString& HintText() const { return hintText_; }
    bool AllYears() const;

    // The input as it stands, for the caller's TFindRec (FilterSet is not touched).
    TFindRec Input() const;
    // The input with the booking type and the year, as the condition is built from it.
    TFilterInput FilterInput() const;

    // "&Letzte Eingabe": the input of `find`, its dates moved into the selected year.
    void RestoreInput(const TFindRec& find);

    // Components, by their names.
    QLabel* PnFNr = nullptr;
    QLineEdit* edtBTE = nullptr;
    QLineEdit* edtBTE_2 = nullptr;
    QButtonGroup* rgAndOr = nullptr;
    TSpinDblEdit* edtBtrVon = nullptr;
    TSpinDblEdit* edtBtrBis = nullptr;
    QButtonGroup* rgBetrag = nullptr;
    QDateEdit* edtDatVon = nullptr;
    QDateEdit* edtDatBis = nullptr;
    QButtonGroup* rgDatum = nullptr;
    QCheckBox* ckbAllYear = nullptr;
    TFrBELEG* FrBBA = nullptr;
    QGroupBox* GbOrder = nullptr;
    QButtonGroup* rgOrder = nullptr;
    QPushButton* BnDefault = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnCancel = nullptr;
    QPushButton* BnHelp = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void AllYearToggled(bool on);
    // Builds the condition and checks that it finds rows; the message of a failure, empty on success
    // and for a failure without one.
    bool ValidateFilter(QString& message);

    TFilterSetup setup_;
    QString sqlText_;
    QString hintText_;
};
