#include "bookkeeping/ledger/BuchScan.h"

#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"

#include <memory>

namespace {

bool Matches(const char* text, const QByteArray& key) {
    for (qsizetype i = 0; i < key.size(); ++i) // two or four bytes: no call
        if (text[i] != key[i])
            return false;
    return true;
}

} // namespace

TPassSums::TPassSums(const db::DbfFile& file, const QStringList& knrs, const QStringList& bbas) {
    const int knrField = file.FieldIndex(QStringLiteral("KNR"));
    const int bbaField = file.FieldIndex(QStringLiteral("BBA"));
    knrAt_ = file.fields()[size_t(knrField)].offset;
    bbaAt_ = file.fields()[size_t(bbaField)].offset;
    for (const QString& knr : knrs) {
        knrKeys_.push_back(file.Encode(knrField, knr));
        kto.emplace_back().KNR = knr;
    }
    for (const QString& bba : bbas) {
        bbaKeys_.push_back(file.Encode(bbaField, bba));
        types.emplace_back().BBA = bba;
    }
    int i = 0;
    for (const char* name : {"BBR", "BNE", "BST", "BST_1", "BBR_H1", "BBR_H2", "BBR_SPL"}) {
        const db::FieldDef& f = file.fields()[size_t(file.FieldIndex(QLatin1String(name)))];
        amounts_[i++] = {f.offset, f.width, f.decimals};
    }
}

void TPassSums::AddToAccounts(const char* rec) {
    const char* knr = rec + knrAt_;
    for (size_t k = 0; k < knrKeys_.size(); ++k) {
        if (!Matches(knr, knrKeys_[k]))
            continue;
        TKto& s = kto[k];
        Money* sums[] = {&s.BBR, &s.BNE, &s.BST, &s.BST_1, &s.BBR_H1, &s.BBR_H2, &s.BBR_SPL};
        for (int i = 0; i < 7; ++i)
            *sums[i] += Amount(rec, i);
        ++s.RECS;
    }
}

void TPassSums::AddToTypes(const char* rec) {
    const char* bba = rec + bbaAt_;
    for (size_t t = 0; t < bbaKeys_.size(); ++t) {
        if (!Matches(bba, bbaKeys_[t]))
            continue;
        types[t].receipts += Amount(rec, 4);
        types[t].payments += Amount(rec, 5);
        ++types[t].count;
    }
}

void WriteAllOrNothing(const std::vector<TRecordChange>& changes) {
    for (const TRecordChange& c : changes)
        for (const auto& [field, value] : c.values)
            c.file->Encode(field, value);
    size_t written = 0;
    try {
        for (; written < changes.size(); ++written)
            changes[written].file->Update(changes[written].recno, changes[written].values);
    } catch (const AppException&) {
        // Taking back rewrites in place what was written, the last first.
        while (written > 0) {
            const TRecordChange& c = changes[--written];
            try {
                c.file->Update(c.recno, c.old);
            } catch (const AppException&) {
            }
        }
        throw;
    }
}

