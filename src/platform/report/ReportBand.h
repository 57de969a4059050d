#pragma once

#include "platform/report/ReportElement.h"

#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace rpt {

enum class BandKind { Title, PageHeader, GroupHeader, GroupFooter, Detail, Summary, PageFooter };

// A horizontal strip of a page with its elements. Height in units; a band with a stretching memo or rich
// text grows with it and may be split across pages at a line boundary.
class Band {
public:
    explicit Band(BandKind kind, int designHeight = 0) : kind_(kind) { height = designHeight; }
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    BandKind kind() const { return kind_; }

    int height = 0;
    bool visible = true;
    QColor background;         // whole band; invalid: none
    QColor altColor;           // detail: every second printed record gets this background
    bool newPageAfter = false; // detail: one record per page

    // Run for every print of the band (before: decide visibility, heights, texts; after: sums of one's own).
    std::function<void(Band& band)> beforePrint;
    std::function<void(Band& band)> afterPrint;

    Element& AddLabel(const QString& name, int left, int top, int width, int height, const QString& text);
    Element& AddDataText(const QString& name, int left, int top, int width, int height, const QString& field,
                         const QString& displayFormat = {});
    Element& AddVarText(const QString& name, int left, int top, int width, int height,
                        const QString& variable, const QString& displayFormat = {});
    Element& AddMemo(const QString& name, int left, int top, int width, int height, const QString& text,
                     bool stretch = true);
    Element& AddRichText(const QString& name, int left, int top, int width, int height,
                         std::shared_ptr<QTextDocument> document);
    Element& AddShape(const QString& name, int left, int top, int width, int height,
                      ShapeKind shape = ShapeKind::Rectangle);
    Element& AddLine(const QString& name, int left, int top, int length, bool vertical = false);
    Element& AddPicture(const QString& name, int left, int top, int width, int height, const QImage& image);
    Element& AddCheck(const QString& name, int left, int top, int size, const QString& field = {});
    Element& AddSystemVar(const QString& name, int left, int top, int width, int height, SystemVarKind kind,
                          const QString& displayFormat = {});

    Region& AddRegion(const QString& name);
    // Throws AppException when no element or region has the name.
    Element& Get(const QString& name);
    Element* Find(const QString& name);
    Region& GetRegion(const QString& name);
    Region* FindRegion(const QString& name);

    const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }

private:
    Element& Add(ElementKind kind, const QString& name, int left, int top, int width, int height);

    BandKind kind_;
    std::vector<std::unique_ptr<Element>> elements_;
    std::vector<std::unique_ptr<Region>> regions_;
};

} // namespace rpt
