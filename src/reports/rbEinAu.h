#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbClientHeader.h"
#include "reports/rbReportForm.h"

#include <QString>
#include <map>
#include <optional>
#include <vector>

// One account's line of the statement before it is joined with its account and group.
struct TEinAuSum {
    QString knr;
    Money ein; // income
    Money aus; // expenditure
};

// The account sums of the statement: one scan of the year's bookings, in memory, so no report table is
// written into the client folder. Gross mode adds the paid VAT (9998), the split heads (9991) and a row
// 9997 for the paid input VAT on investments; net mode only income and expenditure accounts. Amounts are
// divided by `divisor` (13.7603 for a schilling year in euro) and kept to the cent as the table kept them.
std::vector<TEinAuSum> EinAuAccountSums(const QString& buchFile, const TAswOptions& options, double divisor);

// The client's cover-sheet text "ZARN<client>.RTF" of the client folder as plain text: rich text is
// reduced to its words and paragraphs. nullopt when there is no file; a file that is too large, not text or
// broken gives a message and nullopt, so the cover sheet shows the firm block instead.
std::optional<QString> ReadCoverSheetText(const QString& path);
// The most the cover-sheet file may hold.
inline constexpr qint64 kCoverSheetMaxBytes = 256 * 1024;

// The income/expenditure statement ("Einnahmen/Ausgaben-Rechnung", "Überschuss-Rechnung"): the sums of the
// period per account, grouped by account group, with totals and the profit or loss; optionally with a
// pre-column and a cover sheet.
class TPEinAu : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPEinAu(const TAswOptions& options, QObject* owner = nullptr);
    ~TPEinAu() override;
    rpt::Report& GetReport() override { return rbEinAu_; }

    // The rows as the report prints them: GNR, KNR, GBE, KBE, KART, GART, BETR_EIN, BETR_AUS.
    int RowCount() const { return int(data_.size()); }
    QString Currency() const { return currency_; }
    Money TotalEin() const { return totEin_; }
    Money TotalAus() const { return totAus_; }

private:
    void BuildRows();
    void BuildDesign();
    void BuildCover(rpt::Section& s);
    void ReportBeforePrint();
    void DetailBeforePrint(rpt::Band& band);
    void GroupFooterBeforePrint(rpt::Band& band);
    void SummaryBeforePrint(rpt::Band& band);
    QString Title() const;
    QString PeriodCaption() const;

    struct Row {
        QString gnr, knr, gbe, kbe, kart, gart;
        Money ein, aus;
    };
    struct Sums {
        Money ein, aus;
    };

    TAswOptions options_;
    std::vector<Row> data_;
    std::map<QString, Sums> groupSums_; // by GNR
    TTaxOfficeBlock office_;
    QString currency_;
    TClientWords words_;
    Money totEin_, totAus_;
    rpt::Report rbEinAu_;
};
