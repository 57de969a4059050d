/*
 * Keeps an index of the accounts and booking types by their stored key bytes, so that sums can be
 * gathered per key and then written to the table rows or compared with them. TakeRows or
 * TakeStored fills the index first, from decoded rows or raw records. CreateAccount and CreateType
 * add entries for keys that have no row. Each entry's row number ties it to its table row, and
 * WriteSums and SumsStored depend on the rows still being in the order in which they were taken.
 */
#include "yearend/KeyTables.h"

#include "platform/base/AppException.h"
#include "yearend/RawBooking.h"

#include <QVariant>
#include <cstring>

namespace {

QVariant AmountValue(Money m) {
    return m.ToDecimalText(Money::kScaleDigits);
}

} // namespace

// Indexes decoded rows. Inserting a key that is already there replaces its entry, so of several
// rows with the same number the last one collects the sums.
void TKeyTables::TakeRows(const std::vector<TTableRow>& accounts, const std::vector<TTableRow>& types) {
    for (size_t i = 0; i < accounts.size(); ++i) {
        const TTableRow& r = accounts[i];
        TPassAccount a;
        a.row = i;
        a.KART = StoredText(konto_, kart_, r[size_t(kart_)]);
        a.KMS = StoredText(konto_, kms_, r[size_t(kms_)]);
        a.KEA = StoredText(konto_, kea_, r[size_t(kea_)]);
        // Text that is not a whole number gives 0.
        a.KVS = r[size_t(kvs_)].toString().trimmed().toInt();
        accounts_.insert(StoredText(konto_, knr_, r[size_t(knr_)]), a);
    }
    for (size_t i = 0; i < types.size(); ++i) {
        const TTableRow& r = types[i];
        TPassType t;
        t.row = i;
        t.AFWC = StoredText(beleg_, afwc_, r[size_t(afwc_)]);
        // An opening balance that cannot be read as an amount counts as zero.
        t.opening = Money::TryFromDecimalText(r[size_t(asa_)].toString().trimmed()).value_or(Money());
        types_.insert(StoredText(beleg_, bba_, r[size_t(bba_)]), t);
    }
    // These counts mark where created rows begin and let WriteSums recognise tables of another
    // size.
    accountRows_ = accounts.size();
    typeRows_ = types.size();
}

// Builds the same index as TakeRows from records lying one after another in memory: record i
// starts at i times the record length. The buffers must hold at least the given number of full
// records. Here too a later row replaces an earlier one with the same key.
void TKeyTables::TakeStored(const char* accounts, size_t accountCount, const char* types, size_t typeCount) {
    for (size_t i = 0; i < accountCount; ++i) {
        const char* r = accounts + i * size_t(konto_.recordLength());
        TPassAccount a;
        a.row = i;
        a.KART = StoredBytes(konto_, r, kart_).toByteArray();
        a.KMS = StoredBytes(konto_, r, kms_).toByteArray();
        a.KEA = StoredBytes(konto_, r, kea_).toByteArray();
        a.KVS = WholeNumber(StoredBytes(konto_, r, kvs_));
        accounts_.insert(StoredBytes(konto_, r, knr_).toByteArray(), a);
    }
    for (size_t i = 0; i < typeCount; ++i) {
        const char* r = types + i * size_t(beleg_.recordLength());
        const db::FieldDef& asa = beleg_.fields()[size_t(asa_)];
        qint64 opening = 0;
        db::PlainScaled(r + asa.offset, asa.width, opening);
        TPassType t;
        t.row = i;
        t.AFWC = StoredBytes(beleg_, r, afwc_).toByteArray();
        t.opening = Money::FromScaled(opening);
        types_.insert(StoredBytes(beleg_, r, bba_).toByteArray(), t);
    }
    accountRows_ = accountCount;
    typeRows_ = typeCount;
}

