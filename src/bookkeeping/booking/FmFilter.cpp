/*
 * Lets the user compose a search over the bookings and turns it into SQL and a description for the
 * caller. The constructor builds the widgets from setup_, links the two dates and the all-years
 * box by signals, and fills the booking type frame. Input reads the widgets into a TFindRec,
 * FilterInput adds booking type and year bounds, and ValidateFilter has the condition built and
 * counts its rows. Every way of closing passes through done, which runs that check on OK and
 * clears the stored texts otherwise. RestoreInput is the reverse of Input and puts an earlier
 * TFindRec back into the widgets.
 */
#include "bookkeeping/booking/FmFilter.h"

#include "core/controls/DateTyping.h"
#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/Help.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBELEG.h"
#include "core/model/DateUtils.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kMinSide = 504; // at 96 pixels per inch
constexpr int kMaxText = 20;
constexpr int kMaxAmount = 12;

const char* const kTextHint =
    " Der zu suchende Text kann zur Gänze \r\n oder mit Joker '?' und '*' eingegeben werden ";

// A radio group as a framed box of buttons; the box carries the group's name, each button the name
// with its index.
QButtonGroup* MakeRadioGroup(QWidget* parent, QLayout* into, const char* name, const QString& title,
                             const QStringList& items, int checked, int columns = 1) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    // The box owns the button group and the buttons, so they go with it and callers may keep the
    // returned pointer as long as the box lives.
    auto* group = new QButtonGroup(box);
    group->setObjectName(QString::fromLatin1(name) + "Buttons");
    // Rounded up, so the last column may be shorter: 5 items in 2 columns give (5 + 1) / 2 = 3
    // rows, with items 0 to 2 in the first column and 3 and 4 in the second.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        // The id is the item's position. Input stores it and RestoreInput looks the button up by
        // it, so reordering a caption list changes the meaning of choices already recorded.
        group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
    // The index must belong to one of the items, because button() returns null for an unknown id.
    // With one button checked from the start, checkedId() in Input does not come back as -1.
    group->button(checked)->setChecked(true);
    into->addWidget(box);
    return group;
}

QLineEdit* MakeTextEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(kMaxText);
    e->setToolTip(QString::fromUtf8(kTextHint));
    // upper-case input: what is typed shows as it will be sought
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        // setText moves the cursor to the end, so its place is kept and put back; otherwise typing
        // in the middle of a word would jump. setText does not emit textEdited, so this handler
        // does not call itself.
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
    });
    return e;
}

TSpinDblEdit* MakeAmountEdit(QWidget* parent, const char* name, const char* hint) {
    auto* e = new TSpinDblEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->SetDecimals(2);
    e->SetMaxLength(kMaxAmount);
    e->setToolTip(QString::fromUtf8(hint));
    return e;
}

QDateEdit* MakeDateEdit(QWidget* parent, const char* name, const char* hint) {
    auto* e = new QDateEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("  dd.MM.yyyy"));
    e->setCalendarPopup(true);
    AttachDateTyping(e);
    // Measured on a text one digit longer than the display format, plus 40 pixels, so that a full
    // date fits with room beside it.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("  00.00.00000")) + 40);
    e->setToolTip(QString::fromUtf8(hint));
    return e;
}

QLabel* Caption(const QString& text, QWidget* buddy) {
    // The label becomes a sibling of its input, so the input must already have a parent widget.
    auto* l = new QLabel(text, buddy->parentWidget());
    // With a buddy set, the letter after '&' in the caption moves the focus to the input.
    l->setBuddy(buddy);
    return l;
}

// One of the filter's groups: two captioned inputs, one above the other, and a radio group beside them.
QButtonGroup* LayPairGroup(QGroupBox* box, QWidget* first, const QString& firstCaption, QWidget* second,
                           const QString& secondCaption, const char* radioName, const QStringList& items,
                           int checked) {
    // Created with the box as parent, the grid becomes the box's layout; the date group relies on
    // that to add a further row to it.
    auto* grid = new QGridLayout(box);
    grid->addWidget(Caption(firstCaption, first), 0, 0);
    grid->addWidget(first, 0, 1);
    grid->addWidget(Caption(secondCaption, second), 1, 0);
    grid->addWidget(second, 1, 1);
    auto* radios = new QVBoxLayout;
    // The radio buttons stand in the third column and span both input rows.
    grid->addLayout(radios, 0, 2, 2, 1);
    return MakeRadioGroup(box, radios, radioName, {}, items, checked);
}

} // namespace

