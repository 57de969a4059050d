/*
 * Reads PDF files for tests by running the poppler tools and qpdf as child processes and parsing
 * what they print. Words, page sizes, text and document data come from pdftotext and pdfinfo,
 * pictures from pdftoppm, and objects and bookmarks from the JSON of qpdf. A tool that fails does
 * not throw: the functions then return empty or default results, so a test notices it by its
 * expectations.
 */
#include "support/PdfWords.h"
#include "platform/base/TempFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace testsupport {

namespace {

// The standard output of a poppler tool; empty, with `ok` false, when it fails.
QByteArray Run(const QString& program, const QStringList& args, bool* ok = nullptr) {
    QProcess p;
    p.start(program, args);
    // Waits without a time limit. A program that cannot be started also ends up here as false.
    const bool done = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? p.readAllStandardOutput() : QByteArray();
}

// Page 3 gives "-f 3 -l 3". Zero or less gives no options, which leaves the tool its default
// range.
QStringList PageRange(int page) {
    if (page <= 0)
        return {};
    return {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
}

QString Unescaped(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand must come last: "&amp;lt;" stands for the text "&lt;" and would turn into "<"
    // if it were replaced first.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

// The words and page boxes of `pdftotext -bbox` (an XHTML document).
QString BoxesOf(const QString& pdf, int page) {
    // The final "-" sends the result to standard output, where Run picks it up.
    return QString::fromUtf8(
        Run(QStringLiteral("pdftotext"),
            QStringList{QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8")} +
                PageRange(page) + QStringList{pdf, QStringLiteral("-")}));
}

} // namespace

std::vector<PdfWord> PdfWords(const QString& pdf, int page) {
    const QString html = BoxesOf(pdf, page);
    // The pattern depends on the order of the attributes as pdftotext writes them. The word may be
    // matched up to the next "<" because a "<" within the text is escaped.
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<PdfWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), Unescaped(m.captured(5))});
    }
    return words;
}

// Takes the first page element of the output, so without a page number it is the size of the first
// page. No match gives an invalid QSizeF.
QSizeF PdfPageSize(const QString& pdf, int page) {
    static const QRegularExpression re(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">"));
    const auto m = re.match(BoxesOf(pdf, page));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QString PdfText(const QString& pdf, int page) {
    return QString::fromUtf8(
        Run(QStringLiteral("pdftotext"),
            QStringList{QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8")} +
                PageRange(page) + QStringList{pdf, QStringLiteral("-")}));
}

PdfInfo ReadPdfInfo(const QString& pdf) {
    PdfInfo info;
    bool ok = false;
    info.text = QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {pdf}, &ok));
    if (!ok)
        return info;
    const auto field = [&info](const char* name) {
        // The multiline option lets ^ and $ match at each line, so "Pages" is found only at the
        // start of a line. A missing field gives an empty string.
        const QRegularExpression re(QStringLiteral("^%1:\\s+(.*)$").arg(QLatin1String(name)),
                                    QRegularExpression::MultilineOption);
        return re.match(info.text).captured(1).trimmed();
    };
    bool numbered = false;
    const int pages = field("Pages").toInt(&numbered);
    // -1 marks a page count that is missing or no number, apart from a real 0.
    info.pages = numbered ? pages : -1;
    info.title = field("Title");
    info.pageSize = field("Page size");
    return info;
}

// With -singlefile pdftoppm adds no page number to the name, so the file is "page.png". The
// picture is loaded into memory before the temporary folder is removed on return.
QImage PdfPagePicture(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir{tmp::TempFilePattern("test")};
    const QString base = dir.filePath(QStringLiteral("page"));
    bool ok = false;
    Run(QStringLiteral("pdftoppm"),
        QStringList{QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                    QString::number(dpi)} +
            PageRange(page) + QStringList{QStringLiteral("-singlefile"), pdf, base},
        &ok);
    return ok ? QImage(base + QStringLiteral(".png")) : QImage();
}

namespace {

// The JSON qpdf prints for `args`; exit code 3 means warnings only.
QJsonDocument QpdfJson(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("qpdf"), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        (p.exitCode() != 0 && p.exitCode() != 3))
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// Goes depth first, each bookmark before its children: A with a child B gives A at level 0, then B
// at level 1. A missing "kids" reads as an empty array, which ends the recursion. A bookmark
// without a page number gets 0.
void CollectBookmarks(const QJsonArray& items, int level, std::vector<PdfBookmark>& out) {
    for (const QJsonValue& item : items) {
        const QJsonObject o = item.toObject();
        out.push_back({o.value(QStringLiteral("title")).toString(),
                       o.value(QStringLiteral("destpageposfrom1")).toInt(), level});
        CollectBookmarks(o.value(QStringLiteral("kids")).toArray(), level + 1, out);
    }
}

} // namespace

// Asks for version 1 of the JSON, where the objects stand under "objects". If qpdf fails, the
// chain runs on empty values and gives an empty object.
QJsonObject PdfObjects(const QString& file) {
    return QpdfJson({QStringLiteral("--json=1"), QStringLiteral("--json-key=objects"), file})
        .object()
        .value(QStringLiteral("objects"))
        .toObject();
}

std::vector<PdfBookmark> PdfBookmarks(const QString& pdf) {
    std::vector<PdfBookmark> out;
    CollectBookmarks(QpdfJson({QStringLiteral("--json=2"), QStringLiteral("--json-key=outlines"), pdf})
                         .object()
                         .value(QStringLiteral("outlines"))
                         .toArray(),
                     0, out);
    return out;
}

} // namespace testsupport
