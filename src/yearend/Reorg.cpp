#include "yearend/Reorg.h"

#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/CountTexts.h"
#include "core/model/RestoreJournal.h"
#include "core/model/TextUtils.h"
#include "core/model/VersionCheck.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/FActY.h"
#include "yearend/TableRepair.h"
#include "yearend/TableStructure.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kRemovedListed = 20; // removed rows named in the message; the rest are counted
constexpr int kYoungSeconds = 60;  // temporary files younger than this are left alone

QVariant AmountValue(Money m) {
    return m.ToDecimalText(Money::kScaleDigits);
}

// The whole number of a text as QByteArrayView::toInt reads it (0 when it is none), digits alone the short
// way.
int WholeNumber(QByteArrayView text) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return int(text.toInt());
    int n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

QString YearCurrency(int year) {
    return year > 2001 ? QStringLiteral("EUR") : QStringLiteral("ATS");
}

// The question of a missing account or booking type: the text's part before its first "-", a blank line,
// the part after it, a blank line, the question.
QString MissingQuestion(const QString& text, const QString& question) {
    const qsizetype dash = text.indexOf(u'-');
    return text.left(dash) + QStringLiteral("\r\n\r\n") + text.mid(dash + 1) + QStringLiteral("\r\n\r\n") +
           question;
}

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

// Whether the `n` bytes at `a` and `b` are the same; for a field's few bytes without a call.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    uint64_t x, y, u, v; // the first and the last eight bytes, overlapping below 16
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    std::memcpy(&u, a + n - 8, 8);
    std::memcpy(&v, b + n - 8, 8);
    return x == y && u == v;
}

// A text value as a table stores it: in its code page, cut to the field, trailing blanks left out.
QByteArray StoredText(const db::DbfFile& file, int field, const QVariant& value) {
    QByteArray bytes = file.EncodeText(value.toString());
    bytes.truncate(file.fields()[size_t(field)].width);
    while (bytes.endsWith(' '))
        bytes.chop(1);
    return bytes;
}

// A field's bytes without its trailing blanks.
QByteArrayView StoredBytes(const db::DbfFile& file, const char* record, int field) {
    const db::FieldDef& d = file.fields()[size_t(field)];
    QByteArrayView t(record + d.offset, d.width);
    while (!t.isEmpty() && (t.back() == ' ' || t.back() == '\0'))
        t.chop(1);
    return t;
}

