#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace rpt {
class MemoryDataSource;
} // namespace rpt

// One line of the balance list: an account booked in the period with its chart row (none when the chart
// lacks the account), the number of its bookings and their sums; a sum is empty where SQL's SUM is NULL
// (no booking with a value), and the tax where either of its two sums is.
struct TSaldoRow {
    QString knr;
    std::optional<QString> kbe, kart, kea; // of the chart
    int anzahl = 0;
    std::optional<Money> brutto, netto, steuer;
};

// The lines of the balance list from one pass over the bookings of the period, joined with the chart of
// accounts by account number, in account order (by kind digit and account with `byKind`). An account that
// stands in the chart more than once gives a line per distinct chart row, as a join does.
std::vector<TSaldoRow> ReadSaldoRows(const TAswOptions& options, bool byKind);

// The balance list ("Saldenliste"): per booked account the number of bookings and the gross, net and tax
// totals of the period, as a list with optional totals per account kind or grouped by the kind digit.
// A schilling year can be shown in euro.
class TPSalde : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPSalde(const TAswOptions& options, QObject* owner = nullptr);
    ~TPSalde() override;
    rpt::Report& GetReport() override { return rbSalde_; }

    // Schilling per euro.
    // The heads' currency and the divisor of the amounts: "EUR" and kSchillingPerEuro for a schilling year
    // shown in euro, else the year's currency and 1.
    QString Currency() const;
    double Divisor() const;

    // The totals of one account kind (a letter or a digit) over the accounts printed.
    struct TKindSum {
        int count = 0;
        Money brutto, netto, steuer;
    };

private:
    void BuildDesign();
    void ReadBalances();
    void BuildList(rpt::Section& s);
    void BuildGrouped(rpt::Section& s);
    void Header(rpt::Band& h);

    TAswOptions options_;
    rpt::MemoryDataSource* rows_ = nullptr; // owned by the section
    std::array<TKindSum, 6> byLetter_{};    // A, E, I, K, L, P
    std::array<TKindSum, 8> byDigit_{};     // 0 to 7
    rpt::Report rbSalde_;
};
