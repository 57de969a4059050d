#pragma once

#include "reports/rbReportForm.h"

#include <QString>
#include <vector>

class QWidget;

// One line of the standard chart of accounts: a class heading (number empty) or an account.
struct TKtoPlanLine {
    QString klasse; // class digit of a heading
    QString knr;
    QString name;
    QString kart; // account kind digit
    QString kkz;  // income-tax form code or "---"
};

// The fixed document, in print order.
const std::vector<TKtoPlanLine>& KtoPlanLines();

// The standard chart of accounts ("Kontenrahmen"): a fixed document, no table.
class TPKtoPlan : public TrbReportForm {
    Q_OBJECT
public:
    explicit TPKtoPlan(QObject* owner = nullptr);
    rpt::Report& GetReport() override { return rbKtoPlan_; }

private:
    rpt::Report rbKtoPlan_;
};

// The main window's "&Ausdruck Einheitskontenrahmen": the standard chart in the preview.
void PrintKtoPlan(QWidget* parent = nullptr);