// Whether a number field of a record holds the amount (in 1/10000) as the table writes it.
bool HoldsAmount(const db::DbfFile& file, const char* record, int field, qint64 scaled) {
    const db::FieldDef& d = file.fields()[size_t(field)];
    return db::HoldsScaled(record + d.offset, d.width, d.decimals, scaled);
}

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
    void TakeRows(const std::vector<TTableRow>& accounts, const std::vector<TTableRow>& types) {
        for (size_t i = 0; i < accounts.size(); ++i) {
            const TTableRow& r = accounts[i];
            TPassAccount a;
            a.row = i;
            a.KART = StoredText(konto_, kart_, r[size_t(kart_)]);
            a.KMS = StoredText(konto_, kms_, r[size_t(kms_)]);
            a.KEA = StoredText(konto_, kea_, r[size_t(kea_)]);
            a.KVS = r[size_t(kvs_)].toString().trimmed().toInt();
            accounts_.insert(StoredText(konto_, knr_, r[size_t(knr_)]), a);
        }
        for (size_t i = 0; i < types.size(); ++i) {
            const TTableRow& r = types[i];
            TPassType t;
            t.row = i;
            t.AFWC = StoredText(beleg_, afwc_, r[size_t(afwc_)]);
            t.opening = Money::TryFromDecimalText(r[size_t(asa_)].toString().trimmed()).value_or(Money());
            types_.insert(StoredText(beleg_, bba_, r[size_t(bba_)]), t);
        }
        accountRows_ = accounts.size();
        typeRows_ = types.size();
    }

    // From stored records that the repairs keep as they are (every value in the form the table writes it).
    void TakeStored(const char* accounts, size_t accountCount, const char* types, size_t typeCount) {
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

    TPassAccount* Account(QByteArrayView knr) { return Found(accounts_, accountMemo_, knr); }
    TPassType* Type(QByteArrayView bba) { return Found(types_, typeMemo_, bba); }

    // A missing account made from its booking.
    TPassAccount* CreateAccount(const QByteArray& knr, const QString& bart, const QString& kms,
                                const QString& bsz, const QString& bea) {
        TTableRow values(konto_.fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            values[size_t(Field(konto_, name))] = v;
        };
        set("KNR", konto_.DecodeText(knr.constData(), knr.size()));
        set("KBE", QStringLiteral("Fehlendes Konto"));
        set("KART", bart);
        for (const char* sum : {"KBR", "KBR_H", "KBR_VOR", "KNE", "KNE_H", "KST", "KST_H"})
            set(sum, 0);
        set("KMS", kms);
        set("KSZ", bsz);
        set("KVS", QStringLiteral("0"));
        set("KEA", bea);
        if (bart == QLatin1String("E") || bart == QLatin1String("A")) {
            set("GNR", bart == QLatin1String("E") ? QStringLiteral("  1") : QStringLiteral("  2"));
            set("KKZ", QStringLiteral("   0"));
        }
        for (const char* flag : {"KKU", "KL1", "KL2", "KL3", "SDEL"})
            set(flag, false);
        set("SREC", 0);
        TPassAccount a;
        a.row = accountRows_ + newAccounts_.size();
        newAccounts_.push_back(std::move(values));
        a.KART = konto_.EncodeText(bart);
        a.KMS = konto_.EncodeText(kms);
        a.KEA = konto_.EncodeText(bea);
        accountMemo_ = {}; // the insert may move every entry
        return &accounts_.insert(knr, a).value();
    }

    // A missing booking type made from its booking.
    TPassType* CreateType(const QByteArray& bba, int year) {
        TTableRow values(beleg_.fields().size());
        const auto set = [&](const char* name, const QVariant& v) {
            values[size_t(Field(beleg_, name))] = v;
        };
        set("BBA", beleg_.DecodeText(bba.constData(), bba.size()));
        set("ABE_LANG", QStringLiteral("Fehlender Belegkreis"));
        for (const char* flag : {"AART", "ACO", "ASALDO"})
            set(flag, false);
        for (const char* sum : {"ABR", "ABR_H", "ASA_A", "ASA_H"})
            set(sum, 0);
        set("AFWC", YearCurrency(year));
        set("SREC", 0);
        TPassType t;
        t.row = typeRows_ + newTypes_.size();
        newTypes_.push_back(std::move(values));
        t.AFWC = YearCurrency(year).toLatin1();
        typeMemo_ = {};
        return &types_.insert(bba, t).value();
    }

    // Whether the pass created an account or a booking type.
    bool Created() const { return !newAccounts_.empty() || !newTypes_.empty(); }

    // The created rows appended to the rows the repairs made (which the keys were taken from, or which
    // match the stored records they were taken from row for row), then every account's and booking type's
    // sums; `codePage` is the bookings table's, whose texts become the accounts' last texts. The help sums
    // of the accounts carry the same values as the sums.
    void WriteSums(std::vector<TTableRow>& accounts, std::vector<TTableRow>& types, db::CodePage codePage) {
        if (accounts.size() != accountRows_ || types.size() != typeRows_)
            RaiseError(QStringLiteral("Die Konten und Belegkreise passen nicht zu ihren Tabellen."));
        accounts.insert(accounts.end(), newAccounts_.begin(), newAccounts_.end());
        types.insert(types.end(), newTypes_.begin(), newTypes_.end());
        const int kbr = Field(konto_, "KBR"), kne = Field(konto_, "KNE"), kst = Field(konto_, "KST"),
                  kbrH = Field(konto_, "KBR_H"), kneH = Field(konto_, "KNE_H"), kstH = Field(konto_, "KST_H"),
                  ksrec = Field(konto_, "SREC"), kte = Field(konto_, "KTE");
        for (const TPassAccount& a : std::as_const(accounts_)) {
            if (a.count == 0)
                continue; // the repair left it at zero
            TTableRow& r = accounts[a.row];
            r[size_t(kbr)] = r[size_t(kbrH)] = AmountValue(a.BBR);
            r[size_t(kne)] = r[size_t(kneH)] = AmountValue(a.BNE);
            r[size_t(kst)] = r[size_t(kstH)] = AmountValue(a.BST);
            r[size_t(ksrec)] = a.count;
            if (a.kteLength >= 0)
                r[size_t(kte)] = db::DecodeText(codePage, a.KTE.data(), a.kteLength);
        }
        const int abr = Field(beleg_, "ABR"), bsrec = Field(beleg_, "SREC");
        for (const TPassType& t : std::as_const(types_)) {
            if (t.count == 0)
                continue;
            TTableRow& r = types[t.row];
            r[size_t(abr)] = AmountValue(t.opening + t.net);
            r[size_t(bsrec)] = t.count;
        }
    }

    // Whether the stored records the keys were taken from hold every sum as WriteSums would write it (with
    // nothing created): the accounts' sums, counts and last texts (`codePage` the bookings table's), the
    // booking types' balances and counts.
    bool SumsStored(const char* accounts, const char* types, db::CodePage codePage) const {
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
        const TPassAccount none;
        for (size_t row = 0; row < accountRows_; ++row) {
            const TPassAccount& a = accountOf[row] != nullptr ? *accountOf[row] : none;
            const char* r = accounts + row * size_t(konto_.recordLength());
            const qint64 count = qint64(a.count) * Money::kScale;
            if (!HoldsAmount(konto_, r, kbr, a.BBR.Scaled()) ||
                !HoldsAmount(konto_, r, kbrH, a.BBR.Scaled()) ||
                !HoldsAmount(konto_, r, kne, a.BNE.Scaled()) ||
                !HoldsAmount(konto_, r, kneH, a.BNE.Scaled()) ||
                !HoldsAmount(konto_, r, kst, a.BST.Scaled()) ||
                !HoldsAmount(konto_, r, kstH, a.BST.Scaled()) || !HoldsAmount(konto_, r, ksrec, count))
                return false;
            if (a.count > 0 && a.kteLength >= 0) {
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

// A bookings record in the current layout, read and changed as stored. A value is written only where it
// differs from what the record holds, so a row that is right passes unchanged.
class TRawBooking {
public:
    explicit TRawBooking(const db::DbfFile& file)
        : file_(file), fields_(file.fields()), zeros_(fields_.size()) {
        for (size_t i = 0; i < fields_.size(); ++i) {
            const db::FieldDef& d = fields_[i];
            char bytes[32];
            if ((d.type == 'N' || d.type == 'F') && d.width <= int(sizeof bytes) &&
                db::WriteScaled(0, d.width, d.decimals, bytes))
                zeros_[i] = QByteArray(bytes, d.width);
        }
    }

    void Point(char* record, uint32_t recno) {
        rec_ = record;
        recno_ = recno;
        decoded_ = 0;
    }

    int Field(const char* name) const { return RequiredField(file_, name); }

    // The bytes of a field without its trailing blanks.
    QByteArrayView Text(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        int end = d.width;
        while (end > 0 && (rec_[d.offset + end - 1] == ' ' || rec_[d.offset + end - 1] == '\0'))
            --end;
        return QByteArrayView(rec_ + d.offset, end);
    }
    QString String(int f) const {
        const QByteArrayView t = Text(f);
        return file_.DecodeText(t.data(), t.size());
    }
    bool Blank(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        return db::IsBlankField(rec_ + d.offset, d.width);
    }
    // Whether the field holds exactly the one character `c`, trailing blanks aside.
    bool Is(int f, char c) const {
        const QByteArrayView t = Text(f);
        return t.size() == 1 && t[0] == c;
    }
    // The first character that is not blank; 0 for a blank field.
    char First(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        for (int i = 0; i < d.width; ++i)
            if (rec_[d.offset + i] != ' ' && rec_[d.offset + i] != '\0')
                return rec_[d.offset + i];
        return 0;
    }
    void SetText(int f, QByteArrayView text) {
        const db::FieldDef& d = fields_[size_t(f)];
        const int n = std::min(int(text.size()), d.width);
        if (n > 0) // an empty view may have no data at all
            std::memcpy(rec_ + d.offset, text.data(), size_t(n));
        std::memset(rec_ + d.offset + n, ' ', size_t(d.width - n));
        Forget(f);
    }
    void SetText(int f, char c) { SetText(f, QByteArrayView(&c, 1)); }

    // A number in 1/10000; blank is 0. Bytes that are no number refuse the row.
    Money Amount(int f) const {
        const db::FieldDef& d = fields_[size_t(f)];
        qint64 scaled = 0;
        if (Fixed(f, scaled) || db::PlainScaled(rec_ + d.offset, d.width, scaled))
            return Money::FromScaled(scaled);
        if (Blank(f))
            return Money();
        if (const auto m = Money::TryFromDecimalBytes(QByteArrayView(rec_ + d.offset, d.width).trimmed()))
            return *m;
        Refuse(f);
    }
    // `like`: a field whose value `value` may be, so that the same bytes show it without decoding them.
    void SetAmount(int f, Money value, int like = -1) {
        if (value.IsZero() ? HoldsZero(f) : like >= 0 && HoldsValueOf(f, like, value))
            return;
        qint64 scaled = 0;
        if (Fixed(f, scaled) ? scaled == Rounded(f, value).Scaled()
                             : !Blank(f) && Amount(f) == Rounded(f, value))
            return;
        Put(f, value.ToDecimalText(Money::kScaleDigits));
    }
    int Int(int f) const { return int(Amount(f).Scaled() / Money::kScale); }
    void SetInt(int f, int value) {
        if (value == 0 ? HoldsZero(f) : HoldsWhole(f, value))
            return;
        qint64 scaled = 0;
        if (Fixed(f, scaled) ? int(scaled / Money::kScale) == value : !Blank(f) && Int(f) == value)
            return;
        Put(f, value);
    }
    // The year and month of a date field that is not blank. Bytes that are no date refuse the row.
    struct TYearMonth {
        int year = 0, month = 0;
    };
    TYearMonth Date(int f) const {
        const QByteArrayView t = Text(f);
        int digits[8] = {};
        for (int i = 0; i < 8; ++i) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9')
                Refuse(f);
            digits[i] = t[i] - '0';
        }
        const TYearMonth d{digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3],
                           digits[4] * 10 + digits[5]};
        const int day = digits[6] * 10 + digits[7];
        const bool plain = d.year > 0 && d.month >= 1 && d.month <= 12 && day >= 1 && day <= 28;
        if (!plain && !QDate::isValid(d.year, d.month, day))
            Refuse(f);
        return d;
    }

private:
    // The usual values told by their bytes alone, each only where the bytes are the program's form of the
    // value, which the decoding below would read as that value: 0, ...
    bool HoldsZero(int f) const {
        const QByteArray& zero = zeros_[size_t(f)];
        return !zero.isEmpty() &&
               SameBytes(rec_ + fields_[size_t(f)].offset, zero.constData(), size_t(zero.size()));
    }
    // ... the bytes of a field of the same width and decimals that were read as `value` ...
    bool HoldsValueOf(int f, int like, Money value) const {
        const db::FieldDef &a = fields_[size_t(f)], &b = fields_[size_t(like)];
        const uint64_t bit = like < kDecodedFields ? uint64_t(1) << like : 0;
        return (decoded_ & bit) != 0 && values_[size_t(like)] == value.Scaled() && a.width == b.width &&
               a.decimals == b.decimals && SameBytes(rec_ + a.offset, rec_ + b.offset, size_t(a.width));
    }
    // ... and a whole number right-aligned in a field without decimals.
    bool HoldsWhole(int f, int value) const {
        const db::FieldDef& d = fields_[size_t(f)];
        if (value < 0 || d.decimals != 0 || d.width > kWholeWidth || (d.type != 'N' && d.type != 'F'))
            return false;
        if (value != wholeValue_) {
            // right-aligned in the widest field; a narrower one that has room for the digits holds the end
            whole_.fill(' ');
            int digits = 0;
            for (unsigned v = unsigned(value); digits == 0 || v != 0; v /= 10)
                whole_[size_t(kWholeWidth - ++digits)] = char('0' + v % 10);
            wholeDigits_ = digits;
            wholeValue_ = value;
        }
        return wholeDigits_ <= d.width &&
               SameBytes(rec_ + d.offset, whole_.data() + kWholeWidth - d.width, size_t(d.width));
    }

    // A number in the form the program writes it, read the short way, once per row and field while its
    // bytes stay as they are.
    bool Fixed(int f, qint64& scaled) const {
        const uint64_t bit = f < kDecodedFields ? uint64_t(1) << f : 0;
        if ((decoded_ & bit) != 0) {
            scaled = values_[size_t(f)];
            return true;
        }
        const db::FieldDef& d = fields_[size_t(f)];
        if (!(d.offset + d.width >= 16 ? db::FixedScaled16(rec_ + d.offset, d.width, d.decimals, scaled)
                                       : db::FixedScaled(rec_ + d.offset, d.width, d.decimals, scaled)))
            return false;
        if (bit != 0) {
            values_[size_t(f)] = scaled;
            decoded_ |= bit;
        }
        return true;
    }
    // A value as the field stores it: rounded to its decimals.
    Money Rounded(int f, Money value) const {
        const int decimals = fields_[size_t(f)].decimals;
        if (decimals >= Money::kScaleDigits)
            return value;
        qint64 unit = 1;
        for (int i = decimals; i < Money::kScaleDigits; ++i)
            unit *= 10;
        const qint64 s = value.Scaled();
        return Money::FromScaled((s >= 0 ? s + unit / 2 : s - unit / 2) / unit * unit);
    }
    void Put(int f, const QVariant& value) {
        const QByteArray bytes = file_.Encode(f, value);
        std::memcpy(rec_ + fields_[size_t(f)].offset, bytes.constData(), size_t(bytes.size()));
        Forget(f);
    }
    void Forget(int f) {
        if (f < kDecodedFields)
            decoded_ &= ~(uint64_t(1) << f);
    }
    [[noreturn]] void Refuse(int f) const {
        RaiseError(QStringLiteral("Fehler in Datensatz-Nr.: %1\n(Feld %2: '%3')")
                       .arg(recno_)
                       .arg(fields_[size_t(f)].name, String(f)));
    }

    static constexpr int kDecodedFields = 64;
    static constexpr int kWholeWidth = 12;

    const db::DbfFile& file_;
    const std::vector<db::FieldDef>& fields_;
    std::vector<QByteArray> zeros_; // of each number field: 0 as the program writes it
    char* rec_ = nullptr;
    uint32_t recno_ = 0;
    mutable uint64_t decoded_ = 0; // the fields whose value below is their bytes' (in the program's form)
    mutable std::array<qint64, kDecodedFields> values_{};
    mutable int wholeValue_ = -1; // the number last written into whole_, with its count of digits
    mutable int wholeDigits_ = 0;
    mutable std::array<char, kWholeWidth> whole_{};
};

// The field indexes of the current bookings layout.
struct TBuchFields {
    explicit TBuchFields(const TRawBooking& r)
        : JAHR(r.Field("JAHR")), KNR(r.Field("KNR")), BBA(r.Field("BBA")), BZZ(r.Field("BZZ")),
          BBN(r.Field("BBN")), BDA(r.Field("BDA")), BMO(r.Field("BMO")), CHRON(r.Field("CHRON")),
          BTE(r.Field("BTE")), BBR(r.Field("BBR")), BST(r.Field("BST")), BST_1(r.Field("BST_1")),
          BNE(r.Field("BNE")), BBR_H1(r.Field("BBR_H1")), BBR_H2(r.Field("BBR_H2")),
          BBR_SPL(r.Field("BBR_SPL")), KMS(r.Field("KMS")), BSZ(r.Field("BSZ")), BMZ(r.Field("BMZ")),
          BEA(r.Field("BEA")), BART(r.Field("BART")), BFWC(r.Field("BFWC")), BMM(r.Field("BMM")),
          REC(r.Field("REC")), REC_NO(r.Field("REC_NO")), BM1(r.Field("BM1")), BM2(r.Field("BM2")),
          BM3(r.Field("BM3")) {}
    int JAHR, KNR, BBA, BZZ, BBN, BDA, BMO, CHRON, BTE, BBR, BST, BST_1, BNE, BBR_H1, BBR_H2, BBR_SPL, KMS,
        BSZ, BMZ, BEA, BART, BFWC, BMM, REC, REC_NO, BM1, BM2, BM3;
};

// A removed row as the message names it: reference, date, account and text.
QString RowLine(const TRawBooking& row, const TBuchFields& f) {
    const QByteArrayView date = row.Text(f.BDA);
    const QString shown = date.size() == 8 ? QStringLiteral("%1.%2.%3")
                                                 .arg(QString::fromLatin1(date.sliced(6, 2)),
                                                      QString::fromLatin1(date.sliced(4, 2)),
                                                      QString::fromLatin1(date.first(4)))
                                           : QString();
    QString zz = row.String(f.BZZ);
    return QStringLiteral("%1%2%3  %4  %5  %6")
        .arg(row.String(f.BBA), zz.isEmpty() ? QStringLiteral(" ") : zz.left(1), row.String(f.BBN), shown,
             row.String(f.KNR).trimmed(), row.String(f.BTE).trimmed());
}

// The files every process holds open now (their canonical paths), as /proc shows them.
QSet<QString> FilesHeldByProcesses() {
    QSet<QString> held;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            held.insert(fd.symLinkTarget());
    }
    return held;
}

// A table open elsewhere (also on another workstation of the share) refuses an exclusive open.
bool TableInUse(const QString& path) {
    try {
        db::DbfFile::Open(path, db::OpenMode::Exclusive);
    } catch (const AppException& e) {
        return e.kind() == ErrorKind::InUse;
    }
    return false;
}

// A private table name of a process on this host ("_TMP_<host>_<pid>.DBF") whose process still runs.
bool OwnerRuns(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^_TMP_([A-Za-z0-9-]*)_(\\d+)\\."),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    QString host = QString::fromLocal8Bit(buf);
    host.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")));
    if (m.captured(1) != host.left(20))
        return true; // another workstation's: only it knows
    return ::kill(pid_t(m.captured(2).toLongLong()), 0) == 0 || errno == EPERM;
}

// Whether a file name matches a mask of '*' (any characters) and '?' (one), ignoring case.
bool MatchesMask(QStringView name, QStringView mask) {
    qsizetype n = 0, m = 0, starAt = -1, resumeAt = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starAt = m++;
            resumeAt = n;
        } else if (starAt >= 0) {
            m = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

// The names in a folder, read once: looked up ignoring case as FindPathNoCase looks them up (the exact name,
// else the smallest that matches), without a look at the disk each. A folder that cannot be read is looked
// at name by name.
class TFolderNames {
public:
    explicit TFolderNames(const QString& folder) : folder_(IncludeSlash(folder)) {
        const QByteArray native = QFile::encodeName(folder_);
        // the folder's time before the listing: a change while it is read shows as another time
        struct stat st {};
        dated_ = ::stat(native.constData(), &st) == 0;
        modified_ = st.st_mtim;
        ::clock_gettime(CLOCK_REALTIME, &listedAt_);
        DIR* dir = ::opendir(native.constData());
        if (dir == nullptr)
            return;
        const ScopeGuard closer([dir] { ::closedir(dir); });
        while (const dirent* entry = ::readdir(dir))
            names_ << QFile::decodeName(entry->d_name);
        listed_ = true;
    }

    const QString& folder() const { return folder_; }
    // Whether the names are still the folder's: its modification time is the one before the listing, which
    // lay long enough before it that any change since (also through a share's cached attributes) would
    // show as another time.
    bool Current() const {
        constexpr int kSettledSeconds = 10;
        struct stat st {};
        return listed_ && dated_ && listedAt_.tv_sec - modified_.tv_sec > kSettledSeconds &&
               ::stat(QFile::encodeName(folder_).constData(), &st) == 0 &&
               st.st_mtim.tv_sec == modified_.tv_sec && st.st_mtim.tv_nsec == modified_.tv_nsec;
    }

    // The path of `name` in the folder; the folder and `name` as given when there is none.
    QString Path(const QString& name) const {
        if (!listed_)
            return sys::FindPathNoCase(folder_ + name);
        QString best;
        for (const QString& entry : names_) {
            if (entry == name)
                return folder_ + entry;
            if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
                best = entry;
        }
        return folder_ + (best.isEmpty() ? name : best);
    }
    bool Has(const QString& name) const {
        if (!listed_)
            return QFileInfo::exists(Path(name));
        return std::any_of(names_.begin(), names_.end(), [&](const QString& entry) {
            return entry.compare(name, Qt::CaseInsensitive) == 0;
        });
    }
    // The paths of the files whose names match one of the masks; empty when the folder cannot be read.
    QStringList Matching(const QStringList& masks) const {
        QStringList found;
        for (const QString& entry : names_)
            if (std::any_of(masks.begin(), masks.end(),
                            [&](const QString& m) { return MatchesMask(entry, m); }))
                found << folder_ + entry;
        return found;
    }
    bool listed() const { return listed_; }
    // Whether a restore journal of a unit starting with `unitPrefix` is there.
    bool HasJournal(const QString& unitPrefix) const {
        if (!listed_)
            return true; // let the roll-forward look
        const QString head = RestoreJournalName(unitPrefix).chopped(4);
        const QString ext = RestoreJournalName(QString()).right(4);
        return std::any_of(names_.begin(), names_.end(), [&](const QString& entry) {
            return entry.size() >= head.size() + ext.size() && entry.startsWith(head, Qt::CaseInsensitive) &&
                   entry.endsWith(ext, Qt::CaseInsensitive);
        });
    }

private:
    QString folder_;
    QStringList names_;
    bool listed_ = false;
    bool dated_ = false;
    timespec modified_{}; // the folder's modification time before the listing
    timespec listedAt_{};
};

// The names of a folder: the last listing again while the folder has not changed since (a run goes over the
// years of one client folder after another), else a new one.
TFolderNames FolderNames(const QString& folder) {
    static std::mutex mutex;
    static std::optional<TFolderNames> last;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (last && last->folder() == IncludeSlash(folder) && last->Current())
            return *last;
    }
    TFolderNames fresh(folder);
    const std::lock_guard<std::mutex> guard(mutex);
    last = fresh;
    return fresh;
}

// Whether the year's sums are marked as not to be trusted: the mark under the name the program gives it, or
// one in other case among the folder's names.
bool SumsMarkedNow(const QString& buchPath, const TFolderNames& names) {
    const QFileInfo mark(SumsMarkPath(buchPath));
    struct stat st {};
    return ::stat(QFile::encodeName(mark.filePath()).constData(), &st) == 0 || names.Has(mark.fileName());
}

// The letter of a year table's kind in its file name.
QChar LetterOf(TTableKind kind) {
    switch (kind) {
    case TTableKind::Gliederung:
        return u'P';
    case TTableKind::Belegart:
        return u'R';
    case TTableKind::Konten:
        return u'O';
    default:
        return u'U';
    }
}

// Whether a table's file is as a replacement writes it, apart from its records: the header of a new table
// of its fields, then the `count` records its header counts and the end mark, nothing after them.
bool PlainFile(db::DbfFile& file, uint32_t count) {
    constexpr uint8_t kVersion = 0x03;   // the version byte of the tables the program makes
    constexpr int kDescriptorBytes = 32; // the header's head and each field's descriptor
    if (file.versionByte() != kVersion ||
        file.headerLength() != kDescriptorBytes * (int(file.fields().size()) + 1) + 1)
        return false;
    const uint64_t records = uint64_t(count) * uint64_t(file.recordLength());
    return file.CurrentStamp().size == uint64_t(file.headerLength()) + records + 1;
}
bool PlainFile(db::DbfFile& file) {
    return PlainFile(file, file.RecordCount());
}

// Whether a table of the current layout holds exactly `rows`, in order and as it would store them, and
// nothing else.
bool HoldsRows(db::DbfFile& file, const std::vector<TTableRow>& rows) {
    if (!PlainFile(file) || file.RecordCount() != rows.size())
        return false;
    QByteArray stored;
    if (file.ReadRecords(1, uint32_t(rows.size()), stored) != rows.size())
        return false;
    const int length = file.recordLength();
    const std::vector<db::FieldDef>& fields = file.fields();
    QByteArray record(length, ' ');
    try {
        for (size_t r = 0; r < rows.size(); ++r) {
            record.fill(' ');
            for (size_t i = 0; i < rows[r].size() && i < fields.size(); ++i) {
                const QByteArray bytes = file.Encode(int(i), rows[r][i]);
                std::memcpy(record.data() + fields[i].offset, bytes.constData(), size_t(bytes.size()));
            }
            if (std::memcmp(record.constData(), stored.constData() + qsizetype(r) * length, size_t(length)) !=
                0)
                return false;
        }
    } catch (const AppException&) {
        return false; // a value that does not fit: the replacement refuses it with its message
    }
    return true;
}

// The records of a small table of the current layout, read once. `plain`: the file is as a replacement
// writes it and holds no deleted record, so its records are the rows it would be written with.
struct TStoredTable {
    explicit TStoredTable(db::DbfFile& file) {
        const uint32_t counted = file.RecordCount();
        plain = PlainFile(file, counted);
        if (!plain)
            return;
        count = int(counted);
        plain = file.ReadRecords(1, counted, records) == counted;
        for (int i = 0; plain && i < count; ++i)
            plain = !db::DbfFile::IsDeleted(records.constData() + qsizetype(i) * file.recordLength());
    }
    QByteArray records;
    int count = 0;
    bool plain = false;
};

// The groups' counts of accounts as the account repair counts them, held by the stored group records.
bool GroupCountsStored(const db::DbfFile& glied, const TStoredTable& groups, const std::vector<int>& counts) {
    const int srec = glied.FieldIndex(QStringLiteral("SREC"));
    for (int i = 0; i < groups.count; ++i)
        if (srec < 0 || !HoldsAmount(glied, groups.records.constData() + qsizetype(i) * glied.recordLength(),
                                     srec, qint64(counts[size_t(i)]) * Money::kScale))
            return false;
    return true;
}

// The three small tables of a year as the repairs make them, in memory: groups, booking types, accounts.
struct TRepairedRows {
    std::vector<TTableRow> groups, types, accounts;
};

TRepairedRows RepairedRows(db::DbfFile& glied, db::DbfFile& beleg, db::DbfFile& konto,
                           const QString& folder) {
    TRepairedRows made;
    const TRowCopy groupCopy(glied, TTableKind::Gliederung);
    made.groups = ReadTableRows(glied, groupCopy);
    RepairAccountGroupRows(made.groups, groupCopy, folder);
    const TRowCopy typeCopy(beleg, TTableKind::Belegart);
    made.types = ReadTableRows(beleg, typeCopy);
    RepairBookingTypeRows(made.types, typeCopy, folder, YearOfYearFile(beleg.path()));
    const TRowCopy accountCopy(konto, TTableKind::Konten);
    made.accounts = ReadTableRows(konto, accountCopy);
    // the groups by number, each its first row; each counts its accounts
    const size_t gnr = size_t(groupCopy.Field("GNR")), srec = size_t(groupCopy.Field("SREC"));
    QHash<QString, uint32_t> groupOf;
    for (size_t i = 0; i < made.groups.size(); ++i)
        if (const QString number = made.groups[i][gnr].toString(); !groupOf.contains(number))
            groupOf.insert(number, uint32_t(i + 1));
    QHash<uint32_t, int> counts;
    RepairAccountRows(made.accounts, accountCopy, folder, groupOf, counts);
    for (size_t i = 0; i < made.groups.size(); ++i)
        made.groups[i][srec] = counts.value(uint32_t(i + 1), 0);
    return made;
}

// Whole records appended a batch at a time.
void AppendInBatches(db::DbfFile& built, const QByteArray& records) {
    constexpr qsizetype kBatchBytes = 1 << 20;
    const qsizetype batch =
        std::max<qsizetype>(built.recordLength(), kBatchBytes / built.recordLength() * built.recordLength());
    for (qsizetype at = 0; at < records.size(); at += batch)
        built.AppendRecords(records.mid(at, batch));
}

// What the bookings pass asks and tells on the way.
struct TPassContext {
    QString fnr;
    int year = 0;
    bool killReversals = false;
    std::function<void(int done, int total)> rows;
    std::function<bool(const QString& text, const QString& question)> askToCreate;
};

// The bookings as the pass leaves them: every record as it is to be stored, and whether any differs from
// the table.
struct TPassResult {
    QByteArray records; // the records of the new table, deletion flags included
    uint32_t count = 0;
    uint32_t tableCount = 0; // the records of the table as it was read
    bool changed = false;
    QStringList removed; // incomplete rows, as the message names them
    int removedCount = 0;
};

// The bookings pass over a table of the current layout: every row put right in memory, the sums added into
// the key tables.
TPassResult PassBookings(db::DbfFile& buch, TKeyTables& keys, const TPassContext& c) {
    TPassResult result;
    const QString& fnr = c.fnr;
    const int year = c.year;
    const bool killReversals = c.killReversals;
    TRawBooking row(buch);
    const TBuchFields f(row);
    const QByteArray currency = YearCurrency(year).toLatin1();
    const int length = buch.recordLength();
    const uint32_t count = buch.RecordCount();
    const int total = int(count);
    result.tableCount = count;
    result.records.reserve(qsizetype(total) * length);
    QByteArray current(length, ' ');
    uint32_t written = 0;
    int group = 1;
    int seen = 0;
    db::RecordScan scan(buch);
    scan.UseCount(count); // the table is held exclusively: its count stays
    for (scan.Start(); scan.Next();) {
        if (c.rows && (++seen % 256 == 0 || seen == total))
            c.rows(seen, total);
        std::memcpy(current.data(), scan.record(), size_t(length));
        current[0] = ' ';
        row.Point(current.data(), scan.recno());
        const int bm1Read = row.Int(f.BM1);
        if (killReversals && bm1Read > 97)
            continue;
        if (row.Is(f.BMZ, '#') || (!row.Blank(f.BM1) && bm1Read == 21) || row.Blank(f.KNR) ||
            row.Blank(f.BBA) || row.Blank(f.BDA)) {
            if (result.removedCount++ < kRemovedListed)
                result.removed << RowLine(row, f);
            continue;
        }
        const uint32_t recno = written + 1; // the row's number in the packed table
        const char m = row.First(f.BMM), z = row.First(f.BSZ);
        const auto bda = row.Date(f.BDA);
        // the row's codes and keys
        char number[16];
        if (row.Blank(f.JAHR))
            row.SetText(f.JAHR, RightAlignedBytes(bda.year, 4, number));
        const int knrNumber = WholeNumber(row.Text(f.KNR));
        char knrBytes[16];
        const QByteArrayView knr = RightAlignedBytes(knrNumber, 4, knrBytes);
        row.SetText(f.KNR, knr);
        {
            char chron[12];
            std::memcpy(chron, row.Text(f.BDA).data(), 8);
            const QByteArrayView bbn = row.Text(f.BBN);
            const qsizetype n = std::min<qsizetype>(bbn.size(), 4);
            std::memcpy(chron + 8, bbn.data(), size_t(n));
            row.SetText(f.CHRON, QByteArrayView(chron, 8 + n));
        }
        if (row.Blank(f.BM2))
            row.SetInt(f.BM2, 0);
        if (row.Blank(f.BM3))
            row.SetInt(f.BM3, 0);
        if (row.Blank(f.BEA))
            row.SetText(f.BEA, '5');
        if (row.Blank(f.BART))
            row.SetText(f.BART, 'P');
        {
            const QByteArrayView bmo = row.Text(f.BMO);
            const int month = bmo.trimmed().isEmpty() ? bda.month : WholeNumber(bmo);
            row.SetText(f.BMO, RightAlignedBytes(std::max(month, bda.month), 2, number));
        }
        // the account
        TPassAccount* account = keys.Account(knr);
        if (account == nullptr &&
            c.askToCreate(QStringLiteral("Mand. %1 Jahr %2 - Konto %3 ist nicht vorhanden")
                              .arg(fnr)
                              .arg(year)
                              .arg(QString::fromLatin1(knr.data(), knr.size())),
                          QStringLiteral("Soll das Konto aus der Buchungsdatei heraus angelegt werden")))
            account = keys.CreateAccount(knr.toByteArray(), row.String(f.BART), row.String(f.KMS),
                                         row.String(f.BSZ), row.String(f.BEA));
        if (account != nullptr) {
            if (knrNumber == kKtoSplit) {
                if (bm1Read < 98)
                    row.SetInt(f.BM1, 10);
                row.SetAmount(f.BBR, row.Amount(f.BST));
                row.SetText(f.BEA, '5');
                if (!row.Amount(f.BST).IsZero() && m == 'A' && z == 0)
                    row.SetText(f.BSZ, 'V');
            } else if (knrNumber == kKtoUStPaid) {
                if (row.Amount(f.BNE).IsZero())
                    row.SetAmount(f.BNE, row.Amount(f.BBR) - row.Amount(f.BST));
                row.SetText(f.BART, 'A');
            } else {
                if (!row.Is(f.BART, 'S'))
                    row.SetText(f.BART, account->KART);
                row.SetText(f.KMS, account->KMS);
                row.SetText(f.BEA, account->KEA);
                row.SetInt(f.BM2, account->KVS);
            }
        }
        // the marker
        switch (row.Int(f.BM1)) {
        case 0:
            row.SetText(f.BZZ, '-');
            group = int(recno);
            break;
        case 10:
            row.SetText(f.BZZ, '=');
            group = int(recno);
            break;
        case 11:
            row.SetText(f.BZZ, '+');
            row.SetAmount(f.BBR_SPL, Money());
            break;
        case 20: {
            const Money bst = row.Amount(f.BST), bst1 = row.Amount(f.BST_1);
            if (bst < bst1) {
                row.SetAmount(f.BST, bst1);
                row.SetAmount(f.BST_1, bst);
            }
            row.SetInt(f.BM1, 0);
            row.SetText(f.BZZ, '-');
            break;
        }
        default:
            break;
        }
        // income and expense columns
        const Money spl = row.Amount(f.BBR_SPL);
        Money h1, h2;
        if (knrNumber == kKtoSplit) {
            if (m == 'A')
                h2 = spl;
            else if (m == 'E')
                h1 = spl;
        } else {
            switch (row.First(f.BEA)) {
            case '0':
                h1 = spl;
                row.SetText(f.BSZ, QByteArrayView());
                row.SetText(f.KMS, QByteArrayView());
                break;
            case '1':
            case '6':
            case '7':
                h1 = spl;
                break;
            case '5':
                row.SetText(f.BSZ, QByteArrayView());
                row.SetText(f.KMS, QByteArrayView());
                if (m == 'A')
                    h2 = -spl;
                else if (m == 'E')
                    h1 = spl;
                break;
            case '2':
            case '3':
            case '4':
                if (z == 0 || z == 'U')
                    row.SetText(f.BSZ, 'V');
                h2 = spl;
                break;
            default:
                break;
            }
        }
        row.SetAmount(f.BBR_H1, h1, f.BBR_SPL);
        row.SetAmount(f.BBR_H2, h2, f.BBR_SPL);
        // the deductible tax of self-assessed rows
        const QByteArrayView bszText = row.Text(f.BSZ).trimmed();
        const char bsz = bszText.size() == 1 ? bszText[0] : 0; // 0: none of the one-letter kinds
        if (bsz == 'X' && row.Amount(f.BST_1).IsZero())
            row.SetAmount(f.BST_1, row.Amount(f.BST), f.BST);
        if (bsz != 'W' && bsz != 'X' && bsz != 'Y' && bsz != 'Z')
            row.SetAmount(f.BST_1, Money());
        // the booking type; the currency of the year, or of the booking type
        const QByteArrayView bba = row.Text(f.BBA);
        TPassType* type = keys.Type(bba);
        if (type == nullptr &&
            c.askToCreate(QStringLiteral("Mand. %1 Jahr %2 - Belegkreis %3 ist nicht vorhanden")
                              .arg(fnr)
                              .arg(year)
                              .arg(row.String(f.BBA)),
                          QStringLiteral("Soll der Belegkreis aus der Buchungsdatei heraus angelegt werden")))
            type = keys.CreateType(bba.toByteArray(), year);
        row.SetText(f.BFWC, type != nullptr && !type->AFWC.isEmpty() ? type->AFWC : currency);
        if (type != nullptr) {
            type->net += h1 - h2;
            ++type->count;
        }
        // The account's sums from the row as it is written, as a posting adds them: the tax sum is the
        // sum of BST.
        if (account != nullptr) {
            ++account->count;
            account->BBR += row.Amount(f.BBR);
            account->BNE += row.Amount(f.BNE);
            account->BST += row.Amount(f.BST);
            if (row.Int(f.BM1) != 99) {
                const QByteArrayView text = row.Text(f.BTE);
                account->kteLength = int(std::min<qsizetype>(text.size(), qsizetype(account->KTE.size())));
                std::memcpy(account->KTE.data(), text.data(), size_t(account->kteLength));
            }
        }
        // running number and group
        row.SetInt(f.REC_NO, int(recno));
        row.SetInt(f.REC, group);
        result.changed = result.changed || scan.recno() != written + 1 ||
                         std::memcmp(current.constData(), scan.record(), size_t(length)) != 0;
        result.records.append(current);
        ++written;
    }
    result.count = written;
    result.changed = result.changed || written != uint32_t(total);
    return result;
}

} // namespace

