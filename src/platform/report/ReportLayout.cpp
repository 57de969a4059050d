/*
 * Turns a report into finished pages: each visible section is run over its records, each band is
 * built as a list of positioned items, and the items are put on pages, cut where a band does not
 * fit. Run drives RunSection, which hands bands to Build and the result to Place; Place and
 * NewPage write to the open page through Emit, and EndPage hands that page over to the result. The
 * vertical position, body limits and current section are shared state that NewPage must set before
 * a band is placed. The free functions measure and wrap text for this pass and read texts back
 * from finished pages.
 */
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
#include <map>

namespace rpt {

namespace {

// A band prepared for one print: its items relative to the band's top, its height and the places where a
// stretching element may be cut between two pages.
struct BandImage {
    int height = 0;
    // Only the vertical positions are relative to the band; the left edges already include the
    // page margin, so Emit moves items down and never sideways.
    std::vector<PageItem> items;
    // Grows in step with items, because Place reads both by the same index.
    std::vector<int> owners;                 // per item: the stretching text it is a line of, or -1
    std::vector<std::pair<int, int>> breaks; // places between two lines of a stretching text, and that
                                             // text; ascending, each > 0 and < height
};

// Text counts as true only for the listed words, blanks and case aside, so the string "2" is false
// while the number 2 is true. A value that cannot be read as a number gives 0 and so false.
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

// Serves one run: Run moves the result out of the object at its end.
class Layouter {
public:
    explicit Layouter(Report& report) : report_(report) {}

    PageList Run() {
        out_.paper = report_.paper;
        contentLeft_ = report_.margins.left;
        contentWidth_ = report_.paper.width - report_.margins.left - report_.margins.right;
        // Read once, so that every time shown in the report is the same however long the layout
        // takes.
        printTime_ = report_.PrintTime();
        if (report_.beforePrint)
            report_.beforePrint();
        // Visibility is read here, after the report's hook, so the hook can still switch sections
        // on or off.
        for (const auto& section : report_.sections())
            if (section->visible)
                RunSection(*section);
        // No page was begun because no section is visible; one blank page keeps the result from
        // being empty.
        if (pageCount_ == 0)
            out_.pages.push_back(Page{});
        out_.pages.SetPrintTime(printTime_);
        // Group headers make the outline; without an entry from them it falls back to one entry
        // for each page.
        if (report_.outlineEnabled && out_.outline.empty())
            for (int p = 0; p < out_.count(); ++p)
                out_.outline.push_back({QStringLiteral("Seite %1").arg(p + 1), 0, p, 0});
        report_.SetCurrentPageNo(0);
        return std::move(out_);
    }

private:
    // Runs one section from its first page to its last footer. The order matters: the variables
    // restart before the section's hook, and the first record is current before NewPage, because
    // the page header and title may already show its fields.
    void RunSection(Section& s) {
        section_ = &s;
        DataSource* source = s.dataSource();
        if (source)
            source->Open();
        for (const auto& v : s.variables())
            v->Restart();
        detailCount_ = 0;
        if (s.beforePrint)
            s.beforePrint();
        // Without a data source the detail runs once. With an empty source the count is 0, the
        // record number is -1, and no detail, group header or group footer is printed, only title,
        // summary and the page bands.
        const int count = source ? source->RecordCount() : 1;
        if (source && count > 0)
            source->MoveTo(0);
        s.SetRecNo(count > 0 ? 0 : -1);
        NewPage();
        PrintBand(s.title);
        if (source && count == 0 && s.onNoData)
            s.onNoData();

        const auto& groups = s.groups();
        std::vector<QString> lastKeys(groups.size());
        for (int i = 0; i < count; ++i) {
            if (source && i > 0)
                source->MoveTo(i);
            s.SetRecNo(i);
            std::vector<QString> keys(groups.size());
            for (size_t g = 0; g < groups.size(); ++g)
                keys[g] = groups[g]->CurrentKey();
            // Index of the outermost group whose key changed; groups.size() means none. All groups
            // inside it break too, even with equal keys: from (A, 1) to (B, 1) gives 0 and closes
            // both, from (A, 1) to (A, 2) gives 1 and closes only the inner one.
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
                // The footers belong to the groups that ended with the previous record, so the
                // record number steps back while they print, innermost first, and returns before
                // the new headers.
                s.SetRecNo(i - 1);
                for (size_t g = groups.size(); g-- > changed;)
                    PrintBand(groups[g]->footer);
                s.SetRecNo(i);
            }
            for (size_t g = changed; g < groups.size(); ++g) {
                Group& group = *groups[g];
                // Group variables restart only after the old footers have shown their totals and
                // before the new header is built.
                for (const auto& v : s.variables())
                    if (v->reset == Variable::Reset::Group && v->resetGroup == &group)
                        v->Restart();
                // Both reasons for a page break are void at the top of a page, where a new one
                // would leave the current page without a body. With 30000 units left and
                // keepTogether at 40000 the header moves to the next page.
                if (group.newPage && i > 0 && !AtPageTop())
                    NewPage();
                else if (group.keepTogether > 0 && Remaining() < group.keepTogether && !AtPageTop())
                    NewPage();
                // PrintBand must run before the entry is made, since its call to Place sets
                // placedPage_ and placedTop_. A hidden header gives no entry.
                if (PrintBand(group.header) && report_.outlineEnabled)
                    out_.outline.push_back(
                        {group.outlineText ? group.outlineText() : keys[g], int(g), placedPage_, placedTop_});
            }
            lastKeys = keys;
            PrintDetail(s, i, count);
        }
        // The loop closes a group only when a later record breaks it, so the groups of the last
        // record are closed here.
        if (count > 0) {
            s.SetRecNo(count - 1);
            for (size_t g = groups.size(); g-- > 0;)
                PrintBand(groups[g]->footer);
        }
        PrintBand(s.summary);
        // Must come before section_ is cleared, because EndPage prints that section's footer. It
        // also closes the page, so the next section's first NewPage does not print a footer again.
        EndPage();
        section_ = nullptr;
    }

