#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <memory>
#include <optional>
#include <vector>

namespace db {
class Connection;
class Query;
} // namespace db

// The journal: the bookings of the chosen year and period, one block each, in booking order ("Journal") or
// in the order of entry ("Eingabejournal"), optionally of one booking type, with the VAT sums by tax kind.
class TPJourn : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPJourn(const TAswOptions& options, QObject* owner = nullptr);
    ~TPJourn() override;
    rpt::Report& GetReport() override { return rbJourn_; }

    // The SQL of the bookings and the period's first and last day that bind to it.
    QString JournalSql() const;
    QDate FromDate() const;
    QDate ToDate() const;

    // Text of the VAT code column: '9', 'L', 'N'; empty for the others.
    static QString KmsText(const QString& kms);

    // Designed height of a booking's band and its tops (units): three lines of 3.44 mm.
    static constexpr int kLine = 3440;
    static constexpr int kDetailHeight = 3 * kLine;

private:
    void BuildDesign();
    void DetailBeforePrint(rpt::Band& band);
    void ReportBeforePrint();

    struct Fields {
        int knr, bsz, bst, bst1, bda, bmo, bba, bzz, bbn, bm1, bart, bmm, bte2, bbd, kms, uid;
    };
    std::optional<Fields> fields_;   // columns of the data set, found at the first booking
    std::vector<rpt::Element*> els_; // detail elements the hook sets
    std::vector<rpt::Element*> bold_;
    QString rowBsz_; // tax kind of the booking being printed

    TAswOptions options_;
    QString belegCondition_; // "AND %s" of the chosen booking type, empty for all
    QString filterCaption_;  // "nur Belegkreis '%s'"
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> tbU_;
    rpt::Report rbJourn_;
};
