#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// One beverage-tax category of an account (its KM1): the text and the rate in per cent.
struct TGetraKategorie {
    QString text;
    double rate = 0;
};
// Categories 1 to 6; any other gives an empty text and the rate 0.
TGetraKategorie GetraKategorie(const QString& km1);

// The figures of one category's net turnover.
struct TGetraFigures {
    double rate = 0; // CALC_PROZ
    Money base;      // CALC_GRD: the tax base
    Money tax;       // CALC_STR: the beverage tax
};
// The turnover less the client's service percentage (not for an account without it, `kku`), then the tax
// base and the tax by the category's rate, each to the nearest 1/10000. A service percentage of -100 or
// below cannot be taken out of a turnover: the turnover stays whole.
TGetraFigures GetraFigures(Money netto, double bedProz, bool kku, const QString& km1);

// The beverage-tax calculation ("Getränkesteuerberechnung"): the net turnover of the chosen months on the
// accounts with a beverage-tax category, less the service percentage, with tax base and tax, by rate.
class TPGetra : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPGetra(const TAswOptions& options, QObject* owner = nullptr);
    ~TPGetra() override;
    rpt::Report& GetReport() override { return rbGetra_; }

    QString GetraSql() const;

private:
    void BuildDesign();
    void ReportBeforePrint();

    TAswOptions options_;
    double bedProz_ = 0; // the client's BED_PROZ
    QString curr_;       // the client's CURR
    bool yearOver_ = false;
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qu_;
    std::unique_ptr<rpt::DataSource> data_;
    rpt::Report rbGetra_;
};
