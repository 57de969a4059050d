#include "platform/report/ReportLayout.h"

#include "platform/report/Report.h"
#include "platform/report/ReportFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace rpt {

namespace {

// A band prepared for one print: its items relative to the band's top, its height and the places where a
// stretching element may be cut between two pages.
struct BandImage {
    int height = 0;
    std::vector<PageItem> items;
    std::vector<int> breaks; // ascending, each > 0 and < height
};

bool IsTruthy(const QVariant& v) {
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toUpper();
        return s == "T" || s == "Y" || s == "J" || s == "1" || s == "TRUE" || s == "X";
    }
    return v.toDouble() != 0;
}

class Layouter {
public:
    explicit Layouter(Report& report) : report_(report) {}

    PageList Run() {
        out_.paper = report_.paper;
        contentLeft_ = report_.margins.left;
        contentWidth_ = report_.paper.width - report_.margins.left - report_.margins.right;
        printTime_ = report_.PrintTime();
        if (report_.beforePrint)
            report_.beforePrint();
        for (const auto& section : report_.sections())
            if (section->visible)
                RunSection(*section);
        if (out_.pages.empty())
            out_.pages.emplace_back();
        ResolvePageVars();
        report_.SetCurrentPageNo(0);
        return std::move(out_);
    }

private:
    void RunSection(Section& s) {
        section_ = &s;
        DataSource* source = s.dataSource();
        if (source)
            source->Open();
        for (const auto& v : s.variables())
            v->SetValue(0);
        detailCount_ = 0;
        if (s.beforePrint)
            s.beforePrint();
        const int count = source ? source->RecordCount() : 1;
        s.SetRecNo(count > 0 ? 0 : -1);
        NewPage();
        PrintBand(s.title);
        if (source && count == 0 && s.onNoData)
            s.onNoData();

        const auto& groups = s.groups();
        std::vector<QString> lastKeys(groups.size());
        for (int i = 0; i < count; ++i) {
            s.SetRecNo(i);
            std::vector<QString> keys(groups.size());
            for (size_t g = 0; g < groups.size(); ++g)
                keys[g] = groups[g]->CurrentKey();
            size_t changed = groups.size();
            if (i == 0)
                changed = 0;
            else
                for (size_t g = 0; g < groups.size(); ++g)
                    if (keys[g] != lastKeys[g]) {
                        changed = g;
                        break;
                    }
            if (i > 0 && changed < groups.size()) {
                s.SetRecNo(i - 1);
                for (size_t g = groups.size(); g-- > changed;)
                    PrintBand(groups[g]->footer);
                s.SetRecNo(i);
            }
            for (size_t g = changed; g < groups.size(); ++g) {
                Group& group = *groups[g];
                for (const auto& v : s.variables())
                    if (v->reset == Variable::Reset::Group && v->resetGroup == &group)
                        v->SetValue(0);
                if (group.newPage && i > 0 && !AtPageTop())
                    NewPage();
                else if (group.keepTogether > 0 && Remaining() < group.keepTogether && !AtPageTop())
                    NewPage();
                PrintBand(group.header);
            }
            lastKeys = keys;
            PrintDetail(s, i, count);
        }
        if (count > 0) {
            s.SetRecNo(count - 1);
            for (size_t g = groups.size(); g-- > 0;)
                PrintBand(groups[g]->footer);
        }
        PrintBand(s.summary);
        EndPage();
        section_ = nullptr;
    }

    void PrintDetail(Section& s, int recNo, int count) {
        Band& band = s.detail;
        if (band.beforePrint)
            band.beforePrint(band);
        if (!band.visible)
            return;
        Calculate(s);
        QColor fill = band.background;
        if (band.altColor.isValid() && detailCount_ % 2 == 1)
            fill = band.altColor;
        ++detailCount_;
        Place(Build(band, fill));
        if (band.afterPrint)
            band.afterPrint(band);
        if (band.newPageAfter && recNo < count - 1)
            NewPage();
    }

    void Calculate(Section& s) {
        for (const auto& v : s.variables()) {
            if (v->kind() == Variable::Kind::Calc) {
                double value = v->Value();
                if (v->onCalc)
                    v->onCalc(value);
                v->SetValue(value);
                continue;
            }
            if (v->condition && !v->condition())
                continue;
            if (v->kind() == Variable::Kind::Count)
                v->SetValue(v->Value() + 1);
            else
                v->Add(v->value ? v->value() : s.AsFloat(v->field));
        }
    }

