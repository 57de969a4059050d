/*
 * Prints a payment slip to the tax office for VAT and chamber levy, and holds the dialog that
 * prepares it. The dialog computes the return for the chosen months into kz_, derives the levy and
 * the total from it, and gathers everything in a TZahlschSlip. BuildZahlschReport() checks the
 * amounts and lays the slip out as a report, one label per box, over a form drawing that can be
 * hidden. Output and dialog run through replaceable runner functions. The free functions for levy,
 * office list and box text need no dialog.
 */
#include "vat/P_Zahlsch.h"

#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBTN0.h"
#include "core/frames/FrameMONTH.h"
#include "core/model/ListFiles.h"
#include "core/model/RegIni.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/report/Report.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/Format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {

// The largest amount a row of boxes holds: all nines of whole cents.
Money Largest(int boxes) {
    // Money counts in ten-thousandths, so cents are multiplied by 100. For 8 boxes this gives
    // 99999999 cents, which is 999999.99; for 6 boxes 9999.99.
    qint64 cents = 1;
    for (int i = 0; i < boxes; ++i)
        cents *= 10;
    return Money::FromScaled((cents - 1) * 100);
}

// These counts serve both the limits in ZahlschRefusal() and the filling of the boxes. DrawForm()
// draws its 8 and 6 boxes with numbers of its own, so a change has to be made there too.
constexpr int kAmountBoxes = 8;
constexpr int kLevyBoxes = 6;

// Geometry of the slip (units relative to the band's top left corner): boxes 5 mm wide, 5 mm high.
constexpr int kBox = 5000;
constexpr int kBoxHeight = 5000;

// The form: its frame, the left edge of its fields and the columns and rows of its parts.
constexpr int kFrameWidth = 172000;
constexpr int kFrameHeight = 93000;
constexpr int kLeft = 4000;
constexpr int kRight = 112000;      // BIC and amount to pay
constexpr int kFieldWidth = 104000; // office, client's account and firm
constexpr int kCaption = 3000;      // a caption's height above its field
constexpr int kOfficeTop = 11000;
constexpr int kIbanTop = 22000;
constexpr int kAmountTop = 33000;
constexpr int kHeadTop = 43000; // captions of the lines of the taxes
constexpr int kVatTop = 47000;
constexpr int kLevyTop = 55000;
// With the period step of 12000 the three pairs start at 17000, 29000 and 41000 and end at 51000,
// left of the VAT amount at 64000.
constexpr int kPeriodLeft = kLeft + 13000; // after the marks of the kind of tax
constexpr int kVatAmountLeft = 64000;
// 64000 plus 8 boxes and 74000 plus 6 boxes both end at 104000, so the cents of the two taxes
// stand below each other.
constexpr int kLevyAmountLeft = kVatAmountLeft + 2 * kBox; // the levy's amount ends where the VAT's does
constexpr int kEIbanTop = 67000;
constexpr int kFirmaTop = 79000;
constexpr int kSignLeft = 118000;
constexpr int kSignTop = 85000;

// The parts of the printed form, drawn as lines and captions: shown only with "Vorlage sichtbar", as on a
// preprinted slip they are there already.
class FormDrawing {
public:
    // Keeps only a reference to the band, which must outlive this object.
    FormDrawing(rpt::Band& band, bool visible) : band_(band), visible_(visible) {}

    // An invisible part is still added to the band with visible set to false, so the elements and
    // their names are the same in both modes.
    void Frame(int left, int top, int width, int height, int pen = 150) {
        rpt::Element& e = band_.AddShape(Next(), left, top, width, height);
        e.penWidth = pen;
        e.visible = visible_;
    }
    void Caption(int left, int top, int width, const QString& text, double points = 6, bool bold = false) {
        rpt::Element& e = band_.AddLabel(Next(), left, top, width, kCaption, text);
        e.font = rpt::ReportFont(QStringLiteral("Arial"), points, bold);
        e.visible = visible_;
    }
    // A row of boxes; a thicker line before the box `mark` (the cents).
    void Boxes(int left, int top, int boxes, int mark = -1) {
        // Neighbouring boxes share an edge, as each starts where the one before it ends.
        for (int i = 0; i < boxes; ++i)
            Frame(left + i * kBox, top, kBox, kBoxHeight);
        if (mark > 0) {
            rpt::Element& e = band_.AddLine(Next(), left + mark * kBox, top, kBoxHeight, true);
            e.penWidth = 500;
            e.visible = visible_;
        }
    }

private:
    // The running number keeps the names apart within one drawing. The prefix also matters:
    // BuildZahlschReport() picks the levy's elements by the start of their names, and no drawn
    // part may match those.
    QString Next() { return QStringLiteral("tpl%1").arg(++count_); }

