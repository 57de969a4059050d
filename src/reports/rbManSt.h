#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// The client list ("Mandantenstamm"): the client master table of the data folder, as a large list with
// every client's address, tax-office data, options and bank accounts (continuous or a client a page), or as
// a small list with number and address.
class TPManSt : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPManSt(const TAswOptions& options, QObject* owner = nullptr);
    ~TPManSt() override;
    rpt::Report& GetReport() override { return rbManSt_; }

    QString ManStSql() const;

private:
    void BuildHeader(rpt::Section& s);
    void BuildGross(rpt::Section& s);
    void BuildKlein(rpt::Section& s);
    void GrossBeforePrint(rpt::Band& band);

    TAswOptions options_;
    std::unique_ptr<db::Connection> adsCoY_;
    std::unique_ptr<db::Query> qy_;
    rpt::Report rbManSt_;
};
