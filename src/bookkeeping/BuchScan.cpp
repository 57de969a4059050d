/*
 * Totals bookings per account and per booking type and stores the results in the account and
 * receipt tables. A TPassSums holds the wanted keys and their running sums; it is filled row by
 * row, either from lookups by tag or from a pass over the year, and WriteSums then stores it.
 * RecomputeSums runs that whole sequence. WriteAllOrNothing stands apart: it applies a batch of
 * record changes and takes them back when one fails.
 */
#include "bookkeeping/BuchScan.h"

#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"

namespace {

// Compares only as many bytes as the key has, so the field behind text must be at least that wide,
// and an empty key matches each row.
bool Matches(const char* text, const QByteArray& key) {
    for (qsizetype i = 0; i < key.size(); ++i) // two or four bytes: no call
        if (text[i] != key[i])
            return false;
    return true;
}

} // namespace

// Keys are encoded once into the column's stored bytes, so rows are compared without decoding. Key
// k belongs to kto[k] or types[k]; the paired lists must keep the same order.
TPassSums::TPassSums(const db::DbfFile& file, const QStringList& knrs, const QStringList& bbas)
    : file_(file) {
    knrField_ = file.FieldIndex(QStringLiteral("KNR"));
    bbaField_ = file.FieldIndex(QStringLiteral("BBA"));
    for (const QString& knr : knrs) {
        knrKeys_.push_back(file.Encode(knrField_, knr));
        kto.emplace_back().KNR = knr;
    }
    for (const QString& bba : bbas) {
        bbaKeys_.push_back(file.Encode(bbaField_, bba));
        types.emplace_back().BBA = bba;
    }
    // The order matters: AddToAccounts pairs these positions with its sums array, and AddToTypes
    // reads positions 4 and 5, BBR_H1 and BBR_H2.
    for (const char* name : {"BBR", "BNE", "BST", "BST_1", "BBR_H1", "BBR_H2", "BBR_SPL"})
        amountFields_.push_back(file.FieldIndex(QLatin1String(name)));
}

void TPassSums::AddToAccounts(const char* rec) {
    const auto amount = [&](int i) { return AmountOf(FieldBytes(file_, rec, amountFields_[size_t(i)])); };
    const char* knr = rec + file_.fields()[size_t(knrField_)].offset;
    // The loop goes on after a match, so an account listed twice gets full sums in both entries.
    for (size_t k = 0; k < knrKeys_.size(); ++k) {
        if (!Matches(knr, knrKeys_[k]))
            continue;
        TKto& s = kto[k];
        Money* sums[] = {&s.BBR, &s.BNE, &s.BST, &s.BST_1, &s.BBR_H1, &s.BBR_H2, &s.BBR_SPL};
        for (int i = 0; i < 7; ++i)
            *sums[i] += amount(i);
        ++s.RECS;
    }
}

void TPassSums::AddToTypes(const char* rec) {
    const auto amount = [&](int i) { return AmountOf(FieldBytes(file_, rec, amountFields_[size_t(i)])); };
    const char* bba = rec + file_.fields()[size_t(bbaField_)].offset;
    for (size_t t = 0; t < bbaKeys_.size(); ++t) {
        if (!Matches(bba, bbaKeys_[t]))
            continue;
        types[t].receipts += amount(4);
        types[t].payments += amount(5);
        ++types[t].count;
    }
}

void WriteAllOrNothing(const std::vector<TRecordChange>& changes) {
    // The encoded result is dropped: a value that Encode refuses by throwing ends the batch here,
    // before the first record is written.
    for (const TRecordChange& c : changes)
        for (const auto& [field, value] : c.values)
            c.file->Encode(field, value);
    // Counts completed updates only. If the third of three changes throws, written is 2 and
    // records 1 and 0 get their old values back, in that order.
    size_t written = 0;
    try {
        for (; written < changes.size(); ++written)
            changes[written].file->Update(changes[written].recno, changes[written].values);
    } catch (const AppException&) {
        // Taking back rewrites in place what was written, the last first.
        while (written > 0) {
            const TRecordChange& c = changes[--written];
            // A failed restore is swallowed so that the remaining ones are still tried and the
            // caller gets the first error.
            try {
                c.file->Update(c.recno, c.old);
            } catch (const AppException&) {
            }
        }
        throw;
    }
}

bool AddIndexedRows(db::DbfFile& file, TPassSums& sums) {
    const qsizetype len = file.recordLength();
    // Each key looked up once: a row adds to every entry of its key, as in a pass over the year.
    const auto collect = [&](const QString& tag, const QStringList& keys, QByteArray& rows) {
        QStringList seen;
        for (const QString& key : keys) {
            if (seen.contains(key))
                continue;
            seen << key;
            if (!file.ForEachByTag(tag, key, [&](uint32_t, const char* raw) {
                    rows.append(raw, len);
                    return true;
                }))
                return false;
        }
        return true;
    };
    QStringList knrs, bbas;
    for (const TKto& k : sums.kto)
        knrs << k.KNR;
    for (const TPassSums::TType& t : sums.types)
        bbas << t.BBA;
    // Rows are gathered for both tags before a sum is touched. On false the sums are therefore
    // unchanged, and the caller can run a full pass without counting rows twice.
    QByteArray accountRows, typeRows;
    if (!collect(QStringLiteral("KNR"), knrs, accountRows) || !collect(QStringLiteral("BBA"), bbas, typeRows))
        return false;
    for (qsizetype at = 0; at < accountRows.size(); at += len)
        sums.AddToAccounts(accountRows.constData() + at);
    for (qsizetype at = 0; at < typeRows.size(); at += len)
        sums.AddToTypes(typeRows.constData() + at);
    return true;
}

// The balance is rebuilt from asa_a rather than adjusted, so writing twice gives the same result:
// asa_a 100, receipts 50 and payments 20 give net 30 and abr 130.
void WriteBelegSums(const QString& belegFile, const QString& bba, Money net, int count) {
    SqlUpdateFile(belegFile,
                  txt::Format(QStringLiteral("abr = asa_a + %f, srec = %d"), {net.ToVariant(), count},
                              txt::SqlSettings()),
                  QStringLiteral("(bba = %1)").arg(SqlQuote(bba)));
}

// Entries without matching rows are written too, so a type whose last booking is gone gets net 0
// and count 0.
void WriteSums(const TYearFiles& files, const TPassSums& sums) {
    for (const TKto& kto : sums.kto)
        TY::WriteKontoSaldo(files.konto, kto);
    for (const TPassSums::TType& t : sums.types)
        WriteBelegSums(files.beleg, t.BBA, t.receipts - t.payments, t.count);
}

void RecomputeSums(const TYearFiles& files, db::DbfFile& file, const QStringList& accounts,
                   const QStringList& types) {
    TPassSums sums(file, accounts, types);
    if (!AddIndexedRows(file, sums))
        ForEachRecord(file, [&](uint32_t, const char* raw) {
            sums.Add(raw);
            return true;
        });
    WriteSums(files, sums);
}
