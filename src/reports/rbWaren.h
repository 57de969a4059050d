#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace db {
class Connection;
class Query;
} // namespace db

// The goods-receipt book ("Wareneingangsbuch"): the bookings of an account range whose invoice date lies
// in the period, taken from the bookings of all the client's years (an invoice paid and booked in a later
// year is listed too), in invoice-date order and numbered consecutively.
class TPWaren : public TrbReportForm {
    Q_OBJECT
public:
    // Gathers the bookings into this process's temporary table in the client folder.
    explicit TPWaren(const TAswOptions& options, QObject* owner = nullptr);
    // Deletes the temporary table.
    ~TPWaren() override;
    rpt::Report& GetReport() override { return rbWaren_; }

    // The number of the first line: 1 for a period from the first of January, else at least the start
    // number ("Warenbuchnummer ab"), so that the book goes on where the earlier period's ended.
    static int FirstNumber(const TAswOptions& options);

private:
    // Appends the bookings of one year's file that the book takes to the temporary table by the record
    // scan, in parts read at once where `inParts`, each with its invoice date and record number in `order_`
    // (in the file's record order, whatever order the parts appended in); false (nothing appended) where the
    // file's layout differs from the table's.
    bool CopyByScan(const QString& file, bool inParts);
    void BuildDesign();

    TAswOptions options_;
    QString tmpFile_; // the temporary table's path
    // Per row gathered by the scan its invoice date (yyyymmdd) and its record in the temporary table, in
    // the order the statement would have appended the rows: the book's order without another pass over the
    // table. Not used when SQL gathered any year.
    std::vector<std::pair<uint32_t, uint32_t>> order_;
    bool bySql_ = false; // a year gathered through SQL
    int count_ = 0;      // the running number of the line being printed
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qu_;
    rpt::Report rbWaren_;
};
