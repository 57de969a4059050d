/*
 * Exports chosen columns of a bookings or accounts table as separated text in code page 1252, and
 * supplies the names, labels and types of the columns on offer. WriteAsciiExport resolves the
 * columns to field indexes, collects the header and the rows formatted by FieldValue in memory,
 * and leaves the file to WriteLines, which builds it under a temporary name and renames it into
 * place. The month bounds and the closing message are worked out apart from the writing.
 */
#include "bookkeeping/AsciiExport.h"

#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/db/KeyIndex.h"
#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cstdio>

namespace {

// A column can occur in both lists with another meaning: KMS is labelled differently here and in
// kAccountFields. That is why a label is looked up with the table letter, while the type needs the
// column name alone.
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

// These texts are for display only. How a value is written follows from the field definition in
// the opened file, see FieldValue, so a change here does not alter the export.
const QHash<QString, QString>& FieldTypes() {
    static const QHash<QString, QString> types = [] {
        // Grouped by type for reading; the loop below turns it round into one entry per column,
        // such as PROZ to "NUM ( 6,2)". The map is built on the first call and kept.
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

// The width includes the brackets, and longer text is not cut. With width 9, "KNR" gets four
// blanks after it, while "BBR_SPL" fills the width exactly.
QString Bracketed(const QString& text, int width) {
    return QStringLiteral("[%1]").arg(text).leftJustified(width);
}

// A text field as the receiver reads it back: quoted when asked for, or when it would otherwise break the
// line into other fields or lines.
QString TextValue(const QString& text, const TAsciiOptions& o) {
    // With a semicolon as separator, the text Miete; Mai is quoted even when quoting is switched
    // off, since it would otherwise read as two fields.
    const bool needsQuotes =
        text.contains(o.separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!o.quoteTexts && !needsQuotes)
        return text;
    QString quoted = text;
    // A quote inside the text is doubled before the outer ones are added: 12" Rohr becomes "12""
    // Rohr".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The type letter in the file's own field definition picks the format. Only text fields go through
// the quoting; the other types are written as they are formatted.
QString FieldValue(const db::DbfFile& file, const char* raw, int field, const TAsciiOptions& o) {
    const db::FieldDef& def = file.fields()[size_t(field)];
    switch (def.type) {
    case 'C':
        return TextValue(file.Value(raw, field).toString(), o);
    case 'L':
        return file.Value(raw, field).toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case 'D': {
        // A missing or invalid date gives an empty value, so the row still has as many fields as
        // the header.
        const QDate date = file.Value(raw, field).toDate();
        return date.isValid() ? txt::FormatDateTime(txt::UserSettings().shortDateFormat, date.startOfDay())
                              : QString();
    }
    default: {
        const QByteArrayView text = file.RawView(raw, field);
        // An empty number counts as zero and is written as such. The decimal text goes into Money
        // directly, without a detour through a binary floating-point number.
        const Money value = text.isEmpty() ? Money() : Money::FromDecimalText(QString::fromLatin1(text));
        // Dividing the scaled value by the scale gives the whole number back, so such a field is
        // written without a decimal sign.
        if (def.decimals == 0)
            return QString::number(value.Scaled() / Money::kScale);
        // Works on a copy, so the chosen decimal sign does not reach the user's settings. The
        // picture gives two decimals, also for a field that stores more.
        txt::FormatSettings fs = txt::UserSettings();
        fs.decimalSeparator = o.decimal;
        return txt::FormatCurr(QStringLiteral("##########0.00"), value, fs);
    }
    }
}

void WriteLines(const QStringList& lines, const QString& target) {
    const QString folder = sys::FindPathNoCase(QFileInfo(target).absolutePath() + u'/');
    if (!QFileInfo(folder).isDir())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder));
    // The temporary file lies in the target's folder because a rename cannot move a file to
    // another file system.
    const QString built = folder + GetTempName(folder);
    // Runs on every way out. After a successful rename the first removal finds nothing, and only
    // the reservation, the same name without its last four characters, is left to remove.
    const ScopeGuard cleanup([&built] {
        QFile::remove(built);
        QFile::remove(built.chopped(4)); // the name's reservation
    });
    QFile out(built);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += settings::ToCp1252(line) + "\r\n";
    // The flush is checked too, because a full disk may show only when the buffered bytes go out.
    // Up to here an older target file is untouched.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush())
        RaiseError(QStringLiteral("Datei '%1' konnte nicht geschrieben werden").arg(target));
    out.close();
    // The rename replaces an existing target in one step, so a reader finds either the old file or
    // the complete new one.
    if (std::rename(QFile::encodeName(built).constData(), QFile::encodeName(target).constData()) != 0)
        RaiseError(QStringLiteral("Datei '%1' konnte nicht geschrieben werden").arg(target));
}

} // namespace

// The letter O selects the accounts; any other letter gets the bookings. The returned reference
// stays valid while the program runs.
const std::vector<TAsciiField>& AsciiFields(QChar table) {
    return table == u'O' ? kAccountFields : kBookingFields;
}

// The case of the column name does not matter; an unknown column gives an empty label.
QString AsciiFieldLabel(QChar table, const QString& column) {
    for (const TAsciiField& f : AsciiFields(table))
        if (f.name.compare(column, Qt::CaseInsensitive) == 0)
            return f.label;
    return {};
}

// The keys are in upper case, so "bda" finds DATE. An unknown column gives an empty type.
QString AsciiFieldType(const QString& column) {
    return FieldTypes().value(column.toUpper());
}

QString AsciiFieldItem(QChar table, const QString& column) {
    return Bracketed(column, 9) + QStringLiteral("[%1] ").arg(AsciiFieldType(column)) +
           AsciiFieldLabel(table, column);
}

// Unlike in AsciiFieldItem, the type is padded as well, so the labels of entries with short and
// long types begin in the same column of a fixed-width font.
QString AsciiFieldDescription(QChar table, const QString& column) {
    return Bracketed(column, 9) + Bracketed(AsciiFieldType(column), 13) + u' ' +
           AsciiFieldLabel(table, column);
}

// Neither separator is a comma, so a decimal comma cannot split a number into two fields.
QChar AsciiSeparator(int index) {
    return index == 1 ? QChar(u'\t') : QChar(u';');
}

QChar AsciiDecimal(int index) {
    return index == 1 ? QChar(u'.') : QChar(u',');
}

QString AsciiExtension(int index) {
    static const char* const extensions[] = {".TXT", ".PRN", ".CSV"};
    // An index outside the list, such as -1 for no selection, falls back to ".TXT".
    return QString::fromLatin1(extensions[index >= 0 && index < 3 ? index : 0]);
}

// Returns the number of data rows, not counting the header. With no matching row the file is still
// written and holds the header alone.
int WriteAsciiExport(const TAsciiOptions& o) {
    auto file = db::DbfFile::Open(o.tableFile, db::OpenMode::Shared, true);
    std::vector<int> fields;
    QStringList header;
    for (const QString& column : o.columns) {
        // All columns are resolved before anything is written, so an unknown name raises its error
        // with the target untouched.
        const int field = file->FieldIndex(column);
        if (field < 0)
            RaiseError(ErrorKind::NotFound, QStringLiteral("Feld '%1' nicht gefunden").arg(column));
        fields.push_back(field);
        // Only the title differs here; the values still come from the REC column.
        header << (o.bookings && column.compare(QLatin1String("REC"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("_REC")
                       : file->fields()[size_t(field)].name);
    }
    QStringList lines{header.join(o.separator)};
    int rows = 0;
    try {
        const int bda = file->FieldIndex(QStringLiteral("BDA"));
        const QDate from(o.year, o.fromMonth, 1);
        // The last day is found by stepping a month on and a day back: month 2 of 2024 goes to 1
        // March and ends at 29 February, and month 12 ends at 31 December.
        const QDate to = QDate(o.year, o.toMonth, 1).addMonths(1).addDays(-1);
        const auto writeRow = [&](const char* raw) {
            if (db::DbfFile::IsDeleted(raw))
                return;
            // With a month range set, a booking without a valid date is left out. A table without
            // a BDA column is exported unfiltered.
            if (o.bookings && o.monthRange && bda >= 0) {
                const QDate date = file->Value(raw, bda).toDate();
                if (!date.isValid() || date < from || date > to)
                    return;
            }
            QStringList values;
            for (int field : fields)
                values << FieldValue(*file, raw, field, o);
            lines << values.join(o.separator);
            ++rows;
        };
        QByteArray raw;
        if (o.bookings) {
            // Bookings keep the order of their records, while accounts below follow the index over
            // KNR. Both ways pass through writeRow, which drops deleted records.
            const uint32_t count = file->RecordCount();
            for (uint32_t recno = 1; recno <= count; ++recno)
                if (file->ReadRecord(recno, raw))
                    writeRow(raw.constData());
        } else {
            const auto order = db::KeyIndex::Get(*file, file->FieldIndex(QStringLiteral("KNR")), false);
            for (uint32_t recno : order->records())
                if (file->ReadRecord(recno, raw))
                    writeRow(raw.constData());
        }
    } catch (const AppException&) {
        // A failure midway still writes the rows gathered so far and then reaches the caller, who
        // can therefore meet an exception and a shortened target file together.
        WriteLines(lines, o.target);
        throw;
    }
    WriteLines(lines, o.target);
    return rows;
}

QString AsciiExportMessage(int rows, const QString& target) {
    if (rows == 0)
        return QStringLiteral("KEIN Datensatz wurde exportiert");
    if (rows == 1)
        return QStringLiteral("EIN Datensatz wurde in die Datei\r\n\r\n%1\r\n\r\nexportiert").arg(target);
    // The count goes in before the path, so a percent sign followed by a digit in the path is not
    // taken for a placeholder.
    return QStringLiteral("%1 Datensätze wurden in die Datei\r\n\r\n%2\r\n\r\nexportiert")
        .arg(rows)
        .arg(target);
}

// Gives the lowest and highest month among the live bookings, for instance 3 and 11 for the months
// 5, 3 and 11.
std::pair<int, int> AsciiMonthBounds(const QString& buchFile) {
    auto file = db::DbfFile::Open(buchFile, db::OpenMode::Shared, true);
    const int bmo = file->FieldIndex(QStringLiteral("BMO"));
    int lowest = 0, highest = 0;
    QByteArray raw;
    const uint32_t count = file->RecordCount();
    for (uint32_t recno = 1; recno <= count; ++recno) {
        if (!file->ReadRecord(recno, raw) || db::DbfFile::IsDeleted(raw.constData()))
            continue;
        bool ok = false;
        // A month that is blank or not a number is passed over and does not count as 0.
        const int month = file->RawValue(raw.constData(), bmo).toInt(&ok);
        if (!ok)
            continue;
        // 0 means that no month has been taken yet; without this case the minimum would stay at
        // its starting value.
        lowest = lowest == 0 ? month : std::min(lowest, month);
        highest = std::max(highest, month);
    }
    // No usable month at all: the whole year is offered.
    if (highest == 0)
        return {1, 12};
    return {lowest, highest};
}
