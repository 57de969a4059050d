#pragma once

#include "BookGenerator.h"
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

    // Puts `bytes` (the field's width exactly) into a field of a record, as another tool may store it.
    static void StoreFieldBytes(const QString& table, uint32_t recno, const char* field,
                                const QByteArray& bytes) {
        qint64 pos = 0;
        {
            auto file = db::DbfFile::Open(table, db::OpenMode::Shared, true);
            const int index = file->FieldIndex(QLatin1String(field));
            ASSERT_GE(index, 0) << field;
            const db::FieldDef& def = file->fields()[size_t(index)];
            ASSERT_EQ(bytes.size(), def.width) << field;
            pos = file->headerLength() + qint64(recno - 1) * file->recordLength() + def.offset;
        }
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(pos));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
};

// A generated year 2024 of 40 accounts and `bookings` bookings below `folder`: many blocks of rows, made in
// a moment.
inline bench::GeneratedYear GenerateYear2024(const QString& folder, int bookings) {
    bench::YearPlan plan;
    plan.year = 2024;
    plan.accounts = 40;
    plan.bookings = bookings;
    return bench::GenerateYear(folder, plan);
}