// Makes a row for an account number that bookings use but the table lacks, and returns its index
// entry. The row waits in newAccounts_ until WriteSums appends it. The pointer is good only until
// the next insert into accounts_.
TPassAccount* TKeyTables::CreateAccount(const QByteArray& knr, const QString& bart, const QString& kms,
                                        const QString& bsz, const QString& bea) {
    TTableRow values(konto_.fields().size());
    const auto set = [&](const char* name, const QVariant& v) { values[size_t(Field(konto_, name))] = v; };
    set("KNR", konto_.DecodeText(knr.constData(), knr.size()));
    set("KBE", QStringLiteral("Fehlendes Konto"));
    set("KART", bart);
    for (const char* sum : {"KBR", "KBR_H", "KBR_VOR", "KNE", "KNE_H", "KST", "KST_H"})
        set(sum, 0);
    set("KMS", kms);
    set("KSZ", bsz);
    set("KVS", QStringLiteral("0"));
    set("KEA", bea);
    // Only the kinds "E" and "A" get a group: "E" is given "  1" and "A" is given "  2",
    // blank-padded on the left. For other kinds GNR and KKZ stay unset.
    if (bart == QLatin1String("E") || bart == QLatin1String("A")) {
        set("GNR", bart == QLatin1String("E") ? QStringLiteral("  1") : QStringLiteral("  2"));
        set("KKZ", QStringLiteral("   0"));
    }
    for (const char* flag : {"KKU", "KL1", "KL2", "KL3", "SDEL"})
        set(flag, false);
    set("SREC", 0);
    TPassAccount a;
    // The row number the account will have once appended, taken before the push. With 120 accounts
    // read and two already created, this one gets 122.
    a.row = accountRows_ + newAccounts_.size();
    newAccounts_.push_back(std::move(values));
    a.KART = konto_.EncodeText(bart);
    a.KMS = konto_.EncodeText(kms);
    a.KEA = konto_.EncodeText(bea);
    accountMemo_ = {}; // the insert may move every entry
    return &accounts_.insert(knr, a).value();
}