// The setup is moved into setup_, so the body must read setup_ and not the emptied parameter.
// lastFind stays a plain pointer that is read again on a later click, so the record behind it has
// to outlive the dialog.
TFmFilter::TFmFilter(TFilterSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName("FmFilter");
    setWindowTitle(QStringLiteral("Filter setzen"));
    const double scale = logicalDpiX() / 96.0;
    // At 120 pixels per inch the scale is 1.25 and the smallest side becomes 630 pixels.
    setMinimumSize(int(kMinSide * scale), int(kMinSide * scale));

    auto* root = new QVBoxLayout(this);
    PnFNr = new QLabel(setup_.clientText, this);
    PnFNr->setObjectName("PnFNr");
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Raised);
    PnFNr->setAlignment(Qt::AlignCenter);
    PnFNr->setMinimumHeight(24);
    root->addWidget(PnFNr);

    auto* middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    auto* gbFilter = new QGroupBox(QStringLiteral(" Filter nach "), this);
    gbFilter->setObjectName("GbFilter");
    auto* filterBox = new QVBoxLayout(gbFilter);
    middle->addWidget(gbFilter, 1);

    // texts
    auto* gbText = new QGroupBox(QStringLiteral("[ Buchungstext ]"), gbFilter);
    gbText->setObjectName("GbBTE");
    edtBTE = MakeTextEdit(gbText, "edtBTE");
    edtBTE_2 = MakeTextEdit(gbText, "edtBTE_2");
    // The ids follow the list: 0 is "Und", 1 is "Oder", and "Oder" is checked at the start.
    rgAndOr =
        LayPairGroup(gbText, edtBTE, QStringLiteral("  &1. Zeile"), edtBTE_2, QStringLiteral("  &2. Zeile"),
                     "rgAndOr", {QStringLiteral("Und"), QStringLiteral("Oder")}, 1);
    filterBox->addWidget(gbText);

    // amounts
    auto* gbAmount = new QGroupBox(QStringLiteral("[ Betrag ]"), gbFilter);
    gbAmount->setObjectName("GbBetrag");
    edtBtrVon = MakeAmountEdit(gbAmount, "edtBtrVon", " Betrag größer gleich ? ");
    edtBtrBis = MakeAmountEdit(gbAmount, "edtBtrBis", " Betrag kleiner gleich ? ");
    rgBetrag = LayPairGroup(gbAmount, edtBtrVon, QStringLiteral("&größer gleich"), edtBtrBis,
                            QStringLiteral("&kleiner gleich"), "rgBetrag",
                            {QStringLiteral("brutto"), QStringLiteral("netto"), QStringLiteral("Steuer")}, 0);
    filterBox->addWidget(gbAmount);

    // dates
    auto* gbDate = new QGroupBox(QStringLiteral("[ Datum ]"), gbFilter);
    gbDate->setObjectName("GbDatum");
    edtDatVon = MakeDateEdit(gbDate, "edtDatVon", " Belegdatum größer gleich ? ");
    edtDatBis = MakeDateEdit(gbDate, "edtDatBis", " Belegdatum kleiner gleich ? ");
    rgDatum = LayPairGroup(gbDate, edtDatVon, QStringLiteral("g&rößer gleich"), edtDatBis,
                           QStringLiteral("k&leiner gleich"), "rgDatum",
                           {QStringLiteral("Belegdatum"), QStringLiteral("Rechnungsdatum")}, 0);
    ckbAllYear = new QCheckBox(QStringLiteral("Suchen in allen Jahren"), gbDate);
    ckbAllYear->setObjectName("ckbAllYear");
    // Row 2 lies below the two date rows and spans captions, inputs and radio buttons. The cast
    // holds because LayPairGroup has given this box a QGridLayout.
    static_cast<QGridLayout*>(gbDate->layout())->addWidget(ckbAllYear, 2, 0, 1, 3);
    filterBox->addWidget(gbDate);

    // booking type
    auto* gbBeleg = new QGroupBox(QStringLiteral("[ Belegkreis ]"), gbFilter);
    gbBeleg->setObjectName("GbBelegkreis");
    auto* belegBox = new QVBoxLayout(gbBeleg);
    FrBBA = new TFrBELEG(gbBeleg);
    FrBBA->setObjectName("FrBBA");
    belegBox->addWidget(FrBBA);
    filterBox->addWidget(gbBeleg);
    filterBox->addStretch(1);

    // sort order, beside the filter group
    auto* orderBox = new QVBoxLayout;
    middle->addLayout(orderBox, 0);
    rgOrder = MakeRadioGroup(this, orderBox, "rgOrder", QStringLiteral("[ &Sortiert nach ]"),
                             FilterOrderCaptions(), 0);
    // MakeRadioGroup returns the QButtonGroup, which is no widget and cannot be disabled as a
    // whole. The frame around it is therefore fetched by name for AllYearToggled.
    GbOrder = findChild<QGroupBox*>("rgOrder");
    orderBox->addStretch(1);

    // buttons: "&Letzte Eingabe" at the left, the others at the right
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    BnDefault = new QPushButton(QStringLiteral("&Letzte Eingabe"), this);
    BnDefault->setObjectName("BnDefault");
    BnOk = new QPushButton(QStringLiteral("Ok [F12]"), this);
    BnOk->setObjectName("BnOk");
    BnOk->setShortcut(Qt::Key_F12);
    BnCancel = new QPushButton(QStringLiteral("Schließen"), this);
    BnCancel->setObjectName("BnCancel");
    BnHelp = new QPushButton(QStringLiteral("Hilfe"), this);
    BnHelp->setObjectName("BnHelp");
    BnHelp->setShortcut(Qt::Key_F1);
    // Push buttons in a dialog are auto-default, and a focused one would be clicked by Enter.
    // Switched off, Enter reaches keyPressEvent and moves the focus on instead.
    for (QPushButton* b : {BnDefault, BnOk, BnCancel, BnHelp})
        b->setAutoDefault(false);
    buttons->addWidget(BnDefault);
    buttons->addStretch(1);
    buttons->addWidget(BnOk);
    buttons->addWidget(BnCancel);
    buttons->addWidget(BnHelp);

    // accept() and reject() both end in the overridden done, so F12, the buttons and Escape share
    // one path.
    connect(BnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BnHelp, &QPushButton::clicked, this, [this] { ShowHelpSection(HelpSectionOf(this)); });
    // Decided once, when the dialog is built; a record confirmed later does not enable the button
    // in this instance.
    BnDefault->setEnabled(setup_.lastFind && setup_.lastFind->FilterSet);
    connect(BnDefault, &QPushButton::clicked, this, [this] {
        if (setup_.lastFind)
            RestoreInput(*setup_.lastFind);
    });

    // the year's dates; the to-date is never after the year's last day
    edtDatVon->setDate(setup_.yearFirst);
    edtDatBis->setDate(setup_.yearLast);
    edtDatVon->setMaximumDate(setup_.yearLast);
    edtDatBis->setMaximumDate(setup_.yearLast);
    // The from-date is the lower limit of the to-date, which keeps the range from turning over. A
    // from-date before the fiscal year means a search beyond it: with a year starting on
    // 01.01.2023, choosing 31.12.2022 ticks the all-years box, and that in turn disables the date
    // fields.
    connect(edtDatVon, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        edtDatBis->setMinimumDate(d);
        ckbAllYear->setChecked(d < setup_.yearFirst);
    });
    // The counterpart: the from-date cannot pass the to-date.
    connect(edtDatBis, &QDateEdit::dateChanged, this,
            [this](const QDate& d) { edtDatVon->setMaximumDate(d); });
    // toggled also fires when code changes the box, so the from-date handler above reaches
    // AllYearToggled as well as a click does.
    connect(ckbAllYear, &QCheckBox::toggled, this, &TFmFilter::AllYearToggled);
    for (QWidget* w : {static_cast<QWidget*>(edtDatVon), static_cast<QWidget*>(edtDatBis),
                       static_cast<QWidget*>(edtBtrBis)})
        w->installEventFilter(this);

    FrBBA->WithAll = true;
    // The bookings path is split into folder and file name: "/data/2023/buch.db" gives
    // "/data/2023/" and "buch.db". Of belegFile only the name is passed on, so its folder has no
    // effect here.
    FrBBA->SetConnectPath(QFileInfo(setup_.buchFile).path() + '/');
    FrBBA->BuchTable = QFileInfo(setup_.buchFile).fileName();
    FrBBA->BelegTable = QFileInfo(setup_.belegFile).fileName();
    FrBBA->DefBBA = QStringLiteral("*");
    // A failure to fill the booking type list is shown, and the constructor then carries on, so
    // the dialog still opens. Left uncaught, the exception would end the construction.
    try {
        FrBBA->Fill();
    } catch (const AppException& e) {
        ShowError(e.message());
    }

    // Runs after all widgets exist, so that it also clears hints on the children of the booking
    // type frame.
    if (!setup_.showHints)
        for (QWidget* w : findChildren<QWidget*>())
            w->setToolTip({});

    resize(minimumSize().expandedTo(sizeHint()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centred, but held to the left and top edges when the dialog is larger than the free
        // area, so that its title bar stays within reach.
        move(std::max(area.left(), area.center().x() - width() / 2),
             std::max(area.top(), area.center().y() - height() / 2));
    }
    edtBTE->setFocus();
}