    rpt::Band& band_;
    bool visible_;
    int count_ = 0;
};

// Spreads a text over the boxes, one character each, with names counting from 1. A shorter text
// leaves the last boxes empty and a longer one is cut at the right, so amounts must arrive
// right-justified and checked for length.
void AddBoxes(rpt::Band& band, const QString& prefix, int left, int top, const QString& text, int boxes) {
    for (int i = 0; i < boxes; ++i) {
        rpt::Element& e = band.AddLabel(QStringLiteral("%1%2").arg(prefix).arg(i + 1), left + i * kBox, top,
                                        kBox, kBoxHeight, i < text.size() ? QString(text.at(i)) : QString());
        e.align = rpt::TextAlign::Center;
        e.font = rpt::ReportFont(QStringLiteral("Courier New"), 11);
    }
}

// A period row: first month, last month and the two-digit year, two boxes each.
constexpr int kPeriodStep = 2 * kBox + 2000;

// Months and year are padded with zeros to fill both boxes: March 2005 gives 03 and 05. The name
// prefix U or K tells the rows apart and lets the levy's row be hidden later.
void AddPeriod(rpt::Band& band, const QString& prefix, int top, const TZahlschSlip& slip) {
    AddBoxes(band, prefix + QStringLiteral("Von"), kPeriodLeft, top,
             QStringLiteral("%1").arg(slip.fromMonth, 2, 10, QChar(u'0')), 2);
    AddBoxes(band, prefix + QStringLiteral("Bis"), kPeriodLeft + kPeriodStep, top,
             QStringLiteral("%1").arg(slip.toMonth, 2, 10, QChar(u'0')), 2);
    AddBoxes(band, prefix + QStringLiteral("Jahr"), kPeriodLeft + 2 * kPeriodStep, top,
             QStringLiteral("%1").arg(slip.year % 100, 2, 10, QChar(u'0')), 2);
}

// The printed form: frame, title, the fields with their captions and the boxes.
void DrawForm(rpt::Band& band, bool visible) {
    // All positions come from the same constants that place the values in BuildZahlschReport(), so
    // moving a constant moves the box and its content together.
    FormDrawing form(band, visible);
    form.Frame(0, 0, kFrameWidth, kFrameHeight, 300);
    form.Caption(kLeft, 2000, 120000, QStringLiteral("Zahlungsanweisung an das Finanzamt"), 10, true);
    form.Caption(kLeft, kOfficeTop - kCaption, kFieldWidth, QString::fromUtf8("EmpfängerIn"));
    // The frame starts 500 above the text field and is 1000 higher, which leaves half a millimetre
    // above and below the text.
    form.Frame(kLeft, kOfficeTop - 500, kFieldWidth, kBoxHeight + 1000);
    form.Caption(kLeft, kIbanTop - kCaption, kFieldWidth, QString::fromUtf8("IBAN EmpfängerIn"));
    form.Boxes(kLeft, kIbanTop, 20);
    form.Caption(kRight, kIbanTop - kCaption, 8 * kBox, QString::fromUtf8("BIC der EmpfängerIn"));
    form.Boxes(kRight, kIbanTop, 8);
    form.Caption(kLeft, kAmountTop - kCaption, 60000, QStringLiteral("Steuernummer"));
    form.Frame(kLeft, kAmountTop - 500, 60000, kBoxHeight + 1000);
    form.Caption(kRight, kAmountTop - kCaption, 6 * kBox, QStringLiteral("Betrag  EUR"));
    form.Caption(kRight + 6 * kBox, kAmountTop - kCaption, 2 * kBox, QStringLiteral("Cent"));
    form.Boxes(kRight, kAmountTop, 8, 6);
    // The lines of the taxes: kind, period, amount.
    form.Caption(kLeft, kHeadTop, 10000, QStringLiteral("Abgabe"));
    form.Caption(kPeriodLeft, kHeadTop, 2 * kBox, QStringLiteral("von"));
    form.Caption(kPeriodLeft + kPeriodStep, kHeadTop, 2 * kBox, QStringLiteral("bis"));
    form.Caption(kPeriodLeft + 2 * kPeriodStep, kHeadTop, 2 * kBox, QStringLiteral("Jahr"));
    form.Caption(kVatAmountLeft, kHeadTop, 6 * kBox, QStringLiteral("Betrag  EUR"));
    form.Caption(kVatAmountLeft + 6 * kBox, kHeadTop, 2 * kBox, QStringLiteral("Cent"));
    // One pass for each tax line. VAT has one mark box for U and the levy two for K and U. The
    // thick line stands two boxes before the end: 64000 + 6 * 5000 and 74000 + 4 * 5000 are both
    // 94000, so it runs at the same place in both lines.
    for (const auto& [top, kind, marks, amountLeft, boxes] :
         {std::tuple{kVatTop, "Umsatzsteuer", 1, kVatAmountLeft, 8},
          std::tuple{kLevyTop, "Kammerumlage", 2, kLevyAmountLeft, 6}}) {
        form.Boxes(kLeft, top, marks);
        for (int i = 0; i < 3; ++i)
            form.Boxes(kPeriodLeft + i * kPeriodStep, top, 2);
        form.Boxes(amountLeft, top, boxes, boxes - 2);
        form.Caption(kVatAmountLeft + 8 * kBox + 3000, top + 1000, 40000, QString::fromUtf8(kind), 7);
    }
    form.Caption(kLeft, kEIbanTop - kCaption, kFieldWidth,
                 QString::fromUtf8("IBAN KontoinhaberIn/AuftraggeberIn"));
    form.Frame(kLeft, kEIbanTop - 500, kFieldWidth, kBoxHeight + 1000);
    form.Caption(kLeft, kFirmaTop - kCaption, kFieldWidth,
                 QString::fromUtf8("KontoinhaberIn/AuftraggeberIn"));
    form.Frame(kLeft, kFirmaTop - 500, kFieldWidth, kBoxHeight + 1000);
    // A horizontal line of its own, added past the helper class, so its visibility has to be set
    // here.
    rpt::Element& sign = band.AddLine(QStringLiteral("tplSign"), kSignLeft, kSignTop, 50000);
    sign.penWidth = 150;
    sign.visible = visible;
    form.Caption(kSignLeft, kSignTop + 500, 50000, QStringLiteral("Unterschrift KontoinhaberIn"));
}

} // namespace