    void PrintBand(Band& band) {
        if (band.beforePrint)
            band.beforePrint(band);
        if (!band.visible)
            return;
        Place(Build(band, band.background));
        if (band.afterPrint)
            band.afterPrint(band);
    }

    bool AtPageTop() const { return y_ == bodyTop_; }
    int Remaining() const { return bodyBottom_ - y_; }

    void NewPage() {
        EndPage();
        out_.pages.emplace_back();
        pageOpen_ = true;
        report_.SetCurrentPageNo(out_.count());
        if (report_.onLayoutPage && !report_.onLayoutPage(out_.count()))
            throw ReportStopped();
        for (const auto& v : section_->variables())
            if (v->reset == Variable::Reset::Page)
                v->SetValue(0);
        y_ = report_.margins.top;
        Band& footer = section_->pageFooter;
        footerHeight_ = footer.visible ? footer.height : 0;
        bodyBottom_ = report_.paper.height - report_.margins.bottom - footerHeight_;
        Band& header = section_->pageHeader;
        if (header.beforePrint)
            header.beforePrint(header);
        if (header.visible) {
            BandImage image = Build(header, header.background);
            Emit(std::move(image.items), y_);
            y_ += image.height;
            if (header.afterPrint)
                header.afterPrint(header);
        }
        bodyTop_ = y_;
    }

    void EndPage() {
        if (!pageOpen_)
            return;
        pageOpen_ = false;
        Band& footer = section_->pageFooter;
        if (footer.beforePrint)
            footer.beforePrint(footer);
        if (footer.visible) {
            BandImage image = Build(footer, footer.background);
            Emit(std::move(image.items), report_.paper.height - report_.margins.bottom - footerHeight_);
            if (footer.afterPrint)
                footer.afterPrint(footer);
        }
    }

    void Emit(std::vector<PageItem>&& items, int top) {
        auto& page = out_.pages.back().items;
        for (PageItem& item : items) {
            item.rect.translate(0, top);
            page.push_back(std::move(item));
        }
        items.clear();
    }

    // Puts a band at the current position; a band too high for the rest of the page goes to the next
    // page, or, when it can be cut, fills this page and goes on on the next.
    void Place(BandImage image) {
        for (;;) {
            if (image.height <= Remaining()) {
                Emit(std::move(image.items), y_);
                y_ += image.height;
                return;
            }
            int cut = 0;
            for (int b : image.breaks)
                if (b <= Remaining())
                    cut = b;
            if (cut <= 0) {
                if (AtPageTop()) { // higher than a page and not to be cut: let it run over the edge
                    Emit(std::move(image.items), y_);
                    y_ += image.height;
                    return;
                }
                NewPage();
                continue;
            }
            BandImage rest;
            rest.height = image.height - cut;
            std::vector<PageItem> first;
            for (PageItem& item : image.items) {
                const int top = item.rect.top();
                const int bottom = top + item.rect.height();
                if (bottom <= cut) {
                    first.push_back(std::move(item));
                } else if (top >= cut) {
                    item.rect.translate(0, -cut);
                    rest.items.push_back(std::move(item));
                } else if (item.kind == PageItem::Kind::Document || item.kind == PageItem::Kind::Fill) {
                    PageItem head = item;
                    head.rect.setHeight(cut - top);
                    item.documentTop += cut - top;
                    item.rect = QRect(item.rect.left(), 0, item.rect.width(), bottom - cut);
                    first.push_back(std::move(head));
                    rest.items.push_back(std::move(item));
                } else {
                    first.push_back(std::move(item));
                }
            }
            for (int b : image.breaks)
                if (b > cut)
                    rest.breaks.push_back(b - cut);
            Emit(std::move(first), y_);
            y_ += cut;
            NewPage();
            image = std::move(rest);
        }
    }