TFmFilter::~TFmFilter() = default;

bool TFmFilter::AllYears() const {
    return ckbAllYear->isChecked();
}

// A search over all years takes neither date limits nor a sort order from the user, so those
// controls are locked. Disabling keeps their values, and Input goes on reading them. The date
// radio box is looked up by name because rgDatum holds only its button group.
void TFmFilter::AllYearToggled(bool on) {
    for (QWidget* w :
         {static_cast<QWidget*>(GbOrder), static_cast<QWidget*>(edtDatVon), static_cast<QWidget*>(edtDatBis),
          static_cast<QWidget*>(findChild<QGroupBox*>("rgDatum"))})
        w->setEnabled(!on);
}

// Reads the widgets without checking them, disabled ones included. The radio choices are stored as
// button ids, that is, as positions in the caption lists.
TFindRec TFmFilter::Input() const {
    TFindRec f;
    f.FilterBTE = edtBTE->text();
    f.FilterBTE2 = edtBTE_2->text();
    f.FilterAndOr = uint16_t(rgAndOr->checkedId());
    f.FilterBtrVon = Money::FromDouble(edtBtrVon->Value());
    f.FilterBtrBis = Money::FromDouble(edtBtrBis->Value());
    f.FilterBetrag = uint16_t(rgBetrag->checkedId());
    f.FilterDatVon = edtDatVon->date();
    f.FilterDatBis = edtDatBis->date();
    f.FilterDatum = uint16_t(rgDatum->checkedId());
    f.FilterOrder = uint16_t(rgOrder->checkedId());
    return f;
}

