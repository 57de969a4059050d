#pragma once

#include "core/model/FindRec.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <vector>

// The journal filter without its dialog: the user's choices turned into one SQL condition with a sort
// clause and a description in words, the check that it finds rows, and the search in all years.

// The sort orders of the filter, by index: their captions ("Keine" first).
const QStringList& FilterOrderCaptions();

// What the filter dialog hands over. Texts and the booking-type condition as the user chose them.
struct TFilterInput {
    TFindRec find;    // texts, amounts, dates, and/or, amount kind, date kind, sort order
    QString belegSql; // the booking-type chooser's condition, empty for all types
    QDate yearFirst;  // the fiscal year's first day
    QDate yearLast;   // its last day (or today when earlier)
};

struct TFilterText {
    QString condition; // "WHERE ..." or empty
    QString order;     // " ORDER BY ..." or empty
    QString hint;      // the filter described in words
    QString Sql() const { return condition + order; }
};

// Builds the condition, the sort clause and the description. Every text of the user stands in the
// condition as one quoted literal; the condition is never shortened, only the description is.
TFilterText BuildCondition(const TFilterInput& input);

// What a filter finds in one table: its records in the filter's order, read when they are shown, and the
// sums of the journal's amount columns over all of them.
class TFilterResult {
public:
    // Runs `condition` ("WHERE ... ORDER BY ...", the filter's SQL) over the table `file`; `columns` are the
    // fields the journal shows ("knr, bmo, ..."). The condition picks the records; the records themselves
    // and the sums come from the record scan, amounts exact in 1/10000.
    TFilterResult(const QString& file, const QString& columns, const QString& condition,
                  const QStringList& sumFields);

    int RowCount() const { return int(recnos_.size()); }
    bool IsEmpty() const { return recnos_.empty(); }
    // The index of a field among the columns; -1 when the result lacks it.
    int FieldIndex(const QString& name) const;
    // The values of a row's columns as the table stores them (as db::Table gives them).
    std::vector<QVariant> RowValues(int row) const;
    // The sums of `sumFields`, in their order.
    const std::vector<Money>& Sums() const { return sums_; }

private:
    QString file_;                 // the table
    QStringList columns_;          // shown fields, upper case
    std::vector<uint32_t> recnos_; // the records found, in order
    std::vector<Money> sums_;      // over all of them
};

// Rows of the year's bookings table `buchFile` that the condition finds.
int CountFilterRows(const QString& buchFile, const QString& condition);

// The bookings of every year from `minYear` to `maxYear` of client `fnr` that the condition finds, copied
// into "_TMP.DBF" of `folder` (made anew). Answers the rows copied; with none the file is removed again.
int CollectAllYears(const QString& folder, const QString& fnr, int minYear, int maxYear,
                    const QString& condition);

// The name of the table of all years' results in a client folder.
QString AllYearsFile(const QString& folder);
