#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// A VAT code that zero-rate turnover may be moved to: the combo's text and the code stored.
struct TNewUCode {
    QString display;
    QString code;
};
// The six codes offered, the first preselected.
const std::vector<TNewUCode>& NewUCodes();

// Zero-rate turnover bookings still carrying VAT code "0".
inline const QString kMovUCodeCond = QStringLiteral("(bsz = 'U') AND (kms = '0') AND (proz = 0)");

// The accounts table of the year of a bookings table (table letter "U" replaced by "O").
QString KontFileOfBuchFile(const QString& buchFile);

// The number of bookings of the table that the change would move.
int CountMovUCode(const QString& buchFile);

// Gives the zero-rate turnover bookings with code "0" the new code, then every account of the year with
// code "0". Both tables change or neither: when the accounts cannot be written, the bookings get code "0"
// back and AppException says so. Answers the bookings changed.
int MovUCode(const QString& buchFile, const QString& newCode);

// The dialog "Verschieben": picks the new code and runs the change after asking.
class TFmMovUCode : public QDialog {
    Q_OBJECT
public:
    TFmMovUCode(const QString& buchFile, int year, const QString& fullMandYear, QWidget* parent = nullptr);

    QLabel* PnFNr = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* PnFNrOld = nullptr;
    QComboBox* CbNewUCode = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnCancel = nullptr;

    // The code of the chosen entry; the combo takes no typing, so only the six codes reach the tables.
    QString NewCode() const;
    void BnOkClick();

private:
    QString buchFile_;
    int year_ = 0;
};

// Opens the dialog modally for the bookings table of the year.
void ShowMovUCode(QWidget* parent, const QString& buchFile, int year, const QString& fullMandYear);

// How ShowMovUCode runs the dialog (modally by default); tests put in their own and get the previous back.
using MovUCodeRunner = std::function<void(TFmMovUCode& dialog)>;
MovUCodeRunner SetMovUCodeRunner(MovUCodeRunner runner);