// The percentage is applied with half-even rounding, a tie going to the even neighbour. Up to
// kLastSchillingYear the result is further brought to whole schillings.
Money ZahlschKU(Money base, double percent, int year) {
    const Money ku = base.Times(percent / 100.0, Money::Rounding::HalfEven);
    if (year > kLastSchillingYear)
        return ku;
    return WholeSchillings(ku);
}

// Computes a separate return for the three months ending with lastMonth, into a local array so
// that the dialog's figures stay untouched. Month 6 gives 4 to 6; the lower limit of 1 keeps the
// first month valid for a lastMonth below 3.
Money ZahlschLevyBase(const QString& buchFile, int lastMonth, bool withBea6) {
    TKZArray kz{};
    ComputeUVA(buchFile, quint16(std::max(lastMonth - 2, 1)), quint16(lastMonth), false, withBea6, false,
               false, true, kz);
    return kz[104] - kz[106];
}

// Gives the reason why the slip cannot be printed, or an empty text when it can. The payment is
// checked before its parts, so only the first problem is told. A payment of zero passes.
QString ZahlschRefusal(const TZahlschAmounts& amounts) {
    const Money pay = amounts.Payment();
    if (pay < Money())
        return txt::Format(QString::fromUtf8("Der Zahlungsbetrag %.2n ist negativ: kein Zahlschein möglich."),
                           {pay.ToVariant()});
    if (pay > Largest(kAmountBoxes))
        return txt::Format(
            QString::fromUtf8("Der Zahlungsbetrag %.2n passt nicht in die Felder des Zahlscheins."),
            {pay.ToVariant()});
    // A part can be out of range even when the payment fits, since each has boxes of its own and a
    // minus sign has no place in them.
    if (amounts.ust < Money() || amounts.ust > Largest(kAmountBoxes))
        return txt::Format(
            QString::fromUtf8("Die Umsatzsteuer %.2n passt nicht in die Felder des Zahlscheins."),
            {amounts.ust.ToVariant()});
    if (amounts.ku < Money() || amounts.ku > Largest(kLevyBoxes))
        return txt::Format(
            QString::fromUtf8("Die Kammerumlage %.2n passt nicht in die Felder des Zahlscheins."),
            {amounts.ku.ToVariant()});
    return {};
}

// The amount as digits without a decimal separator, filled with blanks on the left: 1234.56 in 8
// boxes becomes two blanks and 123456. Padding never shortens, so a longer number would lose its
// last digits in AddBoxes(); ZahlschRefusal() has to come first.
QString ZahlschBoxText(Money amount, int boxes) {
    const qint64 cents = amount.Scaled() / 100; // cut to whole cents
    return QString::number(cents).rightJustified(boxes, u' ');
}

// Blank lines are dropped, so the index of an entry need not be the line number in the file.
QStringList ZahlschOfficeEntries(const QStringList& lines) {
    QStringList entries;
    for (QString line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        // The replace works on the loop's own copy of the line, so the caller's list keeps its #
        // signs.
        entries << line.replace(u'#', u'\t');
    }
    return entries;
}