// The counterpart for a booking type. Its opening balance is left at the default, and the currency
// follows from the year, both in the row and in the entry.
TPassType* TKeyTables::CreateType(const QByteArray& bba, int year) {
    TTableRow values(beleg_.fields().size());
    const auto set = [&](const char* name, const QVariant& v) { values[size_t(Field(beleg_, name))] = v; };
    set("BBA", beleg_.DecodeText(bba.constData(), bba.size()));
    set("ABE_LANG", QStringLiteral("Fehlender Belegkreis"));
    for (const char* flag : {"AART", "ACO", "ASALDO"})
        set(flag, false);
    for (const char* sum : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
        set(sum, 0);
    set("AFWC", CurrencyOfYear(year));
    set("SREC", 0);
    TPassType t;
    t.row = typeRows_ + newTypes_.size();
    newTypes_.push_back(std::move(values));
    t.AFWC = CurrencyOfYear(year).toLatin1();
    // Dropped for the same reason as the account memo: the insert below can move the entries it
    // refers to.
    typeMemo_ = {};
    return &types_.insert(bba, t).value();
}

// Appends the created rows and puts the gathered sums into the decoded tables. The caller must
// pass the tables as they were read, without the created rows.
void TKeyTables::WriteSums(std::vector<TTableRow>& accounts, std::vector<TTableRow>& types,
                           db::CodePage codePage) {
    // Entries find their rows by number alone, so tables of another length would get sums in the
    // wrong rows. The check comes before anything is changed.
    if (accounts.size() != accountRows_ || types.size() != typeRows_)
        RaiseError(QStringLiteral("Die Konten und Belegkreise passen nicht zu ihren Tabellen."));
    // Appended in order of creation and before the loops, because the entries of created rows
    // already point past the old end.
    accounts.insert(accounts.end(), newAccounts_.begin(), newAccounts_.end());
    types.insert(types.end(), newTypes_.begin(), newTypes_.end());
    const int kbr = Field(konto_, "KBR"), kne = Field(konto_, "KNE"), kst = Field(konto_, "KST"),
              kbrH = Field(konto_, "KBR_H"), kneH = Field(konto_, "KNE_H"), kstH = Field(konto_, "KST_H"),
              ksrec = Field(konto_, "SREC"), kte = Field(konto_, "KTE");
    for (const TPassAccount& a : std::as_const(accounts_)) {
        if (a.count == 0)
            continue; // the repair left it at zero
        TTableRow& r = accounts[a.row];
        // The sum and its "_H" column receive the same amount.
        r[size_t(kbr)] = r[size_t(kbrH)] = AmountValue(a.BBR);
        r[size_t(kne)] = r[size_t(kneH)] = AmountValue(a.BNE);
        r[size_t(kst)] = r[size_t(kstH)] = AmountValue(a.BST);
        r[size_t(ksrec)] = a.count;
        // A negative length means that no text was gathered, and KTE keeps what it holds.
        if (a.kteLength >= 0)
            r[size_t(kte)] = db::DecodeText(codePage, a.KTE.data(), a.kteLength);
    }
    const int abr = Field(beleg_, "ABR"), bsrec = Field(beleg_, "SREC");
    for (const TPassType& t : std::as_const(types_)) {
        if (t.count == 0)
            continue;
        TTableRow& r = types[t.row];
        // The balance is the opening amount plus the movements: 100.00 and -25.00 give 75.00.
        r[size_t(abr)] = AmountValue(t.opening + t.net);
        r[size_t(bsrec)] = t.count;
    }
}

// Tests whether the raw records already hold what WriteSums would put there, without changing
// anything; the first difference ends the test with false. The buffers must hold the same rows, in
// the same order, as those the index was filled from.
bool TKeyTables::SumsStored(const char* accounts, const char* types, db::CodePage codePage) const {
    // Created entries have no record to compare with, so the tables need writing in any case. Past
    // this point each entry's row lies within the old row counts, which the two lookup vectors
    // rely on.
    if (Created())
        return false;
    const int kbr = Field(konto_, "KBR"), kne = Field(konto_, "KNE"), kst = Field(konto_, "KST"),
              kbrH = Field(konto_, "KBR_H"), kneH = Field(konto_, "KNE_H"), kstH = Field(konto_, "KST_H"),
              ksrec = Field(konto_, "SREC"), kte = Field(konto_, "KTE");
    const db::FieldDef& text = konto_.fields()[size_t(kte)];
    // Of the rows of one number the last holds its sums; the repair leaves the others at zero.
    std::vector<const TPassAccount*> accountOf(accountRows_, nullptr);
    for (const TPassAccount& a : accounts_)
        accountOf[a.row] = &a;
    // Stands in for rows without an entry, so they go through the same comparison with zero sums
    // and a zero count.
    const TPassAccount none;
    for (size_t row = 0; row < accountRows_; ++row) {
        const TPassAccount& a = accountOf[row] != nullptr ? *accountOf[row] : none;
        const char* r = accounts + row * size_t(konto_.recordLength());
        // HoldsAmount compares scaled values, so the plain count is brought to the same scale: 3
        // bookings are compared as 3 times kScale.
        const qint64 count = qint64(a.count) * Money::kScale;
        if (!HoldsAmount(konto_, r, kbr, a.BBR.Scaled()) || !HoldsAmount(konto_, r, kbrH, a.BBR.Scaled()) ||
            !HoldsAmount(konto_, r, kne, a.BNE.Scaled()) || !HoldsAmount(konto_, r, kneH, a.BNE.Scaled()) ||
            !HoldsAmount(konto_, r, kst, a.BST.Scaled()) || !HoldsAmount(konto_, r, kstH, a.BST.Scaled()) ||
            !HoldsAmount(konto_, r, ksrec, count))
            return false;
        if (a.count > 0 && a.kteLength >= 0) {
            // The gathered text is converted to the table's encoding, then padded with blanks or
            // cut to the field width, so that it can be compared byte by byte. In a field of width
            // 4, "AB" is compared as "AB" and two blanks.
            const QByteArray last = konto_.EncodeText(db::DecodeText(codePage, a.KTE.data(), a.kteLength))
                                        .leftJustified(text.width, ' ', true);
            if (std::memcmp(last.constData(), r + text.offset, size_t(text.width)) != 0)
                return false;
        }
    }
    const int abr = Field(beleg_, "ABR"), bsrec = Field(beleg_, "SREC");
    std::vector<const TPassType*> typeOf(typeRows_, nullptr);
    for (const TPassType& t : types_)
        typeOf[t.row] = &t;
    const db::FieldDef& asa = beleg_.fields()[size_t(asa_)];
    for (size_t row = 0; row < typeRows_; ++row) {
        const char* r = types + row * size_t(beleg_.recordLength());
        Money balance;
        int count = 0;
        // If rows 3 and 7 share a code, the entry belongs to row 7. Row 3 has none and is expected
        // to show its own opening balance and a count of 0, unlike a hidden account row, whose
        // sums are expected to be zero.
        if (const TPassType* t = typeOf[row]) {
            balance = t->opening + t->net;
            count = t->count;
        } else {
            // hidden by a later row of its code: the balance stays the opening one
            qint64 opening = 0;
            db::PlainScaled(r + asa.offset, asa.width, opening);
            balance = Money::FromScaled(opening);
        }
        if (!HoldsAmount(beleg_, r, abr, balance.Scaled()) ||
            !HoldsAmount(beleg_, r, bsrec, qint64(count) * Money::kScale))
            return false;
    }
    return true;
}
