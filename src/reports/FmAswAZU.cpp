/*
 * Builds and runs the evaluation dialog, in which the user picks a page, a year and a period and
 * sends the page's report to screen, printer or PDF. ShowAswDialog constructs it, sets ShowTag,
 * calls Init and passes it to the runner. YearChange reloads what depends on the year and ends in
 * PageChange, which asks the rules for the allowed periods and sets the radios and output buttons.
 * PrintReport takes a snapshot of the widgets with Options and gives it to the report form.
 * Closing goes through done, which stores the settings.
 */
#include "reports/FmAswAZU.h"

#include "core/controls/BtnEdit.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/DateTyping.h"
#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/FmExtra.h"
#include "core/dialogs/FmWahl.h"
#include "core/dialogs/FormPosition.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBELEG.h"
#include "core/frames/FrameBTN5.h"
#include "core/frames/FrameMAND.h"
#include "core/frames/FrameMONTH.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "core/model/RegIni.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/Table.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "reports/AswQueries.h"
#include "reports/rbBeleg.h"
#include "reports/rbEinAu.h"
#include "reports/rbGetra.h"
#include "reports/rbGlied.h"
#include "reports/rbJourn.h"
#include "reports/rbKammU.h"
#include "reports/rbKennz.h"
#include "reports/rbKonto.h"
#include "reports/rbKtoSt.h"
#include "reports/rbManSt.h"
#include "reports/rbSalden.h"
#include "reports/rbUmsat.h"
#include "reports/rbVergl2.h"
#include "reports/rbWaren.h"
#include "reports/rbZusam.h"
#include "vat/B_UStSum.h"
#include "vat/C_USTComp.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The name is also the prefix of the stored settings' keys, such as "FmAswAZU_EdMinGNR"; with
// another name the values stored so far would no longer be found.
const QString kForm = QStringLiteral("FmAswAZU");
const QString kProgramFile = QStringLiteral("ZARN.INI");

// The runner lives in a function-local static, so it exists from the first call on, whoever asks
// first. The default runs the dialog modally.
AswDialogRunner& CurrentRunner() {
    static AswDialogRunner runner = [](TFmAswAZU& dialog) { dialog.exec(); };
    return runner;
}

// The object name given here is more than a label: BuildStored derives the settings key from it,
// so renaming a stored box loses its saved value.
QCheckBox* Check(QWidget* page, QLayout* layout, const char* name, const QString& caption, bool on = false) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    layout->addWidget(c);
    return c;
}

QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* e = new QSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The range comes before the value because a spin box cuts a value to its current range, which
    // is 0 to 99 at first: 9999 would become 99.
    e->setRange(low, high);
    e->setValue(value);
    return e;
}

// The "bis" between two edits, with room on either side.
QLabel* Bis(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("bis"), parent);
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// A pair of range edits with its caption ("von" ... "bis") in one row.
QWidget* Range(QWidget* page, const QString& caption, QSpinBox* low, QSpinBox* high) {
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(caption, row));
    h->addWidget(low);
    h->addWidget(Bis(row));
    h->addWidget(high);
    h->addStretch();
    return row;
}

// The amount an edit of two decimals shows.
Money AmountOf(const QDoubleSpinBox* edit) {
    return RoundCurr(Money::FromDouble(edit->value()));
}

// A booking-type chooser at the end of a row. The frame places its label and combo itself and brings no
// size to the page's layout, so it gets its designed height here (and may widen for long names).
TFrBELEG* BelegFrame(QWidget* page, QBoxLayout* row, const char* name) {
    auto* frame = new TFrBELEG(page);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setMinimumSize(frame->size());
    frame->setMaximumSize(frame->width() * 3 / 2, frame->height());
    row->addWidget(frame);
    row->addStretch();
    return frame;
}

// A new row at the end of a page's column (the pages' layouts are columns of boxes).
QHBoxLayout* Row(QLayout* column) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    // The layout passed in has to be a box layout; for another kind the cast gives null and the
    // call fails.
    qobject_cast<QBoxLayout*>(column)->addLayout(row);
    return row;
}

// Keeps an edit on a radio button's caption while the button moves and resizes: over the blanks after
// `after`, or after the caption's end.
class CaptionEdit : public QObject {
public:
    CaptionEdit(QRadioButton* radio, QWidget* edit, const QString& after)
        : QObject(radio), radio_(radio), edit_(edit), after_(after) {
        // The object is a child of the radio button, so the filter goes away together with the
        // button it watches.
        radio->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        // Placing moves only the edit and never the button, so it can't set off the events it
        // answers. Returning false leaves the event to the button.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
            Place();
        return false;
    }

    // The edit's place in the button's coordinates.
    QRect Rect() const {
        // The style is asked where the caption starts, since the width of the radio's circle
        // depends on it. The measuring uses the caption without '&', which marks the shortcut and
        // takes no room on screen.
        QStyleOptionButton option;
        option.initFrom(radio_);
        option.text = radio_->text();
        const QRect text = radio_->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio_);
        const QString shown = QString(radio_->text()).remove(QChar('&'));
        const QFontMetrics fm = radio_->fontMetrics();
        const int height = edit_->sizeHint().height();
        const int top = (radio_->height() - height) / 2;
        if (after_.isEmpty())
            return {text.left() + fm.horizontalAdvance(shown) + kGap, top, edit_->sizeHint().width(), height};
        // `from` is the place behind the word and `to` the first character that isn't a blank.
        // With ten blanks in between, the edit starts one blank after the word and is eight blanks
        // wide. The word has to occur in the caption, since a miss isn't caught.
        const qsizetype from = shown.indexOf(after_) + after_.size();
        qsizetype to = from;
        while (to < shown.size() && shown.at(to) == QChar(' '))
            ++to;
        // A blank's width of room on either side.
        const int blank = fm.horizontalAdvance(QChar(' '));
        return {text.left() + fm.horizontalAdvance(shown.left(from)) + blank, top,
                fm.horizontalAdvance(shown.mid(from, to - from)) - 2 * blank, height};
    }

    void Place() {
        // Rect is in the button's coordinates, while the edit is the button's sibling, so the
        // button's position is added. Raising keeps the button from covering the edit.
        edit_->setGeometry(Rect().translated(radio_->pos()));
        edit_->raise();
    }

    static constexpr int kGap = 6;

private:
    QRadioButton* radio_;
    QWidget* edit_;
    QString after_;
};

} // namespace

// --- TAswRadioGroup ---------------------------------------------------------------------------------------

TAswRadioGroup::TAswRadioGroup(const QString& name, const QString& caption, const QStringList& items,
                               QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    box_ = new QGroupBox(caption, this);
    outer->addWidget(box_);
    auto* v = new QVBoxLayout(box_);
    for (const QString& item : items) {
        auto* b = new QRadioButton(item, box_);
        v->addWidget(b);
        // The signal is `clicked`, so OnClick runs for the user's choice only and not for
        // SetItemIndex. The handler is looked up at the click and may be assigned after
        // construction.
        connect(b, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick();
        });
        buttons_.push_back(b);
    }
    // A group with items starts with its first one checked, so ItemIndex gives -1 only when none
    // is checked, as in an empty group.
    if (!buttons_.empty())
        buttons_.front()->setChecked(true);
}

int TAswRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked())
            return int(i);
    return -1;
}

void TAswRadioGroup::SetItemIndex(int index) {
    // An index outside the group leaves the selection as it is. Code that needs a reaction to a
    // new index has to call its handler itself.
    if (index >= 0 && index < Count())
        buttons_.at(size_t(index))->setChecked(true);
}

void TAswRadioGroup::PlaceOnCaption(int index, QWidget* edit, const QString& after) {
    QRadioButton* radio = Item(index);
    // The edit has to become a child of the box first: CaptionEdit places it in the box's
    // coordinates, and those hold only for siblings of the button. Qt hides a visible widget that
    // changes its parent, so this belongs to the building of the dialog, before it is shown.
    edit->setParent(box_);
    auto* place = new CaptionEdit(radio, edit, after);
    // The button is as high as the edit, and as wide as its caption with an edit after it.
    radio->setMinimumHeight(std::max(radio->minimumHeight(), edit->sizeHint().height()));
    if (after.isEmpty())
        radio->setMinimumWidth(radio->sizeHint().width() + CaptionEdit::kGap + edit->sizeHint().width());
    place->Place();
}

void TAswRadioGroup::RemoveLast() {
    if (buttons_.empty())
        return;
    // The state is read before the button is deleted. The remaining items keep their indexes, and
    // a selection on the removed one passes to the first.
    const bool wasChecked = buttons_.back()->isChecked();
    delete buttons_.back();
    buttons_.pop_back();
    if (wasChecked && !buttons_.empty())
        buttons_.front()->setChecked(true);
}

// --- TAswPageControl ------------------------------------------------------------------------------------

void TAswPageControl::AddPage(QWidget* page, const QString& caption) {
    // The list holds every page at its fixed number, even while its tab is out of the bar. Page
    // numbers and tab positions thus stay equal for the tabs that are shown.
    pages_.push_back({page, caption, true});
    addTab(page, caption);
}

void TAswPageControl::SetPageVisible(int page, bool visible) {
    if (page < 0 || page >= int(pages_.size()))
        return;
    // With fifteen pages, hiding page 14 makes 13 the last one shown and takes tab 14 out of the
    // bar. Hiding page 8 leaves its tab in place and only makes it invisible, so the pages behind
    // it keep their numbers.
    pages_[size_t(page)].visible = visible;
    int last = -1; // the last page shown
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].visible)
            last = int(i);
    // The tabs after it leave the bar with their captions, those up to it come back; the widgets stay.
    while (count() - 1 > last) {
        const int i = count() - 1;
        // The caption is saved from the tab because it may have been changed since AddPage, as
        // Init does for page 1. removeTab doesn't delete the page's widget, so the pointer in the
        // list stays valid for coming back.
        pages_[size_t(i)].caption = tabText(i);
        removeTab(i);
    }
    while (count() - 1 < last) {
        const int i = count();
        insertTab(i, pages_[size_t(i)].widget, pages_[size_t(i)].caption);
    }
    // The flags are applied once the number of tabs is right, because tabs put back by insertTab
    // start out visible.
    for (int i = 0; i < count(); ++i)
        setTabVisible(i, pages_[size_t(i)].visible);
}