TReorg::TReorg(TReorgSelector selector, TReorgHooks hooks)
    : selector_(std::move(selector)), hooks_(std::move(hooks)) {}

void TReorg::Step(TReorgStep step, TReorgMarker marker, const QString& file) const {
    if (hooks_.step)
        hooks_.step(step, marker, file);
}

bool TReorg::Ask(const QString& question) const {
    if (hooks_.ask)
        return hooks_.ask(question);
    ui::MessageRequest r;
    r.type = ui::MsgType::Confirmation;
    r.text = question;
    r.buttons = ui::BtnYes | ui::BtnNo;
    return ui::ShowMessage(r) == ui::BtnYes;
}

bool TReorg::AskToCreate(const QString& text, const QString& question) {
    if (refusals_.contains(text))
        return false;
    if (Ask(MissingQuestion(text, question)))
        return true;
    refusals_ << text;
    return false;
}

void TReorg::Tell(const QString& text) const {
    if (hooks_.tell)
        hooks_.tell(text);
    else
        ui::ShowInfoBox(text);
}

void TReorg::DeleteTempFiles(const QString& clientFolder, const QString& fnr) {
    Step(TReorgStep::TempFiles, TReorgMarker::Running);
    // The program's temporary names: "$$" names of its temporary folder (the reservation without extension
    // too), the private tables "_TMP_<host>_<pid>" and the old masks of the client folder.
    const QStringList tempMasks{QStringLiteral("$$*")};
    const QStringList clientMasks{QStringLiteral("$$*"), QStringLiteral("_???.DBF"), QStringLiteral("_TMP_*"),
                                  QStringLiteral("B%1????.DBF").arg(fnr)};
    std::optional<QSet<QString>> held; // looked up once, and only when there is a file to delete
    QStringList failed;
    const auto clean = [&](const QString& folder, const QStringList& masks) {
        if (folder.isEmpty())
            return;
        const QString where = sys::FindPathNoCase(folder);
        TFolderNames names = FolderNames(where);
        if (!names.listed())
            return; // no folder
        // Restores cut short are completed first; the files of one still running stay.
        const bool journals = names.HasJournal(QString());
        if (journals) {
            RollForwardRestores(where);
            names = TFolderNames(where);
        }
        const QSet<QString> journalled = journals ? FilesOfRestoreJournals(where) : QSet<QString>();
        for (const QString& match : names.Matching(masks)) {
            const QFileInfo file(match);
            if (!file.isFile() || journalled.contains(file.fileName()))
                continue;
            const QString path = file.absoluteFilePath();
            // A file just made may be another workstation's, between taking its name and opening it.
            if (file.lastModified().secsTo(QDateTime::currentDateTime()) < kYoungSeconds)
                continue;
            if (!held)
                held = FilesHeldByProcesses();
            if (held->contains(file.canonicalFilePath()) || OwnerRuns(file.fileName()))
                continue;
            if (file.suffix().compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0 && TableInUse(path))
                continue;
            if (!QFile::remove(path) && QFileInfo::exists(path))
                failed << path;
        }
    };
    if (!tempFolderDone_) {
        clean(selector_.tempFolder, tempMasks);
        tempFolderDone_ = allClients_;
    }
    clean(clientFolder, clientMasks);
    for (const QString& path : failed)
        ui::ShowErrorBox(QStringLiteral("Datei '%1' konnte nicht gelöscht werden").arg(path));
    Step(TReorgStep::TempFiles, TReorgMarker::Done);
}