    QString ElementText(const Element& e) {
        QString text;
        switch (e.kind) {
        case ElementKind::Label:
        case ElementKind::Memo:
            text = e.text;
            break;
        case ElementKind::DataText:
            text = FormatValue(section_->Value(e.field), e.displayFormat);
            break;
        case ElementKind::VarText:
            text = FormatValue(section_->GetVariable(e.variable).Value(),
                               e.displayFormat.isEmpty() ? QStringLiteral("0.##") : e.displayFormat);
            break;
        case ElementKind::SystemVar:
            text = SystemVarText(e.sysVar, 1, 1, printTime_, e.displayFormat);
            break;
        default:
            break;
        }
        if (e.onGetText)
            e.onGetText(text);
        return text;
    }

    BandImage Build(Band& band, const QColor& fill) {
        BandImage image;
        image.height = band.height;
        int growth = 0;
        std::vector<PageItem> items;
        for (const auto& ep : band.elements()) {
            const Element& e = *ep;
            if (!e.visible)
                continue;
            int dx = 0, dy = 0;
            if (!e.region.isEmpty()) {
                if (const Region* r = band.FindRegion(e.region)) {
                    if (!r->visible)
                        continue;
                    dx = r->dx;
                    dy = r->dy;
                }
            }
            const int x = contentLeft_ + e.left + dx;
            const int top = e.top + dy;
            switch (e.kind) {
            case ElementKind::Label:
            case ElementKind::DataText:
            case ElementKind::VarText:
            case ElementKind::Memo:
            case ElementKind::SystemVar: {
                const QString text = ElementText(e);
                const int lineHeight = LineHeight(e.font);
                const QStringList lines =
                    e.wordWrap ? WrapText(text, e.font, e.width) : text.split(QChar('\n'));
                const int textHeight = int(lines.size()) * lineHeight;
                const int height = e.stretch ? std::max(e.height, textHeight) : e.height;
                if (e.background.isValid()) {
                    PageItem bg;
                    bg.kind = PageItem::Kind::Fill;
                    bg.rect = QRect(x, top, e.width, height);
                    bg.fill = e.background;
                    items.push_back(bg);
                }
                for (int i = 0; i < lines.size(); ++i) {
                    if (!e.stretch && e.wordWrap && i > 0 && (i + 1) * lineHeight > e.height)
                        break; // a memo without stretch shows what fits
                    PageItem item;
                    item.kind = PageItem::Kind::Text;
                    item.rect = QRect(x, top + i * lineHeight, e.width, lineHeight);
                    item.text = lines[i];
                    item.font = e.font;
                    item.color = e.color;
                    item.align = e.align;
                    if (e.kind == ElementKind::SystemVar && IsPageVar(e.sysVar)) {
                        item.pageVar = true;
                        item.sysVar = e.sysVar;
                        item.displayFormat = e.displayFormat;
                    }
                    items.push_back(std::move(item));
                    if (e.stretch && i > 0)
                        image.breaks.push_back(top + i * lineHeight);
                }
                if (e.stretch)
                    growth = std::max(growth, height - e.height);
                break;
            }
            case ElementKind::RichText: {
                if (!e.document)
                    break;
                e.document->setTextWidth(e.width);
                const int docHeight = int(std::ceil(e.document->size().height()));
                const int height = e.stretch ? std::max(e.height, docHeight) : e.height;
                PageItem item;
                item.kind = PageItem::Kind::Document;
                item.rect = QRect(x, top, e.width, height);
                item.document = e.document;
                items.push_back(item);
                if (e.stretch) {
                    growth = std::max(growth, height - e.height);
                    for (QTextBlock block = e.document->begin(); block.isValid(); block = block.next()) {
                        const QRectF blockRect = e.document->documentLayout()->blockBoundingRect(block);
                        const QTextLayout* layout = block.layout();
                        for (int l = 0; layout && l < layout->lineCount(); ++l) {
                            const QTextLine line = layout->lineAt(l);
                            const int lineTop = int(std::floor(blockRect.top() + line.y()));
                            if (lineTop > 0)
                                image.breaks.push_back(top + lineTop);
                        }
                    }
                }
                break;
            }
            case ElementKind::Shape: {
                PageItem item;
                item.kind = e.shape == ShapeKind::Ellipse     ? PageItem::Kind::Ellipse
                            : e.shape == ShapeKind::RoundRect ? PageItem::Kind::RoundRect
                                                              : PageItem::Kind::Rect;
                item.rect = QRect(x, top, e.width, e.height);
                item.color = e.penColor;
                item.penWidth = e.penWidth;
                item.fill = e.brush;
                items.push_back(item);
                break;
            }
            case ElementKind::Line: {
                PageItem item;
                item.kind = PageItem::Kind::Line;
                item.rect = e.vertical ? QRect(x, top, 0, e.height) : QRect(x, top, e.width, 0);
                item.color = e.penColor;
                item.penWidth = e.penWidth;
                items.push_back(item);
                break;
            }
            case ElementKind::Picture: {
                PageItem item;
                item.kind = PageItem::Kind::Picture;
                item.rect = QRect(x, top, e.width, e.height);
                item.picture = e.picture;
                item.keepAspect = e.keepAspect;
                items.push_back(item);
                break;
            }
            case ElementKind::Check: {
                PageItem item;
                item.kind = PageItem::Kind::Check;
                item.rect = QRect(x, top, e.width, e.height);
                item.color = e.color;
                item.penWidth = e.penWidth;
                item.checked = e.field.isEmpty() ? e.checked : IsTruthy(section_->Value(e.field));
                items.push_back(item);
                break;
            }
            }
        }
        image.height += growth;
        if (fill.isValid()) {
            PageItem bg;
            bg.kind = PageItem::Kind::Fill;
            bg.rect = QRect(contentLeft_, 0, contentWidth_, image.height);
            bg.fill = fill;
            image.items.push_back(bg);
        }
        for (PageItem& item : items)
            image.items.push_back(std::move(item));
        std::sort(image.breaks.begin(), image.breaks.end());
        image.breaks.erase(std::unique(image.breaks.begin(), image.breaks.end()), image.breaks.end());
        return image;
    }