// Takes everything after the first tab, without blanks at its ends. An entry without a tab has no
// IBAN and gives an empty text.
QString ZahlschOfficeIban(const QString& entry) {
    const qsizetype tab = entry.indexOf(u'\t');
    return tab < 0 ? QString() : entry.mid(tab + 1).trimmed();
}

// Looks for the name anywhere in an entry, without regard to case. When several entries contain it
// the last one wins; without a name or a match the first entry is taken. Only an empty list gives
// -1, which clears the choice in a combo box.
int ZahlschOfficeIndex(const QStringList& entries, const QString& office) {
    if (entries.isEmpty())
        return -1;
    const QString name = office.trimmed();
    int found = 0;
    if (!name.isEmpty())
        for (int i = 0; i < entries.size(); ++i)
            if (entries.at(i).contains(name, Qt::CaseInsensitive))
                found = i;
    return found;
}

// Fills an empty report. The amounts are checked before anything is laid out, because the box
// texts rely on amounts that fit.
void BuildZahlschReport(rpt::Report& report, const TZahlschSlip& slip) {
    const QString refused = ZahlschRefusal(slip.amounts);
    if (!refused.isEmpty())
        RaiseError(refused);
    report.documentName = QStringLiteral("Zahlschein %1").arg(slip.firma);
    // On A4 the margins are fixed and the slip's own ones are not used; they count only for the
    // slip's own paper size.
    if (slip.dinA4) {
        report.paper = rpt::kPaperA4;
        report.margins = {25000, 25000, 10000, 15000};
    } else {
        report.paper = {200000, 158000};
        report.margins = {slip.leftMargin * rpt::kUnitsPerMm, slip.topMargin * rpt::kUnitsPerMm, 0, 0};
    }
    rpt::Band& band = report.main().detail;
    band.height = 140000;
    // The form goes into the band first and the values after it; with view off its parts are there
    // but hidden.
    DrawForm(band, slip.view);
    band.AddLabel(QStringLiteral("FinAmt"), kLeft + 1000, kOfficeTop, kFieldWidth - 2000, kBoxHeight,
                  QStringLiteral("Finanzamt ") + slip.office);
    // An Austrian IBAN has 20 characters but 24 when written in groups of four, so the blanks go
    // before it is spread over the boxes.
    AddBoxes(band, QStringLiteral("IBAN"), kLeft, kIbanTop, QString(slip.iban).remove(u' '), 20);
    AddBoxes(band, QStringLiteral("BIC"), kRight, kIbanTop, QStringLiteral("BUNDATWW"), 8);
    band.AddLabel(QStringLiteral("StNr"), kLeft + 1000, kAmountTop, 58000, kBoxHeight,
                  QString(slip.taxNumber).remove(u'/'));
    const TZahlschAmounts& a = slip.amounts;
    AddBoxes(band, QStringLiteral("Betrag"), kRight, kAmountTop, ZahlschBoxText(a.Payment(), kAmountBoxes),
             kAmountBoxes);
    // The VAT line.
    band.AddLabel(QStringLiteral("UMark"), kLeft, kVatTop, kBox, kBoxHeight, QStringLiteral("U")).align =
        rpt::TextAlign::Center;
    AddPeriod(band, QStringLiteral("U"), kVatTop, slip);
    AddBoxes(band, QStringLiteral("Ust"), kVatAmountLeft, kVatTop, ZahlschBoxText(a.ust, kAmountBoxes),
             kAmountBoxes);
    // The chamber-levy line: only with a levy.
    const bool levy = !a.ku.IsZero();
    // The two marks are hidden here because the name search below would miss them: it respects
    // case, and neither KMark nor KUMark starts with Ku.
    for (const auto& [name, left, text] :
         {std::tuple{"KMark", kLeft, "K"}, std::tuple{"KUMark", kLeft + kBox, "U"}}) {
        rpt::Element& mark = band.AddLabel(QString::fromLatin1(name), left, kLevyTop, kBox, kBoxHeight,
                                           QString::fromLatin1(text));
        mark.align = rpt::TextAlign::Center;
        mark.visible = levy;
    }
    AddPeriod(band, QStringLiteral("K"), kLevyTop, slip);
    AddBoxes(band, QStringLiteral("Ku"), kLevyAmountLeft, kLevyTop, ZahlschBoxText(a.ku, kLevyBoxes),
             kLevyBoxes);
    // AddBoxes() returns no elements, so the levy's boxes are found again by their names. A new
    // element whose name starts with one of these prefixes would vanish along with the levy.
    for (const auto& e : band.elements())
        if (e->name.startsWith(QStringLiteral("Ku")) || e->name.startsWith(QStringLiteral("KVon")) ||
            e->name.startsWith(QStringLiteral("KBis")) || e->name.startsWith(QStringLiteral("KJahr")))
            e->visible = levy;
    band.AddLabel(QStringLiteral("EIban"), kLeft + 1000, kEIbanTop, kFieldWidth - 2000, kBoxHeight,
                  slip.eIban);
    band.AddLabel(QStringLiteral("Firma"), kLeft + 1000, kFirmaTop, kFieldWidth - 2000, kBoxHeight,
                  slip.firma);
}

