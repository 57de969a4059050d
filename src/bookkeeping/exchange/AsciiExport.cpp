#include "bookkeeping/exchange/AsciiExport.h"

#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"
#include "platform/db/KeyIndex.h"
#include "platform/db/RecordScan.h"
#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace {

const std::vector<TAsciiField> kBookingFields = {
    {"JAHR", "Belegjahr"},
    {"KNR", "Kontonummer"},
    {"BBA", "Belegkreis"},
    {"BZZ", "Buchungsartzeichen"},
    {"BBN", "Belegnummer"},
    {"BDA", "Belegdatum"},
    {"BBD", "Rechnungsdatum"},
    {"BMO", "USt-Monat"},
    {"CHRON", "Chronologisch (Index)"},
    {"BTE", "Buchungstext 1.Zeile"},
    {"BTE_2", "Buchungstext 2.Zeile"},
    {"BBR", "Bruttobetrag"},
    {"BST", "Steuer"},
    {"BST_1", "Vorsteuerbetrag bei IG"},
    {"BNE", "Nettobetrag"},
    {"BBR_H1", "Hilfsbetrag Einnahme"},
    {"BBR_H2", "Hilfsbetrag Ausgabe"},
    {"BBR_SPL", "Splittbetrag brutto"},
    {"BSA", "Saldo Belegkreis"},
    {"KMS", "USt-Schlüssel 0-9"},
    {"PROZ", "USt-Prozent"},
    {"BSZ", "Steuerzeichen U,V,E,W,X,Y,Z"},
    {"BMZ", "Merker Umstellung"},
    {"BEA", "Buchungsart 0-7"},
    {"BART", "Buchungsart E,A,I,K,L,P"},
    {"BFWC", "Währung"},
    {"BMM", "Steuerung Privatkonto"},
    {"UID", "UID-Nummer"},
    {"REC", "Record Nr Splitt"},
    {"REC_NO", "Record Nr"},
    {"BM1", "Buchungsmerker Storno"},
    {"BM2", "Steuerzeichen für Sonder-Vorsteuer"},
    {"BM3", "leer"},
};

const std::vector<TAsciiField> kAccountFields = {
    {"KNR", "Kontonummer"},
    {"KBE", "Kontobezeichnung"},
    {"KART", "Interne Kontoart  A,E,I,K,L,P"},
    {"KMS", "Steuer-Zeichen =-9"},
    {"KSZ", "Umsatzsteuerschlüssel U,V,E,W,X,Y,Z"},
    {"KVS", "Steuerz. für Sonder-Vorsteuer"},
    {"KEA", "Kontoart 0 - 7"},
    {"GNR", "Gliederungsnummer"},
    {"KKZ", "Kennzahl für ESt-Beilage"},
    {"KBR", "Zähler - Bruttobetrag"},
    {"KNE", "Zähler - Nettobetrag"},
    {"KST", "Zähler - Steuerbetrag"},
    {"KBR_H", "Hilfssumme - Bruttobetrag"},
    {"KNE_H", "Hilfssumme - Nettobetrag"},
    {"KST_H", "Hilfssumme - Steuerbetrag"},
    {"KTE", "Vorschlag Buchungstext"},
    {"KBR_VOR", "Vorschlag Buchungsbetrag"},
    {"KM1", "Steuerung für Getränkesteuer"},
    {"KM2", "Vorgabe für Kontoart 5"},
    {"KKU", "Getränkest. mit/ohne Bedien."},
    {"KL1", "Tabstop auf Rechnungsdatum"},
    {"KL2", "Tabstopp auf Ust-%"},
    {"KL3", "Frei"},
    {"SDEL", "Konto-Löschbar  .F. = Ja"},
    {"SREC", "Anzahl der Buchungen"},
};

