/*
 * Shows a report's prepared pages in a dialog and offers zoom, page display, navigation, outline
 * and output. PreviewPages paints and measures the pages at a given scale, while TReportPreview
 * works out that scale from the room in the scroll area and passes it on. A button changes the
 * mode or page, the pages widget follows, and UpdateState then brings the page label and the
 * checked buttons into line. Both classes hold a page display, which SetPageDisplay keeps equal.
 * In continuous display the current page comes from the scroll position, otherwise from the pages
 * widget.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/ReportSheet.h"

#include "platform/base/AppException.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportRender.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/ScreenPlace.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {
constexpr int kMargin = 12; // pixels around the pages
constexpr int kGap = 10;    // pixels between pages
} // namespace

// The page list is held by reference and must outlive the widget.
PreviewPages::PreviewPages(const PageList& pages, QWidget* parent) : QWidget(parent), pages_(pages) {
    setObjectName(QStringLiteral("PreviewPages"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    setPalette(pal);
}

// Page size in pixels, rounded and at least 1 by 1, so that an image of this size can be created.
// A paper 21000 units wide at scale 0.003 is 63 pixels wide.
QSize PreviewPages::PageSize() const {
    return QSize(std::max(1, int(std::lround(pages_.paper.width * scale_))),
                 std::max(1, int(std::lround(pages_.paper.height * scale_))));
}

// An unchanged scale returns at once and keeps the painted images, which matters because ApplyZoom
// runs on many resize events. A new scale drops them, since they were painted at the old pixel
// size. The widget resizes itself because the scroll area is set not to do so.
void PreviewPages::SetScale(double pixelsPerUnit) {
    if (pixelsPerUnit == scale_)
        return;
    scale_ = pixelsPerUnit;
    cache_.clear();
    updateGeometry();
    resize(sizeHint());
    update();
}

void PreviewPages::SetDisplay(PageDisplay display) {
    display_ = display;
    // Applies the pairing rule of the new display to the page already chosen. The cached images
    // stay, as they depend on the scale alone.
    SetCurrentPage(current_);
    updateGeometry();
    resize(sizeHint());
    update();
}

void PreviewPages::SetCurrentPage(int index) {
    // The upper limit is kept at 0 or more, so that a report without pages gives index 0.
    current_ = std::clamp(index, 0, std::max(0, pages_.count() - 1));
    // Pairs begin at even indices: asking for page index 5 shows 4 and 5, with 4 as the current
    // one.
    if (display_ == PageDisplay::TwoUp)
        current_ -= current_ % 2;
    update();
}

std::vector<int> PreviewPages::VisiblePages() const {
    std::vector<int> shown;
    const int n = pages_.count();
    // Continuous display lists all pages, even those scrolled out of view; paintEvent skips what
    // lies outside the area to paint.
    if (display_ == PageDisplay::Continuous) {
        for (int i = 0; i < n; ++i)
            shown.push_back(i);
    } else {
        shown.push_back(current_);
        // With an odd number of pages the last one stands alone on the left.
        if (display_ == PageDisplay::TwoUp && current_ + 1 < n)
            shown.push_back(current_ + 1);
    }
    return shown;
}

// The widget's size for the current scale and display, used for its real size as well as for
// centring in PageRect. Two-up reserves room for both pages even when only one is shown, so a last
// single page stays on the left half.
QSize PreviewPages::sizeHint() const {
    const QSize page = PageSize();
    switch (display_) {
    case PageDisplay::Single:
        return QSize(page.width() + 2 * kMargin, page.height() + 2 * kMargin);
    case PageDisplay::TwoUp:
        return QSize(2 * page.width() + kGap + 2 * kMargin, page.height() + 2 * kMargin);
    case PageDisplay::Continuous:
        break;
    }
    // Three pages 100 pixels high need 3 * 100 + 2 * 10 + 2 * 12 = 344 pixels. A report without
    // pages takes the room of one.
    const int n = std::max(1, pages_.count());
    return QSize(page.width() + 2 * kMargin, n * page.height() + (n - 1) * kGap + 2 * kMargin);
}

// In the single and two-up displays the result holds only for pages VisiblePages returns: single
// ignores the index, and two-up counts from the current page.
QRect PreviewPages::PageRect(int index) const {
    const QSize page = PageSize();
    // Centres the block of pages when the widget is wider than it needs, and never goes left of
    // the margin.
    const int left = std::max(kMargin, (width() - sizeHint().width()) / 2 + kMargin);
    switch (display_) {
    case PageDisplay::Single:
        return QRect(QPoint(left, kMargin), page);
    case PageDisplay::TwoUp:
        return QRect(QPoint(left + (index - current_) * (page.width() + kGap), kMargin), page);
    case PageDisplay::Continuous:
        break;
    }
    // With pages 100 pixels high, index 2 starts at 12 + 2 * 110 = 232.
    return QRect(QPoint(left, kMargin + index * (page.height() + kGap)), page);
}

// Paints a page on first use and returns the stored image afterwards. The index must be that of an
// existing page, as at() throws otherwise.
QImage PreviewPages::PageImage(int index) {
    auto it = cache_.find(index);
    if (it != cache_.end())
        return it->second;
    QImage image(PageSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is stored and returned.
        QPainter painter(&image);
        // SetUnitTransform wants pixels per inch, while scale_ is pixels per report unit.
        SetUnitTransform(painter, scale_ * kUnitsPerInch);
        RenderPage(painter, pages_.pages.at(size_t(index)));
    }
    // Bounds the memory used while scrolling through long reports: the cache is emptied as a whole
    // once it holds 17 images, then starts again with this page.
    if (cache_.size() > 16)
        cache_.clear();
    cache_[index] = image;
    return image;
}

void PreviewPages::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (int index : VisiblePages()) {
        const QRect r = PageRect(index);
        // Tested with a few pixels to spare, because the shadow reaches 3 pixels beyond the page;
        // without them a strip of it could be left unpainted.
        if (!r.adjusted(-4, -4, 4, 4).intersects(event->rect()))
            continue;
        // The shadow comes first, so that the page covers all but its right and lower edge.
        painter.fillRect(r.translated(3, 3), QColor(60, 60, 60));
        painter.drawImage(r.topLeft(), PageImage(index));
        painter.setPen(Qt::black);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height; the
        // adjustment keeps it on the page.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// The report is held by reference and must outlive the dialog. The order here matters: the buttons
// and the scroll area have to exist before the ApplyZoom and UpdateState calls at the end, which
// use them without checking.
TReportPreview::TReportPreview(Report& report, QWidget* parent) : QDialog(parent), report_(report) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("Vorschau - %1").arg(report.Title()));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    const PageList& pages = report.Prepare();

    // Two rows, so that every control shows at the default width: output, zoom and page display above,
    // the pages and "Schließen" below.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("TbPreview"));
    auto* nav = new QToolBar(this);
    nav->setObjectName(QStringLiteral("TbPages"));
    // The toolbar that `add` puts buttons on. The lambda captures it by reference, so assigning
    // `nav` further down sends the later buttons to the second row.
    QToolBar* row = bar;
    auto add = [&](const QString& name, const QString& text, const QString& tip, auto&& slot,
                   bool checkable = false) {
        auto* b = new QToolButton(row);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        row->addWidget(b);
        // UpdateState looks buttons up by these names, so a renamed button must be renamed there
        // too; an unknown name would yield a null pointer.
        buttons_[name] = b;
        return b;
    };
    add(QStringLiteral("BnPrint"), QStringLiteral("&Drucken"), QStringLiteral("Drucken"),
        [this] { PrintPages(); });
    add(QStringLiteral("BnPdf"), QStringLiteral("&PDF"), QStringLiteral("Als PDF-Datei speichern"),
        [this] { SavePdf(); });
    add(QStringLiteral("BnText"), QStringLiteral("&Text"), QStringLiteral("Als Textdatei speichern"),
        [this] { SaveText(); });
    add(QStringLiteral("BnSheet"), QStringLiteral("T&abelle"), QStringLiteral("Als Excel-Tabelle speichern"),
        [this] { SaveSpreadsheet(); });
    add(QStringLiteral("BnMail"), QStringLiteral("&E-Mail"), QStringLiteral("Als E-Mail versenden"), [this] {
        Mail();
    })->setEnabled(report.mail.enabled);
    bar->addSeparator();
    add(
        QStringLiteral("BnWholePage"), QStringLiteral("Ganze Seite"), QStringLiteral("Ganze Seite"),
        [this] { SetZoom(ZoomMode::WholePage); }, true);
    add(
        QStringLiteral("BnPageWidth"), QStringLiteral("Seitenbreite"), QStringLiteral("Seitenbreite"),
        [this] { SetZoom(ZoomMode::PageWidth); }, true);
    add(
        QStringLiteral("Bn100"), QStringLiteral("100 %"), QStringLiteral("100 %"),
        [this] { SetZoom(ZoomMode::Percent100); }, true);
    bar->addSeparator();
    add(
        QStringLiteral("BnSingle"), QStringLiteral("Einzelseite"), QStringLiteral("Eine Seite"),
        [this] { SetPageDisplay(PageDisplay::Single); }, true);
    add(
        QStringLiteral("BnContinuous"), QStringLiteral("Fortlaufend"), QStringLiteral("Seiten fortlaufend"),
        [this] { SetPageDisplay(PageDisplay::Continuous); }, true);
    add(
        QStringLiteral("BnTwoUp"), QStringLiteral("Zwei Seiten"), QStringLiteral("Zwei Seiten nebeneinander"),
        [this] { SetPageDisplay(PageDisplay::TwoUp); }, true);
    row = nav;
    add(QStringLiteral("BnFirst"), QStringLiteral("|<"), QStringLiteral("Erste Seite"),
        [this] { GoToPage(0); });
    // Two-up moves by a whole pair. GoToPage limits the result, so going back from the first page
    // stays there.
    add(QStringLiteral("BnPrior"), QStringLiteral("<"), QStringLiteral("Vorige Seite"),
        [this] { GoToPage(CurrentPage() - (display_ == PageDisplay::TwoUp ? 2 : 1)); });
    lbPage_ = new QLabel(nav);
    lbPage_->setObjectName(QStringLiteral("LbPage"));
    lbPage_->setMinimumWidth(110);
    lbPage_->setAlignment(Qt::AlignCenter);
    nav->addWidget(lbPage_);
    add(QStringLiteral("BnNext"), QStringLiteral(">"), QStringLiteral("Nächste Seite"),
        [this] { GoToPage(CurrentPage() + (display_ == PageDisplay::TwoUp ? 2 : 1)); });
    add(QStringLiteral("BnLast"), QStringLiteral(">|"), QStringLiteral("Letzte Seite"),
        [this] { GoToPage(PageCount() - 1); });
    nav->addSeparator();
    add(QStringLiteral("BnClose"), QStringLiteral("&Schließen"), QStringLiteral("Vorschau schließen"),
        [this] { accept(); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("SbPages"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    pages_ = new PreviewPages(pages, scroll_);
    scroll_->setWidget(pages_);
    // The pages widget sets its own size from scale and display; the scroll area must not stretch
    // it.
    scroll_->setWidgetResizable(false);
    // In continuous display scrolling changes the current page, so the page label has to follow
    // the bar.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateState(); });

    // The outline beside the pages: a click goes to the entry's page.
    outline_ = new QTreeWidget(this);
    outline_->setObjectName(QStringLiteral("TvOutline"));
    outline_->setHeaderHidden(true);
    outline_->setMinimumWidth(140);
    outline_->setMaximumWidth(200);
    // The chain of items above the next one, nested by the same rule as the PDF bookmarks: an
    // entry goes at most one level deeper than the one before it.
    std::vector<QTreeWidgetItem*> parents;
    for (const OutlineEntry& entry : pages.outline) {
        const int level = std::clamp(entry.level, 0, int(parents.size()));
        parents.resize(size_t(level));
        auto* item = parents.empty() ? new QTreeWidgetItem(outline_) : new QTreeWidgetItem(parents.back());
        item->setText(0, entry.text);
        // The page index travels with the item and is read back when it is clicked.
        item->setData(0, Qt::UserRole, entry.pageIndex);
        parents.push_back(item);
    }
    outline_->expandAll();
    outline_->setVisible(report.outlineEnabled && report.outlineVisible && !pages.outline.empty());
    connect(outline_, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { GoToPage(item->data(0, Qt::UserRole).toInt()); });
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(outline_);
    body->addWidget(scroll_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(nav);
    layout->addLayout(body, 1);
    // The zoom follows the room the pages get, known only once the window is laid out and shown.
    scroll_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    resize(900, 1000);
    ApplyZoom();
    UpdateState();
}

int TReportPreview::PageCount() const {
    return report_.Prepare().count();
}

// In continuous display this is the page at the upper edge of the view. With pages 100 pixels high
// and a gap of 10, scroll values 0 to 109 give index 0 and 110 gives index 1.
int TReportPreview::CurrentPage() const {
    if (display_ != PageDisplay::Continuous)
        return pages_->CurrentPage();
    const int y = scroll_->verticalScrollBar()->value();
    const int pageHeight = pages_->PageRect(0).height() + kGap;
    return std::clamp(y / std::max(1, pageHeight), 0, PageCount() - 1);
}

// Accepts any index and limits it to the existing pages, which the navigation buttons rely on.
void TReportPreview::GoToPage(int index) {
    index = std::clamp(index, 0, PageCount() - 1);
    pages_->SetCurrentPage(index);
    // Without the margin the scroll value is an exact multiple of page height plus gap, so
    // CurrentPage finds the same page again. Index 1 of 100-pixel pages scrolls to 110.
    if (display_ == PageDisplay::Continuous)
        scroll_->verticalScrollBar()->setValue(pages_->PageRect(index).top() - kMargin);
    UpdateState();
}

void TReportPreview::SetZoom(ZoomMode zoom) {
    zoom_ = zoom;
    ApplyZoom();
    UpdateState();
}

void TReportPreview::SetPageDisplay(PageDisplay display) {
    // Read before display_ changes, because CurrentPage depends on it: after scrolling in
    // continuous display, the pages widget's own current page may be out of date.
    const int current = CurrentPage();
    display_ = display;
    pages_->SetDisplay(display);
    ApplyZoom();
    // Last, since the scroll position of a page is known only after the new display and scale are
    // applied.
    GoToPage(current);
}

// Turns the zoom mode into pixels per report unit. It runs on a change of mode or display and,
// through eventFilter, whenever the room for the pages changes.
void TReportPreview::ApplyZoom() {
    const PaperSize paper = report_.Prepare().paper;
    const QSize view = scroll_->viewport()->size();
    const int across = display_ == PageDisplay::TwoUp ? 2 : 1;
    // The lower limit of 50 pixels keeps the scale positive in a tiny window. In two-up, a view
    // 1000 pixels wide leaves 1000 - 24 - 10 = 966, or 483 for each page.
    const double availableWidth = std::max(50, view.width() - 2 * kMargin - (across - 1) * kGap);
    const double availableHeight = std::max(50, view.height() - 2 * kMargin);
    double scale = 0;
    switch (zoom_) {
    case ZoomMode::WholePage:
        // The smaller ratio makes both width and height fit.
        scale = std::min(availableWidth / (across * paper.width), availableHeight / paper.height);
        break;
    // Measured from the scroll area's outer width, which stays the same when the bar comes or
    // goes. Using the viewport's width could make scale and bar change each other in turn.
    case ZoomMode::PageWidth: {
        // The room without the vertical scroll bar that the taller page brings, whether it shows yet or not.
        const int inner = scroll_->width() - 2 * scroll_->frameWidth() -
                          scroll_->verticalScrollBar()->sizeHint().width() - 2 * kMargin -
                          (across - 1) * kGap;
        scale = std::max(50, inner) / double(across * paper.width);
        break;
    }
    case ZoomMode::Percent100:
        // Pixels per inch divided by units per inch, so this mode depends on the screen's logical
        // resolution and not on the window size.
        scale = logicalDpiX() / kUnitsPerInch;
        break;
    }
    // Fitted pages never need scrolling across; a scroll bar there would only take room from them.
    scroll_->setHorizontalScrollBarPolicy(zoom_ == ZoomMode::Percent100 ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    pages_->SetScale(scale);
}

void TReportPreview::UpdateState() {
    const int n = PageCount();
    const int current = CurrentPage();
    // Page numbers are shown from 1. With 5 pages in two-up, index 2 reads "3-4" and index 4,
    // which has no partner, reads "5".
    if (display_ == PageDisplay::TwoUp && current + 1 < n)
        lbPage_->setText(QStringLiteral("Seite %1-%2 von %3").arg(current + 1).arg(current + 2).arg(n));
    else
        lbPage_->setText(QStringLiteral("Seite %1 von %2").arg(current + 1).arg(n));
    // A click toggles a checkable button by itself, so clicking the active one would switch it
    // off; setting all six from the real state puts that right. setChecked does not emit clicked,
    // so no action runs again.
    buttons_[QStringLiteral("BnWholePage")]->setChecked(zoom_ == ZoomMode::WholePage);
    buttons_[QStringLiteral("BnPageWidth")]->setChecked(zoom_ == ZoomMode::PageWidth);
    buttons_[QStringLiteral("Bn100")]->setChecked(zoom_ == ZoomMode::Percent100);
    buttons_[QStringLiteral("BnSingle")]->setChecked(display_ == PageDisplay::Single);
    buttons_[QStringLiteral("BnContinuous")]->setChecked(display_ == PageDisplay::Continuous);
    buttons_[QStringLiteral("BnTwoUp")]->setChecked(display_ == PageDisplay::TwoUp);
}

// Watches the viewport as well as the scroll area, because a scroll bar that appears changes the
// viewport alone. The event is passed on, so both still handle their resize.
bool TReportPreview::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == scroll_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize &&
        zoom_ != ZoomMode::Percent100)
        ApplyZoom();
    return QDialog::eventFilter(watched, event);
}

void TReportPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Its design size is larger than many screens: it opens wholly on the screen, centred as the other
    // windows are.
    if (!event->spontaneous() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        CentreWindowOnScreen(*this);
}

// Returns an empty string when the user cancels, which the callers take as a silent end.
QString TReportPreview::AskFileName(const QString& filter, const QString& suffix) {
    const QString start = ProposedFileName(report_, suffix);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"), start, filter);
    // "Liste" becomes "Liste.pdf", while "Liste.PDF" stays as it is.
    if (!path.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive))
        path += suffix;
    return path;
}

// An AppException ends here as a message and the preview stays open; other exceptions pass
// through. The other output actions follow the same pattern.
void TReportPreview::PrintPages() {
    try {
        PrintWithDialog(report_, this);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

void TReportPreview::SavePdf() {
    const QString path = AskFileName(QStringLiteral("PDF-Dateien (*.pdf)"), QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    try {
        // Unlike the text and spreadsheet actions, this one makes no ShowFileWritten call of its
        // own.
        ExportPdfShowingProgress(report_, path, this);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

void TReportPreview::SaveText() {
    const QString path = AskFileName(QStringLiteral("Textdateien (*.txt)"), QStringLiteral(".txt"));
    if (path.isEmpty())
        return;
    try {
        ExportText(report_, path);
        // Reached only when the export did not throw, so a failed export shows just the error.
        ShowFileWritten(path);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

void TReportPreview::SaveSpreadsheet() {
    const QString path = AskFileName(QStringLiteral("Excel-Tabellen (*.xlsx)"), QStringLiteral(".xlsx"));
    if (path.isEmpty())
        return;
    try {
        ExportSpreadsheet(report_, path);
        ShowFileWritten(path);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

void TReportPreview::Mail() {
    try {
        SendByMail(report_);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

} // namespace rpt
