#include "platform/report/ReportOutput.h"

#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/base/TempFiles.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportRender.h"
#include "platform/system/InstanceLock.h"
#include "platform/ui/MessageService.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace rpt {

namespace {

QPageLayout PaperLayout(const PaperSize& paper) {
    const QPageSize size(QSizeF(paper.width / 1000.0, paper.height / 1000.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws the pages `order` names (indexes into `pages`, in the order given) onto a paged device whose page
// starts at the paper's corner. False when the progress hook stopped it.
bool PaintPages(const PageList& pages, const std::vector<int>& order, QPagedPaintDevice& device,
                QPainter& painter, double dpi, QPointF origin = {}, const ProgressHook& progress = {}) {
    const int count = int(order.size());
    if (progress && !progress(0, count))
        return false;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            device.newPage();
        SetUnitTransform(painter, dpi, origin);
        RenderPage(painter, pages.pages[size_t(order[size_t(i)])]);
        if (progress && !progress(i + 1, count))
            return false;
    }
    return true;
}

// Every page in its order.
std::vector<int> AllPages(const PageList& pages) {
    std::vector<int> order(size_t(pages.count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    return order;
}

// The options a CUPS printer's job carries, as name and value in turn (the print engine's own key for them).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// The pages the printer is set to print: the range chosen in the print dialog (every page without one),
// the last one first where the dialog's reverse order is chosen. Where the dialog handed a list of pages
// typed in to CUPS, CUPS picks them from the whole job, in the order it is told.
std::vector<int> PrinterPages(const PageList& pages, QPrinter& printer) {
    const QStringList cups = printer.printEngine()->property(kCupsOptions).toStringList();
    bool cupsPicks = false;
    for (qsizetype i = 0; i + 1 < cups.size(); i += 2)
        cupsPicks = cupsPicks || cups[i] == QLatin1String("page-ranges");
    const bool reversed = printer.pageOrder() == QPrinter::LastPageFirst;
    if (cupsPicks && reversed)
        printer.printEngine()->setProperty(
            kCupsOptions, cups + QStringList{QStringLiteral("outputorder"), QStringLiteral("reverse")});
    std::vector<int> order;
    const QPageRanges ranges = printer.pageRanges();
    const bool all = cupsPicks || printer.printRange() != QPrinter::PageRange || ranges.isEmpty();
    for (int i = 0; i < pages.count(); ++i)
        if (all || ranges.contains(i + 1))
            order.push_back(i);
    if (reversed && !cupsPicks)
        std::reverse(order.begin(), order.end());
    return order;
}

// The progress window of a file output; the hook owns it, and it goes with the hook unless its parent took
// it first.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const QString& title) : dialog_(new QProgressDialog(parent)) {
        dialog_->setObjectName(QStringLiteral("DlgProgress"));
        dialog_->setWindowTitle(title);
        dialog_->setMinimumWidth(320);
        dialog_->setCancelButtonText(QStringLiteral("Abbrechen"));
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // Shown by Step alone, never by the window's own timer.
        dialog_->setMinimumDuration(std::numeric_limits<int>::max());
        clock_.start();
    }
    ~ProgressWindow() {
        if (arrow_)
            QGuiApplication::restoreOverrideCursor();
        delete dialog_.data();
    }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool Step(int done, int count) {
        if (!dialog_)
            return false;
        // A count of 0 while the pages are laid out makes the bar a busy one.
        dialog_->setMaximum(std::max(0, count));
        dialog_->setLabelText(count > 0 ? QStringLiteral("Seite %1 von %2").arg(done).arg(count)
                                        : QStringLiteral("Seite %1 wird aufbereitet").arg(done));
        dialog_->setValue(done);
        if (!dialog_->isVisible() && clock_.elapsed() >= kShowAfterMs) {
            dialog_->show();
            // The arrow over "Abbrechen", whatever hourglass the work behind it set.
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
            arrow_ = true;
        }
        // Only the shown window keeps the user's input from the windows behind it; until then no event is
        // handed out, so nothing starts a second output meanwhile.
        if (dialog_->isVisible())
            QCoreApplication::processEvents();
        return !dialog_->wasCanceled();
    }

private:
    static constexpr int kShowAfterMs = 300; // short outputs show no window
    QPointer<QProgressDialog> dialog_;
    QElapsedTimer clock_;
    bool arrow_ = false;
};

ProgressHook MakeProgressWindow(QWidget* parent, const QString& title) {
    auto window = std::make_shared<ProgressWindow>(parent, title);
    return [window](int done, int count) { return window->Step(done, count); };
}

ProgressMaker& CurrentProgressMaker() {
    static ProgressMaker maker = MakeProgressWindow;
    return maker;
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

namespace {

// The pages as PDF into `file`; false when the progress hook stopped them.
bool WritePdf(Report& report, const PageList& pages, QIODevice& file, const QString& path,
              const ProgressHook& progress) {
    // With an outline the pages go to a temporary file first, which is then copied with the bookmarks
    // appended.
    const bool withOutline = report.outlineEnabled && !pages.outline.empty();
    QTemporaryFile drawn(tmp::TempFilePattern(QStringLiteral("pdf")));
    if (withOutline && !drawn.open())
        RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
    bool complete = false;
    {
        QPdfWriter writer(withOutline ? static_cast<QIODevice*>(&drawn) : &file);
        writer.setResolution(1200);
        writer.setPageLayout(PaperLayout(pages.paper));
        writer.setTitle(report.Title());
        writer.setCreator(QStringLiteral("AZUw"));
        QPainter painter;
        if (!painter.begin(&writer))
            RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
        complete = PaintPages(pages, AllPages(pages), writer, painter, writer.resolution(), {}, progress);
        painter.end();
    }
    if (!complete)
        return false; // the temporary file goes with the private one
    if (withOutline && !AppendPdfOutline(drawn, file, pages.outline, pages.paper, report.outlineVisible))
        RaiseError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path));
    return true;
}

// ExportPdf with the readers of the file.
bool WritePdfFile(Report& report, const QString& path, const ProgressHook& progress,
                  store::FileAccess access) {
    const PageList& pages = report.Prepare();
    try {
        return store::WriteFileThrough(
            path, [&](QIODevice& file) { return WritePdf(report, pages, file, path, progress); }, access);
    } catch (const AppException& e) {
        RaiseError(store::PlacingFailure(
            e, path, QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path)));
    }
}

} // namespace

bool ExportPdf(Report& report, const QString& path, const ProgressHook& progress) {
    return WritePdfFile(report, path, progress, store::FileAccess::AsUsual);
}

ProgressMaker SetProgressMaker(ProgressMaker maker) {
    ProgressMaker previous = CurrentProgressMaker();
    CurrentProgressMaker() = maker ? std::move(maker) : ProgressMaker(MakeProgressWindow);
    return previous;
}

ProgressHook MakeProgress(QWidget* parent, const QString& title) {
    return CurrentProgressMaker()(parent, title);
}

void ShowFileWritten(const QString& path) {
    ui::ShowInfoBox(QStringLiteral("Die Datei '%1' wurde geschrieben.").arg(QDir::toNativeSeparators(path)));
}

bool PrepareShowingProgress(Report& report, QWidget* parent) {
    if (report.IsPrepared())
        return true;
    {
        const ProgressHook progress = MakeProgress(parent, QStringLiteral("Bericht aufbereiten"));
        report.onLayoutPage = [&progress](int pageNo) { return progress(pageNo, 0); };
        ScopeGuard unhook([&report] { report.onLayoutPage = nullptr; });
        try {
            report.Prepare();
            return true;
        } catch (const ReportStopped&) {
        }
    }
    ui::ShowInfoBox(QStringLiteral("Die Ausgabe wurde abgebrochen."));
    return false;
}

bool ExportPdfShowingProgress(Report& report, const QString& path, QWidget* parent) {
    bool written = false;
    {
        // The window closes before the message.
        const ProgressHook progress = MakeProgress(parent, QStringLiteral("PDF-Datei schreiben"));
        written = ExportPdf(report, path, progress);
    }
    if (written)
        ShowFileWritten(path);
    else
        ui::ShowInfoBox(
            QStringLiteral("Die Ausgabe wurde abgebrochen.\nDie Datei '%1' wurde nicht geschrieben.")
                .arg(QDir::toNativeSeparators(path)));
    return written;
}

namespace {

// The lines of one page as the text export shows them.
QString PageText(const Page& page) {
    constexpr int kColumnWidth = 2000; // units per character
    constexpr int kRowTolerance = 1500;
    const std::vector<TextPiece> texts = PageTexts(page);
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
    return lines.join(QChar('\n'));
}

} // namespace

QString ReportToText(Report& report) {
    const PageList& pages = report.Prepare();
    QStringList out;
    for (const Page& page : pages.pages)
        out << PageText(page);
    return out.join(QStringLiteral("\n\f")) + QChar('\n');
}

void ExportText(Report& report, const QString& path) {
    const PageList& pages = report.Prepare();
    // Page by page, so that a long report needs no more memory than its longest page.
    const QString failed = QStringLiteral("Die Datei '%1' kann nicht geschrieben werden").arg(path);
    const auto write = [&](QIODevice& file) {
        bool ok = true;
        for (int p = 0; ok && p < pages.count(); ++p) {
            const QByteArray bytes =
                ((p > 0 ? QStringLiteral("\n\f") : QString()) + PageText(pages.pages[size_t(p)])).toUtf8();
            ok = file.write(bytes) == bytes.size();
        }
        if (!ok || file.write("\n") != 1)
            RaiseError(failed);
        return true;
    };
    try {
        store::WriteFileThrough(path, write);
    } catch (const AppException& e) {
        RaiseError(store::PlacingFailure(e, path, failed));
    }
}

bool PrintToPrinter(Report& report, QPrinter& printer, const ProgressHook& progress) {
    const PageList& pages = report.Prepare();
    printer.setDocName(report.Title());
    printer.setFullPage(true);
    printer.setPageLayout(PaperLayout(pages.paper));
    printer.setDuplex(report.duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    const std::vector<int> order = PrinterPages(pages, printer);
    if (order.empty()) // a range past the last page: nothing to print, and no blank sheet either
        return true;
    QPainter painter;
    if (!painter.begin(&printer))
        RaiseError(QStringLiteral("Der Drucker '%1' kann nicht drucken").arg(printer.printerName()));
    // With full page the device's origin is the paper's corner.
    const bool complete = PaintPages(pages, order, printer, painter, printer.resolution(), {}, progress);
    // Where the printer cannot abort its job, the pages drawn so far still print.
    if (!complete)
        printer.abort();
    painter.end();
    return complete;
}

bool PrintWithDialog(Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(report.Title());
    printer.setDuplex(report.duplex ? QPrinter::DuplexLongSide : QPrinter::DuplexNone);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, report.allowPrintToFile);
    // The range and the order the dialog offers are the application's to print (PrintToPrinter does).
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, report.Prepare().count());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    bool printed = false;
    {
        const ProgressHook progress = MakeProgress(parent, QStringLiteral("Drucken"));
        printed = PrintToPrinter(report, printer, progress);
    }
    if (!printed)
        ui::ShowInfoBox(QStringLiteral("Die Ausgabe wurde abgebrochen."));
    return printed;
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

namespace {

// The report's title as a file name.
QString TitleFileName(const Report& report) {
    return SafeFileName(
        QString(report.Title()).replace(QChar('/'), QChar('-')).replace(QChar('\\'), QChar('-')),
        QStringLiteral("Bericht"));
}

} // namespace

QString ProposedFileName(const Report& report, const QString& suffix) {
    const QString name = report.textFileName.isEmpty() ? TitleFileName(report) : report.textFileName;
    if (name.endsWith(suffix, Qt::CaseInsensitive))
        return name;
    // An extension is a short word after the last point of the file name ("Zusamm. Meldung (ZM)" has none).
    const QFileInfo info(name);
    const QString extension = info.suffix();
    const bool hasExtension =
        !extension.isEmpty() && extension.size() <= 5 && !extension.contains(QChar(' '));
    return hasExtension ? name.left(name.size() - extension.size() - 1) + suffix : name + suffix;
}

QString MailAttachmentFolder() {
    // In the user's runtime folder, which the system empties at the end of the session: the mail program
    // reads the attachment when it pleases, up to the sending, so the program cannot know when it may go.
    const QString runtime = sys::InstanceLock::RuntimeFolder();
    if (runtime.isEmpty())
        RaiseError(QStringLiteral("Der Ordner '%1' kann nicht angelegt werden").arg(QStringLiteral("mail")));
    const QString folder = runtime + QStringLiteral("mail");
    const QByteArray native = QFile::encodeName(folder);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    // Only a folder of our own, never a link planted in its place, and closed to everybody else.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        ((st.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0))
        RaiseError(QStringLiteral("Der Ordner '%1' kann nicht angelegt werden").arg(folder));
    return folder;
}

QString SendByMail(Report& report) {
    QString name = report.mail.attachmentName.isEmpty()
                       ? TitleFileName(report)
                       : SafeFileName(report.mail.attachmentName, QStringLiteral("Bericht"));
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    const QString path = QDir(MailAttachmentFolder()).filePath(name);
    // The folder keeps others out already; the file does so too from its first byte on, wherever it is
    // copied with its mode.
    WritePdfFile(report, path, {}, store::FileAccess::OwnerOnly);
    if (!CurrentLauncher()(path, report.mail.subject, report.mail.recipients))
        ui::ShowInfoBox(
            QStringLiteral(
                "Es ist kein E-Mail-Programm eingerichtet.\nDer Bericht wurde gespeichert unter:\n%1")
                .arg(QDir::toNativeSeparators(path)));
    return path;
}

} // namespace rpt