    void PrintDetail(Section& s, int recNo, int count) {
        Band& band = s.detail;
        if (band.beforePrint)
            band.beforePrint(band);
        // A record hidden by the hook leaves before Calculate: it enters no total or count and
        // does not shift the alternating colours.
        if (!band.visible)
            return;
        // Comes before Build, so a running total printed in the detail already includes this
        // record.
        Calculate(s);
        QColor fill = band.background;
        // The counter starts at 0 for each section and counts printed details only, so the second,
        // fourth and sixth printed line take the alternate colour, across group breaks too.
        if (band.altColor.isValid() && detailCount_ % 2 == 1)
            fill = band.altColor;
        ++detailCount_;
        Place(Build(band, fill));
        if (band.afterPrint)
            band.afterPrint(band);
        if (band.newPageAfter && recNo < count - 1)
            NewPage();
    }

    // Follows the order of the section's variables, so a hook or condition sees those earlier in
    // the list already updated for this record. A Calc variable passes its value through its hook
    // and its condition is not asked; for the others a false condition leaves the value as it was.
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
                v->Add(v->value ? v->value() : s.AsMoney(v->field));
        }
    }

    // False when the band's hook hid it.
    bool PrintBand(Band& band) {
        if (band.beforePrint)
            band.beforePrint(band);
        if (!band.visible)
            return false;
        Place(Build(band, band.background));
        if (band.afterPrint)
            band.afterPrint(band);
        return true;
    }

    // True until something with height is placed below the page header. Callers use it to avoid
    // pages without a body, and Place uses it to stop asking for new pages.
    bool AtPageTop() const { return y_ == bodyTop_; }
    int Remaining() const { return bodyBottom_ - y_; }

    // The old page is closed first, so its footer still sees the old page number and the page
    // variables' totals. Those variables restart only then, ahead of the new header.
    void NewPage() {
        EndPage();
        page_ = Page{};
        pageOpen_ = true;
        ++pageCount_;
        report_.SetCurrentPageNo(pageCount_);
        // A false answer ends the whole layout by exception, before anything is drawn on the new
        // page.
        if (report_.onLayoutPage && !report_.onLayoutPage(pageCount_))
            throw ReportStopped();
        for (const auto& v : section_->variables())
            if (v->reset == Variable::Reset::Page)
                v->Restart();
        y_ = report_.margins.top;
        Band& footer = section_->pageFooter;
        // The footer's room is reserved from its designed height when the page begins, before its
        // own hook runs in EndPage. With a paper height of 297000, a bottom margin of 10000 and a
        // footer of 8000 the body ends at 279000.
        footerHeight_ = footer.visible ? footer.height : 0;
        bodyBottom_ = report_.paper.height - report_.margins.bottom - footerHeight_;
        Band& header = section_->pageHeader;
        if (header.beforePrint)
            header.beforePrint(header);
        if (header.visible) {
            BandImage image = Build(header, header.background);
            // Put on the page directly: Place could call NewPage from within NewPage.
            Emit(std::move(image.items), y_, true);
            y_ += image.height;
            if (header.afterPrint)
                header.afterPrint(header);
        }
        // Set after the header has taken its height, so AtPageTop holds for a page that has only
        // its header.
        bodyTop_ = y_;
    }

    void EndPage() {
        // Makes a second call harmless, as happens when NewPage follows an EndPage, and lets the
        // very first NewPage pass with no page to close.
        if (!pageOpen_)
            return;
        pageOpen_ = false;
        Band& footer = section_->pageFooter;
        if (footer.beforePrint)
            footer.beforePrint(footer);
        if (footer.visible) {
            BandImage image = Build(footer, footer.background);
            // Measured up from the paper's edge, which is where bodyBottom_ lies, so the footer
            // stands at the same height however full the page is.
            Emit(std::move(image.items), report_.paper.height - report_.margins.bottom - footerHeight_, true);
            if (footer.afterPrint)
                footer.afterPrint(footer);
        }
        // The finished page leaves memory for the page store.
        out_.pages.push_back(std::move(page_));
        page_.items.clear();
    }

    void Emit(std::vector<PageItem>&& items, int top, bool pageBand = false) {
        auto& page = page_.items;
        for (PageItem& item : items) {
            item.rect.translate(0, top);
            item.pageBand = pageBand;
            page.push_back(std::move(item));
        }
        items.clear();
    }

    // Puts a band at the current position; a band too high for the rest of the page goes to the next
    // page, or, when it can be cut, fills this page and goes on on the next.
    void Place(BandImage image) {
        // Only the first part of a band that is cut records its place, so an outline entry points
        // to where the band begins and not to where it goes on.
        bool first = true;
        const auto placed = [&] {
            if (first) {
                placedPage_ = pageCount_ - 1;
                placedTop_ = y_;
                first = false;
            }
        };
        for (;;) {
            if (image.height <= Remaining()) {
                placed();
                Emit(std::move(image.items), y_);
                y_ += image.height;
                return;
            }
            // The lowest break that still fits wins: with 10000 units left and breaks at 4000,
            // 8000 and 12000 the cut is 8000. It stays 0 when no break fits; then a new page is
            // tried, but not from the top of a page, where another one would offer no more room.
            int cut = 0;
            for (const auto& [b, owner] : image.breaks)
                if (b <= Remaining())
                    cut = std::max(cut, b);
            if (cut <= 0) {
                if (AtPageTop()) { // higher than a page and not to be cut: let it run over the edge
                    placed();
                    Emit(std::move(image.items), y_);
                    y_ += image.height;
                    return;
                }
                NewPage();
                continue;
            }
            // A line of another stretching text that the cut would cut in two goes to the next page
            // with the rest of its text.
            std::map<int, int> pushedFrom; // stretching text -> top of its line at the cut
            for (size_t i = 0; i < image.items.size(); ++i) {
                const PageItem& item = image.items[i];
                const int top = item.rect.top();
                // Only lines strictly across the cut count. The text that supplied the cut has a
                // line starting exactly there, so that line needs no push.
                if (image.owners[i] >= 0 && item.kind == PageItem::Kind::Text && top < cut &&
                    cut < top + item.rect.height()) {
                    auto [it, added] = pushedFrom.emplace(image.owners[i], top);
                    if (!added)
                        it->second = std::min(it->second, top);
                }
            }
            int pushed = 0;
            // Moves the crossing line down to the cut and everything below it in the same text by
            // the same amount, which keeps the line spacing. With the cut at 8000 and a line from
            // 6000 to 10000 the push is 2000: that line goes to 8000 and the next from 10000 to
            // 12000.
            const auto pushOf = [&](int owner, int y) {
                const auto it = pushedFrom.find(owner);
                return it != pushedFrom.end() && y >= it->second ? cut - it->second : 0;
            };
            for (size_t i = 0; i < image.items.size(); ++i)
                if (const int push = pushOf(image.owners[i], image.items[i].rect.top())) {
                    image.items[i].rect.translate(0, push);
                    pushed = std::max(pushed, push);
                }
            // The band's own background reaches down to the pushed lines.
            if (pushed > 0)
                for (PageItem& item : image.items)
                    if (item.kind == PageItem::Kind::Fill &&
                        item.rect.top() + item.rect.height() == image.height)
                        item.rect.setHeight(item.rect.height() + pushed);
            BandImage rest;
            // What remains after the cut, plus the room the pushed lines gained: 20000 high,
            // pushed by 2000 and cut at 8000 leaves 14000.
            rest.height = image.height + pushed - cut;
            std::vector<PageItem> head;
            for (size_t i = 0; i < image.items.size(); ++i) {
                PageItem& item = image.items[i];
                const int top = item.rect.top();
                const int bottom = top + item.rect.height();
                if (bottom <= cut) {
                    head.push_back(std::move(item));
                } else if (top >= cut) {
                    item.rect.translate(0, -cut);
                    rest.items.push_back(std::move(item));
                    rest.owners.push_back(image.owners[i]);
                } else if (item.kind == PageItem::Kind::Document || item.kind == PageItem::Kind::Fill) {
                    // A rich text or fill across the cut becomes two slices. A document from 1000
                    // to 20000 cut at 8000 gives a first slice 7000 high; the second starts at the
                    // top of the rest, is 12000 high, and its documentTop moves on by 7000 so that
                    // it continues where the first ended.
                    PageItem part = item;
                    part.rect.setHeight(cut - top);
                    item.documentTop += cut - top;
                    item.rect = QRect(item.rect.left(), 0, item.rect.width(), bottom - cut);
                    head.push_back(std::move(part));
                    rest.items.push_back(std::move(item));
                    rest.owners.push_back(image.owners[i]);
                } else {
                    // Frames, pictures, checks and texts without cut places are not divided; they
                    // stay whole on this page even where they reach past the cut.
                    head.push_back(std::move(item));
                }
            }
            // Breaks move with their pushed text, and those at or above the cut are used up. In
            // the example of a push by 2000 at 8000, a break at 6000 lands on the cut and is
            // dropped, while one at 10000 becomes 4000 in the rest. Unequal pushes can change the
            // order, hence the sort below.
            for (const auto& [b, owner] : image.breaks) {
                const int moved = b + pushOf(owner, b);
                if (moved > cut)
                    rest.breaks.emplace_back(moved - cut, owner);
            }
            std::sort(rest.breaks.begin(), rest.breaks.end());
            placed();
            Emit(std::move(head), y_);
            y_ += cut;
            // The head must be on the page before this call, which closes that page. It also
            // builds the footer and header and so clears pieces_; the rest of the band is
            // unaffected because it holds its own items.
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
            text = FormatValue(section_->GetVariable(e.variable).Result(),
                               e.displayFormat.isEmpty() ? QStringLiteral("0.##") : e.displayFormat);
            break;
        case ElementKind::SystemVar:
            // Page number and count are not known during this pass, so a page-dependent text is
            // formed as page 1 of 1; BuildElement marks it for the final numbers.
            text = SystemVarText(e.sysVar, 1, 1, printTime_, e.displayFormat);
            break;
        default:
            break;
        }
        // The hook has the last word on the text and runs before wrapping, so a stretching element
        // takes its height from what the hook returns.
        if (e.onGetText)
            e.onGetText(text);
        return text;
    }

    // One element prepared for the band at hand: its items and cut places relative to the band, and how
    // much it grew beyond its designed height.
    struct Piece {
        const Element* element = nullptr;
        std::vector<PageItem> items;
        std::vector<int> breaks;
        // Never below 0, which is why -1 can mark a shift that is not resolved yet.
        int growth = 0;
        int shift = -1; // resolved lazily; -1 not yet
        bool resolving = false;
    };

    // How far an element moves down: as far as the element it is placed relative to moves and grows.
    int Shift(std::vector<Piece>& pieces, Piece& piece) {
        if (piece.shift >= 0)
            return piece.shift;
        // Set before the recursion so that elements placed relative to each other in a ring end
        // it: the one met again reports 0 instead of descending once more.
        piece.shift = 0;
        const QString& target = piece.element->shiftRelativeTo;
        if (target.isEmpty() || piece.resolving)
            return 0;
        piece.resolving = true;
        for (Piece& other : pieces)
            if (&other != &piece && other.element->name.compare(target, Qt::CaseInsensitive) == 0) {
                // Shifts add up along the chain. If a text grows by 5000, the element tied to it
                // moves 5000; if that one grows by 2000 itself, an element tied to it moves 7000.
                // A target that is invisible or not in the band gives no shift.
                piece.shift = Shift(pieces, other) + other.growth;
                break;
            }
        piece.resolving = false;
        return piece.shift;
    }

    // Fills the piece with items at their designed place, moved only by the element's region;
    // shifts caused by other elements are added in Build. An element in a hidden region leaves its
    // piece empty and without growth.
    void BuildElement(Band& band, const Element& e, Piece& piece) {
        int dx = 0, dy = 0;
        if (!e.region.isEmpty()) {
            if (const Region* r = band.FindRegion(e.region)) {
                if (!r->visible)
                    return;
                dx = r->dx;
                dy = r->dy;
            }
        }
        const int x = contentLeft_ + e.left + dx;
        const int top = e.top + dy;
        auto& items = piece.items;
        switch (e.kind) {
        case ElementKind::Label:
        case ElementKind::DataText:
        case ElementKind::VarText:
        case ElementKind::Memo:
        case ElementKind::SystemVar: {
            const QString text = ElementText(e);
            const int lineHeight = LineHeight(e.font);
            const QStringList lines = e.wordWrap ? WrapText(text, e.font, e.width) : text.split(QChar('\n'));
            const int textHeight = int(lines.size()) * lineHeight;
            // A stretching text never shrinks below its design. Three lines of 4000 in a height of
            // 5000 give 12000 and a growth of 7000.
            const int height = e.stretch ? std::max(e.height, textHeight) : e.height;
            if (e.background.isValid()) {
                PageItem bg;
                bg.kind = PageItem::Kind::Fill;
                bg.rect = QRect(x, top, e.width, height);
                bg.fill = e.background;
                items.push_back(bg);
            }
            for (int i = 0; i < lines.size(); ++i) {
                // The first line is shown even if the box is lower than one line. With a height of
                // 10000 and lines of 4000 two lines fit, as the third would end at 12000.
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
                // No break before the first line: a cut there would leave nothing of the text on
                // the page.
                if (e.stretch && i > 0)
                    piece.breaks.push_back(top + i * lineHeight);
            }
            if (e.stretch)
                piece.growth = height - e.height;
            break;
        }
        case ElementKind::RichText: {
            if (!e.document)
                break;
            // The width comes first, because the document's height and line positions read below
            // follow from it.
            e.document->setTextWidth(e.width);
            const int docHeight = int(std::ceil(e.document->size().height()));
            const int height = e.stretch ? std::max(e.height, docHeight) : e.height;
            PageItem item;
            item.kind = PageItem::Kind::Document;
            item.rect = QRect(x, top, e.width, height);
            item.document = e.document;
            items.push_back(item);
            if (e.stretch) {
                piece.growth = height - e.height;
                for (QTextBlock block = e.document->begin(); block.isValid(); block = block.next()) {
                    const QRectF blockRect = e.document->documentLayout()->blockBoundingRect(block);
                    const QTextLayout* layout = block.layout();
                    for (int l = 0; layout && l < layout->lineCount(); ++l) {
                        const QTextLine line = layout->lineAt(l);
                        // Rounded down, so that the cut does not fall inside the line it precedes;
                        // PageTexts rounds line tops the same way to assign lines to slices.
                        const int lineTop = int(std::floor(blockRect.top() + line.y()));
                        if (lineTop > 0)
                            piece.breaks.push_back(top + lineTop);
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
            // A check tied to a field follows the data; otherwise it shows its fixed state.
            item.checked = e.field.isEmpty() ? e.checked : IsTruthy(section_->Value(e.field));
            items.push_back(item);
            break;
        }
        }
    }

    // Works in two passes: first every visible element is built, then shifts are applied, because
    // an element may be tied to one later in the list whose growth must be known first.
    BandImage Build(Band& band, const QColor& fill) {
        BandImage image;
        image.height = band.height;
        pieces_.clear();
        bool shifting = false;
        for (const auto& ep : band.elements()) {
            if (!ep->visible)
                continue;
            // The reference to the new piece is used only until the next one is added, since
            // adding may move the vector's storage.
            pieces_.emplace_back();
            pieces_.back().element = ep.get();
            BuildElement(band, *ep, pieces_.back());
            shifting = shifting || !ep->shiftRelativeTo.isEmpty();
        }
        // The band grows by as much as its lowest stretching or moved element reaches beyond its design.
        int growth = 0;
        bool stretched = false;
        for (Piece& piece : pieces_) {
            const int shift = shifting ? Shift(pieces_, piece) : 0;
            if (shift != 0) {
                for (PageItem& item : piece.items)
                    item.rect.translate(0, shift);
                for (int& b : piece.breaks)
                    b += shift;
            }
            // The largest single reach counts, not the sum: a memo that grows by 7000 and a label
            // below it that moves by 7000 make the band 7000 higher, not 14000.
            growth = std::max(growth, shift + piece.growth);
            stretched = stretched || !piece.breaks.empty();
        }
        image.height += growth;
        if (fill.isValid()) {
            PageItem bg;
            bg.kind = PageItem::Kind::Fill;
            // Needs the final height, so it is made after the growth is known, yet it stands first
            // in the list, ahead of the elements.
            bg.rect = QRect(contentLeft_, 0, contentWidth_, image.height);
            bg.fill = fill;
            image.items.push_back(bg);
            image.owners.push_back(-1);
        }
        for (size_t k = 0; k < pieces_.size(); ++k) {
            Piece& piece = pieces_[k];
            // Only a piece with cut places gets an owner; a stretching text of a single line has
            // none and is not pushed by Place.
            const int owner = piece.breaks.empty() ? -1 : int(k);
            for (PageItem& item : piece.items) {
                image.items.push_back(std::move(item));
                image.owners.push_back(owner);
            }
            // A break at or below the band's end would leave nothing to carry over, so it is
            // dropped.
            for (int b : piece.breaks)
                if (b < image.height)
                    image.breaks.emplace_back(b, owner);
        }
        // Pieces come in the order of the elements, not of their positions, so the collected
        // breaks have to be sorted.
        if (stretched)
            std::sort(image.breaks.begin(), image.breaks.end());
        return image;
    }

    static bool IsPageVar(SystemVarKind kind) {
        return kind == SystemVarKind::PageNo || kind == SystemVarKind::PageNoDesc ||
               kind == SystemVarKind::PageSet || kind == SystemVarKind::PageSetDesc ||
               kind == SystemVarKind::PageCount;
    }

    Report& report_;
    PageList out_;
    // Set only while RunSection works; NewPage, EndPage and the element texts rely on it.
    Section* section_ = nullptr;
    QDateTime printTime_;
    int contentLeft_ = 0;
    int contentWidth_ = 0;
    // Next free position, measured from the top of the paper; the two body limits below use the
    // same origin and are renewed by NewPage.
    int y_ = 0;
    int bodyTop_ = 0;
    int bodyBottom_ = 0;
    int footerHeight_ = 0;
    bool pageOpen_ = false;
    int detailCount_ = 0;
    Page page_;          // the page being filled
    int pageCount_ = 0;  // pages begun
    int placedPage_ = 0; // where the last band placed began (0-based page, units from the top)
    int placedTop_ = 0;
    // Kept as a member so that its storage is reused from band to band; the contents are valid
    // only within one call of Build.
    std::vector<Piece> pieces_; // the elements of the band being built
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
    // Rounded up to whole units, so that lines stacked at this distance do not overlap.
    const int height = int(std::ceil(QFontMetricsF(font).lineSpacing()));
    // Emptied before an entry is added to more than 64 fonts, which bounds both the memory and the
    // linear search. No lock guards the list, so calls must not overlap between threads.
    if (cache.size() > 64)
        cache.clear();
    cache.emplace_back(font, height);
    return height;
}

QStringList WrapText(const QString& text, const QFont& font, int width) {
    const QFontMetricsF fm(font);
    QString normalized = text;
    // The pair "\r\n" goes first; replacing a lone "\r" before it would turn one line break into
    // two.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    QStringList lines;
    const auto fits = [&](const QString& t) { return fm.horizontalAdvance(t) <= width; };
    for (const QString& paragraph : normalized.split(QChar('\n'))) {
        QString line;
        // Tells "no word yet" from an empty word. The text " a" splits into "" and "a"; the empty
        // word starts the line, so the leading blank is kept.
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
                // At least one character goes out each time, so the loop ends even when the width
                // is less than one character. With room for four equally wide characters
                // "abcdefghij" gives "abcd" and "efgh", and "ij" starts the next line.
                int n = 1;
                while (n < word.size() && fits(word.left(n + 1)))
                    ++n;
                lines << word.left(n);
                word = word.mid(n);
            }
            line = word;
            started = true;
        }
        // Each paragraph gives at least one line, an empty one too, so an empty text still has the
        // height of one line.
        lines << line;
    }
    return lines;
}

