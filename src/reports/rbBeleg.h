#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <QDate>
#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// The booking-type book ("Belegkreis"): the bookings of one booking type with their running balance, or
// without one, or of all types grouped by type, or one line per type with the year's sums. Before it prints
// it writes its work values into the year's tables: the opening balance at the period start of every type
// (ASA_H) and the running balance of the chosen balance-keeping type's bookings in the period (BSA).
class TPBeleg : public TrbReportForm {
    Q_OBJECT
public:
    enum class Layout {
        Saldo,    // one type that keeps a balance
        Plain,    // one type without a balance
        YearSums, // all types, one line each with the year's sums
        AllTypes, // all types, their bookings grouped by type
    };

    // Writes the work values (WriteBelegWorkValues) and builds the layout the options ask for. Raises
    // "Kein Datensatz vorhanden" for a chosen type without bookings in the period.
    explicit TPBeleg(const TAswOptions& options, QObject* owner = nullptr);
    ~TPBeleg() override;
    rpt::Report& GetReport() override { return rbBeleg_; }

    static Layout LayoutOf(const TAswOptions& options);
    Layout layout() const { return layout_; }

    // "Vermögenszuwachs", "ausgeglichenes Vermögen" or "Vermögensminderung" by the change of the balances.
    static QString ChangeCaption(Money change);

private:
    void BuildDesign();
    void BuildBookings(rpt::Section& s, bool withSaldo);
    void BuildYearSums(rpt::Section& s);
    void BuildAllTypes(rpt::Section& s);
    void PageHeader(rpt::Section& s, int height);

    TAswOptions options_;
    Layout layout_;
    Money saldoETot_, asaTot_; // year sums: closing and opening balances of the lines printed
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qu_;
    rpt::Report rbBeleg_;
};

// The work values of the booking-type book: every type's ASA_H := its ASA_A plus its receipts less payments
// dated before the period's first day, and, for a chosen type that keeps a balance, BSA := the running
// balance from `options.asaH` over its bookings of the period without split parts, in CHRON order. Both are
// computed before the first write, under the writers' locks of both tables; the balances go in batches of
// records (TBelegBalanceWrite), so the memory does not grow with the year, and a failure on the way takes
// back what was written and is raised. A process killed on the way leaves some balances new and some old:
// work values, written again by the next print. Answers the number of the chosen type's bookings in the
// period (0 when all types are chosen).
int WriteBelegWorkValues(const TAswOptions& options);
