#include "platform/report/ReportSheet.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/TempFiles.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <vector>

namespace rpt {

namespace {

constexpr int kColumnTolerance = 1500; // places closer than 1.5 mm share a column
constexpr int kRowTolerance = 1500;    // texts whose tops are closer share a row
constexpr int kStyleAmount = 1;        // the cell style "#,##0.00"
constexpr int kStyleDate = 2;          // the cell style "dd.mm.yyyy"
// A column's width is counted in the widths of the default font's digits: about 1.85 mm for Arial 10.
constexpr double kUnitsPerCharacter = 1852.0;
constexpr double kMaxColumnWidth = 255.0;

QString CannotWriteText(const QString& path) {
    return QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path);
}
// Raised just after a write was refused: its errno tells why ("der Datenträger ist voll").
[[noreturn]] void CannotWrite(const QString& path) {
    const int writeError = errno;
    if (writeError == 0)
        RaiseError(CannotWriteText(path));
    RaiseError(QStringLiteral("%1: %2").arg(CannotWriteText(path), SystemErrorText(writeError)));
}

// A text of a page as the sheet sees it.
struct Cell {
    int top = 0;
    int anchor = 0; // the place that gives its column
    int side = 0;   // which edge the place is: 0 right, 1 centre, 2 left
    int width = 0;  // the width of its place on the page
    QString text;
    bool pageBand = false; // from the page header or footer
};

int Side(TextAlign align) {
    return align == TextAlign::Right ? 0 : align == TextAlign::Center ? 1 : 2;
}

int Anchor(const QRect& rect, TextAlign align) {
    switch (align) {
    case TextAlign::Right:
        return rect.left() + rect.width();
    case TextAlign::Center:
        return rect.left() + rect.width() / 2;
    case TextAlign::Left:
        break;
    }
    return rect.left();
}

// The texts of a page, its header and footer left out after the first page.
std::vector<Cell> CellsOf(const Page& page, bool withPageBands) {
    std::vector<Cell> cells;
    for (const TextPiece& piece : PageTexts(page, withPageBands)) {
        const QRect rect(piece.left, piece.top, piece.width, 0);
        cells.push_back({piece.top, Anchor(rect, piece.align), Side(piece.align), piece.width,
                         piece.text.trimmed(), piece.pageBand});
    }
    return cells;
}

QString Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QChar('&'))
            out += QStringLiteral("&amp;");
        else if (c == QChar('<'))
            out += QStringLiteral("&lt;");
        else if (c == QChar('>'))
            out += QStringLiteral("&gt;");
        else if (c == QChar('"'))
            out += QStringLiteral("&quot;");
        else if (c.unicode() >= 0x20 || c == QChar('\t'))
            out += c;
    }
    return out;
}

// "A", "B", ..., "Z", "AA", ...
QString ColumnName(int column) {
    QString name;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar('A' + (n - 1) % 26));
    return name;
}

quint32 Crc32(quint32 crc, const char* data, qint64 size) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < size; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// A zip archive of stored (uncompressed) entries, as the xlsx container allows.
class ZipWriter {
public:
    explicit ZipWriter(QIODevice& out) : out_(out) {}

