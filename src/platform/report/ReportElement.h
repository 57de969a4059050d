#pragma once

#include "platform/report/ReportUnits.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QTextDocument;

namespace rpt {

enum class ElementKind {
    Label,     // fixed text
    DataText,  // a field of the current record, formatted
    VarText,   // a report variable, formatted
    Memo,      // text that wraps and, with stretch, makes its band grow
    RichText,  // a text document (fonts, tab stops) that stretches and splits across pages
    Shape,     // rectangle, rounded rectangle or ellipse
    Line,      // horizontal or vertical rule
    Picture,   // an image scaled into the element
    Check,     // a box with a check mark when the value holds
    SystemVar, // page number, page count, print date and time
};

enum class ShapeKind { Rectangle, RoundRect, Ellipse };
enum class TextAlign { Left, Center, Right };

// What a system variable shows. The texts are German: "Seite 3", "Seite 3 von 7".
enum class SystemVarKind {
    PageNo,        // "3"
    PageNoDesc,    // "Seite 3"
    PageSet,       // "3/7"
    PageSetDesc,   // "Seite 3 von 7"
    PageCount,     // "7"
    PrintDate,     // the date of printing in the short date format (or the display format)
    PrintTime,     // "hh:nn"
    PrintDateTime, // date and time, by default "D. MMMM YYYY - hh:mm"
};

// One component of a band, placed in units relative to the band's top left corner. Everything here may be
// changed by a band's before-print hook for the record at hand; the change stays until changed back.
struct Element {
    ElementKind kind = ElementKind::Label;
    QString name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    QString region; // the region it belongs to; a region hides and moves its elements as one

    QFont font = DefaultReportFont();
    QColor color = Qt::black;
    QColor background; // invalid: transparent
    TextAlign align = TextAlign::Left;
    bool wordWrap = false;
    bool stretch = false; // memo and rich text: the band grows with the text
    // The name of an element of the same band above this one: this one moves down by as much as that one
    // grows (or is moved itself), so it stays below a stretching text.
    QString shiftRelativeTo;

    QString text;          // label and memo text
    QString field;         // data text and check: the field of the current record
    QString variable;      // var text: the variable's name
    QString displayFormat; // numbers: FormatFloat pattern; dates: FormatDateTime pattern
    // Text hook: receives the formatted text and may change it.
    std::function<void(QString& text)> onGetText;

    ShapeKind shape = ShapeKind::Rectangle;
    QColor penColor = Qt::black;
    int penWidth = 200;    // 0.2 mm; 0 draws no outline
    QColor brush;          // shape fill; invalid: none
    bool vertical = false; // line: vertical at `left` instead of horizontal at `top`

    std::shared_ptr<QImage> picture;
    bool keepAspect = true;

    std::shared_ptr<QTextDocument> document; // rich text, laid out in units (see MakeRichText)

    SystemVarKind sysVar = SystemVarKind::PageNoDesc;

    bool checked = false; // check without field

    void SetBold(bool bold) { font.setBold(bold); }
    void MoveTo(int newLeft, int newTop) {
        left = newLeft;
        top = newTop;
    }
};

// A named group of elements of one band. Hidden, it hides them all; its offset moves them all.
struct Region {
    QString name;
    bool visible = true;
    int dx = 0;
    int dy = 0;
};

} // namespace rpt
