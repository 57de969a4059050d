#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbClientHeader.h"
#include "reports/rbReportForm.h"

#include <QString>

// The figures of the chamber levy I of a period: the year's turnover, the deductible input tax of the
// period's months and the levy at the client's percentage. The levy report and the VAT return forms take
// them from here.
struct TChamberLevy {
    int firstMonth = 1, lastMonth = 12;
    Money turnover; // net turnover (tax kind U) of the whole year
    Money inputTax; // input tax of tax kinds V, E, G
    Money selfTax;  // input tax of the self-assessed kinds
    Money Base() const { return inputTax + selfTax; }
    Money Levy(double percent) const { return Base().Times(percent / 100.0, Money::Rounding::HalfEven); }
};

// The levy's months: 1 to 12 for a whole year that is over, else the quarter that ends with the period's
// last month (from max(last - 2, 1)).
std::pair<int, int> ChamberLevyMonths(const TAswOptions& options);
// The sums over the bookings file. From 2016 on only expense accounts (kind 2) count, and every
// self-assessed kind (W, X, Y, Z); before, all accounts and the kind W only.
TChamberLevy ComputeChamberLevy(const QString& buchFile, int firstMonth, int lastMonth,
                                bool expenseAccountsOnly);

// The chamber levy report ("Kammerumlage"): the computation of the chamber levy I for a quarter or a
// whole year.
class TPKammU : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPKammU(const TAswOptions& options, QObject* owner = nullptr);
    ~TPKammU() override;
    rpt::Report& GetReport() override { return rbKammU_; }

    const TChamberLevy& Figures() const { return levy_; }
    // "für das Jahr  2024", "für das 2. Quartal" or "Kein vollständiges Quartal vorhanden".
    QString PeriodWords() const;

private:
    void BuildDesign();
    void ReportBeforePrint();

    TAswOptions options_;
    bool wholeYear_ = false;
    TChamberLevy levy_;
    TTaxOfficeBlock office_;
    TClientWords words_;
    rpt::Report rbKammU_;
};