std::vector<TextPiece> PageTexts(const Page& page, bool withPageBands) {
    std::vector<TextPiece> pieces;
    for (const PageItem& item : page.items) {
        if (item.pageBand && !withPageBands)
            continue;
        if (item.kind == PageItem::Kind::Text && !item.text.trimmed().isEmpty()) {
            pieces.push_back(
                {item.rect.top(), item.rect.left(), item.rect.width(), item.align, item.text, item.pageBand});
            continue;
        }
        if (item.kind != PageItem::Kind::Document || !item.document)
            continue;
        // Each tab-separated part of the slice's lines at the place the layout gave it.
        QTextDocument* doc = item.document.get();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            for (int l = 0; layout && l < layout->lineCount(); ++l) {
                const QTextLine line = layout->lineAt(l);
                const int y = int(blockRect.top() + line.y());
                // A line belongs to the slice in which its top lies. If the cut was at 7000, a
                // line starting there is left out of the first slice and read with the second, so
                // no line appears twice.
                if (y < item.documentTop || y >= item.documentTop + item.rect.height())
                    continue;
                const QString text = block.text().mid(line.textStart(), line.textLength());
                int start = 0;
                for (const QString& part : text.split(QChar('\t'))) {
                    if (!part.trimmed().isEmpty())
                        pieces.push_back({item.rect.top() + y - item.documentTop,
                                          item.rect.left() + int(blockRect.left() +
                                                                 line.cursorToX(line.textStart() + start)),
                                          0, TextAlign::Left, part, item.pageBand});
                    // Blank parts advance the offset as well, plus one for the tab, so the next
                    // part's position stays right: in "a\tbc" the parts start at 0 and 2.
                    start += int(part.size()) + 1;
                }
            }
        }
    }
    // Stable, so that texts with equal tops keep the order of the page's items.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const TextPiece& a, const TextPiece& b) { return a.top < b.top; });
    return pieces;
}

std::shared_ptr<QTextDocument> MakeRichText(const QFont& font) {
    auto doc = std::make_shared<QTextDocument>();
    // With Qt's default margin the lines would be inset and no longer match the element's
    // rectangle and width.
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    doc->setUndoRedoEnabled(false);
    return doc;
}

// The report's page cache is filled here, by the pass that makes the pages, so the report's own unit
// needs nothing of the layout.
const PageList& Report::Prepare() {
    // The layout and its hooks run once; later calls return the same pages. If the layout is
    // stopped by exception, nothing is stored and the next call starts again from the beginning.
    if (!pages_)
        pages_ = std::make_unique<PageList>(LayoutReport(*this));
    return *pages_;
}

} // namespace rpt