const QHash<QString, QString>& FieldTypes() {
    static const QHash<QString, QString> types = [] {
        const std::pair<const char*, std::vector<const char*>> table[] = {
            {"CHAR ( 1)",
             {"BZZ", "KMS", "BSZ", "BMZ", "BEA", "BART", "BMM", "KART", "KSZ", "KVS", "KEA", "KM1", "KM2"}},
            {"CHAR ( 2)", {"BBA", "BMO"}},
            {"CHAR ( 3)", {"BFWC", "GNR"}},
            {"CHAR ( 4)", {"JAHR", "KNR", "BBN", "KKZ"}},
            {"CHAR (12)", {"CHRON"}},
            {"CHAR (14)", {"UID"}},
            {"CHAR (30)", {"BTE", "BTE_2", "KTE"}},
            {"CHAR (40)", {"KBE"}},
            {"DATE", {"BDA", "BBD"}},
            {"NUM (15,2)",
             {"BBR", "BNE", "BBR_H1", "BBR_H2", "BBR_SPL", "BSA", "KBR", "KNE", "KST", "KBR_H", "KNE_H",
              "KST_H", "KBR_VOR"}},
            {"NUM (15,4)", {"BST", "BST_1"}},
            {"NUM ( 6,2)", {"PROZ"}},
            {"NUM ( 6,0)", {"REC_NO"}},
            {"NUM ( 5,0)", {"REC", "SREC", "BREF", "REFER"}},
            {"NUM ( 2,0)", {"BM1"}},
            {"NUM ( 1,0)", {"BM2", "BM3"}},
            {"BOOL", {"KKU", "KL1", "KL2", "KL3", "SDEL"}},
        };
        QHash<QString, QString> map;
        for (const auto& [type, columns] : table)
            for (const char* column : columns)
                map.insert(QString::fromLatin1(column), QString::fromLatin1(type));
        return map;
    }();
    return types;
}

QString Bracketed(const QString& text, int width) {
    return QStringLiteral("[%1]").arg(text).leftJustified(width);
}

// A text field as the receiver reads it back: quoted when asked for, or when it would otherwise break the
// line into other fields or lines.
QString TextValue(const QString& text, const TAsciiOptions& o) {
    const bool needsQuotes =
        text.contains(o.separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!o.quoteTexts && !needsQuotes)
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString FieldValue(const db::DbfFile& file, const char* raw, int field, const TAsciiOptions& o) {
    const db::FieldDef& def = file.fields()[size_t(field)];
    switch (def.type) {
    case 'C':
        return TextValue(file.Value(raw, field).toString(), o);
    case 'L':
        return file.Value(raw, field).toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case 'D': {
        const QDate date = file.Value(raw, field).toDate();
        return date.isValid() ? txt::FormatDateTime(txt::UserSettings().shortDateFormat, date.startOfDay())
                              : QString();
    }
    default: {
        const QByteArrayView text = file.RawView(raw, field);
        const Money value = text.isEmpty() ? Money() : Money::FromDecimalText(QString::fromLatin1(text));
        if (def.decimals == 0)
            return QString::number(value.Scaled() / Money::kScale);
        txt::FormatSettings fs = txt::UserSettings();
        fs.decimalSeparator = o.decimal;
        return txt::FormatCurr(QStringLiteral("##########0.00"), value, fs);
    }
    }
}

// What each byte of a text column turns into in the export, worked out once from the table's code page:
// its Windows-1252 byte, and whether it makes the text quoted or is the quote itself.
struct TTextBytes {
    enum : unsigned char { kPlain = 0, kBreaks = 1, kQuote = 2, kOther = 4 };
    char out[256] = {};
    unsigned char kind[256] = {}; // kBreaks | kQuote, or kOther for a byte not read as one character

    TTextBytes(const db::DbfFile& file, const TAsciiOptions& o) {
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString decoded = file.DecodeText(&byte, 1);
            const QByteArray encoded = settings::ToCp1252(decoded);
            if (decoded.size() != 1 || encoded.size() != 1) {
                kind[b] = kOther;
                continue;
            }
            out[b] = encoded[0];
            const QChar c = decoded[0];
            if (c == o.separator || c == u'\r' || c == u'\n')
                kind[b] = kBreaks;
            else if (c == u'"')
                kind[b] = kBreaks | kQuote;
        }
    }
};

// What the stored bytes of a short column (a date, a month) gave, by those bytes: a year holds a few hundred
// of them, so each is decoded and formatted once. Bounded, so that odd data never makes it grow.
class TTextsByBytes {
public:
    template <typename Make> const QByteArray& Of(QByteArrayView stored, Make&& make) {
        if (stored.size() > 8) {
            other_ = make();
            return other_;
        }
        quint64 key = 0;
        std::memcpy(&key, stored.data(), size_t(stored.size()));
        if (const auto it = texts_.find(key); it != texts_.end())
            return it->second;
        if (texts_.size() >= kMost)
            texts_.clear();
        return texts_.emplace(key, make()).first->second;
    }

private:
    static constexpr size_t kMost = 4096;
    std::unordered_map<quint64, QByteArray> texts_;
    QByteArray other_; // the text of a wider column
};