bool TAswPageControl::IsPageVisible(int page) const {
    return page >= 0 && page < int(pages_.size()) && pages_[size_t(page)].visible;
}

// --- TFmAswAZU -------------------------------------------------------------------------------------------

TFmAswAZU::TFmAswAZU(TAswChoice choice, QWidget* parent) : QDialog(parent), choice_(std::move(choice)) {
    // The constructor only builds the controls and their storage list. The client's data comes
    // with Init, which needs ShowTag and therefore has to be called afterwards.
    setObjectName(kForm);
    setWindowTitle(QStringLiteral("Auswertungen"));
    datIniFile_ = choice_.datIniFile;
    AttachFormPosition(this, QStringLiteral("fmPos"));
    BuildControls();
    // Never smaller than the pages need, so that no page is squeezed.
    setMinimumSize(QSize(598, 494).expandedTo(layout()->minimumSize()));
    // The storage list keeps pointers to the controls and reads their object names, so they have
    // to exist by now.
    BuildStored();
}

TFmAswAZU::~TFmAswAZU() = default;

// The calls have to come in ascending order without gaps, since the new tab takes the next free
// position and `index` only chooses the table row. A call out of order would put a page's controls
// under another page's number.
QWidget* TFmAswAZU::AddPage(int index) {
    const TAswPage& p = AswPages().at(size_t(index));
    auto* page = new QWidget(PageControl);
    page->setObjectName(QString::fromLatin1(p.sheet));
    new QVBoxLayout(page);
    PageControl->AddPage(page, QString::fromUtf8(p.caption));
    pages_.push_back(page);
    return page;
}

