#pragma once

#include "platform/base/Money.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;

namespace db {
class Connection;
class DataSetModel;
class Query;
} // namespace db

// The bookings tables of a client in its folder, from `firstYear` up to the current calendar year, that
// exist (full paths, oldest first).
QStringList UStSumYearFiles(const QString& folder, const QString& fnr, int firstYear);

// The picker "USt-Betrag errechnen": lists the bookings on account 9998 ("Bezahlte Umsatzsteuer") of those
// years and answers the sum of the net amounts of the rows the user marks.
class TFUstSum : public QDialog {
    Q_OBJECT
public:
    TFUstSum(const QString& folder, int firstYear, const QString& fnr, const QString& fullMandYear,
             QWidget* parent = nullptr);
    ~TFUstSum() override;

    // The net amounts of the marked rows added up (the opener's result after OK).
    Money Result() const { return sum_; }
    int MarkedCount() const { return count_; }
    int RowCount() const;

    QLabel* PnFNr = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* PnEmpty = nullptr;
    QLabel* PnBottom = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnCancel = nullptr;
    QStatusBar* StBar = nullptr;

private:
    void Fill(const QString& folder, int firstYear, const QString& fnr);
    void SelectionChanged();

    std::unique_ptr<db::Connection> connection_;
    std::unique_ptr<db::Query> query_;
    db::DataSetModel* model_ = nullptr;
    QString tmpFile_;
    int bneColumn_ = -1;
    Money sum_;
    int count_ = 0;
};

// How the evaluation dialog runs the picker (modally by default); tests put in their own.
using UStSumRunner = std::function<int(TFUstSum& dialog)>;
UStSumRunner SetUStSumRunner(UStSumRunner runner);
// Runs the picker; answers the chosen sum, or nothing when the user cancels.
std::optional<Money> PickUStSum(QWidget* parent, const QString& folder, int firstYear, const QString& fnr,
                                const QString& fullMandYear);