// --- the dialog --------------------------------------------------------------------------------------

namespace {

const QString kRegLeft = QStringLiteral("Zahlsch_Left_Mar1");
const QString kRegTop = QStringLiteral("Zahlsch_Top_Mar1");
const QString kRegHeight = QStringLiteral("Zahlsch_Paper_Height");
const QString kRegKey = QStringLiteral("Software\\zarnWERK\\AZUw\\");

// The range also guards the stored settings: a spin box pulls a value from outside to the nearest
// limit, so a left margin of 200 from the registry becomes 50.
QSpinBox* MarginEdit(QWidget* parent, const char* name, int min, int max) {
    auto* e = new QSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setRange(min, max);
    e->setSuffix(QStringLiteral(" mm"));
    return e;
}

QLabel* Panel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// The margins' registry texts as numbers; a text that is no number gives the default.
int RegInt(const QString& name, int def) {
    // The default is handed over as text for a missing value, and used once more when the stored
    // text does not convert. An empty text counts as no number too.
    bool ok = false;
    const int v =
        ReadRegValue(RegCurrentUser, kRegKey, name, QString::number(def)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

// The runner lives in a static created at the first call. The reference returned lets
// SetZahlschOutputRunner() replace it for all later output.
ZahlschOutputRunner& CurrentOutput() {
    static ZahlschOutputRunner runner = [](rpt::Report& report, bool print, QWidget* parent) {
        if (print) {
            rpt::PrintWithDialog(report, parent);
            return;
        }
        rpt::TReportPreview preview(report, parent);
        preview.exec();
    };
    return runner;
}

// Same pattern as CurrentOutput(), for the step that shows the dialog.
ZahlschDialogRunner& CurrentDialog() {
    static ZahlschDialogRunner runner = [](TFmZahlsch& dialog) { dialog.exec(); };
    return runner;
}

} // namespace

// Builds the controls first, then the connections, and loads data last, so that the handlers meet
// only controls that exist. Recompute() touches nearly all of them.
TFmZahlsch::TFmZahlsch(const TZahlschChoice& choice, QWidget* parent) : QDialog(parent), choice_(choice) {
    setObjectName(QStringLiteral("FmZahlsch"));
    setWindowTitle(QStringLiteral("Zahlschein"));
    const QString cur = CurrencyOfYear(choice.year);
    auto* layout = new QVBoxLayout(this);
    PnFNr = new QLabel(this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Sunken);
    PnFNr->setText(txt::Format(QStringLiteral(" %s   %s  [%d]"), {choice.fnr, choice.firma, choice.year}));
    layout->addWidget(PnFNr);

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("Dienststelle"), this), row, 0);
    CbIBAN = new QComboBox(this);
    CbIBAN->setObjectName(QStringLiteral("CbIBAN"));
    grid->addWidget(CbIBAN, row++, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("IBAN Finanzamt"), this), row, 0);
    LbIBAN1 = new QLabel(this);
    LbIBAN1->setObjectName(QStringLiteral("LbIBAN1"));
    grid->addWidget(LbIBAN1, row++, 1, 1, 3);
    EdPrinter = new QLabel(this);
    EdPrinter->setObjectName(QStringLiteral("EdPrinter"));
    grid->addWidget(EdPrinter, row++, 0, 1, 4);
    ckbDinA4 = new QCheckBox(QStringLiteral("als Din A4 Seite"), this);
    ckbDinA4->setObjectName(QStringLiteral("ckbDinA4"));
    ckbView = new QCheckBox(QStringLiteral("Vorlage sichtbar"), this);
    ckbView->setObjectName(QStringLiteral("ckbView"));
    ckbWithBEA6 = new QCheckBox(QString::fromUtf8("&MIT Umsätze Kontoart 6 (Kunden)"), this);
    ckbWithBEA6->setObjectName(QStringLiteral("ckbWithBEA6"));
    grid->addWidget(ckbDinA4, row, 0, 1, 2);
    grid->addWidget(ckbView, row++, 2, 1, 2);
    grid->addWidget(ckbWithBEA6, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Zeitraum"), this), row, 0);
    FrMONTH = new TFrMONTH(this);
    FrMONTH->setObjectName(QStringLiteral("FrMONTH"));
    FrMONTH->setMinimumSize(160, 26);
    grid->addWidget(FrMONTH, row++, 1, 1, 3);

    // Captures row by reference and advances it, so the order of the calls below is the order of
    // the rows on screen.
    auto amountRow = [&](QWidget* caption, QWidget* value, const char* curName) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(value, row, 1);
        auto* c = new QLabel(cur, this);
        c->setObjectName(QString::fromLatin1(curName));
        grid->addWidget(c, row++, 2);
    };
    LbUST1 = new QLabel(QStringLiteral("USt-Zahllast"), this);
    LbUST1->setObjectName(QStringLiteral("LbUST1"));
    PnUST2 = Panel(this, "PnUST2");
    amountRow(LbUST1, PnUST2, "Cur1");
    LbKU = new QLabel(QStringLiteral("KU"), this);
    LbKU->setObjectName(QStringLiteral("LbKU"));
    EdKU = NewAmountEdit(this, "EdKU");
    LbKU->setBuddy(EdKU);
    amountRow(LbKU, EdKU, "Cur2");
    auto* lbGS = new QLabel(QStringLiteral("&Anzurech. Gutschrift"), this);
    EdGS = NewAmountEdit(this, "EdGS");
    lbGS->setBuddy(EdGS);
    amountRow(lbGS, EdGS, "Cur3");
    PnBET2 = Panel(this, "PnBET2");
    amountRow(new QLabel(QStringLiteral("Zahlungsbetrag"), this), PnBET2, "Cur4");
    PnUMS2 = Panel(this, "PnUMS2");
    amountRow(new QLabel(QStringLiteral("Gesamtumsatz"), this), PnUMS2, "Cur5");

    auto* margins = new QHBoxLayout;
    EdTopMar = MarginEdit(this, "EdTopMar", 0, 30);
    EdLeftMar = MarginEdit(this, "EdLeftMar", 0, 50);
    EdPaperHeight = MarginEdit(this, "EdPaperHeight", 80, 270);
    for (auto [caption, edit] :
         {std::pair{"&Rand oben", EdTopMar}, {"&Linker Rand", EdLeftMar}, {"&Seitenlänge", EdPaperHeight}}) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setBuddy(edit);
        margins->addWidget(l);
        margins->addWidget(edit);
    }
    BnDefault = new QPushButton(QStringLiteral("&Vorgabewerte"), this);
    BnDefault->setObjectName(QStringLiteral("BnDefault"));
    margins->addWidget(BnDefault);
    layout->addLayout(grid);
    layout->addLayout(margins);
    FrBTN0 = new TFrBTN0(this);
    FrBTN0->setObjectName(QStringLiteral("FrBTN0"));
    FrBTN0->setMinimumHeight(41);
    FrBTN0->BnInfo()->hide();
    layout->addWidget(FrBTN0);

    connect(CbIBAN, &QComboBox::currentIndexChanged, this,
            [this] { LbIBAN1->setText(CbIBAN->currentData().toString()); });
    // Clicked is sent for the user's action only, so setting the box from code would not
    // recompute.
    connect(ckbWithBEA6, &QCheckBox::clicked, this, [this] { Recompute(); });
    connect(EdKU, &QDoubleSpinBox::valueChanged, this, [this] { UpdateTotal(); });
    connect(EdGS, &QDoubleSpinBox::valueChanged, this, [this] { UpdateTotal(); });
    // The same three defaults stand in ReadSettings(); the two places have to agree.
    connect(BnDefault, &QPushButton::clicked, this, [this] {
        EdLeftMar->setValue(23);
        EdTopMar->setValue(8);
        EdPaperHeight->setValue(101);
    });
    connect(FrBTN0->BnPrev(), &QPushButton::clicked, this, [this] { Output(false); });
    connect(FrBTN0->BnPrnt(), &QPushButton::clicked, this, [this] { Output(true); });
    connect(FrBTN0->BnCls(), &QPushButton::clicked, this, &QDialog::reject);
    FrMONTH->SetOnChange([this](QObject*) { Recompute(); });

    // The office list.
    QStringList lines;
    // The list is only a help for choosing the office's IBAN, so a failure to read it does not
    // stop the dialog.
    try {
        LoadListFile(QStringLiteral("Finanz1.TXT"), lines);
    } catch (const AppException&) {
        lines.clear(); // without the list the combo stays empty
    }
    const QStringList entries = ZahlschOfficeEntries(lines);
    for (const QString& entry : entries)
        CbIBAN->addItem(entry, ZahlschOfficeIban(entry));
    // An empty list gives index -1, for which the combo box has no data and the IBAN label becomes
    // empty.
    CbIBAN->setCurrentIndex(ZahlschOfficeIndex(entries, choice.fiAmt));
    // Set directly as well, because the combo box sends no signal when the index stays the same,
    // as when the first entry is the one wanted.
    LbIBAN1->setText(CbIBAN->currentData().toString());
    ReadSettings();

    // The month frame gets the client's table, year and settings before Fill() uses them. Its
    // change handler is already set by then.
    FrMONTH->Monthly = choice.sollIst == QLatin1String("0");
    FrMONTH->PathMand = choice.pathMand;
    FrMONTH->BuchTable = choice.buchTable;
    FrMONTH->SetDefYear(choice.year);
    FrMONTH->SetBilMon(choice.bilMon);
    FrMONTH->Fill();
    PnUMS2->setText(txt::Format(QStringLiteral("%15.2n "), {kz_[102].ToVariant()}));
    // Shows a total even when no value change has triggered one.
    UpdateTotal();
}

