#include "platform/report/ReportOutput.h"

#include "platform/AppException.h"
#include "platform/report/Report.h"
#include "platform/report/ReportRender.h"
#include "platform/ui/MessageService.h"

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

QString ReportToText(Report& report) {
    const PageList& pages = report.Prepare();
    constexpr int kColumnWidth = 2000; // units per character
    constexpr int kRowTolerance = 1500;
    QStringList out;
    for (const Page& page : pages.pages) {
        std::vector<const PageItem*> texts;
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text && !item.text.trimmed().isEmpty())
                texts.push_back(&item);
        std::stable_sort(texts.begin(), texts.end(),
                         [](const PageItem* a, const PageItem* b) { return a->rect.top() < b->rect.top(); });
        QStringList lines;
        size_t i = 0;
        while (i < texts.size()) {
            const int rowTop = texts[i]->rect.top();
            std::vector<const PageItem*> row;
            while (i < texts.size() && texts[i]->rect.top() - rowTop < kRowTolerance)
                row.push_back(texts[i++]);
            std::stable_sort(row.begin(), row.end(), [](const PageItem* a, const PageItem* b) {
                return a->rect.left() < b->rect.left();
            });
            QString line;
            for (const PageItem* item : row) {
                const QString text = item->text.trimmed();
                int column = item->rect.left() / kColumnWidth;
                if (item->align == TextAlign::Right)
                    column = (item->rect.left() + item->rect.width()) / kColumnWidth - int(text.size());
                else if (item->align == TextAlign::Center)
                    column =
                        (item->rect.left() + item->rect.width() / 2) / kColumnWidth - int(text.size()) / 2;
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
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
