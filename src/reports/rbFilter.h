#pragma once

#include "core/model/FindRec.h"
#include "reports/rbReportForm.h"

#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// What the filtered journal prints: the bookings file of the main window's year, the client, and the
// filter the booking form's journal shows.
struct TFilterReportInput {
    QString buchFile;             // full path of the year's bookings table
    int year = 0;                 // the main window's year
    QString clientCaption;        // the main window's full client text
    TFilter filter;               // FilterHint printed as the caption, FilterSQL appended to the query
    TReportAppearance appearance; // the booking form reads it from the settings file
};

// The filtered journal: exactly the bookings the booking form's journal shows under the user's filter and
// order, with the filter described in the header and the count and sums at the end.
class TPFilter : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPFilter(TFilterReportInput input, QObject* owner = nullptr);
    ~TPFilter() override;
    rpt::Report& GetReport() override { return rbFilter_; }

    // The query: the bookings file with the filter's condition and order appended.
    QString FilterSql() const;

    // Designed band height: two lines of 3.44 mm.
    static constexpr int kLine = 3440;
    static constexpr int kDetailHeight = 2 * kLine;

private:
    void BuildDesign();
    void DetailBeforePrint(rpt::Band& band);

    TFilterReportInput input_;
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qx_;
    rpt::Report rbFilter_;
};

// Previews the filtered journal of a year's bookings file: the booking form's "Drucken". The appearance
// comes from the settings file.
void ShowFilterReport(const QString& buchFile, int year, const QString& clientCaption, const TFilter& filter,
                      QWidget* parent);