// The year bounds come from the setup and not from the date fields, so the condition can be built
// knowing both the chosen range and the fiscal year.
TFilterInput TFmFilter::FilterInput() const {
    TFilterInput in;
    in.find = Input();
    in.belegSql = FrBBA->BelegSQL();
    in.yearFirst = setup_.yearFirst;
    in.yearLast = setup_.yearLast;
    return in;
}

void TFmFilter::RestoreInput(const TFindRec& find) {
    // the dates first: a 29 February that the selected year lacks raises, and nothing is restored
    const QDate from = ReplaceYear(find.FilterDatVon.startOfDay(), setup_.year).date();
    // The to-date is cut to the last permitted day: if yearLast is 15.06.2023, a result of
    // 31.12.2023 becomes 15.06.2023.
    QDate to = YearEndOf(ReplaceYear(find.FilterDatBis.startOfDay(), setup_.year)).date();
    if (setup_.yearLast < to)
        to = setup_.yearLast;
    // setText does not emit textEdited, so the stored texts come back as they are, without the
    // upper-case step. The booking type and the all-years box are not part of this restore.
    edtBTE->setText(find.FilterBTE);
    edtBTE_2->setText(find.FilterBTE2);
    edtBtrVon->SetValue(find.FilterBtrVon.ToDouble());
    edtBtrBis->SetValue(find.FilterBtrBis.ToDouble());
    // A stored id without a button yields null, and the present choice then stays. The same holds
    // for the three groups below.
    if (QAbstractButton* b = rgOrder->button(find.FilterOrder))
        b->setChecked(true);
    if (QAbstractButton* b = rgAndOr->button(find.FilterAndOr))
        b->setChecked(true);
    if (QAbstractButton* b = rgBetrag->button(find.FilterBetrag))
        b->setChecked(true);
    if (QAbstractButton* b = rgDatum->button(find.FilterDatum))
        b->setChecked(true);
    edtDatVon->setMinimumDate(QDate(100, 1, 1));
    // When these calls change a date, the handlers from the constructor run: the limits of the
    // opposite field move along, and the all-years box is set from the new from-date.
    edtDatVon->setDate(from);
    edtDatBis->setDate(to);
    edtBTE->setFocus();
}

