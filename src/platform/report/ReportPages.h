#pragma once

#include "platform/report/ReportElement.h"
#include "platform/report/ReportUnits.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

class QTextDocument;

namespace rpt {

// One drawing command of a laid-out page, in units from the paper's top left corner.
struct PageItem {
    PageItem() = default;
    PageItem(const PageItem&) = default;
    PageItem& operator=(const PageItem&) = default;
    // Moved, never copied, when the page's vector grows.
    PageItem(PageItem&&) noexcept = default;
    PageItem& operator=(PageItem&&) noexcept = default;

    enum class Kind { Text, Fill, Rect, RoundRect, Ellipse, Line, Picture, Document, Check };
    Kind kind = Kind::Text;
    QRect rect;
    QString text;
    QFont font;
    QColor color = Qt::black; // text and outline
    QColor fill;              // invalid: none
    int penWidth = 0;
    TextAlign align = TextAlign::Left;
    std::shared_ptr<QImage> picture;
    bool keepAspect = true;
    std::shared_ptr<QTextDocument> document;
    int documentTop = 0; // the slice of the document from this offset, rect's height long
    bool checked = false;
    // A page number or count: the text is set once all pages are known.
    bool pageVar = false;
    SystemVarKind sysVar = SystemVarKind::PageNo;
    QString displayFormat;
    bool pageBand = false; // drawn by the page header or footer (repeated on every page)
};

struct Page {
    std::vector<PageItem> items;
};

// An entry of the report's outline: a group value or a page, with the place it starts.
struct OutlineEntry {
    QString text;
    int level = 0;     // 0 top level; a group's entries one level below the enclosing group's
    int pageIndex = 0; // 0-based
    int top = 0;       // units from the paper's top edge
};

// The pages of a laid-out report. Their drawing commands are kept in a compact coded form, in memory while
// the report is small and in a temporary file beyond that, so a long report needs memory for a few pages
// only. A page is decoded when asked for, with its page numbers and counts filled in; the last pages asked
// for stay decoded, so a reference stays valid while a few other pages are asked for.
class PageStore {
public:
    PageStore();
    ~PageStore();
    PageStore(PageStore&&) noexcept;
    PageStore& operator=(PageStore&&) noexcept;
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const Page& operator[](std::size_t index) const;
    const Page& at(std::size_t index) const; // throws std::out_of_range
    const Page& front() const { return (*this)[0]; }
    const Page& back() const { return (*this)[size() - 1]; }

    // Appends a finished page (the layout pass).
    void push_back(Page&& page);
    void emplace_back() { push_back(Page{}); }
    // What page numbers and print-date texts show (set by the layout pass once the count is known).
    void SetPrintTime(const QDateTime& time);

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Page;
        using difference_type = std::ptrdiff_t;
        using pointer = const Page*;
        using reference = const Page&;
        const_iterator(const PageStore* store, std::size_t index) : store_(store), index_(index) {}
        reference operator*() const { return (*store_)[index_]; }
        pointer operator->() const { return &(*store_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

    private:
        const PageStore* store_;
        std::size_t index_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Bytes of coded pages held in memory (the rest is in the temporary file).
    qint64 BytesInMemory() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

struct PageList {
    PaperSize paper;
    PageStore pages;
    std::vector<OutlineEntry> outline; // in page order; empty unless the report's outline is on
    int count() const { return int(pages.size()); }
};

} // namespace rpt