bool TReorg::ReorganiseYear(const QString& fnr, const QString& clientFolder, int year, bool killReversals) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(clientFolder));
    // a restore of the year cut short is completed before the year is worked on
    TFolderNames names = FolderNames(folder);
    const QString bookingsName = BuildClientYearFileName(fnr, year, u'U'); // the others differ in the letter
    if (const QString unit = bookingsName.left(7); names.HasJournal(unit)) {
        RollForwardRestores(folder, unit);
        names = TFolderNames(folder);
    }
    const std::array<TTableKind, 4> kinds{TTableKind::Gliederung, TTableKind::Belegart, TTableKind::Konten,
                                          TTableKind::Buchungen};
    std::array<QString, 4> paths;
    for (size_t i = 0; i < kinds.size(); ++i) {
        QString name = bookingsName;
        name[7] = LetterOf(kinds[i]);
        paths[i] = names.Path(name);
        if (!names.Has(name))
            RaiseError(ErrorKind::NotFound, QStringLiteral("Datei (%1) konnte nicht geöffnet werden")
                                                .arg(QFileInfo(paths[i]).fileName()));
    }
    // Every table of the year is held from the first read until the last write: a table in use elsewhere
    // skips the year.
    std::array<std::unique_ptr<db::DbfFile>, 4> tables;
    for (size_t i = 0; i < kinds.size(); ++i) {
        try {
            tables[i] = db::DbfFile::Open(paths[i], db::OpenMode::Exclusive);
        } catch (const AppException& e) {
            if (e.kind() != ErrorKind::InUse)
                throw;
            Tell(QStringLiteral("Mand. %1 Jahr %2 wird übersprungen:\r\ndie Datei '%3' ist in Gebrauch.")
                     .arg(fnr)
                     .arg(year)
                     .arg(paths[i]));
            return false;
        }
    }
    // A table of an older layout takes the current one first; its old file stays as ".OLD".
    bool bookingsKept = false;
    InstallIndexTags();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (!InCurrentLayout(*tables[i], kinds[i])) {
            tables[i] = BringIntoCurrentLayout(std::move(tables[i]), kinds[i], spareOld_);
            bookingsKept = bookingsKept || kinds[i] == TTableKind::Buchungen;
        }
    db::DbfFile &glied = *tables[0], &beleg = *tables[1], &konto = *tables[2], &buch = *tables[3];
    const QString buchPath = buch.path();

    // What the repairs and the pass make of the year, in memory; nothing is written before it is known. The
    // three small tables are judged on their stored records first; only when the repairs would change one of
    // them, or the pass its sums, are all three repaired as rows.
    const TStoredTable storedGroups(glied), storedTypes(beleg), storedAccounts(konto);
    Step(TReorgStep::Groups, TReorgMarker::Running, QFileInfo(glied.path()).fileName());
    QHash<QByteArray, int> groupNumbers;
    bool kept = storedGroups.plain && GroupRecordsKept(glied, storedGroups.records.constData(),
                                                       storedGroups.count, folder, groupNumbers);
    Step(TReorgStep::Groups, TReorgMarker::Done, QFileInfo(glied.path()).fileName());
    Step(TReorgStep::Types, TReorgMarker::Running, QFileInfo(beleg.path()).fileName());
    kept = kept && storedTypes.plain &&
           BookingTypeRecordsKept(beleg, storedTypes.records.constData(), storedTypes.count,
                                  YearOfYearFile(beleg.path()));
    Step(TReorgStep::Types, TReorgMarker::Done, QFileInfo(beleg.path()).fileName());
    Step(TReorgStep::Accounts, TReorgMarker::Running, QFileInfo(konto.path()).fileName());
    std::vector<int> groupCounts(size_t(storedGroups.count), 0);
    kept = kept && storedAccounts.plain &&
           AccountRecordsKept(konto, storedAccounts.records.constData(), storedAccounts.count, folder,
                              groupNumbers, groupCounts);
    std::optional<TRepairedRows> made;
    if (!kept)
        made = RepairedRows(glied, beleg, konto, folder);
    Step(TReorgStep::Accounts, TReorgMarker::Done, QFileInfo(konto.path()).fileName());

    Step(TReorgStep::Bookings, TReorgMarker::Running, QFileInfo(buchPath).fileName());
    TKeyTables keys(konto, beleg);
    if (made)
        keys.TakeRows(made->accounts, made->types);
    else
        keys.TakeStored(storedAccounts.records.constData(), size_t(storedAccounts.count),
                        storedTypes.records.constData(), size_t(storedTypes.count));
    const TPassResult pass = PassBookings(
        buch, keys,
        {fnr, year, killReversals, hooks_.rows,
         [this](const QString& text, const QString& question) { return AskToCreate(text, question); }});
    // Only a table that differs from what the run made of it is replaced.
    std::array<bool, 4> right{true, true, true, !pass.changed && PlainFile(buch, pass.tableCount)};
    if (!made && !(keys.SumsStored(storedAccounts.records.constData(), storedTypes.records.constData(),
                                   buch.codePage()) &&
                   GroupCountsStored(glied, storedGroups, groupCounts)))
        made = RepairedRows(glied, beleg, konto, folder); // row for row the stored records
    if (made) {
        keys.WriteSums(made->accounts, made->types, buch.codePage());
        right[0] = HoldsRows(glied, made->groups);
        right[1] = HoldsRows(beleg, made->types);
        right[2] = HoldsRows(konto, made->accounts);
    }
    const bool rewrite = std::find(right.begin(), right.end(), false) != right.end();
    const bool markedBefore = SumsMarkedNow(buchPath, names);
    // From the first write until the last sum is written the year's sums are not to be trusted.
    if (rewrite && !markedBefore)
        MarkSumsOpen(buchPath, TSumsMarkScope::SumsOnly); // the run leaves every BSA as it finds it
    const std::array<const std::vector<TTableRow>*, 3> rows{
        made ? &made->groups : nullptr, made ? &made->types : nullptr, made ? &made->accounts : nullptr};
    // the records as read above, where they are the table's
    const std::array<const QByteArray*, 4> read{storedGroups.plain ? &storedGroups.records : nullptr,
                                                storedTypes.plain ? &storedTypes.records : nullptr,
                                                storedAccounts.plain ? &storedAccounts.records : nullptr,
                                                right[3] ? &pass.records : nullptr};
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (right[i]) {
            if (!tables[i]->IndexMatches(read[i]))
                tables[i]->RebuildIndex();
            continue;
        }
        db::ReplaceOptions options;
        if (kinds[i] == TTableKind::Buchungen) {
            // the file before the run, whatever happens to it now; a restore's ".OLD" stays when spared
            options.keepOld =
                !bookingsKept &&
                !(spareOld_ && QFileInfo::exists(sys::FindPathNoCase(db::OldCopyPath(buchPath))));
            db::ReplaceTable(
                std::move(tables[i]), CurrentFields(kinds[i]),
                [&pass](db::DbfFile&, db::DbfFile& built) {
                    AppendInBatches(built, pass.records);
                    return pass.count;
                },
                options);
        } else {
            options.keepOld = false; // an older layout was kept when it was brought up to date
            const std::vector<TTableRow>& repaired = *rows[i];
            db::ReplaceTable(
                std::move(tables[i]), CurrentFields(kinds[i]),
                [&repaired](db::DbfFile&, db::DbfFile& built) {
                    for (const TTableRow& row : repaired)
                        built.Append(row);
                    return uint32_t(repaired.size());
                },
                options);
        }
    }
    if (rewrite || markedBefore)
        MarkSumsWritten(buchPath);
    for (auto& table : tables)
        table.reset();
    if (pass.removedCount > 0) {
        QString text = CountBuchText(pass.removedCount, QStringLiteral("entfernt (unvollständig)"));
        text += QStringLiteral("\r\n\r\n") + pass.removed.join(QStringLiteral("\r\n"));
        if (pass.removedCount > kRemovedListed)
            text += QStringLiteral("\r\n...");
        text += QStringLiteral("\r\n\r\nDie bisherige Buchungsdatei bleibt als '%1' erhalten.")
                    .arg(QFileInfo(db::OldCopyPath(buchPath)).fileName());
        Tell(text);
    }
    if (hooks_.rows)
        hooks_.rows(0, 0);
    Step(TReorgStep::Bookings, TReorgMarker::Done, QFileInfo(buchPath).fileName());
    return true;
}

