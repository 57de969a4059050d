#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace rpt {
class Report;
}

// The bank payment slip of the VAT payable of a period, with the chamber levy at quarter ends.

// The figures of the slip: the payable (slot 101 of the return), the chamber levy and the credit offset.
struct TZahlschAmounts {
    Money ust;
    Money ku;
    Money gs;
    Money Payment() const { return ust + ku - gs; }
};

// The chamber levy of a base: base × percent / 100 to whole 1/10000, for schilling years cut to whole
// units after adding 0.49.
Money ZahlschKU(Money base, double percent, int year);

// The base of the chamber levy of the quarter that ends with `lastMonth` (from max(lastMonth - 2, 1)), from
// the return of those months: its input tax (slot 104, every self-assessed kind W to Z included) less its
// tax on own consumption (slot 106). `withBea6` as for the return.
Money ZahlschLevyBase(const QString& buchFile, int lastMonth, bool withBea6);

// Empty when the amounts fit the slip's boxes (8 boxes for the payment and the VAT, 6 for the levy) and
// the payment is not negative; else the message that refuses the slip.
QString ZahlschRefusal(const TZahlschAmounts& amounts);

// The amount as whole cents (cut), right-aligned in `boxes` characters with leading blanks.
QString ZahlschBoxText(Money amount, int boxes);

// An entry of the office list: "<name>\t<IBAN>" from a line "<nn><name>#<IBAN>"; empty lines give none.
QStringList ZahlschOfficeEntries(const QStringList& lines);
// The IBAN of an entry (the text after the tab).
QString ZahlschOfficeIban(const QString& entry);
// The entry to preselect: the last whose text holds the office name, else the first; -1 without entries.
int ZahlschOfficeIndex(const QStringList& entries, const QString& office);

// What the slip prints besides the amounts.
struct TZahlschSlip {
    QString iban;      // office account, blanks allowed
    QString office;    // the client's tax office name
    QString taxNumber; // FI_NR + STNR without "/"
    QString eIban;     // the client's account
    QString firma;
    TZahlschAmounts amounts;
    int fromMonth = 1;
    int toMonth = 1;
    int year = 2024;
    bool dinA4 = false;  // on an A4 page instead of the slip
    bool view = false;   // the printed form shows too, drawn as lines and captions ("Vorlage sichtbar")
    int leftMargin = 23; // mm, slip only
    int topMargin = 8;   // mm, slip only
};

// Lays out the slip's report: one detail band with a label per box and, with `view`, the form's frame,
// fields, boxes and captions. Refuses (AppException with
// ZahlschRefusal's message) amounts that do not fit.
void BuildZahlschReport(rpt::Report& report, const TZahlschSlip& slip);

// --- the dialog "Zahlschein" ---------------------------------------------------------------------------

class QCheckBox;
class QPushButton;
class QComboBox;
class QLabel;
class QSpinBox;
class TFrBTN0;
class TFrMONTH;
class TSpinDblEdit;

// What the dialog needs of the current client and year.
struct TZahlschChoice {
    QString fnr;
    QString firma;
    QString fiAmt; // tax office name
    QString fiNr;
    QString stNr;
    QString eIban;
    QString sollIst; // "0": monthly periods
    double kumProz = 0;
    int year = 0;       // fiscal year
    int bilMon = 1;     // first month of the fiscal year
    QString pathMand;   // client folder
    QString buchTable;  // bare file name of the year's bookings table
    QString datIniFile; // client settings file
};

class TFmZahlsch : public QDialog {
    Q_OBJECT
public:
    explicit TFmZahlsch(const TZahlschChoice& choice, QWidget* parent = nullptr);
    ~TFmZahlsch() override;

    QLabel* PnFNr = nullptr;
    QComboBox* CbIBAN = nullptr;
    QLabel* LbIBAN1 = nullptr;
    QLabel* EdPrinter = nullptr;
    QCheckBox* ckbDinA4 = nullptr;
    QCheckBox* ckbView = nullptr;
    QCheckBox* ckbWithBEA6 = nullptr;
    TFrMONTH* FrMONTH = nullptr;
    QLabel* LbUST1 = nullptr;
    QLabel* PnUST2 = nullptr;
    QLabel* LbKU = nullptr;
    TSpinDblEdit* EdKU = nullptr;
    TSpinDblEdit* EdGS = nullptr;
    QLabel* PnBET2 = nullptr;
    QLabel* PnUMS2 = nullptr;
    QSpinBox* EdTopMar = nullptr;
    QSpinBox* EdLeftMar = nullptr;
    QSpinBox* EdPaperHeight = nullptr;
    QPushButton* BnDefault = nullptr;
    TFrBTN0* FrBTN0 = nullptr;

    const TKZArray& KZ() const { return kz_; }
    TZahlschAmounts Amounts() const;
    // The slip as it would print now.
    TZahlschSlip Slip() const;
    // Recomputes the return and the chamber levy for the chosen period.
    void Recompute();
    // Builds the slip and hands it to the output (preview or printer); a refusal shows in the error box.
    void Output(bool print);

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void UpdateTotal();
    void ReadSettings();
    void WriteSettings();

    TZahlschChoice choice_;
    TKZArray kz_{};
    bool shown_ = false;
};

// How the slip reaches the screen or the printer; tests put in their own and get the previous back.
using ZahlschOutputRunner = std::function<void(rpt::Report& report, bool print, QWidget* parent)>;
ZahlschOutputRunner SetZahlschOutputRunner(ZahlschOutputRunner runner);
// How ShowZahlsch runs the dialog (modally by default).
using ZahlschDialogRunner = std::function<void(TFmZahlsch& dialog)>;
ZahlschDialogRunner SetZahlschDialogRunner(ZahlschDialogRunner runner);
void ShowZahlsch(QWidget* parent, const TZahlschChoice& choice);