TFmZahlsch::~TFmZahlsch() = default;

// The printer's name is read at each showing, as the default printer may have changed. The focus
// goes to the preview button only the first time, and only if there is something to pay.
void TFmZahlsch::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    EdPrinter->setText(QStringLiteral("Drucker : ") + QPrinterInfo::defaultPrinterName());
    if (!shown_ && FrBTN0->BnPrev()->isEnabled())
        FrBTN0->BnPrev()->setFocus();
    shown_ = true;
}

// The settings are kept however the dialog is closed, also on cancel. An error while writing is
// shown, but the dialog still closes.
void TFmZahlsch::done(int r) {
    try {
        WriteSettings();
    } catch (const AppException& e) {
        ShowError(e.message());
    }
    QDialog::done(r);
}

// The margins come from the user's registry and the two check boxes from the ini file of the
// client's choice. The ini names start with the object name, as in FmZahlsch_ckbDinA4, so renaming
// the dialog would lose the stored values. WriteSettings() must use the same names.
void TFmZahlsch::ReadSettings() {
    EdLeftMar->setValue(RegInt(kRegLeft, 23));
    EdTopMar->setValue(RegInt(kRegTop, 8));
    EdPaperHeight->setValue(RegInt(kRegHeight, 101));
    ckbDinA4->setChecked(
        ReadIniValue(choice_.datIniFile, objectName() + QStringLiteral("_ckbDinA4"), false).toBool());
    ckbView->setChecked(
        ReadIniValue(choice_.datIniFile, objectName() + QStringLiteral("_ckbView"), false).toBool());
}