// Bytes not yet written, filled through a pointer: the fields of a year go in without a call per byte.
class TBuffer {
public:
    explicit TBuffer(qsizetype capacity) : bytes_(capacity, '\0') {}

    // Room for `n` more bytes, valid until the next call; Used() tells where the written bytes end.
    char* Room(qsizetype n) {
        if (used_ + n > bytes_.size())
            bytes_.resize(std::max(bytes_.size() * 2, used_ + n));
        return bytes_.data() + used_;
    }
    void Used(const char* end) { used_ = end - bytes_.constData(); }
    void Append(QByteArrayView bytes) {
        char* p = Room(bytes.size());
        std::memcpy(p, bytes.data(), size_t(bytes.size()));
        Used(p + bytes.size());
    }
    qsizetype size() const { return used_; }
    void Cut(qsizetype size) { used_ = size; }
    const char* data() const { return bytes_.constData(); }

private:
    QByteArray bytes_;
    qsizetype used_ = 0;
};

// One column of the export: appends the value of a record's field in Windows-1252, the same bytes
// FieldValue gives, by short paths for the forms this program stores.
class TColumn {
public:
    TColumn(const db::DbfFile& file, int field, const TAsciiOptions& o, const TTextBytes& textBytes)
        : file_(file), def_(file.fields()[size_t(field)]), field_(field), o_(o), textBytes_(textBytes),
          decimal_(settings::ToCp1252(QString(o.decimal))), wide_(def_.offset + def_.width >= 16) {}

    void Append(const char* record, TBuffer& out) {
        switch (def_.type) {
        case 'C':
            return AppendText(record, out);
        case 'D':
            out.Append(
                dates_.Of(QByteArrayView(record + def_.offset, def_.width), [&] { return Slow(record); }));
            return;
        case 'N':
        case 'F': {
            qint64 scaled = 0;
            const char* p = record + def_.offset;
            // all bytes at once where the record holds 16 up to the field's end
            if (wide_ ? db::FixedScaled16(p, def_.width, def_.decimals, scaled)
                      : db::FixedScaled(p, def_.width, def_.decimals, scaled))
                return AppendAmount(scaled, out);
            if (db::IsBlankField(record + def_.offset, def_.width))
                return AppendAmount(0, out);
            out.Append(Slow(record));
            return;
        }
        default:
            out.Append(Slow(record));
        }
    }

private:
    QByteArray Slow(const char* record) const {
        return settings::ToCp1252(FieldValue(file_, record, field_, o_));
    }

    void AppendText(const char* record, TBuffer& out) const {
        const char* p = record + def_.offset;
        int end = def_.width;
        while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0'))
            --end;
        unsigned char kinds = 0;
        for (int i = 0; i < end; ++i)
            kinds |= textBytes_.kind[uchar(p[i])];
        if (kinds & TTextBytes::kOther) {
            out.Append(Slow(record));
            return;
        }
        const bool quoted = o_.quoteTexts || (kinds & TTextBytes::kBreaks);
        char* q = out.Room(2 * end + 2);
        if (quoted)
            *q++ = '"';
        for (int i = 0; i < end; ++i) {
            const uchar b = uchar(p[i]);
            if (textBytes_.kind[b] & TTextBytes::kQuote)
                *q++ = '"';
            *q++ = textBytes_.out[b];
        }
        if (quoted)
            *q++ = '"';
        out.Used(q);
    }

