#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <map>

class QLabel;
class QScrollArea;
class QToolButton;
class QTreeWidget;

namespace rpt {

class Report;
struct PageList;

enum class ZoomMode { WholePage, PageWidth, Percent100 };
enum class PageDisplay { Single, Continuous, TwoUp };

// The pages of a prepared report painted at a scale; lays out one page, two side by side, or all pages
// one below the other.
class PreviewPages : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPages(const PageList& pages, QWidget* parent = nullptr);
    void SetScale(double pixelsPerUnit);
    double Scale() const { return scale_; }
    void SetDisplay(PageDisplay display);
    void SetCurrentPage(int index);
    int CurrentPage() const { return current_; }
    // The pages shown now (indices).
    std::vector<int> VisiblePages() const;
    QSize sizeHint() const override;
    // The page at its painted size (cached while the scale stays).
    QImage PageImage(int index);
    QRect PageRect(int index) const; // where a shown page is painted

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize PageSize() const;

    const PageList& pages_;
    double scale_ = 0.003;
    PageDisplay display_ = PageDisplay::Single;
    int current_ = 0;
    std::map<int, QImage> cache_;
};

// The report preview: zoom (whole page, page width, 100 %), page display (single, continuous, two-up),
// page navigation, the outline, and print, PDF, text, spreadsheet and e-mail buttons.
class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(Report& report, QWidget* parent = nullptr);

    void SetZoom(ZoomMode zoom);
    ZoomMode Zoom() const { return zoom_; }
    void SetPageDisplay(PageDisplay display);
    PageDisplay Display() const { return display_; }
    void GoToPage(int index);
    int CurrentPage() const;
    int PageCount() const;
    PreviewPages* pagesWidget() const { return pages_; }
    const Report& report() const { return report_; }

    // The buttons' actions; the file ones ask for a file name first (starting from the report's file name).
    void PrintPages();
    void SavePdf();
    void SaveText();
    void SaveSpreadsheet();
    void Mail();
    // The report's outline (hidden when the report has none or does not show it).
    QTreeWidget* outlineWidget() const { return outline_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ApplyZoom();
    void UpdateState();
    QString AskFileName(const QString& filter, const QString& suffix);

    Report& report_;
    ZoomMode zoom_ = ZoomMode::WholePage;
    PageDisplay display_ = PageDisplay::Single;
    QScrollArea* scroll_ = nullptr;
    PreviewPages* pages_ = nullptr;
    QLabel* lbPage_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    std::map<QString, QToolButton*> buttons_;
};

} // namespace rpt
