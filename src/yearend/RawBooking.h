#pragma once

#include "platform/base/Money.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "yearend/TableStructure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// Records of the year tables read and compared as stored, without decoding a whole row: what the
// reorganisation's passes need to leave a row that is right byte for byte as it is.

// The whole number of a text as QByteArrayView::toInt reads it (0 when it is none), digits alone the short
// way.
inline int WholeNumber(QByteArrayView text) {
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return int(text.toInt());
    int n = 0;
    for (const char c : text)
        n = n * 10 + (c - '0');
    return n;
}

// A text value as a table stores it: in its code page, cut to the field, trailing blanks left out.
QByteArray StoredText(const db::DbfFile& file, int field, const QVariant& value);

// A field's bytes without its trailing blanks.
QByteArrayView StoredBytes(const db::DbfFile& file, const char* record, int field);

// Whether a number field of a record holds the amount (in 1/10000) as the table writes it.
bool HoldsAmount(const db::DbfFile& file, const char* record, int field, qint64 scaled);

// A bookings record in the current layout, read and changed as stored. A value is written only where it
// differs from what the record holds, so a row that is right passes unchanged.
class TRawBooking {
public:
    explicit TRawBooking(const db::DbfFile& file);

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
    TYearMonth Date(int f) const;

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
    void Put(int f, const QVariant& value);
    void Forget(int f) {
        if (f < kDecodedFields)
            decoded_ &= ~(uint64_t(1) << f);
    }
    [[noreturn]] void Refuse(int f) const;

    // Whether the `n` bytes at `a` and `b` are the same; for a field's few bytes without a call.
    static bool SameBytes(const char* a, const char* b, size_t n) {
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