void TFmZahlsch::WriteSettings() {
    WriteRegValue(RegCurrentUser, kRegKey, kRegLeft, QString::number(EdLeftMar->value()));
    WriteRegValue(RegCurrentUser, kRegKey, kRegTop, QString::number(EdTopMar->value()));
    WriteRegValue(RegCurrentUser, kRegKey, kRegHeight, QString::number(EdPaperHeight->value()));
    WriteIniValue(choice_.datIniFile, objectName() + QStringLiteral("_ckbDinA4"), ckbDinA4->isChecked());
    WriteIniValue(choice_.datIniFile, objectName() + QStringLiteral("_ckbView"), ckbView->isChecked());
}

// Runs after a change of the period or of the account option. It reads the return afresh into kz_,
// decides about levy and buttons, and overwrites a levy typed by hand. The credit in EdGS stays as
// it is.
void TFmZahlsch::Recompute() {
    const int last = FrMONTH->MaxMonth();
    const int first = FrMONTH->MinMonth();
    // The levy falls due with a period ending in month 3, 6, 9 or 12, and only for a client with a
    // levy percentage.
    const bool levy = last % 3 == 0 && choice_.kumProz != 0;
    LbKU->setEnabled(levy);
    EdKU->setEnabled(levy);
    QString folder = choice_.pathMand;
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    const QString file = folder + choice_.buchTable;
    const bool withBea6 = ckbWithBEA6->isChecked();
    // Replaces the figures in kz_ on which Amounts() and thus the total and the slip rest.
    ComputeUVA(file, quint16(first), quint16(last), true, withBea6, false, false, levy, kz_);
    // The levy is the quarter's: a period of other months takes its base from the quarter's return.
    Money levyBase;
    if (levy)
        levyBase =
            first == std::max(last - 2, 1) ? kz_[104] - kz_[106] : ZahlschLevyBase(file, last, withBea6);
    const Money ust = kz_[101];
    // Zero counts as not payable too. The buttons are locked then, so neither preview nor print
    // can start from here.
    const bool payable = ust > Money();
    FrBTN0->BnPrev()->setEnabled(payable);
    FrBTN0->BnPrnt()->setEnabled(payable);
    if (payable) {
        EdKU->setToolTip(
            txt::Format(QStringLiteral(" %1.2f%%  von %12.2n "), {choice_.kumProz, levyBase.ToVariant()}));
        LbUST1->setText(QStringLiteral("USt-Zahllast"));
    } else {
        // Turns the levy off again, although the period alone would allow it; the branch below
        // that fills the field goes by this state.
        LbKU->setEnabled(false);
        EdKU->setEnabled(false);
        LbUST1->setText(QStringLiteral("USt-Gutschrift"));
    }
    // Shown without a sign, since the caption already says whether it is a debt or a credit: -120
    // appears as 120,00 beside USt-Gutschrift.
    PnUST2->setText(txt::Format(QStringLiteral("%10.2n "), {ust.Abs().ToVariant()}));
    // For March alone first and last are both 3 while the quarter starts at 1, so the base was
    // computed over months 1 to 3. With the whole quarter chosen it came from kz_ without a second
    // run.
    if (EdKU->isEnabled()) {
        EdKU->SetValue(ZahlschKU(levyBase, choice_.kumProz, choice_.year).ToDouble());
        LbKU->setText(
            txt::Format(QStringLiteral("&KU  (%10.2n x %3.2n%%)"), {levyBase.ToVariant(), choice_.kumProz}));
    } else {
        EdKU->SetValue(0);
        LbKU->setText(QStringLiteral("KU"));
    }
    // Needed although EdKU reports its changes: when the levy keeps its value no signal comes, but
    // the VAT in kz_ may be another.
    UpdateTotal();
}