    // As FormatCurr("##########0.00") gives it, rounded half away from zero; a value that rounds to 0 has
    // no sign. Without decimals the whole part, cut towards zero, as QString::number gives it.
    void AppendAmount(qint64 scaled, TBuffer& out) const {
        constexpr int kLongest = 24; // sign, 19 digits, the decimal sign and two decimals
        char* p = out.Room(kLongest + decimal_.size());
        if (def_.decimals == 0) {
            out.Used(std::to_chars(p, p + kLongest, scaled / Money::kScale).ptr);
            return;
        }
        const quint64 magnitude = scaled < 0 ? 0 - quint64(scaled) : quint64(scaled);
        const quint64 cents = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
        if (scaled < 0 && cents != 0)
            *p++ = '-';
        p = std::to_chars(p, p + kLongest, cents / 100).ptr;
        std::memcpy(p, decimal_.constData(), size_t(decimal_.size()));
        p += decimal_.size();
        *p++ = char('0' + cents % 100 / 10);
        *p++ = char('0' + cents % 10);
        out.Used(p);
    }

    const db::DbfFile& file_;
    const db::FieldDef& def_;
    int field_;
    const TAsciiOptions& o_;
    const TTextBytes& textBytes_;
    QByteArray decimal_; // the decimal sign in Windows-1252
    bool wide_;          // 16 bytes of the record end with the field
    TTextsByBytes dates_;
};

// A temporary name reserved in the target's folder; the file and the reservation go with it.
struct TBuiltName {
    std::optional<store::PrivateHold> hold; // from before the name is made until after it is gone
    QString path;
    explicit TBuiltName(const QString& target) {
        const QString folder = sys::FindPathNoCase(QFileInfo(target).absolutePath() + u'/');
        if (!QFileInfo(folder).isDir())
            RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder));
        hold.emplace(folder);
        path = folder + GetTempName(folder);
    }
    ~TBuiltName() {
        QFile::remove(path);
        QFile::remove(path.chopped(4)); // the name's reservation
    }
    TBuiltName(const TBuiltName&) = delete;
    TBuiltName& operator=(const TBuiltName&) = delete;
};

