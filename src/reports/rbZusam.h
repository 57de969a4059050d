#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// The recapitulative statement as a list ("Zusammenfassende Meldung"): per VAT identification number of a
// customer and VAT code the gross amount of the period's bookings of the chosen kind of turnover.
class TPZusam : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPZusam(const TAswOptions& options, QObject* owner = nullptr);
    ~TPZusam() override;
    rpt::Report& GetReport() override { return rbZusam_; }

    // The condition of a kind of turnover (the item of rgZM); another index takes that of the first.
    static QString ZMCondition(int zmArt);
    QString ZusamSql() const;

private:
    void BuildDesign();

    TAswOptions options_;
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qu_;
    rpt::Report rbZusam_;
};
