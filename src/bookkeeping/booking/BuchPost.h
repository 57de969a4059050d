#pragma once

#include "bookkeeping/booking/KontoChoice.h"
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/BuchRec.h"
#include "core/model/YContext.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"

#include <optional>

class TSumsWriter;

// Writes bookings into a year's bookings table with every derived column, and recomputes the booking
// type's balance and the account's sums: a posting sums them in the one read of the year it makes under
// the writers' lock anyway (the same rows and columns as the tax context's aggregate queries), a
// correction by those queries.
class TBuchPoster {
public:
    // maxRate: the highest VAT rate.
    TBuchPoster(TYearFiles files, Money maxRate);

    // How long a posting waits for another workstation's posting into the same year.
    int writerWaitMs = db::kWritersWaitMs;

    // Posts a new booking: checks the row, derives BZZ, BMZ, BMO, CHRON, the income and expense columns,
    // the split amount, REC_NO and (outside a split part) REC, appends it under the writers' lock and
    // recomputes. vatMonth is the VAT-month field of an expense-side booking (0: the month of BDA).
    // Answers the row as written. Refused input raises with its message; nothing is written then.
    TBuchRec PostNew(const TBuchRec& entry, int vatMonth = 0);

    // Writes a corrected row over the stored row with the same REC_NO (which, like REC, BZZ, BMZ and BM1,
    // stays) and recomputes the old and the new booking type and account. `oldTotals` gets the old
    // account's sums. Raises "Buchung nicht gefunden" when the running number is no longer there, and
    // writes nothing when the number is carried by more than one row or its row has another group number
    // REC than the entry.
    TBuchRec Correct(const TBuchRec& entry, int vatMonth = 0, TKto* oldTotals = nullptr);

    const TYearFiles& files() const { return files_; }

private:
    // The row's account when the row may be written; raises otherwise.
    std::optional<TKontoRec> Check(const TBuchRec& rec, bool correction) const;
    void Derive(TBuchRec& rec, int vatMonth, bool correction, const QString& kvs) const;
    void WriteSums(const TBuchRec& rec, const TKto& kto, Money net, int count);
    // The sums of a correction written over `stored` in `file`, the writer's work done; raises when a table
    // of the sums cannot be written.
    TBuchRec CorrectSums(const TBuchRec& stored, const TBuchRec& rec, db::DbfFile& file, TKto* oldTotals,
                         TSumsWriter& writer);

    TYearFiles files_;
    Money maxRate_;
};