    void Add(const QString& name, const QByteArray& data) {
        Begin(name, Crc32(0, data.constData(), data.size()), data.size());
        Write(data);
    }
    // An entry copied from a file, with its checksum known.
    void Add(const QString& name, QIODevice& file, quint32 crc) {
        Begin(name, crc, file.size());
        file.seek(0);
        QByteArray chunk;
        while (!(chunk = file.read(1 << 18)).isEmpty())
            Write(chunk);
    }
    void Finish() {
        const qint64 start = pos_;
        for (const Entry& e : entries_) {
            QByteArray h;
            Put32(h, 0x02014b50);
            Put16(h, 20);   // made by
            Put16(h, 20);   // needed
            Put16(h, 0);    // flags
            Put16(h, 0);    // stored
            Put16(h, 0);    // time
            Put16(h, 0x21); // date 1980-01-01
            Put32(h, e.crc);
            Put32(h, quint32(e.size));
            Put32(h, quint32(e.size));
            Put16(h, quint16(e.name.size()));
            Put16(h, 0); // extra
            Put16(h, 0); // comment
            Put16(h, 0); // disk
            Put16(h, 0); // internal attributes
            Put32(h, 0); // external attributes
            Put32(h, quint32(e.offset));
            h += e.name;
            Write(h);
        }
        QByteArray end;
        Put32(end, 0x06054b50);
        Put16(end, 0);
        Put16(end, 0);
        Put16(end, quint16(entries_.size()));
        Put16(end, quint16(entries_.size()));
        Put32(end, quint32(pos_ - start));
        Put32(end, quint32(start));
        Put16(end, 0);
        Write(end);
    }
    bool ok() const { return ok_; }

private:
    struct Entry {
        QByteArray name;
        quint32 crc;
        qint64 size;
        qint64 offset;
    };
    static void Put16(QByteArray& b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
    static void Put32(QByteArray& b, quint32 v) {
        Put16(b, quint16(v & 0xFFFF));
        Put16(b, quint16(v >> 16));
    }
    void Begin(const QString& name, quint32 crc, qint64 size) {
        Entry e{name.toUtf8(), crc, size, pos_};
        QByteArray h;
        Put32(h, 0x04034b50);
        Put16(h, 20);
        Put16(h, 0);
        Put16(h, 0);
        Put16(h, 0);
        Put16(h, 0x21);
        Put32(h, crc);
        Put32(h, quint32(size));
        Put32(h, quint32(size));
        Put16(h, quint16(e.name.size()));
        Put16(h, 0);
        h += e.name;
        Write(h);
        entries_.push_back(std::move(e));
    }
    void Write(const QByteArray& data) {
        if (out_.write(data) != data.size())
            ok_ = false;
        pos_ += data.size();
    }

    QIODevice& out_;
    std::vector<Entry> entries_;
    qint64 pos_ = 0;
    bool ok_ = true;
};

// The sheet's name: the report's title without the characters a sheet name may not hold, at most 31 long.
QString SheetName(const QString& documentName) {
    QString name;
    for (QChar c : documentName)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            name += c;
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Bericht") : name;
}

// A date shown as "dd.mm.yyyy", bare or in parentheses (an invoice date beside its booking).
QDate ShownDate(const QString& shown) {
    if (shown.size() != 10 && shown.size() != 12)
        return {};
    static const QRegularExpression re(QStringLiteral(R"(^\(?(\d\d\.\d\d\.\d{4})\)?$)"));
    const QRegularExpressionMatch m = re.match(shown);
    if (!m.hasMatch() || (shown.startsWith(QChar('(')) != shown.endsWith(QChar(')'))))
        return {};
    return QDate::fromString(m.captured(1), QStringLiteral("dd.MM.yyyy"));
}

// A date as the spreadsheet counts it: days since 30 December 1899.
qint64 SheetSerial(const QDate& date) {
    return QDate(1899, 12, 30).daysTo(date);
}

// What a column's place and contents ask of its width.
struct ColumnNeeds {
    std::map<int, int> widths; // width on the page -> how many texts have it
    int valueLength = 0;       // the longest amount or date shown, which must not be cut
};

// The sheet's columns.
struct SheetColumns {
    std::array<std::vector<int>, 3> starts;   // per edge: the smallest place of each of its columns
    std::vector<std::pair<int, int>> columns; // (place, edge) of every column, left to right

