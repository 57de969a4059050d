#pragma once

#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"

#include <QStringList>
#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db

// One order of the chart-of-accounts list: the section that prints it, its ORDER BY and its label.
struct TKtoStOrder {
    const char* section;
    const char* orderBy;
    const char* label;
};
// The four orders by the item of rgKtoSort; another index takes the first.
const TKtoStOrder& KtoStOrder(int ktoSort);

// The chart-of-accounts list ("Kontenübersicht"): every account of the chosen year with its VAT code,
// beverage-tax category, form code, input-tax kind, account kind and group, in one of four orders.
class TPKtoSt : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPKtoSt(const TAswOptions& options, QObject* owner = nullptr);
    ~TPKtoSt() override;
    rpt::Report& GetReport() override { return rbKtoSt_; }

    QString KtoStSql() const;

    // Column texts.
    static QString KmsText(const QString& kms, const QString& ksz); // "U1 = 10,00%", "---" without a rate
    static QString Km1Text(const QString& km1, const QString& kea); // "2 = 5,0%", empty without a rate
    static QString KvsText(const QString& kvs, int year);           // "VSt\nKfz", "VSt\nGeb." before 2014
    static QString KeaText(const QString& kea);                     // " [1] Einnahmen"
    static QString KkzText(const QString& kkz);                     // "---" when empty
    static QString GnrText(const QString& gnr);                     // "---" for "0" or empty
    // The heading of a form code's group: its text of "List_kkz0.TXT".
    QString KkzGroupText(const QString& kkz) const;

private:
    void BuildDesign();

    TAswOptions options_;
    int sort_ = 0;
    bool withGetra_ = false; // the client's M_GAST: beverage-tax column
    bool withKkz_ = false;   // the client's FM3: form-code column
    QStringList kkzCodes_;   // the form codes of "List_kkz0.TXT"
    QStringList kkzTexts_;   // and their texts
    std::unique_ptr<db::Connection> adsCo_;
    std::unique_ptr<db::Query> qo_;
    rpt::Report rbKtoSt_;
};