// Has the condition built from the current input and counts the rows it finds, returning false
// with a message when there is nothing to filter or nothing is found. Exceptions are left to done,
// the caller.
bool TFmFilter::ValidateFilter(QString& message) {
    const TFilterInput in = FilterInput();
    const TFilterText f = BuildCondition(in);
    // An empty condition alone is no failure: choosing a sort order other than the first, or
    // searching all years, is enough to go on.
    if (f.condition.isEmpty() && in.find.FilterOrder == 0 && !AllYears()) {
        message = QStringLiteral("Keine Bedingungen gesetzt und keine Reihung ausgewählt");
        return false;
    }
    // The same condition runs either over the years from minYear to maxYear, starting from the
    // folder of the bookings table, or over the selected year's table alone.
    const int found = AllYears() ? CollectAllYears(QFileInfo(setup_.buchFile).path(), setup_.fnr,
                                                   setup_.minYear, setup_.maxYear, f.condition)
                                 : CountFilterRows(setup_.buchFile, f.condition);
    if (found == 0) {
        message = QStringLiteral("keine Datensätze vorhanden");
        return false;
    }
    // Stored only once rows were found, so a failed attempt leaves the texts as they were.
    hintText_ = f.hint;
    sqlText_ = f.Sql();
    return true;
}

// The dialog closes only where QDialog::done is called; a plain return keeps it open with the
// input intact. That is how a failed check sends the user back to the first text field.
void TFmFilter::done(int result) {
    if (result == QDialog::Accepted) {
        QString message;
        bool ok = false;
        // This runs inside a button's signal, and Qt does not support exceptions passing through
        // its event loop, so a failed query is caught and shown here.
        try {
            ok = ValidateFilter(message);
        } catch (const AppException& e) {
            ShowError(e.message());
            edtBTE->setFocus();
            return;
        }
        if (!ok) {
            // Without a message there is no question, and the user goes straight back to the
            // input. Retry does the same after the question.
            if (!message.isEmpty() &&
                ui::ShowMessage({ui::MsgType::Confirmation, message, QStringLiteral("Frage-Filter"),
                                 ui::BtnRetry | ui::BtnCancel, ui::BtnRetry, std::nullopt}) ==
                    ui::BtnCancel) {
                QDialog::done(result);
                return;
            }
            edtBTE->setFocus();
            return;
        }
    } else {
        // Clears what an earlier accepted run of the same dialog may have left, so a cancelled one
        // hands no filter to the caller.
        sqlText_.clear();
        hintText_.clear();
    }
    QDialog::done(result);
}

bool TFmFilter::eventFilter(QObject* watched, QEvent* e) {
    // Returning true swallows the Delete key before the date field sees it, so it cannot remove
    // part of the date.
    if (e->type() == QEvent::KeyPress && (watched == edtDatVon || watched == edtDatBis) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete)
        return true;
    // Entering the upper amount copies the lower one each time, replacing what stood there. After
    // 100.00 below, moving on searches for exactly 100.00; the copy is selected, so typing a
    // larger amount overwrites it.
    if (e->type() == QEvent::FocusIn && watched == edtBtrBis) {
        edtBtrBis->SetValue(edtBtrVon->Value());
        edtBtrBis->selectAll();
    }
    return QDialog::eventFilter(watched, e);
}

// Enter walks through the fields like Tab, where QDialog would look for a default button to press.
// Other keys go to QDialog, which closes the dialog on Escape.
void TFmFilter::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}