    // The column of a text.
    int Of(const Cell& cell) const {
        const std::vector<int>& own = starts[size_t(cell.side)];
        const auto it = std::upper_bound(own.begin(), own.end(), cell.anchor);
        const int start = it == own.begin() ? own.front() : *(it - 1);
        return int(std::lower_bound(columns.begin(), columns.end(), std::make_pair(start, cell.side)) -
                   columns.begin());
    }
};

using PlaceNeeds = std::map<std::pair<int, int>, ColumnNeeds>; // per (edge, place)

// The columns: the places of all texts, close ones of one edge taken together. A right-aligned amount and a
// left-aligned text just beside it keep two columns. `needs` gets what each place asks of its width.
SheetColumns FindColumns(const PageList& pages, PlaceNeeds& needs) {
    // Each place is kept once: a year's pages repeat a few dozen places.
    std::array<std::vector<int>, 3> anchors;
    for (int p = 0; p < pages.count(); ++p) {
        for (const Cell& cell : CellsOf(pages.pages[size_t(p)], p == 0)) {
            anchors[size_t(cell.side)].push_back(cell.anchor);
            ColumnNeeds& need = needs[{cell.side, cell.anchor}];
            // A page header's or footer's text (a title, the print date) spans a wide place that says
            // nothing of the data below it; the widths come from the data.
            if (cell.pageBand)
                continue;
            ++need.widths[cell.width];
            double value = 0;
            int decimals = 0;
            if (ParseShownAmount(cell.text, value, decimals) || ShownDate(cell.text).isValid())
                need.valueLength = std::max(need.valueLength, int(cell.text.size()));
        }
        for (std::vector<int>& places : anchors) {
            std::sort(places.begin(), places.end());
            places.erase(std::unique(places.begin(), places.end()), places.end());
        }
    }
    SheetColumns sheet;
    for (size_t side = 0; side < anchors.size(); ++side) {
        for (int a : anchors[side])
            if (sheet.starts[side].empty() || a - sheet.starts[side].back() > kColumnTolerance) {
                sheet.starts[side].push_back(a);
                sheet.columns.emplace_back(a, int(side));
            }
    }
    std::sort(sheet.columns.begin(), sheet.columns.end());
    return sheet;
}

// The <col> elements of the columns.
QString ColumnWidths(const SheetColumns& columns, const PlaceNeeds& needs) {
    // Each column as wide as the place most of its texts have on the page, and never narrower than its
    // amounts and dates, which a spreadsheet shows as "###" when they do not fit.
    std::vector<ColumnNeeds> columnNeeds(columns.columns.size());
    for (const auto& [key, need] : needs) {
        ColumnNeeds& into = columnNeeds[size_t(columns.Of(Cell{0, key.second, key.first, 0, {}, false}))];
        for (const auto& [width, count] : need.widths)
            into.widths[width] += count;
        into.valueLength = std::max(into.valueLength, need.valueLength);
    }
    QString cols;
    for (size_t c = 0; c < columnNeeds.size(); ++c) {
        const ColumnNeeds& need = columnNeeds[c];
        int placeWidth = 0;
        int most = 0;
        for (const auto& [width, count] : need.widths)
            if (count > most) {
                most = count;
                placeWidth = width;
            }
        const double width = std::min(
            kMaxColumnWidth, std::max(placeWidth / kUnitsPerCharacter, need.valueLength + 2.0) + 1.0);
        cols += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                    .arg(c + 1)
                    .arg(width, 0, 'f', 2);
    }
    return cols;
}

// A row of the sheet: per column its text, as a date, an amount or a text.
QString RowXml(int rowNo, const std::map<int, QString>& row) {
    QString xml = QStringLiteral("<row r=\"%1\">").arg(rowNo);
    for (const auto& [column, text] : row) {
        const QString ref = ColumnName(column) + QString::number(rowNo);
        double value = 0;
        int decimals = 0;
        const QDate date = ShownDate(text);
        if (date.isValid())
            xml += QStringLiteral("<c r=\"%1\" s=\"%2\"><v>%3</v></c>")
                       .arg(ref)
                       .arg(kStyleDate)
                       .arg(SheetSerial(date));
        else if (ParseShownAmount(text, value, decimals))
            xml += QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
                       .arg(ref, decimals == 2 ? QStringLiteral(" s=\"%1\"").arg(kStyleAmount) : QString(),
                            QString::number(value, 'f', decimals));
        else
            xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                       .arg(ref, Escaped(text));
    }
    return xml + QStringLiteral("</row>");
}

// The package's parts beside the sheet: content types, relations, the workbook and the styles.
void AddWorkbookParts(ZipWriter& zip, const QString& title) {
    zip.Add(QStringLiteral("[Content_Types].xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "</Types>");
    zip.Add(QStringLiteral("_rels/.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/></Relationships>");
    zip.Add(QStringLiteral("xl/workbook.xml"),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                           "<sheets><sheet name=\"%1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
                .arg(Escaped(SheetName(title)))
                .toUtf8());
    zip.Add(QStringLiteral("xl/_rels/workbook.xml.rels"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"styles.xml\"/></Relationships>");
    // Style 1 is the built-in number format 4, "#,##0.00", style 2 the date format 164; all derive from the
    // cell style "Normal".
    zip.Add(
        QStringLiteral("xl/styles.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "</cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "</styleSheet>");
}

} // namespace

bool ParseShownAmount(const QString& shown, double& value, int& decimals) {
    QString text = shown.trimmed();
    if (text.size() > 2 && text.startsWith(QChar('(')) && text.endsWith(QChar(')')))
        text = text.mid(1, text.size() - 2);
    const qsizetype comma = text.indexOf(QChar(','));
    if (text.isEmpty() || comma < 0 || text.indexOf(QChar(','), comma + 1) >= 0)
        return false;
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QChar('-') && i == 0)
            digits += c;
        else if (c == QChar('.') && i < comma) {
            // a thousands dot has three digits after it before the comma or the next dot
            if (i == 0 || (comma - i - 1) % 4 != 3)
                return false;
        } else if (c == QChar(','))
            digits += QChar('.');
        else if (c.isDigit())
            digits += c;
        else
            return false;
    }
    bool ok = false;
    value = digits.toDouble(&ok);
    decimals = int(text.size() - comma - 1);
    return ok && decimals > 0;
}

void ExportSpreadsheet(Report& report, const QString& path) {
    const PageList& pages = report.Prepare();

    PlaceNeeds needs;
    const SheetColumns columns = FindColumns(pages, needs);
    const QString cols = ColumnWidths(columns, needs);

    QTemporaryFile sheet(tmp::TempFilePattern(QStringLiteral("sheet")));
    if (!sheet.open())
        CannotWrite(path);
    quint32 crc = 0;
    bool written = true;
    const auto write = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        crc = Crc32(crc, bytes.constData(), bytes.size());
        written = written && sheet.write(bytes) == bytes.size();
    };
    write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") +
          (cols.isEmpty() ? QString() : QStringLiteral("<cols>") + cols + QStringLiteral("</cols>")) +
          QStringLiteral("<sheetData>"));
    int rowNo = 0;
    for (int p = 0; p < pages.count(); ++p) {
        const std::vector<Cell> cells = CellsOf(pages.pages[size_t(p)], p == 0);
        size_t i = 0;
        while (i < cells.size()) {
            const int rowTop = cells[i].top;
            std::map<int, QString> row; // column -> text; a second text in one column is appended
            for (; i < cells.size() && cells[i].top - rowTop < kRowTolerance; ++i) {
                QString& text = row[columns.Of(cells[i])];
                text = text.isEmpty() ? cells[i].text : text + QChar(' ') + cells[i].text;
            }
            ++rowNo;
            write(RowXml(rowNo, row));
        }
    }
    write(QStringLiteral("</sheetData></worksheet>"));
    if (!written || !sheet.flush())
        CannotWrite(path);

    try {
        store::WriteFileThrough(path, [&](QIODevice& file) {
            ZipWriter zip(file);
            AddWorkbookParts(zip, report.Title());
            zip.Add(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, crc);
            zip.Finish();
            if (!zip.ok())
                CannotWrite(path);
            return true;
        });
    } catch (const AppException& e) {
        RaiseError(store::PlacingFailure(e, path, CannotWriteText(path)));
    }
}

} // namespace rpt