bool AddIndexedRows(db::DbfFile& file, TPassSums& sums) {
    // Added as the rows come; a tag that cannot be used leaves the sums as they were.
    const TPassSums before = sums;
    // Each key looked up once: a row adds to every entry of its key, as in a pass over the year.
    const auto collect = [&](const QString& tag, const QStringList& keys,
                             void (TPassSums::*add)(const char*)) {
        QStringList seen;
        for (const QString& key : keys) {
            if (seen.contains(key))
                continue;
            seen << key;
            if (!file.ForEachByTag(tag, key, [&](uint32_t, const char* raw) {
                    (sums.*add)(raw);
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
    // The booking types first: a type too frequent to fetch row by row sends the caller to one read of
    // the year before any account row is read.
    if (!collect(QStringLiteral("BBA"), bbas, &TPassSums::AddToTypes) ||
        !collect(QStringLiteral("KNR"), knrs, &TPassSums::AddToAccounts)) {
        sums.kto = before.kto;
        sums.types = before.types;
        return false;
    }
    return true;
}

bool ForEachKeyRow(db::DbfFile& table, const QString& column, const QString& key,
                   const std::function<void(uint32_t recno, const char* record)>& fn) {
    const int field = table.FieldIndex(column);
    if (field < 0)
        return false;
    // SQL compares texts without their trailing blanks.
    qsizetype length = key.size();
    while (length > 0 && key[length - 1] == u' ')
        --length;
    const QString wanted = key.left(length);
    std::vector<std::pair<uint32_t, QByteArray>> rows;
    const bool indexed = table.ForEachByTag(column, wanted, [&](uint32_t recno, const char* rec) {
        // The index finds the key's stored bytes; the row's value as SQL sees it must be the key itself
        // (a key too long or outside the code page finds rows SQL does not).
        if (table.Value(rec, field).toString() == wanted)
            rows.emplace_back(recno, QByteArray(rec, table.recordLength()));
        return true;
    });
    if (!indexed)
        return false;
    for (const auto& [recno, rec] : rows)
        fn(recno, rec.constData());
    return true;
}

bool WithFirstKeyRow(const QString& tableFile, const QString& column, const QString& key,
                     const std::function<void(const TColumnValue& value)>& fn) {
    try {
        const auto table = db::DbfFile::Open(tableFile, db::OpenMode::Shared, true);
        bool first = true;
        return ForEachKeyRow(*table, column, key, [&](uint32_t, const char* rec) {
            if (!first)
                return;
            first = false;
            fn([&](const char* name) {
                const int field = table->FieldIndex(QLatin1String(name));
                if (field < 0)
                    RaiseError(QStringLiteral("ohne Feld %1").arg(QLatin1String(name))); // to SQL
                return table->Value(rec, field);
            });
        });
    } catch (const AppException&) {
        return false; // the statement gives its own answer
    }
}

bool UpdateKeyRows(const QString& tableFile, const QString& column, const QString& key,
                   const std::function<TFieldValues(const db::DbfFile&, const char* record)>& values) {
    std::unique_ptr<db::DbfFile> table;
    try {
        table = db::DbfFile::Open(tableFile);
    } catch (const AppException&) {
        return false; // SQL gives its own answer for a table it cannot open
    }
    std::vector<std::pair<uint32_t, std::vector<std::pair<int, QVariant>>>> changes;
    bool known = true;
    const bool indexed = ForEachKeyRow(*table, column, key, [&](uint32_t recno, const char* rec) {
        auto& change = changes.emplace_back(recno, std::vector<std::pair<int, QVariant>>()).second;
        for (const auto& [name, value] : values(*table, rec)) {
            const int field = table->FieldIndex(name);
            known = known && field >= 0;
            change.emplace_back(field, value);
        }
    });
    if (!indexed || !known)
        return false;
    for (const auto& [recno, change] : changes)
        table->Update(recno, change);
    return true;
}

namespace {

// A money value as the SQL updates write it: "%f", two decimals.
QString SqlMoneyText(Money value) {
    return txt::Format(QStringLiteral("%f"), {value.ToVariant()}, txt::SqlSettings());
}

} // namespace

void WriteKontoSums(const QString& kontoFile, const TKto& kto, const TFieldValues& more) {
    const QString bbr = SqlMoneyText(kto.BBR), bne = SqlMoneyText(kto.BNE), bst = SqlMoneyText(kto.BST);
    TFieldValues values{{QStringLiteral("KBR"), bbr},
                        {QStringLiteral("KNE"), bne},
                        {QStringLiteral("KST"), bst},
                        {QStringLiteral("SREC"), kto.RECS}};
    values.insert(values.end(), more.begin(), more.end());
    if (UpdateKeyRows(kontoFile, QStringLiteral("KNR"), kto.KNR,
                      [&](const db::DbfFile&, const char*) { return values; }))
        return;
    QString set = QStringLiteral("kbr = %1, kne = %2, kst = %3, SREC = %4").arg(bbr, bne, bst).arg(kto.RECS);
    for (const auto& [name, value] : more)
        set += QStringLiteral(", %1 = %2").arg(name, SqlQuote(value.toString()));
    SqlUpdateFile(kontoFile, set, QStringLiteral("(knr = %1)").arg(SqlQuote(kto.KNR)));
}

void WriteBelegSums(const QString& belegFile, const QString& bba, Money net, int count) {
    const QString netText = SqlMoneyText(net);
    const auto balance = [&](const db::DbfFile& table, const char* rec) -> TFieldValues {
        // The SQL update adds the net's text to each row's opening balance; a blank opening balance is
        // NULL to SQL, and so is the sum: the balance is left blank then.
        const int opening = table.FieldIndex(QStringLiteral("ASA_A"));
        if (opening < 0)
            return {{QStringLiteral("ASA_A"), QVariant()}}; // no such column: SQL gives its error
        QVariant abr;
        if (!table.IsBlank(rec, opening))
            abr = (AmountOf(FieldBytes(table, rec, opening)) + Money::FromDecimalText(netText))
                      .ToDecimalText(Money::kScaleDigits);
        return {{QStringLiteral("ABR"), abr}, {QStringLiteral("SREC"), count}};
    };
    if (UpdateKeyRows(belegFile, QStringLiteral("BBA"), bba, balance))
        return;
    SqlUpdateFile(belegFile, QStringLiteral("abr = asa_a + %1, srec = %2").arg(netText).arg(count),
                  QStringLiteral("(bba = %1)").arg(SqlQuote(bba)));
}

void WriteSums(const TYearFiles& files, const TPassSums& sums) {
    for (const TKto& kto : sums.kto)
        WriteKontoSums(files.konto, kto);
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

namespace {

// The rows of the booking type `code` within the scope in CHRON order (rows of the same CHRON in file order),
// each with its running balance from `start` and the balance it holds; `other(recno, old)` sees every other
// live row. One pass keeps 36 bytes a row of the scope; when the rows come in CHRON order, as a year booked
// in date order has them, nothing is sorted.
template <typename Other>
std::vector<TBelegBalanceRow> RunningBalanceRows(db::DbfFile& file, const QString& code, Money start,
                                                 const TBelegBalanceScope& scope, Other&& other) {
    const int bba = file.FieldIndex(QStringLiteral("BBA"));
    const int bda = file.FieldIndex(QStringLiteral("BDA"));
    const int chron = file.FieldIndex(QStringLiteral("CHRON"));
    const int h1 = file.FieldIndex(QStringLiteral("BBR_H1"));
    const int h2 = file.FieldIndex(QStringLiteral("BBR_H2"));
    const int spl = file.FieldIndex(QStringLiteral("BBR_SPL"));
    const int bsa = file.FieldIndex(QStringLiteral("BSA"));
    const db::FieldDef& bbaDef = file.fields()[size_t(bba)];
    const QByteArray key = file.Encode(bba, code);
    // Dates are stored as YYYYMMDD: their bytes compare as the dates do, and a blank date lies before all.
    const QByteArray from = scope.from.isValid() ? file.Encode(bda, scope.from) : QByteArray();
    const QByteArray to = scope.to.isValid() ? file.Encode(bda, scope.to) : QByteArray();
    auto wanted = [&](const char* raw) {
        const QByteArrayView date = FieldBytes(file, raw, bda);
        if (!from.isEmpty() && date < QByteArrayView(from))
            return false;
        if (!to.isEmpty() && date > QByteArrayView(to))
            return false;
        return !scope.withoutSplitParts || !AmountOf(FieldBytes(file, raw, spl)).IsZero();
    };
    // CHRON without its trailing blanks and NULs, padded with NULs: these bytes compare as the trimmed
    // texts do, a shorter text before its longer ones.
    const int width = file.fields()[size_t(chron)].width;
    QByteArray keys;
    std::vector<TBelegBalanceRow> rows;
    bool inOrder = true;
    ForEachRecord(file, [&](uint32_t recno, const char* raw) {
        const Money old = AmountOf(FieldBytes(file, raw, bsa));
        if (std::memcmp(raw + bbaDef.offset, key.constData(), size_t(bbaDef.width)) != 0) {
            other(recno, old);
            return true;
        }
        if (!wanted(raw))
            return true;
        const QByteArrayView text = file.RawView(raw, chron);
        const qsizetype at = keys.size();
        keys.resize(at + width);
        std::memcpy(keys.data() + at, text.data(), size_t(text.size()));
        std::memset(keys.data() + at + text.size(), 0, size_t(width - text.size()));
        if (at > 0 && std::memcmp(keys.constData() + at - width, keys.constData() + at, size_t(width)) > 0)
            inOrder = false;
        rows.push_back({recno, uint32_t(rows.size()),
                        AmountOf(FieldBytes(file, raw, h1)) - AmountOf(FieldBytes(file, raw, h2)), old});
        return true;
    });
    if (!inOrder) {
        const char* base = keys.constData();
        std::sort(rows.begin(), rows.end(), [&](const TBelegBalanceRow& a, const TBelegBalanceRow& b) {
            const int c =
                std::memcmp(base + qsizetype(a.key) * width, base + qsizetype(b.key) * width, size_t(width));
            return c != 0 ? c < 0 : a.recno < b.recno;
        });
    }
    for (TBelegBalanceRow& r : rows) {
        start += r.value;
        r.value = start;
    }
    return rows;
}

} // namespace

std::vector<TRecordChange> BelegRunningBalanceChanges(db::DbfFile& file, const QString& code, bool clearFirst,
                                                      Money start, const TBelegBalanceScope& scope,
                                                      int* inScope) {
    const int bsa = file.FieldIndex(QStringLiteral("BSA"));
    std::vector<TRecordChange> changes;
    const QVariant zero = Money().ToDecimalText(2);
    const std::vector<TBelegBalanceRow> rows =
        RunningBalanceRows(file, code, start, scope, [&](uint32_t recno, Money old) {
            if (clearFirst && !old.IsZero())
                changes.push_back({&file, recno, {{bsa, zero}}, {{bsa, old.ToDecimalText(2)}}});
        });
    if (inScope)
        *inScope = int(rows.size());
    for (const TBelegBalanceRow& r : rows)
        if (r.value != r.old)
            changes.push_back(
                {&file, r.recno, {{bsa, r.value.ToDecimalText(2)}}, {{bsa, r.old.ToDecimalText(2)}}});
    return changes;
}

int TBelegBalanceWrite::batchRows = 4096;

TBelegBalanceWrite::TBelegBalanceWrite(db::DbfFile& file, const QString& code, Money start,
                                       const TBelegBalanceScope& scope)
    : file_(file), bsa_(file.FieldIndex(QStringLiteral("BSA"))) {
    changes_ = RunningBalanceRows(file, code, start, scope, [](uint32_t, Money) {});
    rows_ = int(changes_.size());
    // Only the rows whose balance changes, in record order.
    changes_.erase(std::remove_if(changes_.begin(), changes_.end(),
                                  [](const TBelegBalanceRow& r) { return r.value == r.old; }),
                   changes_.end());
    std::sort(changes_.begin(), changes_.end(),
              [](const TBelegBalanceRow& a, const TBelegBalanceRow& b) { return a.recno < b.recno; });
}

void TBelegBalanceWrite::Write() {
    if (changes_.empty())
        return;
    // Every balance fits the field when the highest and the lowest do: refused before anything is written.
    const auto [low, high] = std::minmax_element(
        changes_.begin(), changes_.end(),
        [](const TBelegBalanceRow& a, const TBelegBalanceRow& b) { return a.value < b.value; });
    file_.Encode(bsa_, low->value.ToDecimalText(2));
    file_.Encode(bsa_, high->value.ToDecimalText(2));
    size_t done = 0;
    try {
        while (done < changes_.size()) {
            written_ = std::min(changes_.size(), done + size_t(std::max(1, batchRows)));
            WriteBatch(done, written_, false);
            done = written_;
        }
    } catch (const AppException&) {
        TakeBack();
        throw;
    }
}

void TBelegBalanceWrite::TakeBack() {
    // A failed batch may have been written in part: it is taken back whole, the last first.
    for (size_t end = written_; end > 0;) {
        const size_t first = end - std::min(end, size_t(std::max(1, batchRows)));
        try {
            WriteBatch(first, end, true);
        } catch (const AppException&) {
        }
        end = first;
    }
    written_ = 0;
}

void TBelegBalanceWrite::WriteBatch(size_t first, size_t end, bool old) {
    std::vector<uint32_t> recnos;
    std::vector<QVariant> values;
    recnos.reserve(end - first);
    values.reserve(end - first);
    for (size_t i = first; i < end; ++i) {
        recnos.push_back(changes_[i].recno);
        values.push_back((old ? changes_[i].old : changes_[i].value).ToDecimalText(2));
    }
    file_.UpdateFieldOfRecords(bsa_, recnos, values);
}
