#pragma once

#include "platform/base/Money.h"

#include <QDialog>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class TFrYEAR9;

// The figures of one fiscal year of a client, as the year information shows them. Bookings marked 21 are
// left out; reversal bookings (marks above 97) are counted as such and enter the sums.
struct TYearInfo {
    int accounts = 0;     // "Konten angelegt"
    int groups = 0;       // "Gliederungen angelegt": the user's groups
    int bookingTypes = 0; // "Belegkreise angelegt"
    int bookings = 0;     // "Buchungen vorhanden"
    int reversals = 0;    // "Storno-Buchungen"
    Money incomeGross, incomeNet;
    Money expensesGross, expensesNet;
    Money paidVat;       // bookings on the system account 9998
    Money investmentTax; // input tax of investments
    Money outputVat, inputVat, importVat, icOutputVat, icInputVat;

    // Income minus expenses plus the paid VAT minus the investment input tax.
    Money GrossResult() const { return incomeGross - expensesGross + paidVat - investmentTax; }
    Money NetResult() const { return incomeNet - expensesNet; }
};

// Adds up the bookings of the bookings table `buchTable` in `clientFolder`; `progress` hears the row count
// first (as -1, count) and then each row done (row, count).
TYearInfo SumYearBookings(const QString& clientFolder, const QString& buchTable,
                          const std::function<void(int row, int count)>& progress = {});

// The year information window "Jahres-Info" of the current client: a year chooser and the year's counts and
// totals. It changes nothing.
class TFmInfoMan : public QDialog {
    Q_OBJECT
public:
    // `header` is the client's number and name, `grossSystem` whether the client books gross.
    TFmInfoMan(const QString& header, bool grossSystem, const QString& clientFolder, const QString& fnr,
               int year, QWidget* parent = nullptr);

    static constexpr int kHelpContext = 2015;

    TFrYEAR9* FrYEAR9() const { return frYEAR9_; }
    QLabel* Field(const QString& name) const;
    const TYearInfo& Info() const { return info_; }
    // Reads the chosen year's figures and shows them.
    void Recompute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* AddRow(class QGridLayout* grid, int row, const QString& caption, const QString& name,
                   bool twoColumns);
    void ShowAmount(const QString& name, Money value, bool bold);
    void ShowResult(const QString& name, Money value, bool gainAtZero, bool bold);

    bool grossSystem_;
    QString clientFolder_;
    TYearInfo info_;
    QLabel* pnYear_ = nullptr;
    TFrYEAR9* frYEAR9_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* bnClose_ = nullptr;
};

// Opens the year information for the main window's choice; with no bookings in `year` only the error box
// "Keine Daten vorhanden" with the bookings file.
void ShowInfoMan(QWidget* parent, const QString& header, bool grossSystem, const QString& clientFolder,
                 const QString& fnr, int year, int bookingCount, const QString& buchFilePath);