// The order matters: the pages need PageControl, and ConnectPageEdits needs the edits of all
// pages. The page-change signal is connected there, too, because adding the first tab already
// emits it, when the output frame that PageChange uses doesn't exist yet.
void TFmAswAZU::BuildControls() {
    auto* top = new QVBoxLayout(this);
    BuildHeader(top);
    BuildPeriodPanel(top);

    // Pages.
    PageControl = new TAswPageControl(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    top->addWidget(PageControl, 1);

    BuildJournalAndStatementPages();
    BuildAccountPage();
    BuildVatPage();
    BuildListPages();
    // The stretch goes in after the page builders are through, so that it lies below the last
    // control and pushes the content to the top.
    for (QWidget* page : pages_)
        static_cast<QVBoxLayout*>(page->layout())->addStretch();
    ConnectPageEdits();

    // Output frame.
    FrBTN5 = new TFrBTN5(this);
    FrBTN5->setMinimumHeight(83);
    top->addWidget(FrBTN5);
    // The three output buttons differ only in the device. They go through Run because PrintReport
    // reports its failures by throwing.
    connect(FrBTN5->BnPrev(), &QPushButton::clicked, this,
            [this] { Run([this] { PrintReport(TReportDevice::Screen); }); });
    connect(FrBTN5->BnPrnt(), &QPushButton::clicked, this,
            [this] { Run([this] { PrintReport(TReportDevice::Printer); }); });
    connect(FrBTN5->BnExport(), &QPushButton::clicked, this,
            [this] { Run([this] { PrintReport(TReportDevice::PDF); }); });
    // The PDF box takes part in deciding whether the preview button is enabled, so the buttons are
    // set anew.
    connect(FrBTN5->CkbPDF(), &QCheckBox::clicked, this, [this] { Run([this] { PageChange(); }); });
    // Closing with this button ends in done like every other way of closing, and saves the
    // settings there.
    connect(FrBTN5->BnCls(), &QPushButton::clicked, this, &QDialog::accept);
}

void TFmAswAZU::BuildHeader(QVBoxLayout* top) {
    // Header: client, year, settings button.
    auto* header = new QHBoxLayout();
    PnFNr = new QLabel(this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    header->addWidget(PnFNr, 1);
    FrYEAR1 = new TFrYEAR9(this);
    FrYEAR1->setObjectName(QStringLiteral("FrYEAR1"));
    header->addWidget(FrYEAR1);
    BitBtn1 = new QPushButton(QStringLiteral("Einstellungen"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // The settings dialog changes the output settings and the month range of the VAT page.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (!ShowExtra(this, false, true, datIniFile_))
            return;
        // Both values are held in members and used for later reports and period rules, so they are
        // read again after the settings dialog has been confirmed. PageChange then applies the new
        // month-range option to the radios.
        appearance_ = TReportAppearance::Read();
        ustVonBis_ = ReadParamIni(QStringLiteral("FmExtra_ckbUStVonBis"), false, kProgramFile).toBool();
        PageChange();
    });
    header->addWidget(BitBtn1);
    top->addLayout(header);
}

void TFmAswAZU::BuildPeriodPanel(QVBoxLayout* top) {
    // Period panel.
    auto* period = new QGroupBox(this);
    period->setObjectName(QStringLiteral("PnPeriod"));
    auto* grid = new QGridLayout(period);
    auto radio = [&](const char* name, const QString& caption) {
        auto* r = new QRadioButton(caption, period);
        r->setObjectName(QString::fromLatin1(name));
        connect(r, &QRadioButton::clicked, this, [this] {
            Run([this] {
                // UpdatePeriodControls first enables the edits that belong to the clicked radio.
                // BelegChange comes last because the opening balance it shows depends on the
                // period's first day.
                UpdatePeriodControls();
                // On page 10 the call above has already kept the click in zmQuarter_, and the page
                // is not set up again.
                if (PageControl->currentIndex() != 10)
                    PageChange();
                BelegChange();
            });
        });
        return r;
    };
    RbAllYear = radio("RbAllYear", QStringLiteral("ganzes Jahr"));
    RbMinMax = radio("RbMinMax", QStringLiteral("Monat von"));
    RbSinMon = radio("RbSinMon", QStringLiteral("Monat"));
    RbSinQua = radio("RbSinQua", QStringLiteral("Quartal"));
    RbDatum = radio("RbDatum", QStringLiteral("Datum"));
    RbAllYear->setChecked(true);
    // Both months start at 1 with the full range. YearChange narrows it to the latest month booked
    // and moves the upper edit there.
    EdMinMon = Spin(period, "EdMinMon", 1, 12, 1);
    EdMaxMon = Spin(period, "EdMaxMon", 1, 12, 1);
    // The lower month never above the upper.
    connect(EdMinMon, &QSpinBox::valueChanged, this, [this](int v) {
        // With an upper month of 3, entering 5 as the lower one sets it back to 3. That sends the
        // signal once more, now with a value that passes, so it ends there. Code that sets both
        // edits has to set the upper one first.
        if (v > EdMaxMon->value())
            EdMinMon->setValue(EdMaxMon->value());
    });
    connect(EdMaxMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (EdMinMon->value() > v)
            EdMinMon->setValue(v);
    });
    FrMonth = new TFrMONTH(period);
    FrMonth->setObjectName(QStringLiteral("FrMonth"));
    // One frame class serves both rows; this flag makes it offer months here and quarters in the
    // next one.
    FrMonth->Monthly = true;
    FrQuart = new TFrMONTH(period);
    FrQuart->setObjectName(QStringLiteral("FrQuart"));
    FrQuart->Monthly = false;
    edVON = new QDateEdit(period);
    edVON->setObjectName(QStringLiteral("edVON"));
    edVON->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edBIS = new QDateEdit(period);
    edBIS->setObjectName(QStringLiteral("edBIS"));
    edBIS->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    AttachDateTyping(edVON);
    AttachDateTyping(edBIS);
    // The opening balance of the booking-type page follows the period's first day.
    auto firstDayChanged = [this] {
        // The edits also send their signals when code sets them, and this panel is built before
        // PageControl, hence the first test. On other pages the balance isn't shown, and reading
        // it would cost queries for nothing.
        if (PageControl && PageControl->currentIndex() == 7)
            Run([this] { BelegChange(); });
    };
    connect(edVON, &QDateEdit::dateChanged, this, firstDayChanged);
    connect(EdMinMon, &QSpinBox::valueChanged, this, firstDayChanged);
    grid->addWidget(RbAllYear, 0, 0);
    grid->addWidget(RbMinMax, 1, 0);
    grid->addWidget(EdMinMon, 1, 1);
    grid->addWidget(Bis(period), 1, 2);
    grid->addWidget(EdMaxMon, 1, 3);
    grid->addWidget(RbSinMon, 2, 0);
    grid->addWidget(FrMonth, 2, 1, 1, 3);
    grid->addWidget(RbSinQua, 3, 0);
    grid->addWidget(FrQuart, 3, 1, 1, 3);
    grid->addWidget(RbDatum, 4, 0);
    grid->addWidget(edVON, 4, 1);
    grid->addWidget(Bis(period), 4, 2);
    grid->addWidget(edBIS, 4, 3);
    grid->setColumnStretch(4, 1);
    PnBuch = new QLabel(QStringLiteral("Keine Buchungen vorhanden"), period);
    PnBuch->setObjectName(QStringLiteral("PnBuch"));
    PnBuch->setStyleSheet(QStringLiteral("QLabel { background: red; color: white; font-weight: bold; }"));
    PnBuch->setAlignment(Qt::AlignCenter);
    PnBuch->hide();
    // The notice spans the whole grid and is added last, so it lies over the period controls while
    // it is shown. YearChange shows it for a year without bookings.
    grid->addWidget(PnBuch, 0, 0, 5, 4);
    top->addWidget(period);
}

void TFmAswAZU::BuildJournalAndStatementPages() {
    QWidget* p = AddPage(0);
    QLayout* l = p->layout();
    ckbEingJour = Check(p, l, "ckbEingJour", QStringLiteral("&Eingabejournal"));
    ckbSumm = Check(p, l, "ckbSumm", QStringLiteral("&mit Steuersummen"), true);
    ckbWithBMO = Check(p, l, "ckbWithBMO", QStringLiteral("&Datum mit USt-Monat"));
    FrBELEG1 = BelegFrame(p, Row(l), "FrBELEG1");

    p = AddPage(1);
    {
        // Two columns: the options, then the kind of statement and the booking type left out.
        auto* columns = new QHBoxLayout();
        static_cast<QVBoxLayout*>(p->layout())->addLayout(columns);
        auto* left = new QVBoxLayout();
        auto* right = new QVBoxLayout();
        columns->addLayout(left, 1);
        columns->addLayout(right, 1);
        l = left;
        ckbBttoAZU = Check(p, l, "ckbBttoAZU", QStringLiteral("&brutto"));
        ckbWithKNR = Check(p, l, "ckbWithKNR", QStringLiteral("mit &Kontonummern"));
        ckbVorSpal = Check(p, l, "ckbVorSpal", QStringLiteral("mit &Vorspalte"));
        ckbWithDeck = Check(p, l, "ckbWithDeck", QStringLiteral("mit &Deckblatt"));
        ckbEuroAZU = Check(p, l, "ckbEuroAZU", QStringLiteral("Auswertung in EURO"));
        // The upper limit of 999 goes with the three-place text form of group numbers that the
        // queries and the pick list use.
        EdMinGNR = Spin(p, "EdMinGNR", 1, 999, 1);
        EdMaxGNR = Spin(p, "EdMaxGNR", 1, 999, 999);
        l->addWidget(Range(p, QStringLiteral("Gliederung von"), EdMinGNR, EdMaxGNR));
        ckbWithGNR = Check(p, l, "ckbWithGNR", QStringLiteral("mit &Gliederungsnummer"));
        left->addStretch();
        RgEinAus = new TAswRadioGroup(
            QStringLiteral("RgEinAus"), QStringLiteral(" &Einkunftsart "),
            {QStringLiteral("Einnahmen/Ausgaben-Rechnung"), QStringLiteral("Überschuss-Rechnung")}, p);
        right->addWidget(RgEinAus);
        // The chooser names the type that the statement leaves out; the label above it is wider than its
        // own, which gives way.
        LbBELEG2 = new QLabel(p);
        LbBELEG2->setObjectName(QStringLiteral("LbBELEG2"));
        LbBELEG2->setMinimumHeight(LbBELEG2->fontMetrics().height());
        right->addWidget(LbBELEG2);
        FrBELEG2 = BelegFrame(p, Row(right), "FrBELEG2");
        FrBELEG2->LbBBA->hide();
        LbBELEG2->setBuddy(FrBELEG2->cbxBBA);
        right->addStretch();
    }

    p = AddPage(2);
    l = p->layout();
    ckbBttoKKZ = Check(p, l, "ckbBttoKKZ", QStringLiteral("&brutto"));
    EdKzMinGNR = Spin(p, "EdKzMinGNR", 1, 999, 1);
    EdKzMaxGNR = Spin(p, "EdKzMaxGNR", 1, 999, 999);
    l->addWidget(Range(p, QStringLiteral("Gliederung von"), EdKzMinGNR, EdKzMaxGNR));
    edZusatz = new QLineEdit(p);
    edZusatz->setObjectName(QStringLiteral("edZusatz"));
    l->addWidget(edZusatz);

    p = AddPage(3);
    l = p->layout();
    ckbBttoVOR = Check(p, l, "ckbBttoVOR", QStringLiteral("&brutto"));
    ckbEuroVor = Check(p, l, "ckbEuroVor", QStringLiteral("Auswertung in EURO"));
    PnVergl = new QLabel(QStringLiteral("Vergleich gew. Jahr / Vorjahr"), p);
    PnVergl->setObjectName(QStringLiteral("PnVergl"));
    l->addWidget(PnVergl);
}

void TFmAswAZU::BuildAccountPage() {
    QWidget* p = AddPage(4);
    {
        // The account edits lie on the captions of their choices; kind and sheet option beside them.
        QHBoxLayout* row = Row(p->layout());
        // The blanks between "von" and "bis" are the space in which the first edit lies;
        // CaptionEdit measures them. Fewer blanks make that edit narrower, and a different word
        // before them has to be passed to PlaceOnCaption as well.
        RgKonto = new TAswRadioGroup(QStringLiteral("RgKonto"), QStringLiteral(" Konten "),
                                     {QStringLiteral("&Konto von                     bis"),
                                      QStringLiteral("einzelnes K&onto"), QStringLiteral("&Alle Konten")},
                                     p);
        RgKonto->SetItemIndex(2);
        // Setting the index above doesn't call this handler, so ConnectPageEdits calls
        // KontoChoiceChange once for the starting state.
        RgKonto->OnClick = [this] { KontoChoiceChange(); };
        EdMinKNR = Spin(p, "EdMinKNR", 1, 9999, 1);
        EdMaxKNR = Spin(p, "EdMaxKNR", 1, 9999, 9999);
        EdSinKNR = Spin(p, "EdSinKNR", 1, 9999, 1);
        RgKonto->PlaceOnCaption(0, EdMinKNR, QStringLiteral("von"));
        RgKonto->PlaceOnCaption(0, EdMaxKNR);
        RgKonto->PlaceOnCaption(1, EdSinKNR);
        row->addWidget(RgKonto);
        auto* right = new QVBoxLayout();
        row->addLayout(right, 1);
        cbxArt = new QComboBox(p);
        cbxArt->setObjectName(QStringLiteral("cbxArt"));
        // The entries are added in the table's order, and Options takes the condition by the
        // chooser's index. Sorting or filtering them here would attach the wrong condition.
        for (const TKontoArtItem& item : KontoArtItems())
            cbxArt->addItem(QString::fromUtf8(item.text));
        right->addWidget(cbxArt);
        cbxSingle = Check(p, right, "cbxSingle", QStringLiteral("&Jedes Konto ein Blatt"));
        right->addStretch();
    }
}

void TFmAswAZU::BuildVatPage() {
    QWidget* p = AddPage(5);
    {
        // The VAT period and the three options side by side, the prepayment box below.
        QHBoxLayout* row = Row(p->layout());
        RgSOLL_IST =
            new TAswRadioGroup(QStringLiteral("RgSOLL_IST"), QStringLiteral(" &USt-Abrechnung "),
                               {QStringLiteral("&monatlich"), QStringLiteral("&vierteljährlich")}, p);
        // Monthly or quarterly VAT decides which radio page 5 offers, so a click works the period
        // rules out again.
        RgSOLL_IST->OnClick = [this] { Run([this] { PageChange(); }); };
        auto* left = new QVBoxLayout();
        left->addWidget(RgSOLL_IST);
        left->addStretch();
        row->addLayout(left);
        auto* right = new QVBoxLayout();
        row->addLayout(right, 1);
        ckbNotKZ021 = Check(p, right, "ckbNotKZ021",
                            QStringLiteral("OHNE Umsätze innergem.\r\nLeistungen Kennzahl [021]"));
        ckbWithBEA6 = Check(p, right, "ckbWithBEA6", QStringLiteral("MIT Umsätze Kontoart 6 (Kunden)"));
        ckbKZ016 = Check(p, right, "ckbKZ016",
                         QStringLiteral("§ 6 Abs. 1 Z 27 (Kleinunternehmer)\r\nKennzahl [016]"));
        right->addStretch();
    }
    QLayout* l = p->layout();
    PnUStVZ = new QGroupBox(QStringLiteral(" USt-Vorauszahlung "), p);
    PnUStVZ->setObjectName(QStringLiteral("PnUStVZ"));
    {
        auto* h = new QHBoxLayout(PnUStVZ);
        h->addWidget(new QLabel(QStringLiteral("Entrichtete Vorauszahlungen (Minusvorzeichen)\r\nbzw. "
                                               "durchgeführte Gutschriften (Plusvorzeichen)"),
                                PnUStVZ));
        EdUStVZ = NewAmountEdit(PnUStVZ, "EdUStVZ");
        h->addWidget(EdUStVZ);
        BnUStVZ = new QPushButton(QStringLiteral("..."), PnUStVZ);
        BnUStVZ->setObjectName(QStringLiteral("BnUStVZ"));
        connect(BnUStVZ, &QPushButton::clicked, this, [this] {
            // The year is read at the click, so the picker works on the year selected then. An
            // empty result leaves the amount in the edit unchanged.
            const std::optional<Money> paid =
                PickUStSum(this, choice_.pathMand, SelYear, choice_.fnr,
                           QStringLiteral("%1  [%2]").arg(choice_.fullMand).arg(SelYear));
            if (paid)
                EdUStVZ->SetValue(paid->ToDouble());
        });
        h->addWidget(BnUStVZ);
    }
    l->addWidget(PnUStVZ);
}

void TFmAswAZU::BuildListPages() {
    QWidget* p = AddPage(6);
    QLayout* l = p->layout();
    ckbGrupSal = Check(p, l, "ckbGrupSal", QStringLiteral("mit Kontoart-Gruppierung"));
    ckbWith0Saldo = Check(p, l, "ckbWith0Saldo", QStringLiteral("Konten mit 0-Saldo NICHT drucken"));
    ckbEuroSal = Check(p, l, "ckbEuroSal", QStringLiteral("&Werte auf EURO umrechnen"));
    RgKtoArt = new TAswRadioGroup(QStringLiteral("RgKtoArt"), QStringLiteral(" Saldensummen "),
                                  {QStringLiteral("Keine"), QStringLiteral("nach Konto-Art (0 - 7)"),
                                   QStringLiteral("nach Konto-Art (A,E,I,K,L)")},
                                  p);
    l->addWidget(RgKtoArt);
    connect(ckbGrupSal, &QCheckBox::toggled, RgKtoArt, &QWidget::setEnabled);
    // The connection above reacts only to a change. The box starts unticked, so the group has to
    // be disabled here to match; a tick restored by LoadSettings then enables it.
    RgKtoArt->setEnabled(false);

    p = AddPage(7);
    l = p->layout();
    FrBELEG0 = BelegFrame(p, Row(l), "FrBELEG0");
    {
        // The opening balance beside its date.
        QHBoxLayout* row = Row(l);
        LbSaldo = new QLabel(p);
        LbSaldo->setObjectName(QStringLiteral("LbSaldo"));
        LbSaldo->hide();
        row->addWidget(LbSaldo);
        edtASA_H = NewAmountEdit(p, "edtASA_H");
        edtASA_H->setToolTip(QStringLiteral("Eingabe des Anfangssaldos zum\rangegebenen Stichtag"));
        // The signal comes when Enter is pressed or the edit loses the focus, not with each digit.
        // It also comes when nothing was changed, in which case the shown amount is stored again.
        connect(edtASA_H, &QDoubleSpinBox::editingFinished, this,
                [this] { Run([this] { StoreOpeningBalance(); }); });
        row->addWidget(edtASA_H);
        row->addStretch();
    }
    ckbWithBelSum = Check(p, l, "ckbWithBelSum", QStringLiteral("&mit Einnahmen/Ausgaben-Summen"));
    ckbWithSum = Check(p, l, "ckbWithSum", QStringLiteral("Nur Jahres-Summen und -Salden"));
    p = AddPage(8);
    l = p->layout();
    EdMinWKNR = Spin(p, "EdMinWKNR", 1, 9999, 1);
    EdMaxWKNR = Spin(p, "EdMaxWKNR", 1, 9999, 9990);
    l->addWidget(Range(p, QStringLiteral("&Konto von"), EdMinWKNR, EdMaxWKNR));
    {
        QHBoxLayout* row = Row(l);
        auto* label = new QLabel(QStringLiteral("Warenbuchnummer ab"), p);
        row->addWidget(label);
        EdWBNum = Spin(p, "EdWBNum", 1, 9000, 1);
        label->setBuddy(EdWBNum);
        row->addWidget(EdWBNum);
        row->addStretch();
    }
    // This page has no options of its own, but it is added all the same, because the following
    // pages would otherwise move up by one number.
    AddPage(9);
    p = AddPage(10);
    l = p->layout();
    rgZM = new TAswRadioGroup(QStringLiteral("rgZM"), QStringLiteral("Zusammenfassende Meldung für "),
                              {QStringLiteral("innergem. Lieferungen/Leistungen"),
                               QStringLiteral("Bauleistungen"),
                               QStringLiteral("innerg.Erwerb./Leist. u. Bauleistungen,\r\nSchrott"),
                               QStringLiteral("nicht steuerbare Umsätze (nicht in UVA)")},
                              p);
    l->addWidget(rgZM);
    ckbZMGroup = Check(p, l, "ckbZMGroup", QStringLiteral("Auswertung nach Kontonummern gruppiert"));
    ckbZMGroup->hide();
    p = AddPage(11);
    l = p->layout();
    rgManList = new TAswRadioGroup(QStringLiteral("rgManList"), QStringLiteral(" &Listenform "),
                                   {QStringLiteral("große Liste fortlaufend"),
                                    QStringLiteral("große Liste je ein Blatt"),
                                    QStringLiteral("kleine Liste fortlaufend")},
                                   p);
    l->addWidget(rgManList);
    PnMand = new QLabel(p);
    PnMand->setObjectName(QStringLiteral("PnMand"));
    l->addWidget(PnMand);
    p = AddPage(12);
    l = p->layout();
    rgKtoSort = new TAswRadioGroup(QStringLiteral("rgKtoSort"), QStringLiteral(" &Reihung nach "),
                                   {QStringLiteral("Kontonummer"), QStringLiteral("Gliederung"),
                                    QStringLiteral("Kontoart"), QStringLiteral("Kennzahlen")},
                                   p);
    // The starting choice is the same as the default given for this group in BuildStored, so the
    // list begins with "Gliederung" whether or not a value was stored.
    rgKtoSort->SetItemIndex(1);
    l->addWidget(rgKtoSort);
    PnKonto = new QLabel(p);
    PnKonto->setObjectName(QStringLiteral("PnKonto"));
    l->addWidget(PnKonto);
    p = AddPage(13);
    PnGlied = new QLabel(p);
    PnGlied->setObjectName(QStringLiteral("PnGlied"));
    p->layout()->addWidget(PnGlied);
    AddPage(14);
}

void TFmAswAZU::ConnectPageEdits() {
    // Leaving a lower edit above its upper one raises the upper; leaving an upper one below lowers the lower.
    for (auto [low, high] : {std::pair{EdMinKNR, EdMaxKNR}, std::pair{EdMinWKNR, EdMaxWKNR},
                             std::pair{EdMinGNR, EdMaxGNR}, std::pair{EdKzMinGNR, EdKzMaxGNR}}) {
        // The pairs are put in order only after an edit is finished. While 2500 is being typed,
        // the value passes through 2 and 25, and each of these would otherwise drag the other edit
        // along.
        connect(low, &QSpinBox::editingFinished, this, [low, high] {
            if (low->value() > high->value())
                high->setValue(low->value());
        });
        connect(high, &QSpinBox::editingFinished, this, [low, high] {
            if (high->value() < low->value())
                low->setValue(high->value());
        });
    }
    // The prepayment box is usable only for a period from January to December, so a changed month
    // on the VAT page checks it again.
    for (QSpinBox* e : {EdMinMon, EdMaxMon})
        connect(e, &QSpinBox::valueChanged, this, [this] {
            if (PageControl->currentIndex() == 5)
                UpdateUStVZ();
        });
    // "Alle Konten" is chosen at the start, so this call disables all three account edits.
    KontoChoiceChange();
    // Account and group edits open their pick lists on a double click or the Down key, the single account
    // also on a plain click.
    pickEdits_ = {EdMinKNR, EdMaxKNR, EdSinKNR,   EdMinWKNR, EdMaxWKNR,
                  EdMinGNR, EdMaxGNR, EdKzMinGNR, EdKzMaxGNR};
    for (QSpinBox* e : pickEdits_) {
        // The filter watches the spin box and the line edit inside it, since a mouse click in the
        // text goes to the inner widget. eventFilter recognises the inner one by its parent.
        e->installEventFilter(this);
        if (auto* inner = e->findChild<QLineEdit*>())
            inner->installEventFilter(this);
    }
    // Connected when all pages are in the bar, so building them doesn't call PageChange.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { Run([this] { PageChange(); }); });
}

void TFmAswAZU::BuildStored() {
    // Each entry couples a key with a function that reads the control and one that sets it, and
    // LoadSettings and SaveSettings simply walk the list. A new option is stored as soon as it is
    // entered here. Check boxes default to off.
    auto check = [this](QCheckBox* c, bool programFile = false) {
        stored_.push_back({QStringLiteral("_") + c->objectName(), programFile, false,
                           [c] { return QVariant(c->isChecked()); },
                           [c](const QVariant& v) { c->setChecked(v.toBool()); }});
    };
    auto spin = [this](QSpinBox* e, int def) {
        stored_.push_back({QStringLiteral("_") + e->objectName(), false, def,
                           [e] { return QVariant(e->value()); },
                           [e](const QVariant& v) { e->setValue(v.toInt()); }});
    };
    auto group = [this](TAswRadioGroup* g, int def, bool programFile) {
        // The stored index is checked because it can lie outside the group: a stored 7 in a group
        // of four selects the first item, where SetItemIndex alone would have kept the old one.
        stored_.push_back({QStringLiteral("_") + g->objectName(), programFile, def,
                           [g] { return QVariant(g->ItemIndex()); },
                           [g](const QVariant& v) {
                               const int i = v.toInt();
                               g->SetItemIndex(i >= 0 && i < g->Count() ? i : 0);
                           }});
    };
    check(ckbWithBMO);
    check(ckbVorSpal);
    spin(EdMinGNR, 1);
    spin(EdMaxGNR, 999);
    check(ckbWithGNR);
    spin(EdKzMinGNR, 1);
    spin(EdKzMaxGNR, 999);
    check(ckbNotKZ021, true);
    check(ckbGrupSal);
    check(ckbWith0Saldo);
    group(RgKtoArt, 0, true);
    spin(EdMinWKNR, 1);
    spin(EdMaxWKNR, 9990);
    group(rgZM, 0, false);
    check(ckbZMGroup);
    group(rgKtoSort, 1, false);
    // What is stored is the choice made on page 10 and not the state of the radio with this name,
    // because all pages share the period radios. Without a stored value the quarter is preset.
    stored_.push_back({QStringLiteral("_RbSinQua"), false, true, [this] { return QVariant(zmQuarter_); },
                       [this](const QVariant& v) { zmQuarter_ = v.toBool(); }});
}

// The slots pass their work through here because an exception must not escape into Qt's event
// loop. Only an AppException becomes a message box, and the rest of the action is skipped.
// Exceptions of other kinds are not caught.
void TFmAswAZU::Run(const std::function<void()>& action) {
    try {
        action();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

// This has to run before the first PageChange, which uses the month-range option and zmQuarter_ to
// work out the periods.
void TFmAswAZU::LoadSettings() {
    appearance_ = TReportAppearance::Read();
    ustVonBis_ = ReadParamIni(QStringLiteral("FmExtra_ckbUStVonBis"), false, kProgramFile).toBool();
    for (const Stored& s : stored_) {
        const QString key = kForm + s.suffix;
        // The flag decides between the two stores: the program's settings file or the client's own
        // data file. SaveSettings follows the same flag, so a value returns from where it was
        // written.
        s.set(s.programFile ? ReadParamIni(key, s.defaultValue, kProgramFile)
                            : ReadIniValue(datIniFile_, key, s.defaultValue));
    }
    const QString folder =
        ReadIniValue(datIniFile_, kForm + QStringLiteral("_EdPathFile"), QString()).toString();
    // The export folder is handled apart from the list because an empty value must not wipe the
    // folder the output frame already shows.
    if (!folder.isEmpty())
        FrBTN5->EdPathFile()->setText(IncludeSlash(folder));
    FrBTN5->SetPDFFileName();
}

void TFmAswAZU::SaveSettings() {
    // Without a data path nothing is saved, neither the settings nor the client's row.
    if (DmAZU().PathDat.isEmpty())
        return;
    for (const Stored& s : stored_) {
        const QString key = kForm + s.suffix;
        if (s.programFile)
            WriteParamIni(key, s.get(), kProgramFile);
        else if (!datIniFile_.isEmpty())
            WriteIniValue(datIniFile_, key, s.get());
    }
    // An empty folder isn't written, so the one stored earlier remains.
    const QString dir = FrBTN5->GetExportDir();
    if (!dir.isEmpty() && !datIniFile_.isEmpty())
        WriteIniValue(datIniFile_, kForm + QStringLiteral("_EdPathFile"), dir);
    SaveClientRow();
}

void TFmAswAZU::SaveClientRow() {
    TDmAZU& dm = DmAZU();
    // An empty number or "0" means that no client is selected, and there is no row to update.
    if (dm.FNr.isEmpty() || dm.FNr == QLatin1String("0"))
        return;
    db::Table t(dm.GetMasterFileName());
    t.Open();
    if (!t.Locate(QStringLiteral("FNR"), dm.FNr))
        return;
    t.Edit();
    // Gross or net, account numbers and one sheet per account belong to the client, so they go
    // into the client's master row and not into the settings list.
    t.SetFieldValue(QStringLiteral("BRU_NET"),
                    ckbBttoAZU->isChecked() ? QStringLiteral("B") : QStringLiteral("N"));
    t.SetFieldValue(QStringLiteral("M_KONTO"), ckbWithKNR->isChecked());
    t.SetFieldValue(QStringLiteral("FM2"), cbxSingle->isChecked());
    t.Post();
    t.Close();
    // The client record in memory gets the same three values. Init fills the boxes from that
    // record, so without this the next dialog would start with the old ones.
    dm.Mand.BRU_NET = ckbBttoAZU->isChecked() ? QStringLiteral("B") : QStringLiteral("N");
    dm.Mand.M_KONTO = ckbWithKNR->isChecked();
    dm.Mand.FM2 = cbxSingle->isChecked();
}

void TFmAswAZU::done(int result) {
    // Accepting, rejecting and closing the window all arrive here. Because Run catches the error,
    // a failed save shows its message and the dialog still closes.
    Run([this] { SaveSettings(); });
    // The temporary table in the client's folder is removed. If there is none, the removal simply
    // fails and its result is not used. Before Init the path is empty, and nothing may be deleted.
    if (!pathMand_.isEmpty())
        QFile::remove(pathMand_ + QStringLiteral("_TMP.DBF"));
    QDialog::done(result);
}

void TFmAswAZU::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // The year keys work from any control that leaves them unhandled: Page Up goes to the
        // newer year, Page Down to the older one.
        Run([&] { SelectYearStep(event->key() == Qt::Key_PageUp); });
        return;
    }
    // Enter on a button presses it; Alt+Enter goes back from a button too
    const bool back = event->modifiers() & Qt::AltModifier;
    // Enter works like Tab and Alt+Enter like Shift+Tab. On a button plain Enter goes on to
    // QDialog, which presses it, so the user can print by keyboard.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (back || !qobject_cast<QPushButton*>(focusWidget()))) {
        focusNextPrevChild(!back);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFmAswAZU::eventFilter(QObject* watched, QEvent* event) {
    QSpinBox* edit = nullptr;
    // The event may come from the spin box or from its inner line edit; either way `edit` becomes
    // the spin box, which PickFor compares with.
    for (QSpinBox* e : pickEdits_)
        if (watched == e || watched->parent() == e)
            edit = e;
    // A disabled edit opens no list. This covers the account edits that don't belong to the chosen
    // kind of selection.
    if (edit && edit->isEnabled()) {
        const bool key =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down;
        const bool dbl = event->type() == QEvent::MouseButtonDblClick;
        const bool click = event->type() == QEvent::MouseButtonRelease && edit == EdSinKNR;
        if (key || dbl || click) {
            Run([&] { PickFor(edit); });
            // The Down key and the double click are used up, because Down would otherwise also
            // lower the value just picked. The mouse release is passed on, so that the edit can
            // finish its own handling of the click.
            return key || dbl;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFmAswAZU::PickFor(QSpinBox* edit) {
    const bool group = edit == EdMinGNR || edit == EdMaxGNR || edit == EdKzMinGNR || edit == EdKzMaxGNR;
    const bool lower = edit == EdMinKNR || edit == EdMinWKNR || edit == EdMinGNR || edit == EdKzMinGNR;
    QString value;
    bool picked = false;
    if (group) {
        // The user's own groups start at 10, so a lower edit lists from there.
        const int from = lower ? 10 : EdMinGNR->value();
        // The numbers are compared as text of three places, so the bounds are padded the same way:
        // 10 becomes ' 10', which sorts before '999'.
        picked = TFmWahl::ShowWahl(edit, FrYEAR1->GetGliedFilePath(), QStringLiteral("GNR,GBE"),
                                   txt::Format(QStringLiteral("(gnr BETWEEN '%3d' AND '%3d')"), {from, 999}),
                                   QStringLiteral("GNR"), value);
    } else {
        // The list for an upper account edit starts at its lower partner, so no account below it
        // is offered there. The lower edits and the single account list from 1. With a lower
        // account of 200 the condition reads (knr >= ' 200').
        int from = 1;
        if (edit == EdMaxKNR)
            from = EdMinKNR->value();
        else if (edit == EdMaxWKNR)
            from = EdMinWKNR->value();
        picked = TFmWahl::ShowWahl(edit, FrYEAR1->GetKontoFilePath(), QStringLiteral("KNR,KBE,KART"),
                                   txt::Format(QStringLiteral("(knr >= '%4d')"), {from}),
                                   QStringLiteral("KNR"), value);
    }
    if (!picked)
        return false;
    // The picked number arrives as text padded with blanks. It is still subject to the edit's
    // range.
    edit->setValue(value.trimmed().toInt());
    if (lower)
        edit->setFocus();
    return true;
}

void TFmAswAZU::SelectYearStep(bool newer) {
    // The list runs newest first.
    QComboBox* cb = FrYEAR1->CbYears();
    // From index 2 a step to the newer year gives 1 and a step to the older one 3. A step past
    // either end of the list is ignored.
    const int index = cb->currentIndex() + (newer ? -1 : 1);
    if (index < 0 || index >= cb->count())
        return;
    cb->setCurrentIndex(index);
    YearChange();
}

void TFmAswAZU::Init() {
    const TMandRec& mand = DmAZU().Mand;
    pathMand_ = choice_.pathMand;
    // The caption of page 1 depends on the client's kind of statement, so it can't come from the
    // page table as in AddPage.
    PageControl->setTabText(1, PageCaption(1, mand.EIN_UEB));
    PnFNr->setText(choice_.fullMand);
    // Comes before YearChange, which already works with the restored values. The boxes that belong
    // to the client are set from its record further down.
    LoadSettings();
    RgSOLL_IST->SetItemIndex(mand.SOLL_IST.trimmed() == QLatin1String("1") ? 1 : 0);
    FrYEAR1->SetArt(QChar('A'));
    FrYEAR1->SetWithCurrency(true);
    FrYEAR1->SetFNr(choice_.fnr);
    FrYEAR1->SetDefYear(choice_.actYear);
    FrYEAR1->SetPathMand(pathMand_);
    FrYEAR1->SetBilMon(choice_.bilMon);
    FrYEAR1->Fill();
    // The handler is attached after Fill, so filling the list doesn't start a YearChange while the
    // other frames have no path yet. Init calls YearChange itself below.
    FrYEAR1->SetOnChange([this](QObject*) { Run([this] { YearChange(); }); });
    FrBELEG1->SetConnectPath(pathMand_);
    FrBELEG0->SetConnectPath(pathMand_);
    FrBELEG2->SetConnectPath(pathMand_);
    // The label appears only while a type is chosen to be left out; with all types selected it
    // stays empty.
    FrBELEG2->SetOnChange([this](QObject*) {
        LbBELEG2->setText(FrBELEG2->BelegArt().isEmpty() ? QString() : QStringLiteral("OHNE den Belegkreis"));
    });
    FrMonth->SetBilMon(choice_.bilMon);
    FrQuart->SetBilMon(choice_.bilMon);
    cbxSingle->setChecked(mand.FM2);
    ckbBttoAZU->setChecked(mand.BRU_NET.trimmed() == QLatin1String("B"));
    // The key-figure and comparison pages take over the client's gross setting as a starting
    // point. Changes made there last only for this dialog, since SaveClientRow reads the box of
    // the statement page.
    ckbBttoKKZ->setChecked(ckbBttoAZU->isChecked());
    ckbBttoVOR->setChecked(ckbBttoAZU->isChecked());
    ckbWithKNR->setChecked(mand.M_KONTO);
    const int clients = DmAZU().GetMandCount();
    // The last sort order needs the key figures and goes when those aren't offered. LoadSettings
    // has already run, so if the stored order was this one, the first takes its place.
    if (!Offers("M_Kennzahlen"))
        rgKtoSort->RemoveLast();
    rgManList->setEnabled(clients > 1);
    PnMand->setText(txt::Format(clients > 1 ? QStringLiteral("%d Mandanten angelegt")
                                            : QStringLiteral("%d Mandant angelegt"),
                                {clients}));

    // The address block takes only lines with content, so an empty second firm name leaves no gap.
    FirmLines.clear();
    for (const QString& line : {mand.FIRMA_2, mand.FIRMA_3, mand.STRASSE})
        if (!line.trimmed().isEmpty())
            FirmLines << line.trimmed();
    // The outer trim removes the joining blank when the postcode or the town is missing; when both
    // are missing, no line is added.
    const QString plzOrt = (mand.PLZ.trimmed() + QChar(' ') + mand.ORT.trimmed()).trimmed();
    if (!plzOrt.isEmpty())
        FirmLines << plzOrt;

    RbAllYear->setChecked(true);
    // Has to come before the page is chosen, because it decides which optional pages are visible
    // and reads the figures the rules need.
    YearChange();
    const int page = PageOfTag(ShowTag);
    // A Tag whose page isn't offered leaves the dialog on the page it already shows.
    if (PageControl->IsPageVisible(page))
        PageControl->setCurrentIndex(page);
    // Tags 208 and 209 open the same page. With 208 the user may switch between monthly and
    // quarterly, with 209 the client's setting is fixed.
    if (ShowTag == 208)
        RgSOLL_IST->setEnabled(true);
    if (ShowTag == 209)
        RgSOLL_IST->setEnabled(false);
    if (ShowTag == 214)
        ckbEuroSal->setEnabled(YearCurrency == QLatin1String("ATS"));
    FrBTN5->ckbPDFClick();
    // setCurrentIndex sends a signal only when the page really changes, so a dialog that opens on
    // the journal gets none. This call brings buttons and periods into their final state in either
    // case.
    PageChange();
    // The preview button is disabled when the page can't be printed or PDF is ticked, and a
    // disabled button can't take the focus.
    if (FrBTN5->BnPrev()->isEnabled())
        FrBTN5->BnPrev()->setFocus();
}

void TFmAswAZU::ReadCounts() {
    // BuchCount has to be up to date, since it decides whether the month and group maxima are
    // read. YearChange sets it first.
    const TAswCounts counts =
        ReadAswCounts(pathMand_, FrYEAR1->GetGliedTableName(), FrYEAR1->GetKontoTableName(),
                      FrYEAR1->GetBuchTableName(), BuchCount > 0);
    GliedCount = counts.gliedCount;
    userGroups_ = GliedCount > 0;
    accountCount_ = counts.accountCount;
    maxMon_ = counts.maxMonth;
    maxGnr_ = counts.maxGnr;
    // Up to four rows count as no chart of accounts. PeriodChoices draws the same line with
    // `accountCount > 4`, so the text and the enabled output of page 12 agree.
    PnKonto->setText(accountCount_ < 5 ? QStringLiteral("Keine Konten angelegt")
                                       : txt::Format(QStringLiteral("%d Konten angelegt"), {accountCount_}));
    PnGlied->setText(GliedCount == 0 ? QStringLiteral("Keine Gliederung angelegt")
                                     : txt::Format(QStringLiteral("%d Gliederungen angelegt"), {GliedCount}));
}

void TFmAswAZU::YearChange() {
    const int year = FrYEAR1->Year();
    {
        // The count decides further down whether the month frames are filled and the month limits
        // are set, so it is read before anything else.
        const TAswBookings bookings = ReadAswBookings(pathMand_, FrYEAR1->GetBuchTableName());
        BuchCount = bookings.count;
        edVON->setMinimumDate(QDate(1980, 1, 1));
        edVON->setDate(QDate(year, 1, 1));
        if (bookings.lastDate.isValid()) {
            // The limit is moved before the date. When changing from 2021 to 2022, an old maximum
            // in 2021 would otherwise cut the new date back to the old year. The range ends with
            // the latest booking, as no later date would find any.
            edBIS->setMaximumDate(bookings.lastDate);
            edBIS->setDate(bookings.lastDate);
        } else {
            edBIS->setMaximumDate(QDate(year, 12, 31));
            edBIS->setDate(QDate(year, 12, 31));
        }
    }
    // Conversion to euro makes sense only for years kept in schillings, so its three boxes follow
    // the currency of the year.
    const bool ats = CurrencyOfYear(year) == QLatin1String("ATS");
    PnBuch->setVisible(BuchCount == 0);
    ckbEuroAZU->setVisible(ats);
    ckbEuroAZU->setEnabled(ats);
    ckbEuroVor->setEnabled(ats);
    ckbEuroSal->setEnabled(ats);

    // The month and quarter lists are built from the bookings. A year without any leaves the
    // frames as they were, and the notice in the period panel covers them.
    if (BuchCount > 0) {
        for (TFrMONTH* f : {FrMonth, FrQuart}) {
            f->PathMand = pathMand_;
            f->BuchTable = FrYEAR1->GetBuchTableName();
            f->SetDefYear(year);
            f->Fill();
        }
    }
    FrBELEG1->WithAll = true;
    FrBELEG1->BuchTable = FrYEAR1->GetBuchTableName();
    FrBELEG1->BelegTable = FrYEAR1->GetBelegTableName();
    FrBELEG1->DefBBA = QStringLiteral("*");
    FrBELEG1->Fill();
    FrBELEG2->WithAll = true;
    FrBELEG2->BuchTable = FrBELEG1->BuchTable;
    FrBELEG2->BelegTable = FrBELEG1->BelegTable;
    FrBELEG2->DefBBA = QStringLiteral("*");
    FrBELEG2->Fill();
    FrBELEG0->WithAll = true;
    FrBELEG0->BuchTable = FrBELEG1->BuchTable;
    FrBELEG0->BelegTable = FrBELEG1->BelegTable;
    // Tag 216 opens the booking-type page itself and presets the type "1"; other Tags ask for "0".
    FrBELEG0->DefBBA = ShowTag == 216 ? QStringLiteral("1") : QStringLiteral("0");
    // The handler is taken off while the list is refilled, because BelegChange would otherwise run
    // with the selected year and the counts still those of the old year. It is attached again
    // below.
    FrBELEG0->SetOnChange(nullptr);
    FrBELEG0->Fill();

    ReadCounts();
    if (BuchCount > 0) {
        // With bookings up to August both edits reach to 8 and the upper one is set to 8. Without
        // bookings the limits of the previous year remain.
        EdMinMon->setMaximum(maxMon_);
        EdMaxMon->setMaximum(maxMon_);
        EdMaxMon->setValue(maxMon_);
    }
    // A range of groups is offered only when the accounts carry a group above 10; with 10 alone
    // there is nothing to limit.
    EdMinGNR->setEnabled(maxGnr_ > 10);
    EdMaxGNR->setEnabled(maxGnr_ > 10);

    // Pages that the main window does not offer stay hidden.
    const std::pair<int, const char*> optional[] = {
        {2, "M_Kennzahlen"}, {8, "M_Wareneingang"}, {9, "M_Getraenke"}, {14, "M_Kammer"}};
    // The main window is asked by the names of its menu actions. This must be finished before Init
    // tests whether the wanted page is visible.
    for (const auto& [page, item] : optional) {
        PageControl->SetPageVisible(page, Offers(item));
    }

    SelYear = year;
    FrBELEG0->SetOnChange([this](QObject*) { Run([this] { BelegChange(); }); });
    PrevYear = 0;
    const QStringList years = FrYEAR1->YearList(); // oldest first
    // The previous year is the neighbour in the list and not the calendar year before: with 2019
    // and 2021 in the list, 2021 is compared with 2019. The oldest year, or one not found, leaves
    // 0, which means that no comparison is possible.
    const int at = years.indexOf(QString::number(year));
    if (at > 0)
        PrevYear = years.at(at - 1).toInt();
    YearCurrency = CurrencyOfYear(year);
    RgEinAus->SetItemIndex(DmAZU().Mand.EIN_UEB.trimmed() == QLatin1String("E") ? 0 : 1);
    // This comes after SelYear, PrevYear and the counts have been set, since RuleInput reads them
    // all.
    PageChange();
    // PageChange does this only on page 7. The extra call prepares that page's edits for the new
    // year while another page is in front.
    BelegChange();
}

TPeriodRuleInput TFmAswAZU::RuleInput() const {
    // The rules get everything as plain values and don't touch the widgets. The page number is the
    // tab's position, which the page control keeps equal to the number in the table.
    TPeriodRuleInput in;
    in.page = PageControl->currentIndex();
    in.showTag = ShowTag;
    in.year = SelYear;
    in.currentYear = sys::Today().year();
    in.hasBookings = BuchCount > 0;
    in.quarterly = RgSOLL_IST->ItemIndex() == 1;
    in.ustVonBis = ustVonBis_;
    // PrintReport checks the same two conditions again before it builds the comparison; a change
    // to one has to be made in the other.
    in.comparisonPossible = PrevYear != 0 && SelYear != 2002;
    in.zmQuarter = zmQuarter_;
    in.clientCount = DmAZU().GetMandCount();
    in.accountCount = accountCount_;
    in.userGroups = userGroups_;
    return in;
}

void TFmAswAZU::PageChange() {
    const int page = PageControl->currentIndex();
    // The current index is -1 while the bar has no tab, and the lookups below would fail with it.
    if (page < 0)
        return;
    // The caption is taken from the tab and not from the table, so that page 1 is named by the
    // client's kind of statement.
    const QString caption = PageControl->tabText(page);
    FrBTN5->BnPrnt()->setToolTip(QStringLiteral(" Ausdruck ") + caption + QChar(' '));
    FrBTN5->BnPrev()->setToolTip(QStringLiteral(" Vorschau des Ausdruckes ") + caption + QChar(' '));
    FrBTN5->BnExport()->setToolTip(QStringLiteral(" ") + caption + QStringLiteral(" als PDF-Datei "));
    FrBTN5->ExportName = ExportFileName(page, choice_.fnr, SelYear);
    FrBTN5->SetPDFFileName();

    // The result is kept in a member because a later click on a radio only calls
    // UpdatePeriodControls, which needs to know what is allowed.
    choices_ = PeriodChoices(RuleInput());
    const bool pdf = FrBTN5->CkbPDF()->isChecked();
    FrBTN5->BnPrnt()->setEnabled(choices_.output);
    FrBTN5->BnExport()->setEnabled(choices_.output);
    FrBTN5->CkbPDF()->setEnabled(choices_.output);
    // Preview and PDF exclude each other: ticking the PDF box turns the preview off even on a page
    // that can be printed.
    FrBTN5->BnPrev()->setEnabled(choices_.output && !pdf);
    PnVergl->setText(choices_.noComparison ? QStringLiteral("Vorjahresvergleich nicht möglich")
                                           : QStringLiteral("Vergleich gew. Jahr / Vorjahr"));
    // The radios are shared by all pages and may have been changed on another one, so page 10
    // brings back its own choice between month and quarter.
    if (page == 10)
        SetPeriod(zmQuarter_ ? TPeriodKind::SinQua : TPeriodKind::SinMon);
    // Has to come before UpdateUStVZ and BelegChange, because both take the period from the radios
    // and edits that it sets.
    UpdatePeriodControls();
    if (page == 5)
        UpdateUStVZ();
    if (page == 7)
        BelegChange();
}

void TFmAswAZU::KontoChoiceChange() {
    // Everything is switched off first, and only the edits of the chosen kind come back. With
    // "Alle Konten" all three stay disabled.
    EdMinKNR->setEnabled(false);
    EdMaxKNR->setEnabled(false);
    EdSinKNR->setEnabled(false);
    if (RgKonto->ItemIndex() == 0) {
        EdMinKNR->setEnabled(true);
        EdMaxKNR->setEnabled(true);
        EdMinKNR->setFocus();
    } else if (RgKonto->ItemIndex() == 1) {
        EdSinKNR->setEnabled(true);
        EdSinKNR->setFocus();
    }
}

void TFmAswAZU::UpdateUStVZ() {
    const TAswOptions o = Options();
    PnUStVZ->setVisible(SelYear > 2001);
    // The box needs the whole year, from month 1 to 12, and a year that has ended. Viewed in
    // October 2023, the year 2023 leaves it disabled, while 2022 over all months enables it.
    // Options passes the enabled state on, so the report knows whether the amount counts.
    const bool wholeYear = o.GetMinMonth() == 1 && o.GetMaxMonth() == 12;
    const bool yearOver = QDateTime(sys::Today(), QTime(0, 0)) >= MonthEnd(SelYear, 12);
    PnUStVZ->setEnabled(wholeYear && yearOver);
}

Money TFmAswAZU::GetBelegSaldoBefore() {
    // The label is hidden first, so that it can't keep the date of an earlier type or period when
    // the method returns early.
    LbSaldo->hide();
    // The caller has to set BelegWithSaldo before this call. Types without a balance, and pages
    // other than 7, get 0 without a query.
    if (PageControl->currentIndex() != 7 || !BelegWithSaldo)
        return Money();
    // The first day of the period: of its first month, or the "from" date chosen.
    const QDate first = Options().PeriodFirstDay();
    LbSaldo->setText(
        txt::Format(QStringLiteral("Saldo %d.%d.%d"), {first.day(), first.month(), first.year()}));
    LbSaldo->show();
    return AswBelegSaldoBefore(pathMand_, FrYEAR1->GetBuchTableName(), first, FrBELEG0->BelegSQL());
}

void TFmAswAZU::BelegChange() {
    // Reset first, because an empty selection or a type without a row must not keep the answer of
    // the type shown before.
    BelegWithSaldo = false;
    const bool chosen = !FrBELEG0->BelegArt().isEmpty();
    if (chosen && !pathMand_.isEmpty()) {
        const TAswBookType type =
            ReadAswBookType(pathMand_, FrYEAR1->GetBelegTableName(), FrBELEG0->BelegSQL());
        if (type.found) {
            // GetBelegSaldoBefore reads this member, so it has to be set before the next line.
            // With an opening balance of 1000.00 and a period from 1 April, receipts of 500.00 and
            // payments of 200.00 before that day give 1300.00 in the edit.
            BelegWithSaldo = type.withSaldo;
            edtASA_H->setValue((GetBelegSaldoBefore() + type.openingBalance).ToDouble());
        }
    }
    if (!BelegWithSaldo)
        LbSaldo->hide();
    // Just one of the three controls is shown: the balance for a type that keeps one, the sums box
    // for a type that doesn't, and the yearly totals when all types are selected.
    edtASA_H->setVisible(chosen && BelegWithSaldo);
    ckbWithBelSum->setVisible(chosen && !BelegWithSaldo);
    ckbWithSum->setVisible(!chosen);
}

void TFmAswAZU::StoreOpeningBalance() {
    // Only for a period starting on 1 January is the shown amount the opening balance itself. From
    // April on it includes earlier bookings, and storing the 1300.00 would overwrite the real
    // 1000.00. isHidden asks for the edit's own state, which holds even while its page isn't in
    // front.
    if (edtASA_H->isHidden() || Options().PeriodFirstDay().dayOfYear() != 1)
        return;
    StoreAswOpeningBalance(FrYEAR1->GetBelegFilePath(), FrBELEG0->BelegArt(), AmountOf(edtASA_H));
}

void TFmAswAZU::SetPeriod(TPeriodKind kind) {
    // setChecked doesn't send `clicked`, so the handlers of the radios don't run again from here.
    // The group box lets only one of them be on.
    switch (kind) {
    case TPeriodKind::AllYear:
        RbAllYear->setChecked(true);
        break;
    case TPeriodKind::MinMax:
        RbMinMax->setChecked(true);
        break;
    case TPeriodKind::SinMon:
        RbSinMon->setChecked(true);
        break;
    case TPeriodKind::SinQua:
        RbSinQua->setChecked(true);
        break;
    case TPeriodKind::Datum:
        RbDatum->setChecked(true);
        break;
    }
}

TPeriodKind TFmAswAZU::Period() const {
    if (RbMinMax->isChecked())
        return TPeriodKind::MinMax;
    if (RbSinMon->isChecked())
        return TPeriodKind::SinMon;
    if (RbSinQua->isChecked())
        return TPeriodKind::SinQua;
    if (RbDatum->isChecked())
        return TPeriodKind::Datum;
    // The whole year is the answer when none of the other four radios is checked.
    return TPeriodKind::AllYear;
}

void TFmAswAZU::UpdatePeriodControls() {
    RbAllYear->setEnabled(choices_.allYear);
    RbMinMax->setEnabled(choices_.minMax);
    RbSinMon->setEnabled(choices_.sinMon);
    RbSinQua->setEnabled(choices_.sinQua);
    RbDatum->setEnabled(choices_.datum);
    // The radio chosen so far may not be allowed on this page, so the rules decide which one
    // stays. The edits below follow that result and not the earlier selection.
    const TPeriodKind now = ResolvePeriod(Period(), choices_);
    SetPeriod(now);
    // The page's own choice holds once; afterwards the user's click counts.
    choices_.select.reset();
    // Only page 10 may change the remembered choice. On the other pages the same two radios mean
    // something else, and their clicks would otherwise alter the preset of page 10.
    if (PageControl->currentIndex() == 10 && (now == TPeriodKind::SinQua || now == TPeriodKind::SinMon))
        zmQuarter_ = now == TPeriodKind::SinQua;
    // An edit is usable when its radio is both selected and allowed. The second test counts on
    // pages without periods, where a radio stays checked although it is disabled.
    EdMinMon->setEnabled(now == TPeriodKind::MinMax && choices_.minMax);
    EdMaxMon->setEnabled(now == TPeriodKind::MinMax && choices_.minMax);
    FrMonth->setEnabled(now == TPeriodKind::SinMon && choices_.sinMon);
    FrQuart->setEnabled(now == TPeriodKind::SinQua && choices_.sinQua);
    edVON->setEnabled(now == TPeriodKind::Datum && choices_.datum);
    edBIS->setEnabled(now == TPeriodKind::Datum && choices_.datum);
}

TAswOptions TFmAswAZU::Options() const {
    // The options are a complete copy of what the dialog shows, for all pages at once. Reports
    // work from this copy and need no access to the widgets. The method changes nothing, so it
    // also serves for small questions such as the first day of the period.
    TAswOptions o;
    o.pathMand = pathMand_;
    o.fnr = choice_.fnr;
    o.clientCaption = choice_.fullMand;
    o.firmLines = FirmLines;
    o.selYear = SelYear;
    o.prevYear = PrevYear;
    o.buchCount = BuchCount;
    o.gliedCount = GliedCount;
    o.period = Period();
    // A date range that the page doesn't offer is treated as the whole year, so that the report
    // doesn't announce a restriction it can't apply.
    if (o.period == TPeriodKind::Datum && !RbDatum->isEnabled())
        o.period = TPeriodKind::AllYear;
    // Only the three month-based kinds set months here; the whole year and the date range keep
    // those the options start with.
    switch (o.period) {
    case TPeriodKind::MinMax:
        o.minMonth = EdMinMon->value();
        o.maxMonth = EdMaxMon->value();
        break;
    case TPeriodKind::SinMon:
        o.minMonth = FrMonth->MinMonth();
        o.maxMonth = FrMonth->MaxMonth();
        break;
    case TPeriodKind::SinQua:
        o.minMonth = FrQuart->MinMonth();
        o.maxMonth = FrQuart->MaxMonth();
        break;
    default:
        break;
    }
    // A month frame can give less than 1, in which case the report covers January to December. The
    // check looks at both ends, so no half-set range gets through.
    if (o.minMonth < 1 || o.maxMonth < 1) {
        o.minMonth = 1;
        o.maxMonth = 12;
    }
    o.dateFrom = edVON->date();
    o.dateTo = edBIS->date();
    o.appearance = appearance_;
    o.eingJour = ckbEingJour->isChecked();
    o.withSumm = ckbSumm->isChecked();
    o.withBMO = ckbWithBMO->isChecked();
    // With all booking types selected the condition is left empty, and the journal isn't limited
    // to one.
    o.belegSQL = FrBELEG1->BelegArt().isEmpty() ? QString() : FrBELEG1->BelegSQL();
    o.belegTxt = FrBELEG1->BelegTxt();
    o.notBelegSQL = FrBELEG2->NOTBelegSQL();
    o.notBelegArt = FrBELEG2->BelegArt();
    o.notBelegTxt = FrBELEG2->BelegTxt();
    o.bttoAZU = ckbBttoAZU->isChecked();
    o.withKNR = ckbWithKNR->isChecked();
    o.vorSpal = ckbVorSpal->isChecked();
    o.withDeck = ckbWithDeck->isChecked();
    o.euroAZU = ckbEuroAZU->isChecked();
    o.withGNR = ckbWithGNR->isChecked();
    o.minGNR = EdMinGNR->value();
    o.maxGNR = EdMaxGNR->value();
    o.surplusStatement = RgEinAus->ItemIndex() == 1;
    o.bttoKKZ = ckbBttoKKZ->isChecked();
    o.kzMinGNR = EdKzMinGNR->value();
    o.kzMaxGNR = EdKzMaxGNR->value();
    o.zusatz = edZusatz->text();
    o.kontoChoice = RgKonto->ItemIndex();
    o.minKnr = EdMinKNR->value();
    o.maxKnr = EdMaxKNR->value();
    o.sinKnr = EdSinKNR->value();
    // The first entry stands for all kinds of account and adds no condition; an index of -1 is
    // treated alike.
    const int art = cbxArt->currentIndex();
    o.kontoArtCondition = art > 0 ? QString::fromUtf8(KontoArtItems().at(size_t(art)).condition) : QString();
    o.kontoSingle = cbxSingle->isChecked();
    o.bttoVor = ckbBttoVOR->isChecked();
    // A disabled box keeps its tick. One set in a schilling year would otherwise still convert
    // after a change to a year in euro.
    o.euroVor = ckbEuroVor->isEnabled() && ckbEuroVor->isChecked();
    const TDmAZU& dm = DmAZU();
    o.firma = dm.Mand.FIRMA;
    o.stNrText = dm.GetStNrText();
    o.ref = dm.Mand.REF.trimmed();
    o.finanzamtText = dm.GetFinanzamtText(SelYear);
    o.ustVZ = AmountOf(EdUStVZ);
    o.ustVZEnabled = PnUStVZ->isEnabled();
    o.withBEA6 = ckbWithBEA6->isChecked();
    o.kz016 = ckbKZ016->isChecked();
    o.notKZ021 = ckbNotKZ021->isChecked();
    // The name of the quarter is filled only for a quarterly period, so the frame's value can't
    // show up in a report over other months.
    o.quarterName = o.period == TPeriodKind::SinQua ? FrQuart->Quartal2002() : QString();
    o.bookTypeArt = FrBELEG0->BelegArt();
    o.bookTypeSQL = o.bookTypeArt.isEmpty() ? QString() : FrBELEG0->BelegSQL();
    o.bookTypeTxt = FrBELEG0->BelegTxt();
    o.belegWithSaldo = BelegWithSaldo;
    o.asaH = AmountOf(edtASA_H);
    o.withBelSum = ckbWithBelSum->isChecked();
    o.withSum = ckbWithSum->isChecked();
    o.zmArt = rgZM->ItemIndex();
    o.zmArtText = o.zmArt >= 0 ? rgZM->Item(o.zmArt)->text() : QString();
    o.manList = rgManList->ItemIndex();
    o.pathDat = DmAZU().PathDat;
    o.clientsByName = choice_.clientsByName;
    o.ktoSort = rgKtoSort->ItemIndex();
    o.withSum = ckbWithSum->isChecked() && o.bookTypeArt.isEmpty(); // shown only for all types
    // The grouping counts only while its box is enabled, like the conversion to euro two lines
    // below.
    o.grupSal = ckbGrupSal->isEnabled() && ckbGrupSal->isChecked();
    o.with0Saldo = ckbWith0Saldo->isChecked();
    o.euroSal = ckbEuroSal->isEnabled() && ckbEuroSal->isChecked();
    o.ktoArt = RgKtoArt->ItemIndex();
    o.minWKnr = EdMinWKNR->value();
    o.maxWKnr = EdMaxWKNR->value();
    o.wbNum = EdWBNum->value();
    return o;
}

bool TFmAswAZU::CheckVatBeforePrint() {
    const TAswOptions o = Options();
    TKZArray kz{};
    // The VAT figures are computed from the bookings of the selected months with the same three
    // options that the report gets, so the checks judge the figures that will be printed.
    ComputeUVA(FrYEAR1->GetBuchFilePath(), quint16(o.GetMinMonth()), quint16(o.GetMaxMonth()), false,
               ckbWithBEA6->isChecked(), ckbKZ016->isChecked(), ckbNotKZ021->isChecked(), false, kz);
    CheckIGEBases(kz[72] + kz[73] + kz[8] + kz[88] + kz[10] + kz[125], kz[70] - kz[71]);
    // The answer decides about the output: false ends PrintReport before a form is created.
    return ConfirmKZ071(kz[71]);
}

void TFmAswAZU::PrintReport(TReportDevice device) {
    const int page = PageControl->currentIndex();
    TReportOutputRequest request;
    request.recipients = QStringList{ReadReportRecipient(datIniFile_)};
    // Each page only says how its form is made; the form itself is created later by
    // OutputReportForm. The options are captured by value, so the form shows the state at the
    // click.
    ReportFormFactory create;
    switch (page) {
    case 0: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPJourn>(options); };
        break;
    }
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: {
        const TAswOptions options = Options();
        // The page number is captured as well, since the choice among these five reports is made
        // when the factory runs.
        create = [options, page]() -> std::unique_ptr<TrbReportForm> {
            switch (page) {
            case 9:
                return std::make_unique<TPGetra>(options);
            case 10:
                return std::make_unique<TPZusam>(options);
            case 11:
                return std::make_unique<TPManSt>(options);
            case 12:
                return std::make_unique<TPKtoSt>(options);
            default:
                return std::make_unique<TPGlied>(options);
            }
        };
        break;
    }
    case 3:
        // The output buttons are already disabled in these two cases. The checks repeat the rule
        // here and name the reason, and Run shows the message.
        if (PrevYear == 0)
            RaiseError(QStringLiteral("Es ist kein Vorjahr vorhanden"));
        if (SelYear == 2002)
            RaiseError(QStringLiteral("Für das Jahr 2002 ist kein Vorjahresvergleich möglich"));
        create = [options = Options()] { return std::make_unique<TPVergl2>(options); };
        break;
    case 4:
        create = [options = Options()] { return std::make_unique<TPKonto>(options); };
        break;
    case 1: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPEinAu>(options); };
        break;
    }
    case 2: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPKennz>(options); };
        break;
    }
    case 5: {
        // The check comes before the options are taken, and a refusal leaves without output and
        // without writing the recipient.
        if (!CheckVatBeforePrint())
            return;
        // One form for every form period; the year chooses its layout.
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPUmsat>(options); };
        break;
    }
    case 6: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPSalde>(options); };
        break;
    }
    case 7: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPBeleg>(options); };
        break;
    }
    case 8: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPWaren>(options); };
        break;
    }
    case 14: {
        const TAswOptions options = Options();
        create = [options] { return std::make_unique<TPKammU>(options); };
        break;
    }
    default:
        break;
    }
    // No factory means that the page number had no case above, for instance -1. Raising the error
    // here also protects the table lookup below, which needs a valid page.
    if (!create) {
        RaiseError(QStringLiteral("Fehler aufgetreten"));
    }
    request.device = device;
    request.fileName = FrBTN5->EdPathFile()->text().trimmed();
    request.appearance = appearance_;
    request.parent = this;
    // The subject uses the document name from the page table, which may differ from the tab: page
    // 4 is captioned "Kontendruck", but its document is "Kontodruck".
    request.subject =
        ReportMailSubject(QString::fromUtf8(AswPages().at(size_t(page)).document), SelYear, PnFNr->text());
    OutputReportForm(create, request);
    // The recipients are stored after the output has gone through, so an exception in it leaves
    // the stored ones untouched.
    WriteReportRecipient(datIniFile_, request.recipients);
}

AswDialogRunner SetAswDialogRunner(AswDialogRunner runner) {
    // The old runner is copied before it is replaced and returned, so a caller can put it back
    // afterwards. An empty function brings back the modal default, and the stored runner is
    // therefore never empty.
    AswDialogRunner previous = CurrentRunner();
    CurrentRunner() = runner ? std::move(runner) : AswDialogRunner([](TFmAswAZU& d) { d.exec(); });
    return previous;
}

bool TFmAswAZU::Offers(const char* action) const {
    // Without a function to ask, every optional page counts as offered.
    return !choice_.offers || choice_.offers(QString::fromLatin1(action));
}

void ShowAswDialog(QWidget* parent, TAswChoice choice, int tag) {
    TFmAswAZU dialog(std::move(choice), parent);
    // The Tag has to be set before Init, which uses it to choose the page, and YearChange, which
    // uses it for the default booking type.
    dialog.ShowTag = tag;
    dialog.Init();
    // The runner gets a fully initialised dialog, which lives only until this function returns, so
    // it must not keep the reference. The settings are saved in done; a runner that never closes
    // the dialog saves none.
    CurrentRunner()(dialog);
}