// The export's lines into a new file beside the target, written in blocks as they come (a year's lines are
// never all held), put in the target's place once complete.
class TLineFile {
public:
    explicit TLineFile(const QString& target) : target_(target), built_(target), out_(built_.path) {
        if (!out_.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            Failed();
    }

    // The lines not yet written; EndLine() ends the one being made.
    TBuffer& lines() { return buffer_; }
    void EndLine() {
        buffer_.Append("\r\n");
        if (buffer_.size() >= kBlock)
            Flush();
    }
    void Complete() {
        Flush();
        out_.close();
        try {
            store::PublishFile(built_.path, target_);
        } catch (const AppException&) {
            Failed();
        }
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;

    void Flush() {
        if (out_.write(buffer_.data(), buffer_.size()) != buffer_.size())
            Failed();
        buffer_.Cut(0);
    }
    [[noreturn]] void Failed() const {
        RaiseError(QStringLiteral("Datei '%1' konnte nicht geschrieben werden").arg(target_));
    }

    QString target_;
    TBuiltName built_;
    QFile out_;
    TBuffer buffer_{kBlock + 64 * 1024};
};

} // namespace

const std::vector<TAsciiField>& AsciiFields(QChar table) {
    return table == u'O' ? kAccountFields : kBookingFields;
}

QString AsciiFieldLabel(QChar table, const QString& column) {
    for (const TAsciiField& f : AsciiFields(table))
        if (f.name.compare(column, Qt::CaseInsensitive) == 0)
            return f.label;
    return {};
}

QString AsciiFieldType(const QString& column) {
    return FieldTypes().value(column.toUpper());
}

QString AsciiFieldItem(QChar table, const QString& column) {
    return Bracketed(column, 9) + QStringLiteral("[%1] ").arg(AsciiFieldType(column)) +
           AsciiFieldLabel(table, column);
}

QString AsciiFieldDescription(QChar table, const QString& column) {
    return Bracketed(column, 9) + Bracketed(AsciiFieldType(column), 13) + u' ' +
           AsciiFieldLabel(table, column);
}

QChar AsciiSeparator(int index) {
    return index == 1 ? QChar(u'\t') : QChar(u';');
}

QChar AsciiDecimal(int index) {
    return index == 1 ? QChar(u'.') : QChar(u',');
}

QString AsciiExtension(int index) {
    static const char* const extensions[] = {".TXT", ".PRN", ".CSV"};
    return QString::fromLatin1(extensions[index >= 0 && index < 3 ? index : 0]);
}

int WriteAsciiExport(const TAsciiOptions& o) {
    auto file = db::DbfFile::Open(o.tableFile, db::OpenMode::Shared, true);
    const TTextBytes textBytes(*file, o);
    std::vector<TColumn> columns;
    QStringList header;
    for (const QString& column : o.columns) {
        const int field = file->FieldIndex(column);
        if (field < 0)
            RaiseError(ErrorKind::NotFound, QStringLiteral("Feld '%1' nicht gefunden").arg(column));
        columns.emplace_back(*file, field, o, textBytes);
        header << (o.bookings && column.compare(QLatin1String("REC"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("_REC")
                       : file->fields()[size_t(field)].name);
    }
    const QByteArray separator = settings::ToCp1252(QString(o.separator));
    TLineFile out(o.target);
    out.lines().Append(settings::ToCp1252(header.join(o.separator)));
    out.EndLine();
    int rows = 0;
    const auto writeRow = [&](const char* record) {
        TBuffer& lines = out.lines();
        const qsizetype start = lines.size();
        try {
            for (size_t i = 0; i < columns.size(); ++i) {
                if (i > 0)
                    lines.Append(separator);
                columns[i].Append(record, lines);
            }
        } catch (const AppException&) {
            lines.Cut(start); // no part of a row
            throw;
        }
        out.EndLine();
        ++rows;
    };
    try {
        if (o.bookings) {
            const int bda = file->FieldIndex(QStringLiteral("BDA"));
            const bool byMonth = o.monthRange && bda >= 0;
            const QDate from(o.year, o.fromMonth, 1);
            const QDate to = QDate(o.year, o.toMonth, 1).addMonths(1).addDays(-1);
            TTextsByBytes inMonths; // "1" for a stored date within the months
            db::RecordScan scan(*file);
            scan.Start();
            while (scan.Next()) {
                const char* record = scan.record();
                if (byMonth) {
                    const db::FieldDef& def = file->fields()[size_t(bda)];
                    const QByteArray& in = inMonths.Of(QByteArrayView(record + def.offset, def.width), [&] {
                        const QDate date = file->Value(record, bda).toDate();
                        return QByteArray(date.isValid() && date >= from && date <= to ? "1" : "");
                    });
                    if (in.isEmpty())
                        continue;
                }
                writeRow(record);
            }
        } else {
            QByteArray raw;
            const auto order = db::KeyIndex::Get(*file, file->FieldIndex(QStringLiteral("KNR")), false);
            for (uint32_t recno : order->records())
                if (file->ReadRecord(recno, raw) && !db::DbfFile::IsDeleted(raw.constData()))
                    writeRow(raw.constData());
        }
    } catch (const AppException&) {
        // the rows read so far are kept
        out.Complete();
        throw;
    }
    out.Complete();
    return rows;
}

QString AsciiExportMessage(int rows, const QString& target) {
    if (rows == 0)
        return QStringLiteral("KEIN Datensatz wurde exportiert");
    if (rows == 1)
        return QStringLiteral("EIN Datensatz wurde in die Datei\r\n\r\n%1\r\n\r\nexportiert").arg(target);
    return QStringLiteral("%1 Datensätze wurden in die Datei\r\n\r\n%2\r\n\r\nexportiert")
        .arg(rows)
        .arg(target);
}

std::pair<int, int> AsciiMonthBounds(const QString& buchFile) {
    auto file = db::DbfFile::Open(buchFile, db::OpenMode::Shared, true);
    const int bmo = file->FieldIndex(QStringLiteral("BMO"));
    const db::FieldDef& def = file->fields()[size_t(bmo)];
    int lowest = 0, highest = 0;
    TTextsByBytes months; // the stored month's number, empty when it is none
    db::RecordScan scan(*file);
    scan.Start();
    while (scan.Next()) {
        const QByteArray& text = months.Of(QByteArrayView(scan.record() + def.offset, def.width), [&] {
            bool ok = false;
            const int month = file->RawValue(scan.record(), bmo).toInt(&ok);
            return ok ? QByteArray::number(month) : QByteArray();
        });
        if (text.isEmpty())
            continue;
        const int month = text.toInt();
        lowest = lowest == 0 ? month : std::min(lowest, month);
        highest = std::max(highest, month);
    }
    if (highest == 0)
        return {1, 12};
    return {lowest, highest};
}
