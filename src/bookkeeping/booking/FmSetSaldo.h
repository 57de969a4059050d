#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "platform/base/Money.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class TSpinDblEdit;
namespace db {
class Table;
}

// The balance of a booking type kept as a money account: its opening balance (typed, or the balance of
// the previous year), the year's receipts and payments and the balance they give, stored together.
class TFmSetSaldo : public QDialog {
    Q_OBJECT
public:
    // Opens the dialog above `edit` for the booking type `code` of the year of `files`; `prevBelegFile` is
    // the previous year's booking-type table. True when the user applied a new balance.
    static bool ShowSetSaldo(QWidget* edit, const QString& code, const TYearFiles& files,
                             const QString& prevBelegFile);

    TFmSetSaldo(const QString& code, const TYearFiles& files, const QString& prevBelegFile,
                QWidget* parent = nullptr);
    ~TFmSetSaldo() override;

    // False when the booking type has no row.
    bool HasRow() const;
    // Places the dialog above `edit` (screen coordinates), on the screen.
    void PlaceAbove(QWidget* edit);
    // Stores ASA_A and ABR.
    void Apply();
    Money Receipts() const { return receipts_; }
    Money Payments() const { return payments_; }
    Money NewBalance() const;

    QLabel* PnTop = nullptr;
    QLabel* LbASA = nullptr;
    QPushButton* BnVorj = nullptr;
    TSpinDblEdit* EdASA_A = nullptr;
    QLabel *LbTxtEIN = nullptr, *LbEIN = nullptr, *LbTxtAUS = nullptr, *LbAUS = nullptr;
    TSpinDblEdit* EdABR = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Recompute();
    void BnVorjClick();

    QString code_, condition_, prevBelegFile_;
    TYearFiles files_;
    std::unique_ptr<db::Table> tbR_;
    Money receipts_, payments_, oldBalance_;
    int count_ = 0;
};