bool TReorg::ClientRun(bool allYears, bool killReversals) {
    const TReorgClient client = selector_.current();
    if (client.fnr.isEmpty() || client.years.isEmpty())
        return true;
    DeleteTempFiles(client.folder, client.fnr);
    bool complete = true;
    if (!allYears) {
        if (hooks_.year)
            hooks_.year(client.year);
        return ReorganiseYear(client.fnr, client.folder, client.year, killReversals);
    }
    // the year chosen before is chosen again however the run ends
    const int chosen = client.year;
    const ScopeGuard giveBack([this, chosen] {
        if (selector_.selectYear)
            selector_.selectYear(chosen);
    });
    for (qsizetype i = client.years.size() - 1; i >= 0; --i) {
        const int year = client.years[i];
        if (selector_.selectYear)
            selector_.selectYear(year);
        if (hooks_.year)
            hooks_.year(year);
        for (TReorgStep s :
             {TReorgStep::Groups, TReorgStep::Types, TReorgStep::Accounts, TReorgStep::Bookings})
            Step(s, TReorgMarker::Hidden);
        if (!ReorganiseYear(client.fnr, client.folder, year, killReversals))
            complete = false;
        if (!Running())
            return false;
    }
    return complete;
}

bool TReorg::Run(int kind, bool allYears, bool killReversals) {
    if (kind != ReorgAllClients)
        return ClientRun(allYears && kind != ReorgReversals, killReversals) && Running();
    Step(TReorgStep::Master, TReorgMarker::Running);
    if (selector_.updateMaster)
        selector_.updateMaster();
    else
        UpdateMandMaster(selector_.dataFolder, QString());
    Step(TReorgStep::Master, TReorgMarker::Done);
    bool complete = true;
    // The temporary folder is the same for every client: its files are looked at once, with the first.
    allClients_ = true;
    const ScopeGuard runOver([this] { allClients_ = tempFolderDone_ = false; });
    for (int i = 0; i < selector_.clientCount; ++i) {
        if (selector_.selectClient)
            selector_.selectClient(i);
        if (hooks_.client)
            hooks_.client(i, selector_.clientCount);
        // Reversed bookings stay: deleting them for every client would pass every client's password.
        if (!ClientRun(true, false))
            complete = false;
        if (!Running())
            return false;
    }
    if (complete)
        RecordRunningVersion();
    return complete;
}