    static bool IsPageVar(SystemVarKind kind) {
        return kind == SystemVarKind::PageNo || kind == SystemVarKind::PageNoDesc ||
               kind == SystemVarKind::PageSet || kind == SystemVarKind::PageSetDesc ||
               kind == SystemVarKind::PageCount;
    }

    void ResolvePageVars() {
        const int count = out_.count();
        for (int p = 0; p < count; ++p)
            for (PageItem& item : out_.pages[size_t(p)].items)
                if (item.pageVar)
                    item.text = SystemVarText(item.sysVar, p + 1, count, printTime_, item.displayFormat);
    }

    Report& report_;
    PageList out_;
    Section* section_ = nullptr;
    QDateTime printTime_;
    int contentLeft_ = 0;
    int contentWidth_ = 0;
    int y_ = 0;
    int bodyTop_ = 0;
    int bodyBottom_ = 0;
    int footerHeight_ = 0;
    bool pageOpen_ = false;
    int detailCount_ = 0;
};

} // namespace

PageList LayoutReport(Report& report) {
    return Layouter(report).Run();
}

int LineHeight(const QFont& font) {
    // Asked for every text of every record: the few fonts of a report are measured once. Copies of one
    // font share their data, so the comparison is mostly a pointer test.
    static std::vector<std::pair<QFont, int>> cache;
    for (const auto& [known, height] : cache)
        if (known == font)
            return height;
    const int height = int(std::ceil(QFontMetricsF(font).lineSpacing()));
    if (cache.size() > 64)
        cache.clear();
    cache.emplace_back(font, height);
    return height;
}

QStringList WrapText(const QString& text, const QFont& font, int width) {
    const QFontMetricsF fm(font);
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    QStringList lines;
    const auto fits = [&](const QString& t) { return fm.horizontalAdvance(t) <= width; };
    for (const QString& paragraph : normalized.split(QChar('\n'))) {
        QString line;
        bool started = false;
        for (QString word : paragraph.split(QChar(' '))) {
            const QString candidate = started ? line + QChar(' ') + word : word;
            if (fits(candidate)) {
                line = candidate;
                started = true;
                continue;
            }
            if (started)
                lines << line;
            // A word wider than the line is cut where it no longer fits.
            while (!fits(word) && word.size() > 1) {
                int n = 1;
                while (n < word.size() && fits(word.left(n + 1)))
                    ++n;
                lines << word.left(n);
                word = word.mid(n);
            }
            line = word;
            started = true;
        }
        lines << line;
    }
    return lines;
}

std::shared_ptr<QTextDocument> MakeRichText(const QFont& font) {
    auto doc = std::make_shared<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    doc->setUndoRedoEnabled(false);
    return doc;
}

} // namespace rpt
