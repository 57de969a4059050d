#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbClientHeader.h"
#include "reports/rbReportForm.h"

#include <QString>
#include <map>
#include <vector>

// An income-tax form code: its side (income 'E' or expenditure 'A') and its printed text.
struct TKennzCode {
    const char* code;
    char side;
    const char* text;
};
// The code's entry; nullptr for a code outside the table (no side, empty text).
const TKennzCode* FindKennzCode(const QString& code);

// The income-tax form codes ("Auswertung Kennzahlen"): the year's sums per account, grouped by the form
// code the account carries, each counted on the code's side, closing with the profit or loss. Gross mode
// adds the paid input VAT on investments to account 9997 in memory; the bookings are only read.
class TPKennz : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPKennz(const TAswOptions& options, QObject* owner = nullptr);
    ~TPKennz() override;
    rpt::Report& GetReport() override { return rbKennz_; }

    struct Row {
        QString kkz, knr, kbe, kart;
        int anzahl = 0;
        Money betrag; // as the bookings sum it
        Money signedAmount;
    };
    const std::vector<Row>& Rows() const { return data_; }
    Money Total() const { return total_; }

private:
    void BuildRows();
    void BuildDesign();
    void ReportBeforePrint();

    TAswOptions options_;
    std::vector<Row> data_;
    std::map<QString, Money> groupSums_; // by KKZ
    Money total_;
    TTaxOfficeBlock office_;
    TClientWords words_;
    rpt::Report rbKennz_;
};
