#pragma once

#include "BookingFixture.h"

#include "platform/db/DbfFile.h"

// Bookings of type 01 posted as the booking form posts them: ordinary rows, split heads and their parts.
class SplitFixture : public BookingFixture {
protected:
    TBuchRec Post(TBuchEntry& e) {
        TBuchPoster poster(files_, e.MaxRate());
        return poster.PostNew(e.RowToPost());
    }
    TBuchRec PostOrdinary(const char* knr, const char* gross, const char* text,
                          const QDate& date = QDate(2024, 3, 5)) {
        auto e = Start(knr, date, text);
        e.SetGross(M(gross), true);
        return Post(e);
    }
    // A split head on 9991 in direction `bmm`; with `rate` the head carries the tax of the document.
    TBuchRec PostHead(QChar bmm, const char* gross, const char* rate = nullptr) {
        auto e = Start("9991", QDate(2024, 3, 5), "Sammelrechnung");
        e.SetDirection(bmm);
        e.SetGross(M(gross), true);
        if (rate)
            e.SetRate(M(rate), true);
        return Post(e);
    }
    // The entry of a part of the open split on account `knr`, in the state the form takes from the table.
    TBuchEntry PartEntry(const char* knr, const char* gross, const TBuchRec& head) {
        auto e = NewEntry();
        TEntryDefaults d;
        GetEntryDefaults(files_, true, d);
        TBuchRec row = NewEntryRow(files_, d, true);
        row.REC = head.REC;
        e.SplitActive = true;
        e.SplitRemainder = M("1");
        e.SplitHeadWithoutTax = head.BST.IsZero();
        e.SplitHeadIsExpense = head.BMM == QString(kBmmExpense);
        e.StartNew(row);
        e.ChangeAccount(knr, LoadKontoRec(files_.konto, knr));
        e.row.BTE = QString("Teil ") + knr;
        e.SetGross(M(gross), true);
        return e;
    }
    // A part of the open split.
    TBuchRec PostPart(const char* knr, const char* gross, const TBuchRec& head) {
        auto e = PartEntry(knr, gross, head);
        return Post(e);
    }

    // The live rows as (BM1, KNR, BBR) for short comparisons.
    std::vector<TBuchRec> ActiveRows() {
        std::vector<TBuchRec> rows;
        for (const TBuchRec& r : StoredRows())
            if (r.BM1 < kBm1Reversed)
                rows.push_back(r);
        return rows;
    }
    quint64 BuchSize() { return quint64(QFileInfo(files_.buch).size()); }
    int BuchRecordLength() { return OpenYearTable(files_.buch)->recordLength(); }
};