// Takes the levy and the credit from the fields, so values the user typed reach the slip. The VAT
// is the signed figure, not the text shown.
TZahlschAmounts TFmZahlsch::Amounts() const {
    return {kz_[101], Money::FromDouble(EdKU->Value()), Money::FromDouble(EdGS->Value())};
}

// A credit is always counted as positive. Typing -50 sets the field to 50, which calls this method
// again through valueChanged; that inner call writes the total, so the outer one just returns.
void TFmZahlsch::UpdateTotal() {
    if (EdGS->Value() < 0) {
        EdGS->SetValue(-EdGS->Value()); // calls back with the positive credit
        return;
    }
    PnBET2->setText(txt::Format(QStringLiteral("%10.2n "), {Amounts().Payment().ToVariant()}));
}

// Takes a snapshot of the dialog for the report, which then needs none of the controls.
TZahlschSlip TFmZahlsch::Slip() const {
    TZahlschSlip slip;
    slip.iban = CbIBAN->currentData().toString();
    slip.office = choice_.fiAmt;
    // Office number and tax number are joined as they are; BuildZahlschReport() removes the
    // slashes.
    slip.taxNumber = choice_.fiNr + choice_.stNr;
    slip.eIban = choice_.eIban;
    slip.firma = choice_.firma;
    slip.amounts = Amounts();
    slip.fromMonth = FrMONTH->MinMonth();
    slip.toMonth = FrMONTH->MaxMonth();
    // A year of 0 from the month frame means that none is set, and the client's year is used.
    slip.year = FrMONTH->ActYear() ? FrMONTH->ActYear() : choice_.year;
    slip.dinA4 = ckbDinA4->isChecked();
    slip.view = ckbView->isChecked();
    slip.leftMargin = EdLeftMar->value();
    slip.topMargin = EdTopMar->value();
    return slip;
}

// Builds a new report for each output, so a changed margin or amount takes effect at once. Errors
// raised while building or printing are shown here and leave the dialog open.
void TFmZahlsch::Output(bool print) {
    try {
        rpt::Report report;
        BuildZahlschReport(report, Slip());
        report.deviceType = print ? rpt::DeviceType::Printer : rpt::DeviceType::Screen;
        CurrentOutput()(report, print, this);
    } catch (const AppException& e) {
        ShowError(e.message());
    }
}

// Returns the former runner so that a caller can put it back later. An empty runner changes
// nothing and so only asks for the current one.
ZahlschOutputRunner SetZahlschOutputRunner(ZahlschOutputRunner runner) {
    ZahlschOutputRunner previous = CurrentOutput();
    if (runner)
        CurrentOutput() = std::move(runner);
    return previous;
}

// Works like SetZahlschOutputRunner(), for showing the dialog.
ZahlschDialogRunner SetZahlschDialogRunner(ZahlschDialogRunner runner) {
    ZahlschDialogRunner previous = CurrentDialog();
    if (runner)
        CurrentDialog() = std::move(runner);
    return previous;
}

// The dialog lives on the stack, so a runner must be finished with it when it returns and must not
// keep the reference.
void ShowZahlsch(QWidget* parent, const TZahlschChoice& choice) {
    TFmZahlsch fm(choice, parent);
    CurrentDialog()(fm);
}
