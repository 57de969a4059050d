#pragma once

#include "platform/base/Money.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "yearend/TableStructure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// An account of the year as the pass needs it (codes as stored), with the sums it adds.
struct TPassAccount {
    size_t row = 0; // in the accounts' rows
    QByteArray KART, KMS, KEA;
    int KVS = 0;
    Money BBR, BNE, BST;
    int count = 0;
    std::array<char, 30> KTE{}; // the text of its last booking, as the bookings table stores it
    int kteLength = -1;         // -1: no booking gave one
};

// A booking type of the year (its currency as stored) with the balance it adds.
struct TPassType {
    size_t row = 0; // in the booking types' rows
    QByteArray AFWC;
    Money opening; // ASA_A: the repair set ABR to it
    Money net;
    int count = 0;
};

// The accounts and booking types of a year (both tables in the current layout) as the repairs leave them,
// found by their key as stored, with the sums the pass adds. They are taken either from rows the repairs
// made or from the stored records when the repairs keep those. Missing ones the pass creates are kept
// apart until the sums go into rows.
class TKeyTables {
public:
    TKeyTables(const db::DbfFile& konto, const db::DbfFile& beleg)
        : konto_(konto), beleg_(beleg), knr_(Field(konto, "KNR")), kart_(Field(konto, "KART")),
          kms_(Field(konto, "KMS")), kea_(Field(konto, "KEA")), kvs_(Field(konto, "KVS")),
          bba_(Field(beleg, "BBA")), afwc_(Field(beleg, "AFWC")), asa_(Field(beleg, "ASA_A")) {}

    // From the rows the repairs made.
    void TakeRows(const std::vector<TTableRow>& accounts, const std::vector<TTableRow>& types);

    // From stored records that the repairs keep as they are (every value in the form the table writes it).
    void TakeStored(const char* accounts, size_t accountCount, const char* types, size_t typeCount);

    TPassAccount* Account(QByteArrayView knr) { return Found(accounts_, accountMemo_, knr); }
    TPassType* Type(QByteArrayView bba) { return Found(types_, typeMemo_, bba); }

    // A missing account made from its booking.
    TPassAccount* CreateAccount(const QByteArray& knr, const QString& bart, const QString& kms,
                                const QString& bsz, const QString& bea);

    // A missing booking type made from its booking.
    TPassType* CreateType(const QByteArray& bba, int year);

    // Whether the pass created an account or a booking type.
    bool Created() const { return !newAccounts_.empty() || !newTypes_.empty(); }

    // The created rows appended to the rows the repairs made (which the keys were taken from, or which
    // match the stored records they were taken from row for row), then every account's and booking type's
    // sums; `codePage` is the bookings table's, whose texts become the accounts' last texts. The help sums
    // of the accounts carry the same values as the sums.
    void WriteSums(std::vector<TTableRow>& accounts, std::vector<TTableRow>& types, db::CodePage codePage);

    // Whether the stored records the keys were taken from hold every sum as WriteSums would write it (with
    // nothing created): the accounts' sums, counts and last texts (`codePage` the bookings table's), the
    // booking types' balances and counts.
    bool SumsStored(const char* accounts, const char* types, db::CodePage codePage) const;

private:
    static int Field(const db::DbfFile& file, const char* name) { return RequiredField(file, name); }

    // The entries last found by short keys (up to seven bytes and their length in one word), so that the
    // rows of one account or booking type look it up once; a missing key is looked up each time.
    template <typename T> using TMemo = std::array<std::pair<uint64_t, T*>, 64>;
    template <typename T> static T* Found(QHash<QByteArray, T>& table, TMemo<T>& memo, QByteArrayView key) {
        uint64_t word = 0;
        const bool shortKey = key.size() <= 7;
        if (shortKey) {
            for (qsizetype i = 0; i < key.size(); ++i)
                word |= uint64_t(static_cast<unsigned char>(key[i])) << (8 * i);
            word |= uint64_t(key.size()) << 56;
        }
        auto& slot = memo[(word * 0x9E3779B97F4A7C15ULL) >> 58];
        if (shortKey && slot.second != nullptr && slot.first == word)
            return slot.second;
        const auto it = table.find(QByteArray::fromRawData(key.data(), key.size()));
        if (it == table.end())
            return nullptr;
        if (shortKey)
            slot = {word, &it.value()};
        return &it.value();
    }

    const db::DbfFile &konto_, &beleg_;
    const int knr_, kart_, kms_, kea_, kvs_, bba_, afwc_, asa_;
    QHash<QByteArray, TPassAccount> accounts_;
    QHash<QByteArray, TPassType> types_;
    size_t accountRows_ = 0, typeRows_ = 0;
    std::vector<TTableRow> newAccounts_, newTypes_;
    TMemo<TPassAccount> accountMemo_{};
    TMemo<TPassType> typeMemo_{};
};
