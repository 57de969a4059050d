#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbKammU.h"
#include "reports/rbReportForm.h"
#include "vat/C_USTComp.h"

#include <QString>
#include <vector>

// The layouts of the official VAT return form U30 over the years. Each prints with the same report form;
// what differs is held in the rows and rules below.
enum class TUmsatPeriod { Up2015, From2016, From2020, From2026 };

// The form period of a fiscal year: up to 2015, 2016 to 2019, 2020 to 2025, 2026 and later.
TUmsatPeriod UmsatPeriodOfYear(int year);
// "TPUmsat2015", "TPUmsat2016", "TPUmsat2020", "TPUmsat2026".
QString UmsatFormName(TUmsatPeriod period);

// One row of the form: a heading, a box with its framed code, or a line of a total.
struct TUmsatRow {
    enum class Kind { Heading, Box, Sum };
    Kind kind = Kind::Box;
    QString code;           // Box: the three-digit code; Sum: the total's name ("ppSumUms")
    QString text;           // lines separated by '\n'
    int slot = -1;          // array slot of the amount; -1 prints blank
    double rate = 0;        // a rate box: the tax of its base at this rate
    bool taxColumn = false; // the amount stands in the tax column
    bool negate = false;    // the slot's value printed negated
    bool visible = true;    // 027 and 028 outside their years
};

// The rows of one page (1 or 2) of the form of `period` for the fiscal year.
std::vector<TUmsatRow> UmsatRows(TUmsatPeriod period, int year, int page);

// The figures the form adds to the computed return.
struct TUmsatFigures {
    Money turnoverSum; // 000 + 001 - 021
    Money taxableRest; // turnoverSum - the tax-free turnover
    Money turnoverTax; // the page-1 rate taxes + 056 + 057 + 048 + 044 + 032
    Money acquisitionTax;
    Money inputTax;                                   // deductible input tax
    Money result;                                     // payable (positive) or credit (negative)
    std::vector<std::pair<QString, Money>> rateTaxes; // by code
    Money RateTax(const QString& code) const;
};
// The tax of a rate box: base × rate to 1/10000 with ties to even, then to the cent; before 2016 unrounded.
Money UmsatRateTax(TUmsatPeriod period, Money base, double rate);
TUmsatFigures ComputeUmsatFigures(TUmsatPeriod period, int year, const TKZArray& kz);

// The VAT advance return ("Umsatzsteuervoranmeldung") of the period chosen on the VAT page, on the box
// layout of the form of its fiscal year, two A4 pages.
class TPUmsat : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPUmsat(const TAswOptions& options, QObject* owner = nullptr);
    ~TPUmsat() override;
    rpt::Report& GetReport() override { return rbUmsat_; }

    TUmsatPeriod Period() const { return period_; }
    const TKZArray& KZ() const { return kz_; }
    const TUmsatFigures& Figures() const { return figures_; }

private:
    void BuildDesign();
    void BuildPage(rpt::Section& s, int page);
    void BuildPage2Blocks(rpt::Band& d, int top);
    void ReportBeforePrint();
    void Page1BeforePrint(rpt::Band& d);
    void Page2BeforePrint(rpt::Band& d);
    void FillRows(rpt::Band& d, int page);

    TAswOptions options_;
    TUmsatPeriod period_;
    TKZArray kz_{};
    TUmsatFigures figures_;
    double kumProz_ = 0;
    rpt::Report rbUmsat_;
};
