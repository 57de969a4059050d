#pragma once

#include "platform/base/Money.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <QDate>
#include <QString>
#include <vector>

namespace rpt {
class MemoryDataSource;
}

// The previous-year comparison: per account the amounts of the chosen period beside those of the same
// period a year earlier, with the change in money and per cent, grouped by account kind, with the group sums
// and the profit or loss of both years.
class TPVergl2 : public TrbReportForm {
    Q_OBJECT
public:
    // One line of the comparison: an account with the kind letter of its bookings.
    struct Line {
        QString knr, kart, kbe;
        Money current, previous;
    };

    // Reads both years' bookings at once; a missing previous year's table raises the database error.
    explicit TPVergl2(const TAswOptions& options, QObject* owner = nullptr);
    ~TPVergl2() override;
    rpt::Report& GetReport() override { return rbVergl2_; }

    // The lines as printed: by kind and account.
    const std::vector<Line>& Lines() const { return lines_; }
    // The period of the chosen year and of the previous one.
    QDate From() const { return from_; }
    QDate To() const { return to_; }
    QDate PrevFrom() const { return prevFrom_; }
    QDate PrevTo() const { return prevTo_; }
    // "Jänner bis März", "Jänner bis Dezember", "1. März bis 15. April".
    QString PeriodLabel() const;

    // The change in per cent: "+150,0%", "> 999,99%", "< -999,99%"; "-.--" when either year is 0.
    static QString PercentText(Money previous, Money current);
    // "Einnahmen", "Ausgaben", ... by the kind letter; another text stays as it is.
    static QString KindText(const QString& kart);
    // The account's name: "Konto im lfd. Jahr gelöscht" when it has none.
    static QString AccountText(const QString& kbe);

private:
    void ComputePeriod();
    void BuildLines();
    void BuildDesign();
    void DetailBeforePrint(rpt::Band& band);
    void GroupFooterBeforePrint(rpt::Band& band);
    void SummaryBeforePrint(rpt::Band& band);
    Money Amount(const QVariant& value) const;

    TAswOptions options_;
    QDate from_, to_, prevFrom_, prevTo_;
    double divisor_ = 1;
    QString currency_;
    std::vector<Line> lines_;
    rpt::MemoryDataSource* data_ = nullptr; // owned by the report's section
    Money groupPrev_, groupCur_;
    Money incomePrev_, incomeCur_, expensePrev_, expenseCur_;
    rpt::Report rbVergl2_;
};
