/*
 * Gives a finished PDF bookmarks by appending an incremental update, leaving its existing bytes as
 * they are. The trailer at the end leads to the cross-reference table, the table to the catalog,
 * and the catalog to the page list. The input is then copied, and the outline objects, a
 * replacement catalog, a new table and a new trailer are gathered in one buffer that is written
 * last. Offsets in that buffer count from the start of the output, so it has to be built in file
 * order.
 */
#include "platform/report/ReportPdfOutline.h"

#include <QRegularExpression>
#include <algorithm>

namespace rpt {

namespace {

constexpr qint64 kTailBytes = 4096; // the trailer lies within this much of the end

// The text of the object at `offset` up to its "endobj".
QByteArray ObjectAt(QIODevice& pdf, qint64 offset) {
    if (!pdf.seek(offset))
        return {};
    QByteArray text;
    // The whole text is searched after each 64 KB read, so an "endobj" split between two reads is
    // still found. Without one by about 8 MB the result is empty, as it is for a failed seek.
    while (!pdf.atEnd() && text.size() < (8 << 20)) {
        text += pdf.read(1 << 16);
        const qsizetype end = text.indexOf("endobj");
        if (end >= 0)
            return text.left(end);
    }
    return {};
}

// The offset of object `number` from the classic cross-reference table at `xref`.
qint64 OffsetOf(QIODevice& pdf, qint64 xref, int number) {
    if (!pdf.seek(xref))
        return -1;
    // Only the section that directly follows "xref" is read. Latin-1 turns each byte into one
    // character, so the length of the match is also the number of bytes to skip.
    const QByteArray head = pdf.read(64);
    static const QRegularExpression section(QStringLiteral("^xref\\s+(\\d+)\\s+(\\d+)\\s*\\n"));
    const QRegularExpressionMatch m = section.match(QString::fromLatin1(head));
    if (!m.hasMatch())
        return -1;
    const int first = m.captured(1).toInt();
    const int count = m.captured(2).toInt();
    if (number < first || number >= first + count)
        return -1;
    // Table entries are 20 bytes each and begin with a ten-digit offset. In a section starting at
    // object 0, object 5 stands 100 bytes after the heading.
    if (!pdf.seek(xref + m.capturedLength(0) + qint64(number - first) * 20))
        return -1;
    bool ok = false;
    const qint64 offset = pdf.read(10).toLongLong(&ok);
    return ok ? offset : -1;
}

// Writes a PDF hex string in big-endian UTF-16 with its byte order mark, so brackets and umlauts
// need no escaping. Adding 0x10000 keeps the leading zeros: "A" is 0x41, becomes 10041, and its
// last four digits are 0041.
QByteArray PdfText(const QString& text) {
    QByteArray hex = "<FEFF";
    for (QChar c : text)
        hex += QByteArray::number(c.unicode() + 0x10000, 16).right(4).toUpper();
    return hex + ">";
}

} // namespace

bool AppendPdfOutline(QIODevice& pdf, QIODevice& out, const std::vector<OutlineEntry>& outline,
                      const PaperSize& paper, bool show) {
    const qint64 size = pdf.size();
    if (!pdf.seek(std::max<qint64>(0, size - kTailBytes)))
        return false;
    const QString tail = QString::fromLatin1(pdf.read(kTailBytes));
    // A file that was updated before has several trailers; the last one is in force.
    const qsizetype trailerAt = tail.lastIndexOf(QStringLiteral("trailer"));
    if (trailerAt < 0)
        return false;
    const QString trailer = tail.mid(trailerAt);
    const auto number = [&](const QString& pattern) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(trailer);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const qint64 objects = number(QStringLiteral("/Size\\s+(\\d+)"));
    const qint64 root = number(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R"));
    const qint64 info = number(QStringLiteral("/Info\\s+(\\d+)\\s+0\\s+R"));
    const qint64 xref = number(QStringLiteral("startxref\\s+(\\d+)"));
    // /Info is optional and therefore not tested here; the new trailer leaves it out when it is
    // missing.
    if (objects <= 0 || root <= 0 || xref <= 0)
        return false;
    const QByteArray catalog = ObjectAt(pdf, OffsetOf(pdf, xref, int(root)));
    const QRegularExpressionMatch pagesRef =
        QRegularExpression(QStringLiteral("/Pages\\s+(\\d+)\\s+0\\s+R")).match(QString::fromLatin1(catalog));
    // From the first "<<" to the last ">>", so dictionaries nested in the catalog stay whole.
    const qsizetype dictStart = catalog.indexOf("<<");
    const qsizetype dictEnd = catalog.lastIndexOf(">>");
    if (!pagesRef.hasMatch() || dictStart < 0 || dictEnd < dictStart)
        return false;
    const QString pageTree =
        QString::fromLatin1(ObjectAt(pdf, OffsetOf(pdf, xref, pagesRef.captured(1).toInt())));
    const qsizetype kidsAt = pageTree.indexOf(QStringLiteral("/Kids"));
    if (kidsAt < 0)
        return false;
    // Object numbers in page order, indexed by an entry's pageIndex. Each kid counts as one page,
    // which needs a page list without intermediate nodes.
    std::vector<int> pageObjects;
    static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+0\\s+R"));
    const qsizetype kidsEnd = pageTree.indexOf(QChar(']'), kidsAt);
    for (auto it = ref.globalMatch(pageTree.mid(kidsAt, kidsEnd - kidsAt)); it.hasNext();)
        pageObjects.push_back(it.next().captured(1).toInt());

    // The original file first.
    if (!pdf.seek(0))
        return false;
    // Bytes copied so far. PDF offsets count from the start of the file, so `out` must stand at
    // its beginning.
    qint64 pos = 0;
    while (!pdf.atEnd()) {
        const QByteArray chunk = pdf.read(1 << 18);
        if (out.write(chunk) != chunk.size())
            return false;
        pos += chunk.size();
    }
    QByteArray update = "\n";

    // The tree: each entry's parent, first and last child, neighbours and number of descendants.
    const int n = int(outline.size());
    // /Size is one more than the highest object number in use, so it is the first free one. Entry
    // i becomes object first + 1 + i.
    const int first = int(objects); // the outline's root; entries follow
    std::vector<int> parent(size_t(n), -1), prev(size_t(n), -1), next(size_t(n), -1);
    std::vector<int> firstChild(size_t(n), -1), lastChild(size_t(n), -1), descendants(size_t(n), 0);
    int rootFirst = -1, rootLast = -1;
    std::vector<int> open; // the chain of entries above the next one
    // Levels 0, 1, 1, 0 make entries 1 and 2 children of entry 0, and entry 3 its next sibling;
    // entry 0 then has two descendants.
    for (int i = 0; i < n; ++i) {
        // An entry can go at most one level below its predecessor: a jump from 0 to 3 counts as 1.
        const int level = std::clamp(outline[size_t(i)].level, 0, int(open.size()));
        open.resize(size_t(level));
        const int p = open.empty() ? -1 : open.back();
        parent[size_t(i)] = p;
        // A reference, so that the assignment below updates the parent's own record of its last
        // child.
        int& last = p < 0 ? rootLast : lastChild[size_t(p)];
        if (last >= 0) {
            next[size_t(last)] = i;
            prev[size_t(i)] = last;
        } else {
            (p < 0 ? rootFirst : firstChild[size_t(p)]) = i;
        }
        last = i;
        for (int a : open)
            ++descendants[size_t(a)];
        open.push_back(i);
    }
    std::vector<qint64> offsets;
    // The offset is taken before the text is appended. Calls must come in ascending object number
    // without gaps, because the table lists these offsets as one run.
    const auto object = [&](int objectNumber, const QByteArray& body) {
        offsets.push_back(pos + update.size());
        update += QByteArray::number(objectNumber) + " 0 obj\n" + body + "\nendobj\n";
    };
    const auto refTo = [&](int entry) { return QByteArray::number(first + 1 + entry) + " 0 R"; };
    // A positive /Count marks a node as open. Every entry with children is written open, so the
    // root counts all n.
    object(first, "<< /Type /Outlines /First " + (rootFirst < 0 ? "null" : refTo(rootFirst)) + " /Last " +
                      (rootLast < 0 ? "null" : refTo(rootLast)) + " /Count " + QByteArray::number(n) + " >>");
    for (int i = 0; i < n; ++i) {
        const OutlineEntry& e = outline[size_t(i)];
        const int page = std::clamp(e.pageIndex, 0, std::max(0, int(pageObjects.size()) - 1));
        QByteArray body =
            "<< /Title " + PdfText(e.text) + " /Parent " +
            (parent[size_t(i)] < 0 ? QByteArray::number(first) + " 0 R" : refTo(parent[size_t(i)]));
        if (prev[size_t(i)] >= 0)
            body += " /Prev " + refTo(prev[size_t(i)]);
        if (next[size_t(i)] >= 0)
            body += " /Next " + refTo(next[size_t(i)]);
        if (firstChild[size_t(i)] >= 0)
            body += " /First " + refTo(firstChild[size_t(i)]) + " /Last " + refTo(lastChild[size_t(i)]) +
                    " /Count " + QByteArray::number(descendants[size_t(i)]);
        // PDF measures upwards from the bottom edge, hence height minus top. The nulls keep the
        // reader's horizontal position and zoom.
        if (!pageObjects.empty())
            body += " /Dest [" + QByteArray::number(pageObjects[size_t(page)]) + " 0 R /XYZ null " +
                    QByteArray::number((paper.height - e.top) / kUnitsPerPoint, 'f', 2) + " null]";
        object(first + 1 + i, body + " >>");
    }
    const qint64 catalogOffset = pos + update.size();
    // The catalog keeps its number and its old keys; the newer table entry makes this copy replace
    // the former one.
    update += QByteArray::number(root) + " 0 obj\n" + catalog.mid(dictStart, dictEnd - dictStart) +
              " /Outlines " + QByteArray::number(first) + " 0 R /PageMode " +
              (show ? "/UseOutlines" : "/UseNone") + "\n>>\nendobj\n";

    const qint64 xrefAt = pos + update.size();
    // Exactly 20 bytes, as OffsetOf expects too: 1234 gives "0000001234 00000 n " and a line feed.
    const auto entry = [](qint64 offset) {
        return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    };
    update += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(root) + " 1\n" + entry(catalogOffset) +
              QByteArray::number(first) + " " + QByteArray::number(n + 1) + "\n";
    for (qint64 offset : offsets)
        update += entry(offset);
    // /Prev links to the old table, where all unchanged objects are still looked up. With 12
    // objects before and 3 entries, numbers 12 to 15 are new and /Size is 16.
    update += "trailer\n<< /Size " + QByteArray::number(first + n + 1) + " /Root " +
              QByteArray::number(root) + " 0 R" +
              (info > 0 ? " /Info " + QByteArray::number(info) + " 0 R" : QByteArray()) + " /Prev " +
              QByteArray::number(xref) + " >>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out.write(update) == update.size();
}

} // namespace rpt
