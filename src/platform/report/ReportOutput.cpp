#include "platform/report/ReportOutput.h"

#include "platform/base/AppException.h"
#include "platform/report/Report.h"
#include "platform/report/ReportRender.h"
#include "platform/ui/MessageService.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <map>

namespace rpt {

namespace {

QPageLayout PaperLayout(const PaperSize& paper) {
    const QPageSize size(QSizeF(paper.width / 1000.0, paper.height / 1000.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws every page onto a paged device whose page starts at the paper's corner.
void PaintPages(const PageList& pages, QPagedPaintDevice& device, QPainter& painter, double dpi,
                QPointF origin = {}) {
    for (int i = 0; i < pages.count(); ++i) {
        if (i > 0)
            device.newPage();
        SetUnitTransform(painter, dpi, origin);
        RenderPage(painter, pages.pages[size_t(i)]);
    }
}

bool LaunchDesktopMail(const QString& attachment, const QString& subject, const QStringList& recipients) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return false;
    QStringList args{QStringLiteral("--subject"), subject, QStringLiteral("--attach"), attachment};
    for (const QString& r : recipients)
        if (!r.trimmed().isEmpty())
            args << r.trimmed();
    return QProcess::startDetached(program, args);
}

MailLauncher& CurrentLauncher() {
    static MailLauncher launcher = LaunchDesktopMail;
    return launcher;
}

} // namespace

void ExportPdf(Report& report, const QString& path) {
    const PageList& pages = report.Prepare();
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
    }
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageLayout(PaperLayout(pages.paper));
    writer.setTitle(report.documentName);
    writer.setCreator(QStringLiteral("AZUw"));
    QPainter painter;
    if (!painter.begin(&writer))
        RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
    PaintPages(pages, writer, painter, writer.resolution());
    painter.end();
}

namespace {

struct TextPiece {
    int top = 0;
    int left = 0;
    int width = 0;
    TextAlign align = TextAlign::Left;
    QString text;
};

// The lines of a document slice as pieces: each tab-separated part at the place the layout gave it.
void DocumentPieces(const PageItem& item, std::vector<TextPiece>& pieces) {
    QTextDocument* doc = item.document.get();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
        const QTextLayout* layout = block.layout();
        for (int l = 0; layout && l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const int y = int(blockRect.top() + line.y());
            if (y < item.documentTop || y >= item.documentTop + item.rect.height())
                continue;
            const QString text = block.text().mid(line.textStart(), line.textLength());
            int start = 0;
            for (const QString& part : text.split(QChar('\t'))) {
                if (!part.trimmed().isEmpty()) {
                    TextPiece piece;
                    piece.top = item.rect.top() + y - item.documentTop;
                    piece.left =
                        item.rect.left() + int(blockRect.left() + line.cursorToX(line.textStart() + start));
                    piece.text = part;
                    pieces.push_back(piece);
                }
                start += int(part.size()) + 1;
            }
        }
    }
}

} // namespace

QString ReportToText(Report& report) {
    const PageList& pages = report.Prepare();
    constexpr int kColumnWidth = 2000; // units per character
    constexpr int kRowTolerance = 1500;
    QStringList out;
    for (const Page& page : pages.pages) {
        std::vector<TextPiece> texts;
        for (const PageItem& item : page.items) {
            if (item.kind == PageItem::Kind::Text && !item.text.trimmed().isEmpty())
                texts.push_back(
                    {item.rect.top(), item.rect.left(), item.rect.width(), item.align, item.text});
            else if (item.kind == PageItem::Kind::Document && item.document)
                DocumentPieces(item, texts);
        }
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TextPiece& a, const TextPiece& b) { return a.top < b.top; });
        QStringList lines;
        size_t i = 0;
        while (i < texts.size()) {
            const int rowTop = texts[i].top;
            std::vector<const TextPiece*> row;
            while (i < texts.size() && texts[i].top - rowTop < kRowTolerance)
                row.push_back(&texts[i++]);
            std::stable_sort(row.begin(), row.end(),
                             [](const TextPiece* a, const TextPiece* b) { return a->left < b->left; });
            QString line;
            for (const TextPiece* piece : row) {
                const QString text = piece->text.trimmed();
                int column = piece->left / kColumnWidth;
                if (piece->align == TextAlign::Right)
                    column = (piece->left + piece->width) / kColumnWidth - int(text.size());
                else if (piece->align == TextAlign::Center)
                    column = (piece->left + piece->width / 2) / kColumnWidth - int(text.size()) / 2;
                column = std::max(column, line.isEmpty() ? 0 : int(line.size()) + 1);
                line += QString(column - int(line.size()), QChar(' '));
                line += text;
            }
            lines << line;
        }
        out << lines.join(QChar('\n'));
    }
    return out.join(QStringLiteral("\n\f")) + QChar('\n');
}

void ExportText(Report& report, const QString& path) {
    const QString text = ReportToText(report);
    // A write the disk refuses shows only in the flush; committing after it would replace the file
    // with a short one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush() || !file.commit())
        RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
}

void PrintToPrinter(Report& report, QPrinter& printer) {
    const PageList& pages = report.Prepare();
    printer.setDocName(report.documentName);
    printer.setFullPage(true);
    printer.setPageLayout(PaperLayout(pages.paper));
    printer.setDuplex(report.duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    QPainter painter;
    if (!painter.begin(&printer))
        RaiseError(QStringLiteral("Der Drucker '%1' kann nicht drucken").arg(printer.printerName()));
    // With full page the device's origin is the paper's corner.
    PaintPages(pages, printer, painter, printer.resolution());
    painter.end();
}

bool PrintWithDialog(Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.documentName);
    printer.setDuplex(report.duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile);
    dialog.setMinMax(1, report.Prepare().count());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PrintToPrinter(report, printer);
    return true;
}

MailLauncher SetMailLauncher(MailLauncher launcher) {
    MailLauncher previous = CurrentLauncher();
    CurrentLauncher() = launcher ? std::move(launcher) : MailLauncher(LaunchDesktopMail);
    return previous;
}

QString SafeFileName(const QString& name, const QString& fallback) {
    QString base = QFileInfo(QString(name).replace(QChar('\\'), QChar('/'))).fileName();
    QString clean;
    for (QChar c : base)
        clean += (c.unicode() < 32 || c == QChar(':') || c == QChar('*') || c == QChar('?') ||
                  c == QChar('"') || c == QChar('<') || c == QChar('>') || c == QChar('|'))
                     ? QChar('_')
                     : c;
    clean = clean.trimmed();
    while (clean.startsWith(QChar('.')))
        clean.remove(0, 1);
    return clean.isEmpty() ? fallback : clean;
}

QString SendByMail(Report& report) {
    QString name =
        SafeFileName(report.mail.attachmentName.isEmpty() ? report.documentName : report.mail.attachmentName,
                     QStringLiteral("Bericht"));
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    const QString path = QDir(QDir::tempPath()).filePath(name);
    ExportPdf(report, path);
    if (!CurrentLauncher()(path, report.mail.subject, report.mail.recipients))
        ui::ShowInfoBox(
            QStringLiteral(
                "Es ist kein E-Mail-Programm eingerichtet.\nDer Bericht wurde gespeichert unter:\n%1")
                .arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace rpt
