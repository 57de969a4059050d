#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// The account-group list ("Gliederungsübersicht"): the user's account groups of the chosen year.
class TPGlied : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPGlied(const TAswOptions& options, QObject* owner = nullptr);
    ~TPGlied() override;
    rpt::Report& GetReport() override { return rbGlied_; }

    QString GliedSql() const;

private:
    TAswOptions options_;
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qp_;
    rpt::Report rbGlied_;
};
