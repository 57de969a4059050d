#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The delimited text export of a year's bookings or chart of accounts (for a tax audit, say) and the
// descriptions of its fields.

struct TAsciiField {
    QString name;  // column name
    QString label; // its description
};

// The columns of the bookings ('U') or accounts ('O') table in table order, with their descriptions.
const std::vector<TAsciiField>& AsciiFields(QChar table);
// The description of a column of the table; empty for a column not listed.
QString AsciiFieldLabel(QChar table, const QString& column);
// The type text of a column ("CHAR ( 4)", "NUM (15,2)", "DATE", "BOOL" ...); empty for a name not listed.
QString AsciiFieldType(const QString& column);
// A line of the field list: "[JAHR]   [CHAR ( 4)] Belegjahr".
QString AsciiFieldItem(QChar table, const QString& column);
// A line of the field descriptions: the name in brackets in 9 places, the type in brackets in 13, a blank,
// the description.
QString AsciiFieldDescription(QChar table, const QString& column);

struct TAsciiOptions {
    QString tableFile;       // the year's bookings or accounts table
    bool bookings = true;    // the bookings ('U'), else the accounts ('O', in account order)
    QStringList columns;     // the ticked columns in list order
    bool monthRange = false; // bookings only: the booking dates of the months from … to of `year`
    int year = 0, fromMonth = 1, toMonth = 12;
    QChar separator = u';';
    QChar decimal = u',';
    bool quoteTexts = false; // every text between double quotes
    QString target;          // the text file
};

// The separators and extensions the form offers, by their index.
QChar AsciiSeparator(int index);   // 0 ';', 1 tab
QChar AsciiDecimal(int index);     // 0 ',', 1 '.'
QString AsciiExtension(int index); // 0 ".TXT", 1 ".PRN", 2 ".CSV"

// Writes the header line and one line per row (Windows-1252, lines ended by CR LF) and answers the rows
// written. A text holding the separator, a quote or a line break is always quoted, a quote inside a quoted
// text doubled. The file is written under another name and put in place of the target when complete;
// when reading the table fails midway, the rows read so far are written before the error is raised.
int WriteAsciiExport(const TAsciiOptions& options);

// The message after an export: "KEIN Datensatz wurde exportiert", "EIN Datensatz ..." or "%d Datensätze ...".
QString AsciiExportMessage(int rows, const QString& target);

// The lowest and highest VAT month of the bookings (BMO); 1 and 12 when there are none.
std::pair<int, int> AsciiMonthBounds(const QString& buchFile);
