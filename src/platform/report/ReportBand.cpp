/*
 * Builds the contents of a report band. The typed Add methods create one element each, fill in
 * what its kind needs and return it for further setup; they go through the private Add, which
 * alone puts elements into the band's list. Names are not checked for duplicates: the lookups
 * ignore case and return the first match in the order of adding.
 */
#include "platform/report/ReportBand.h"

#include "platform/base/AppException.h"

#include <QTextDocument>

namespace rpt {

// Each element has its own heap allocation, so the returned reference stays valid while later
// calls make the vector grow. The band owns the element, so the reference must not outlive the
// band.
Element& Band::Add(ElementKind kind, const QString& name, int left, int top, int width, int height) {
    auto element = std::make_unique<Element>();
    element->kind = kind;
    element->name = name;
    element->left = left;
    element->top = top;
    element->width = width;
    element->height = height;
    elements_.push_back(std::move(element));
    return *elements_.back();
}

Element& Band::AddLabel(const QString& name, int left, int top, int width, int height, const QString& text) {
    Element& e = Add(ElementKind::Label, name, left, top, width, height);
    e.text = text;
    return e;
}

Element& Band::AddDataText(const QString& name, int left, int top, int width, int height,
                           const QString& field, const QString& displayFormat) {
    Element& e = Add(ElementKind::DataText, name, left, top, width, height);
    e.field = field;
    e.displayFormat = displayFormat;
    return e;
}

Element& Band::AddVarText(const QString& name, int left, int top, int width, int height,
                          const QString& variable, const QString& displayFormat) {
    Element& e = Add(ElementKind::VarText, name, left, top, width, height);
    e.variable = variable;
    e.displayFormat = displayFormat;
    return e;
}

Element& Band::AddMemo(const QString& name, int left, int top, int width, int height, const QString& text,
                       bool stretch) {
    Element& e = Add(ElementKind::Memo, name, left, top, width, height);
    e.text = text;
    e.wordWrap = true;
    e.stretch = stretch;
    return e;
}

Element& Band::AddRichText(const QString& name, int left, int top, int width, int height,
                           std::shared_ptr<QTextDocument> document) {
    Element& e = Add(ElementKind::RichText, name, left, top, width, height);
    e.document = std::move(document);
    // A memo lets the caller choose, rich text starts out stretching; for a fixed height, reset
    // stretch on the returned element.
    e.stretch = true;
    return e;
}

Element& Band::AddShape(const QString& name, int left, int top, int width, int height, ShapeKind shape) {
    Element& e = Add(ElementKind::Shape, name, left, top, width, height);
    e.shape = shape;
    return e;
}

Element& Band::AddLine(const QString& name, int left, int top, int length, bool vertical) {
    // The box has no extent across the line: a length of 5000 gives 5000 x 0 when horizontal and 0
    // x 5000 when vertical.
    Element& e = Add(ElementKind::Line, name, left, top, vertical ? 0 : length, vertical ? length : 0);
    e.vertical = vertical;
    return e;
}

Element& Band::AddPicture(const QString& name, int left, int top, int width, int height,
                          const QImage& image) {
    Element& e = Add(ElementKind::Picture, name, left, top, width, height);
    // Copies of a QImage share their pixels until one is written to, so this is cheap and later
    // drawing on the caller's image does not reach the element.
    e.picture = std::make_shared<QImage>(image);
    return e;
}

Element& Band::AddCheck(const QString& name, int left, int top, int size, const QString& field) {
    Element& e = Add(ElementKind::Check, name, left, top, size, size);
    e.field = field;
    return e;
}

Element& Band::AddSystemVar(const QString& name, int left, int top, int width, int height, SystemVarKind kind,
                            const QString& displayFormat) {
    Element& e = Add(ElementKind::SystemVar, name, left, top, width, height);
    e.sysVar = kind;
    e.displayFormat = displayFormat;
    return e;
}

// A region keeps no list of elements; an element belongs to it by carrying this name in its region
// field.
Region& Band::AddRegion(const QString& name) {
    regions_.push_back(std::make_unique<Region>());
    regions_.back()->name = name;
    return *regions_.back();
}

Element* Band::Find(const QString& name) {
    for (auto& e : elements_)
        if (e->name.compare(name, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

// For names that must exist. No return follows RaiseError, so this relies on it never coming back.
Element& Band::Get(const QString& name) {
    if (Element* e = Find(name))
        return *e;
    RaiseError(ErrorKind::NotFound, QStringLiteral("Berichtselement '%1' nicht gefunden").arg(name));
}

Region* Band::FindRegion(const QString& name) {
    for (auto& r : regions_)
        if (r->name.compare(name, Qt::CaseInsensitive) == 0)
            return r.get();
    return nullptr;
}

Region& Band::GetRegion(const QString& name) {
    if (Region* r = FindRegion(name))
        return *r;
    RaiseError(ErrorKind::NotFound, QStringLiteral("Berichtsbereich '%1' nicht gefunden").arg(name));
}

} // namespace rpt
