/*
 * Reads and changes fields of year-table records in their stored bytes. The free functions take
 * any record of a table, while TRawBooking works on the record last given to Point, which must
 * come before any field access. SetAmount and SetInt reach Put only when the stored value differs,
 * and unreadable bytes end in Refuse, which raises.
 */
#include "yearend/RawBooking.h"

#include "platform/base/AppException.h"

#include <QDate>

QByteArray StoredText(const db::DbfFile& file, int field, const QVariant& value) {
    QByteArray bytes = file.EncodeText(value.toString());
    bytes.truncate(file.fields()[size_t(field)].width);
    // Trimmed after the cut, which can expose a blank: "ABC DE" in width 4 becomes "ABC ", then
    // "ABC".
    while (bytes.endsWith(' '))
        bytes.chop(1);
    return bytes;
}

QByteArrayView StoredBytes(const db::DbfFile& file, const char* record, int field) {
    const db::FieldDef& d = file.fields()[size_t(field)];
    QByteArrayView t(record + d.offset, d.width);
    while (!t.isEmpty() && (t.back() == ' ' || t.back() == '\0'))
        t.chop(1);
    return t;
}

bool HoldsAmount(const db::DbfFile& file, const char* record, int field, qint64 scaled) {
    const db::FieldDef& d = file.fields()[size_t(field)];
    return db::HoldsScaled(record + d.offset, d.width, d.decimals, scaled);
}

TRawBooking::TRawBooking(const db::DbfFile& file)
    : file_(file), fields_(file.fields()), zeros_(fields_.size()) {
    for (size_t i = 0; i < fields_.size(); ++i) {
        const db::FieldDef& d = fields_[i];
        char bytes[32];
        // Other fields keep an empty entry, for which HoldsZero answers false, so their value is
        // decoded instead.
        if ((d.type == 'N' || d.type == 'F') && d.width <= int(sizeof bytes) &&
            db::WriteScaled(0, d.width, d.decimals, bytes))
            zeros_[i] = QByteArray(bytes, d.width);
    }
}

TRawBooking::TYearMonth TRawBooking::Date(int f) const {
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
    // Days 1 to 28 exist in every month, so 20240215 skips the calendar check; 20230229 goes to
    // QDate and is refused.
    const bool plain = d.year > 0 && d.month >= 1 && d.month <= 12 && day >= 1 && day <= 28;
    if (!plain && !QDate::isValid(d.year, d.month, day))
        Refuse(f);
    return d;
}

void TRawBooking::Put(int f, const QVariant& value) {
    const QByteArray bytes = file_.Encode(f, value);
    std::memcpy(rec_ + fields_[size_t(f)].offset, bytes.constData(), size_t(bytes.size()));
    // Without this, Fixed would keep answering the value cached from the old bytes.
    Forget(f);
}

void TRawBooking::Refuse(int f) const {
    RaiseError(QStringLiteral("Fehler in Datensatz-Nr.: %1\n(Feld %2: '%3')")
                   .arg(recno_)
                   .arg(fields_[size_t(f)].name, String(f)));
}
