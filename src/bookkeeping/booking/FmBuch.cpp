/*
 * Runs the dialog in which the bookings of one fiscal year are entered, corrected and reversed,
 * with the journal above and the entry panel below. The row being worked on lives in entry_: field
 * signals and eventFilter put the user's input into it, and ShowEntry writes the result back into
 * the controls while syncing_ keeps those writes from counting as input. PostBooking hands the row
 * to TBuchPoster, after which the lookups and the journal are read again and NewEntryRow begins
 * the next row. Focus on the grid switches between journal and entry work through EnableEntry, and
 * splitGroup_ ties the parts of an open split to their head. The constructor opens the tables, so
 * a caller has to ask TablesOpened before running the form.
 */
#include "bookkeeping/booking/FmBuch.h"

#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/booking/BuchSplit.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/exchange/FGetAfA.h"
#include "bookkeeping/booking/FmBuchJournal.h"
#include "bookkeeping/exchange/FmExport.h"
#include "bookkeeping/masterdata/FmKonto.h"
#include "bookkeeping/booking/FmSetSaldo.h"
#include "bookkeeping/booking/FmWahlU.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/controls/BtnEdit.h"
#include "core/controls/ClrEdit.h"
#include "core/controls/DateTyping.h"
#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/FmWahl.h"
#include "core/dialogs/FormPosition.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBTN2.h"
#include "core/frames/FrameButtons.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kTextHint =
    QStringLiteral("[Pfeil] nach unten Liste der Texte\r\n[Strg]+[Pfeil] nach unten Liste "
                   "Vorjahrestexte\r\n[Bild auf] Monat weiterzählen\r\n[Bild ab] Monat "
                   "zurückzählen");

// Answers a blank for empty or blank text, so callers can compare the result without testing the
// length. Page Down in an empty account field, for example, looks for the blank in "AEIKLP", does
// not find it and opens no list.
QChar FirstChar(const QString& s) {
    const QString t = s.trimmed();
    return t.isEmpty() ? QChar(u' ') : t.at(0);
}

QString DayText(const QDate& d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// ClickFocus takes a field out of the Tab chain but leaves it reachable by mouse and by setFocus.
// The policy also serves as the stored state: eventFilter reads it back to toggle the document
// number field.
void SetTabStop(QWidget* w, bool on) {
    w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// Qt counts Monday as 1 and Sunday as 7, hence the index minus one. An invalid date has day 0 and
// would read in front of the array, so it gives an empty text instead.
QString WeekdayText(const QDate& d) {
    static const char* const names[] = {"Montag",  "Dienstag", "Mittwoch", "Donnerstag",
                                        "Freitag", "Samstag",  "Sonntag"};
    return d.isValid() ? QString::fromUtf8(names[d.dayOfWeek() - 1]) : QString();
}

// Common set-up of the five amount and rate fields. The range is symmetric because bookings may be
// negative, and it can be narrowed afterwards, as the constructor does for the rate.
TSpinDblEdit* MakeAmount(QWidget* parent, const char* name) {
    auto* e = new TSpinDblEdit(parent);
    e->setObjectName(name);
    e->SetDecimals(2);
    e->setRange(-99999999999.99, 99999999999.99);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->SetNegFontColor(Qt::red);
    return e;
}

// With a buddy, the "&" in the text becomes a shortcut that moves the focus to that control;
// without one the label only shows text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

} // namespace

// The initializer of entry_ already reads setup_, so setup_ has to be declared before it in the
// class. The lambda keeps the form's pointer and looks a VAT code's rate up at the time entry_
// asks. Without tax data the highest rate is 20 and each code's rate is 0.
TFmBuch::TFmBuch(TBuchFormSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)),
      entry_(Money::FromDouble(setup_.tax ? setup_.tax->MaxRate : 20.0), [this](const QString& code) {
          return Money::FromDouble(setup_.tax ? setup_.tax->GetUStRate(code) : 0.0);
      }) {
    setObjectName("FmBuch");
    setWindowTitle(QStringLiteral("Buchungserfassung"));
    AttachFormPosition(this);
    setModal(true);
    // Actions come before controls because the toolbar and the buttons are wired to them. The
    // handlers may name controls that do not exist yet, since they read the pointers only when
    // triggered.
    BuildActions();
    BuildControls();
    if (setup_.mand)
        entry_.ClientFm1 = setup_.mand->FM1;
    // Two ways to fail: an empty chart or type list is reported by OpenTables itself, which
    // answers false, while an exception is reported here. Either way the tables are closed again
    // and the rest of the set-up, which needs them, is skipped.
    try {
        tablesOpened_ = OpenTables();
    } catch (const AppException& e) {
        CloseTables();
        ui::ShowErrorBox(e.message());
        tablesOpened_ = false;
    }
    if (!tablesOpened_)
        return;

    // what the form shows from the start
    const int dpi = screen() ? int(screen()->logicalDotsPerInch()) : 96;
    // never so narrow or low that a control of the entry panel is cut
    setMinimumWidth(std::max(806 * dpi / 96, minimumSizeHint().width()));
    // The height knows two floors, 560 up to 96 dpi and 635 above, while the width grows in
    // proportion: at 120 dpi it is 806 * 120 / 96 = 1007. Both give way to a larger
    // minimumSizeHint.
    setMinimumHeight(std::max(dpi > 96 ? 635 : 560, minimumSizeHint().height()));
    // The same limit that entry_ was constructed with, so the field cannot offer a rate above it.
    EdPROZ->SetMaxValue(setup_.tax ? setup_.tax->MaxRate : 20.0);
    const bool fm4 = setup_.mand && setup_.mand->FM4;
    EdBBN->setVisible(!fm4);
    CkbACO->setVisible(!fm4);
    LbBBN->setVisible(!fm4);
    // This option also reaches entry_ as ClientFm1, from which ShowEntry decides about the invoice
    // date again at each display; both have to follow the same client setting.
    const bool fm1 = setup_.mand && setup_.mand->FM1;
    AcWarenView->setVisible(fm1);
    EdBBD->setVisible(fm1);
    LbBBD->setVisible(fm1);
    SetTabStop(EdBBD, false);
    // Hidden until ShowEntry finds an account whose direction has to be chosen; the pair shares
    // its grid cells with the VAT month.
    LbBMM->hide();
    CbBMM->hide();
    // setChecked does not emit triggered, so ToggleTabStopOption is not run and the client's
    // record is not written by merely showing its option. ApplyTabStopOption therefore has to be
    // called by hand.
    AcTabStop->setChecked(setup_.mand && setup_.mand->FM0);
    ApplyTabStopOption();
    CbBBA->setEnabled(belegCodes_.size() > 1);
    const bool gross = setup_.mand && setup_.mand->BRU_NET.trimmed() == "B";
    LbKSumCap->setText(gross ? QStringLiteral("brutto") : QStringLiteral("netto"));
    NewEntryRow();
    ReloadJournal(true, false); // just listed by opening: a year is read once
}

TFmBuch::~TFmBuch() {
    // The layout is saved only after a successful opening; otherwise a header without the
    // journal's columns would replace the user's stored one. It has to happen before the model is
    // taken off, because the header loses its sections with it.
    if (tablesOpened_ && !GridLayoutFile().isEmpty()) {
        QSettings layout(GridLayoutFile(), QSettings::IniFormat);
        layout.setValue("GrJournal/Header", GrJournal->horizontalHeader()->saveState());
    }
    GrJournal->setModel(nullptr);
    CloseTables();
}

void TFmBuch::BuildActions() {
    // Builds one command. addAction ties it to the form itself, so its shortcut works although the
    // action may sit in no visible menu, and puts it into actions(), the list IsCommandKey
    // searches for Ctrl keys that a field must not claim.
    auto add = [this](const char* name, const QString& caption, const QString& hint, const QKeySequence& key,
                      std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        if (!hint.isEmpty())
            a->setToolTip(hint.trimmed());
        a->setStatusTip(hint);
        if (!key.isEmpty())
            a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, std::move(run));
        addAction(a);
        return a;
    };
    AcOK = add("AcOK", "Ok", " Buchungseingabe abschließen ", Qt::Key_F12, [this] { PostBooking(); });
    AcCancel = add("AcCancel", "A&bbruch", " Buchung abbrechen ", Qt::Key_Escape, [this] { CancelEntry(); });
    AcClose = add("AcClose", "S&chließen", " Buchungsfenster schließen ", {}, [this] { close(); });
    AcJournal = add("AcJournal", "Journal", "In die Journalansicht wechseln", Qt::Key_F9, [this] {
        // Any special view is left first. Giving the grid the focus then does the rest: its
        // FocusIn in eventFilter turns the entry panel off and the row commands on.
        BackToJournal();
        GrJournal->setFocus();
    });
    AcKontoView = add("AcKontoView", "Konto", " In die Kontoansicht wechseln ", Qt::CTRL | Qt::Key_F2,
                      [this] { AccountView(); });
    AcBelegView = add("AcBelegView", "Belegkreis", " In die Belegkreisansicht wechseln ",
                      Qt::SHIFT | Qt::Key_F2, [this] { BelegView(); });
    AcWarenView = add("AcWarenView", "Waren", " Buchungen mit Rechnungsdatum anzeigen ",
                      Qt::SHIFT | Qt::CTRL | Qt::Key_F2, [this] { WarenView(); });
    AcFilter =
        add("AcFilter", "Filter...", " Filter setzen ", Qt::CTRL | Qt::Key_F, [this] { FilterCommand(); });
    AcPrint = add("AcPrint", "Drucken", "Gefiltertes Journal ausdrucken", {}, [this] { PrintFilter(); });
    AcPrint->setVisible(false);
    // Without a print callback from the caller the command stays disabled, also when a view makes
    // it visible.
    AcPrint->setEnabled(bool(setup_.printFilter));
    AcKorr = add("AcKorr", "Korrektur", {}, Qt::Key_Insert, [this] { StartCorrection(); });
    AcStorno = add("AcStorno", "Storno", " Buchung stornieren ", {}, [this] { ReverseCurrent(); });
    AcBack = add("AcBack", "Zurück", " Zurück zur Buchungseingabe ", {}, [this] { BackToJournal(); });
    // Stores the gross amount standing in the field as the account's proposal. It acts only from
    // the gross field, and the beep is the sole confirmation because nothing on the form changes.
    AcBetragUeb = add("AcBetragUeb", "Betrag übernehmen", {}, Qt::CTRL | Qt::Key_F8, [this] {
        if (!IsFocused(EdBBR))
            return;
        StoreProposedAmount(setup_.files.konto, entry_.row.KNR, Money::FromDouble(EdBBR->Value()));
        QApplication::beep();
    });
    // F5 repeats the previous gross in the gross field. In a text field for which a previous text
    // exists it passes on to the F7 command, so one key repeats the value of either kind of field;
    // a zero or empty default does nothing.
    AcVorBetrag = add("AcVorBetrag", "Vorbetrag", {}, Qt::Key_F5, [this] {
        if (IsFocused(EdBBR) && !defaults_.BBR.IsZero()) {
            entry_.SetGross(defaults_.BBR, false);
            ShowEntry();
            EdBBR->selectAll();
        } else if ((IsFocused(EdBTE) && !defaults_.BTE.isEmpty()) ||
                   (IsFocused(EdBTE_2) && !defaults_.BTE_2.isEmpty())) {
            AcVorText->trigger();
        }
    });
    AcVorText = add("AcVorText", "Text von Vorbuchung", {}, Qt::Key_F7, [this] {
        // setText does not raise textEdited, so the handlers of ConnectEntryFields do not see this
        // change and the row has to be set here as well. Without that the text would be shown but
        // not posted.
        if (IsFocused(EdBTE)) {
            EdBTE->setText(defaults_.BTE);
            entry_.row.BTE = defaults_.BTE;
        } else if (IsFocused(EdBTE_2)) {
            EdBTE_2->setText(defaults_.BTE_2);
            entry_.row.BTE_2 = defaults_.BTE_2;
        }
        UpdateOkEnabled();
    });
    AcNewKonto =
        add("AcNewKonto", "Neues Konto anlegen", "Neues Konto anlegen", Qt::Key_F3, [this] { NewAccount(); });
    AcSplitCancel = add("AcSplitCancel", "Splittbuchung abbrechen", {}, {}, [this] { CancelSplitEntry(); });
    AcImport = add("AcImport", "Belegkreis importieren", "Daten des Belegkreises aus Datei imxportieren",
                   Qt::CTRL | Qt::Key_I, [this] {
                       // An import gives up the entry row, which during a correction is an
                       // existing booking, so it is refused until the correction has ended.
                       if (InCorrection()) {
                           ui::ShowErrorBox("Die Buchungseingabe ist nicht in der Buchungserfassung");
                           return;
                       }
                       ImportCommand();
                   });
    AcExport = add("AcExport", "Belegkreis exportieren", "Daten des Belegkreises in Datei exportieren",
                   Qt::CTRL | Qt::Key_E, [this] {
                       if (entry_.SplitActive) {
                           ui::ShowErrorBox("Splittbuchung vorher abschließen");
                           return;
                       }
                       ExportCommand();
                   });
    AcOBV = add("AcOBV", "Import OBV-Betrag", {}, {}, [this] { DepreciationCommand(); });
    // Stays off except while the gross field has the focus; eventFilter switches it on FocusIn and
    // FocusOut.
    AcOBV->setEnabled(false);
    AcSaldo = add("AcSaldo", "Saldo", {}, Qt::CTRL | Qt::Key_S, [this] { OpenSaldo(); });
    AcTabStop = add("AcTabStop", "Tabsto&p auf 2. Textzeile", {}, {}, [this] { ToggleTabStopOption(); });
    AcTabStop->setCheckable(true);

    // The same actions as in the toolbar and on the keys, so their enabled state needs no care
    // here: EnableEntry and UpdateStatus have already set it.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu menu(this);
        menu.addActions({AcJournal, AcKontoView, AcBelegView, AcWarenView, AcFilter});
        menu.addSeparator();
        menu.addActions({AcBetragUeb, AcVorText, AcKorr, AcStorno, AcSplitCancel, AcTabStop, AcOBV});
        menu.addSeparator();
        menu.addSeparator();
        menu.addAction(AcNewKonto);
        menu.addSeparator();
        menu.addAction(AcBack);
        menu.addSeparator();
        menu.addActions({AcExport, AcImport});
        menu.exec(mapToGlobal(pos));
    });
}

void TFmBuch::BuildControls() {
    // The order matters. The tab chain needs all groups and the buttons to exist, and the field
    // signals are connected last because filling a combo box selects its first item, which would
    // otherwise be taken for the user's choice.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);
    root->setSpacing(3);
    BuildToolbar(root);
    BuildJournal(root);
    BuildEntryPanel(root);
    BuildStatusBar(root);
    ChainEntryControls();
    ConnectEntryFields();
}

// The toolbar with the correction mark and, on the right, the panel naming the journal row's account.
void TFmBuch::BuildToolbar(QBoxLayout* root) {
    auto* top = new QHBoxLayout;
    TbTools = new QToolBar(this);
    TbTools->setObjectName("TbTools");
    TbTools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    TbTools->addActions(
        {AcJournal, AcKontoView, AcBelegView, AcWarenView, AcFilter, AcPrint, AcKorr, AcStorno, AcBack});
    top->addWidget(TbTools);
    PnKorr = MakeLabel(this, "PnKorr", QStringLiteral("Korrekturbuchung"));
    PnKorr->setStyleSheet("QLabel { background: red; color: white; font-weight: bold; padding: 2px 8px; }");
    // Shown by StartCorrection and hidden again by NewEntryRow, which is also the way a correction
    // is given up.
    PnKorr->hide();
    top->addWidget(PnKorr);
    top->addStretch();
    PnKontoInfo = MakeLabel(this, "PnKontoInfo", {});
    PnKontoInfo->setFrameShape(QFrame::StyledPanel);
    PnKontoInfo->setMinimumWidth(260);
    top->addWidget(PnKontoInfo);
    root->addLayout(top);
}

// The journal's pages (the grid, or the note that there is no booking) with the views' controls below.
void TFmBuch::BuildJournal(QBoxLayout* root) {
    // UpdateStatus picks the page from the number of journal records, so an empty year shows the
    // note instead of an empty grid.
    PcJournal = new QStackedWidget(this);
    PcJournal->setObjectName("PcJournal");
    GrJournal = new QTableView(PcJournal);
    GrJournal->setObjectName("GrJournal");
    GrJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrJournal->setSelectionMode(QAbstractItemView::SingleSelection);
    GrJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrJournal->setAlternatingRowColors(true);
    GrJournal->verticalHeader()->setDefaultSectionSize(20);
    GrJournal->verticalHeader()->hide();
    // The grid's focus changes and keys are handled in eventFilter; without the filter the entry
    // panel would stay active beside the journal.
    GrJournal->installEventFilter(this);
    // the journal is entered by its keys and commands; Tab stays in the entry panel, which the journal
    // disables while it has the focus
    GrJournal->setFocusPolicy(Qt::ClickFocus);
    PnNoBookings = MakeLabel(PcJournal, "PnNoBookings", QStringLiteral("Keine Buchungen vorhanden"));
    PnNoBookings->setAlignment(Qt::AlignCenter);
    PnNoBookings->setStyleSheet("QLabel { color: red; font-size: 16pt; font-weight: bold; }");
    PcJournal->addWidget(GrJournal);
    PcJournal->addWidget(PnNoBookings);
    root->addWidget(PcJournal, 1);
    BuildViewControls(root);
    connect(GrJournal, &QTableView::doubleClicked, this, [this] { StartCorrection(); });
}

// The entry panel: the four groups left to right, the buttons below the booking group.
void TFmBuch::BuildEntryPanel(QBoxLayout* root) {
    auto* entry = new QHBoxLayout;
    entry->setSpacing(4);
    BuildBelegGroup();
    BuildKontoGroup();
    BuildBelegDatGroup();
    BuildBuchungGroup();
    entry->addWidget(GbBeleg, 2);
    entry->addWidget(GbKonto, 3);
    entry->addWidget(GbBelegDat, 2);
    FrBTN = new TFrBTN2(this);
    FrBTN->setObjectName("FrBTN");
    FrBTN->setFixedHeight(34);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(GbBuchung, 1);
    right->addWidget(FrBTN);
    entry->addLayout(right, 6);
    root->addLayout(entry);

    connect(FrBTN->BnOK(), &QPushButton::clicked, AcOK, &QAction::trigger);
    connect(FrBTN->BnBrk(), &QPushButton::clicked, AcCancel, &QAction::trigger);
    connect(FrBTN->BnCls(), &QPushButton::clicked, AcClose, &QAction::trigger);
    FrBTN->BnOK()->setToolTip(AcOK->toolTip());
    FrBTN->BnBrk()->setToolTip(AcCancel->toolTip());
    FrBTN->BnCls()->setToolTip(AcClose->toolTip());
    // A push button in a dialog is autoDefault by itself and is then pressed by Enter. In this
    // form Enter moves from field to field and must not set off a command.
    FrBTN->BnOK()->setAutoDefault(false);
    FrBTN->BnBrk()->setAutoDefault(false);
    FrBTN->BnCls()->setAutoDefault(false);
}

void TFmBuch::BuildBelegGroup() {
    GbBeleg = new QGroupBox(QStringLiteral(" B&elegkreis "), this);
    GbBeleg->setObjectName("GbBeleg");
    auto* g = new QGridLayout(GbBeleg);
    // a lookup box: closed it shows the type, open its code, name and balance
    CbBBA = new QComboBox(GbBeleg);
    CbBBA->setObjectName("CbBBA");
    CbBBA->setToolTip(QStringLiteral(" Auswahl des Belegkreises "));
    auto* types = new QStandardItemModel(0, 3, CbBBA);
    types->setHorizontalHeaderLabels(
        {QStringLiteral("Art"), QStringLiteral("Bezeichnung Belegkreis"), QStringLiteral("Saldo")});
    CbBBA->setModel(types);
    auto* list = new QTableView(CbBBA);
    list->setObjectName("GrBBA");
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(false);
    list->verticalHeader()->hide();
    CbBBA->setView(list);
    CbBBA->setModelColumn(0);
    CbBBA->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    LbABE = MakeLabel(GbBeleg, "LbABE", {});
    LbABE->setWordWrap(true);
    PnSplit = MakeLabel(GbBeleg, "PnSplit", QStringLiteral("SPLITTBUCHUNG"));
    PnSplit->setToolTip(QStringLiteral("mit Mausklick Splittbuchung abbrechen"));
    PnSplit->setWordWrap(true);
    PnSplit->hide();
    // A label has no click signal; eventFilter turns a mouse press on it into the command that
    // cancels the split.
    PnSplit->installEventFilter(this);
    LbSaldo = MakeLabel(GbBeleg, "LbSaldo", QStringLiteral("Saldo"));
    EdSaldo = new QLineEdit(GbBeleg);
    EdSaldo->setObjectName("EdSaldo");
    EdSaldo->setReadOnly(true);
    EdSaldo->setAlignment(Qt::AlignRight);
    EdSaldo->setToolTip(QStringLiteral(" Doppelclick Eingabe für Saldenberechnung "));
    SetTabStop(EdSaldo, false); // only shown; its dialog opens by double-click or Ctrl+S
    EdSaldo->installEventFilter(this);
    g->addWidget(CbBBA, 0, 0, Qt::AlignLeft);
    g->addWidget(LbABE, 1, 0);
    // Same cell as the type's name above. ShowSplitPanel shows one and hides the other, depending
    // on whether an amount is open.
    g->addWidget(PnSplit, 1, 0);
    g->addWidget(LbSaldo, 2, 0);
    g->addWidget(EdSaldo, 3, 0);
    g->setRowStretch(4, 1);
}

void TFmBuch::BuildKontoGroup() {
    GbKonto = new QGroupBox(QStringLiteral(" &Konto "), this);
    GbKonto->setObjectName("GbKonto");
    auto* g = new QGridLayout(GbKonto);
    EdKNR = new TBtnEdit(GbKonto);
    EdKNR->setObjectName("EdKNR");
    EdKNR->setToolTip(QStringLiteral(" Kontonummer 1 bis 9999 \r oder Buchstaben ").replace('\r', '\n'));
    EdKNR->setMaxLength(10);
    EdKNR->Button()->setObjectName("BnKNRList");
    EdKNR->SetHintBtn(QStringLiteral("Kontenliste"));
    connect(EdKNR, &TBtnEdit::BtnClicked, this, [this] {
        // the list belongs to the account field: a click from elsewhere enters it first
        if (!GbKonto->isEnabled())
            return;
        if (!IsFocused(EdKNR))
            EdKNR->setFocus(Qt::MouseFocusReason);
        // Asked again on purpose: leaving the previous field may have refused its value and pulled
        // the focus back, as LeaveField does for a rate or an invoice date. The list then stays
        // closed.
        if (IsFocused(EdKNR))
            AccountList(false);
    });
    auto* bnNew = new QPushButton(QStringLiteral("+"), GbKonto);
    bnNew->setObjectName("BnNewKonto");
    bnNew->setToolTip(QStringLiteral("Neues Konto anlegen"));
    bnNew->setFixedWidth(24);
    // NoFocus keeps the account field focused during the click, and NewAccount works only while
    // that field has the focus.
    bnNew->setFocusPolicy(Qt::NoFocus);
    connect(bnNew, &QPushButton::clicked, this, [this] {
        // like the list button: a click from elsewhere enters the account field first
        if (GbKonto->isEnabled() && !IsFocused(EdKNR))
            EdKNR->setFocus(Qt::MouseFocusReason);
        AcNewKonto->trigger();
    });
    LbKBE = MakeLabel(GbKonto, "LbKBE", {});
    LbKBE->setWordWrap(true);
    LbKSum = MakeLabel(GbKonto, "LbKSum", {});
    LbKSum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbKSumCap = MakeLabel(GbKonto, "LbKSumCap", QStringLiteral("netto"));
    LbKSumCap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbKMS = MakeLabel(GbKonto, "LbKMS", {});
    LbKMS->setWordWrap(true);
    LbKMS->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CbBSZ = new QComboBox(GbKonto);
    CbBSZ->setObjectName("CbBSZ");
    // Items are added in the order of UStSchlLetters, so an item's index is also the index of its
    // letter. ShowEntry and the choice handler convert both ways by this position; sorting or
    // inserting items would book the wrong tax kind.
    for (QChar kind : UStSchlLetters)
        CbBSZ->addItem(GetUStSchlName(kind));
    CbBSZ->setToolTip(QStringLiteral(" Steuerarten für Ausgaben und Investitionen wählen "));
    LbBSZ = MakeLabel(GbKonto, "LbBSZ", QStringLiteral("S&teuerart"), CbBSZ);
    // the account with its buttons; name, total and its caption below; the VAT-code text in the place of
    // the tax-kind box, which only expense accounts show
    g->addWidget(EdKNR, 0, 0);
    g->addWidget(bnNew, 0, 1);
    g->addWidget(LbKBE, 1, 0, 1, 2);
    g->addWidget(LbKSum, 2, 0, 1, 2);
    g->addWidget(LbKSumCap, 3, 0, 1, 2);
    g->addWidget(LbKMS, 4, 0, 2, 2);
    g->addWidget(LbBSZ, 4, 0, 1, 2);
    g->addWidget(CbBSZ, 5, 0, 1, 2);
    g->setRowStretch(6, 1);
}

void TFmBuch::BuildBelegDatGroup() {
    GbBelegDat = new QGroupBox(QStringLiteral(" Beleg "), this);
    GbBelegDat->setObjectName("GbBelegDat");
    auto* g = new QGridLayout(GbBelegDat);
    EdBDA = new QDateEdit(GbBelegDat);
    EdBDA->setObjectName("EdBDA");
    EdBDA->setDisplayFormat("dd.MM.yyyy");
    AttachDateTyping(EdBDA);
    EdBDA->installEventFilter(this);
    LbWeekday = MakeLabel(GbBelegDat, "LbWeekday", {});
    EdBBN = new TClrEdit(GbBelegDat);
    EdBBN->setObjectName("EdBBN");
    EdBBN->setMaxLength(4);
    EdBBN->setAlignment(Qt::AlignRight);
    QFont f = EdBBN->font();
    f.setBold(true);
    EdBBN->setFont(f);
    // four digits, also in italics, with room for the cursor
    f.setItalic(true);
    EdBBN->setMaximumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("99999")) + 16);
    CkbACO = new QCheckBox(QStringLiteral("Zä&hl."), GbBelegDat);
    CkbACO->setObjectName("CkbACO");
    // Without focus of its own the box can be clicked while a field is being filled, and that
    // field is not left and checked.
    CkbACO->setFocusPolicy(Qt::NoFocus);
    EdBBD = new QDateEdit(GbBelegDat);
    EdBBD->setObjectName("EdBBD");
    EdBBD->setDisplayFormat("dd.MM.yyyy");
    // The minimum date stands for "no date": a date edit shows its special text at the minimum,
    // here a blank, since an empty string would switch the feature off. ShowEntry sets this date
    // for an invalid BBD, and LeaveField passes it to the entry so it can tell an empty field from
    // a typed date.
    EdBBD->setMinimumDate(QDate(1950, 12, 30));
    EdBBD->setSpecialValueText(QStringLiteral(" "));
    AttachDateTyping(EdBBD);
    g->addWidget(MakeLabel(GbBelegDat, "LbBDA", QStringLiteral("Beleg&datum"), EdBDA), 0, 0, 1, 2);
    g->addWidget(EdBDA, 1, 0, 1, 2);
    g->addWidget(LbWeekday, 2, 0, 1, 2);
    LbBBN = MakeLabel(GbBelegDat, "LbBBN", QStringLiteral("Belegnu&mmer"), EdBBN);
    g->addWidget(LbBBN, 3, 0, 1, 2);
    g->addWidget(EdBBN, 4, 0);
    g->addWidget(CkbACO, 4, 1);
    LbBBD = MakeLabel(GbBelegDat, "LbBBD", QStringLiteral("&Rechnungs-Datum"), EdBBD);
    g->addWidget(LbBBD, 5, 0, 1, 2);
    g->addWidget(EdBBD, 6, 0, 1, 2);
    g->setRowStretch(7, 1);
}

void TFmBuch::BuildBuchungGroup() {
    GbBuchung = new QGroupBox(QStringLiteral(" Buchung "), this);
    GbBuchung->setObjectName("GbBuchung");
    auto* g = new QGridLayout(GbBuchung);
    EdBMO = new QSpinBox(GbBuchung);
    EdBMO->setObjectName("EdBMO");
    EdBMO->setRange(1, 12);
    CbBMM = new QComboBox(GbBuchung);
    CbBMM->setObjectName("CbBMM");
    // The position counts: index 0 is income and 1 expense, both in the choice handler and where
    // ShowEntry sets the index from BMM.
    CbBMM->addItems({QStringLiteral("EINNAHMEN"), QStringLiteral("AUSGABEN")});
    EdPROZ = MakeAmount(GbBuchung, "EdPROZ");
    EdPROZ->setToolTip(QStringLiteral(" Größtmöglicher Wert =      20,00 "));
    EdBNE = MakeAmount(GbBuchung, "EdBNE");
    EdBST = MakeAmount(GbBuchung, "EdBST");
    EdBBR = MakeAmount(GbBuchung, "EdBBR");
    EdBBR->setToolTip(
        QStringLiteral(" Bruttobetrag muss ungleich NULL sein \n mit [Umsch]+[Tab] zurück zu netto "));
    EdBST_1 = MakeAmount(GbBuchung, "EdBST_1");
    // amounts up to millions and rates up to 100 show whole
    for (TSpinDblEdit* amount : {EdBNE, EdBST, EdBBR, EdBST_1})
        amount->setMinimumWidth(amount->WidthForText(QStringLiteral("-9.999.999,99")));
    EdPROZ->setMinimumWidth(EdPROZ->WidthForText(QStringLiteral("100,00")));
    EdUID = new TClrEdit(GbBuchung);
    EdUID->setObjectName("EdUID");
    EdUID->setMaxLength(14);
    EdUID->setToolTip(QStringLiteral(" Eingabe UID mindestens 10 Zeichen "));
    EdBTE = new TClrEdit(GbBuchung);
    EdBTE->setObjectName("EdBTE");
    // A text of 22 characters survives a reversal whole: ReversedText pads it to 25 places and
    // adds the five of " *STO", which makes exactly the 30 it cuts to.
    EdBTE->setMaxLength(22);
    EdBTE->setToolTip(QStringLiteral("Texteingabe max. 22 Zeichen (erforderlich)\n") +
                      QString(kTextHint).replace("\r\n", "\n"));
    EdBTE_2 = new TClrEdit(GbBuchung);
    EdBTE_2->setObjectName("EdBTE_2");
    EdBTE_2->setMaxLength(22);
    EdBTE_2->setToolTip(QString(kTextHint).replace("\r\n", "\n"));
    PnEIN = MakeLabel(GbBuchung, "PnEIN", QStringLiteral("EINNAHMEN"));
    PnAUS = MakeLabel(GbBuchung, "PnAUS", QStringLiteral("AUSGABEN"));
    PnEIN->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    PnAUS->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    LbBMO = MakeLabel(GbBuchung, "LbBMO", QStringLiteral("&USt-Monat"), EdBMO);
    LbBMM = MakeLabel(GbBuchung, "LbBMM", QStringLiteral("&in "), CbBMM);
    // it names the booking type: a long name must not widen the form
    LbBMM->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LbPROZ = MakeLabel(GbBuchung, "LbPROZ", QStringLiteral("&%"), EdPROZ);
    LbBNE = MakeLabel(GbBuchung, "LbBNE", QStringLiteral("&netto"), EdBNE);
    LbBST = MakeLabel(GbBuchung, "LbBST", QStringLiteral("&Steuer"), EdBST);
    LbBBR = MakeLabel(GbBuchung, "LbBBR", QStringLiteral("brutt&o"), EdBBR);
    LbBST_1 = MakeLabel(GbBuchung, "LbBST_1", QStringLiteral("&Vorsteuer"), EdBST_1);
    LbUID = MakeLabel(GbBuchung, "LbUID", QStringLiteral("U&ID-Nummer"), EdUID);
    auto* lbBTE = MakeLabel(GbBuchung, "LbBTE", QStringLiteral("Text &1. Zeile"), EdBTE);
    auto* lbBTE_2 = MakeLabel(GbBuchung, "LbBTE_2", QStringLiteral("Text &2. Zeile"), EdBTE_2);
    // Read left to right, line by line, in the order of entry: VAT month (or direction) and rate; net
    // (or input VAT, or UID, which take its place); tax and gross; the two text lines; the direction.
    g->addWidget(LbBMO, 0, 0);
    g->addWidget(EdBMO, 0, 1, Qt::AlignLeft);
    g->addWidget(LbBMM, 0, 0);
    g->addWidget(CbBMM, 0, 1);
    g->addWidget(LbPROZ, 0, 2);
    g->addWidget(EdPROZ, 0, 3);
    g->addWidget(LbBNE, 1, 0);
    g->addWidget(EdBNE, 1, 1);
    g->addWidget(LbBST_1, 1, 0);
    g->addWidget(EdBST_1, 1, 1);
    g->addWidget(LbUID, 1, 0);
    g->addWidget(EdUID, 1, 1, 1, 3);
    g->addWidget(LbBST, 2, 0);
    g->addWidget(EdBST, 2, 1);
    g->addWidget(LbBBR, 2, 2);
    g->addWidget(EdBBR, 2, 3);
    g->addWidget(lbBTE, 3, 0);
    g->addWidget(EdBTE, 3, 1, 1, 3);
    g->addWidget(lbBTE_2, 4, 0);
    g->addWidget(EdBTE_2, 4, 1, 1, 3);
    g->addWidget(PnEIN, 5, 0, 1, 4);
    g->addWidget(PnAUS, 5, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    g->setRowStretch(6, 1);
}

// The left panel counts the bookings, the middle one repeats the count while a filter is set, and
// the right one names the three open table files. UpdateStatus fills the first two, OpenTables the
// third.
void TFmBuch::BuildStatusBar(QBoxLayout* root) {
    SbStatus = new QStatusBar(this);
    SbStatus->setObjectName("SbStatus");
    SbStatus->setSizeGripEnabled(false);
    LbStatus1 = MakeLabel(SbStatus, "LbStatus1", {});
    LbStatus2 = MakeLabel(SbStatus, "LbStatus2", {});
    LbStatus3 = MakeLabel(SbStatus, "LbStatus3", {});
    LbStatus1->setAlignment(Qt::AlignCenter);
    LbStatus2->setAlignment(Qt::AlignCenter);
    LbStatus3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbStatus1->setMinimumWidth(150);
    LbStatus2->setMinimumWidth(150);
    SbStatus->addWidget(LbStatus1);
    SbStatus->addWidget(LbStatus2);
    SbStatus->addWidget(LbStatus3, 1);
    root->addWidget(SbStatus);
}

// The entry panel's keys, amount edits, tab stops and tab order.
void TFmBuch::ChainEntryControls() {
    // every input control of the entry panel
    for (QWidget* w :
         std::initializer_list<QWidget*>{CbBBA, EdKNR, CbBSZ, EdBDA, EdBBN, EdBBD, EdBMO, CbBMM, EdPROZ,
                                         EdBNE, EdBST, EdBBR, EdBST_1, EdUID, EdBTE, EdBTE_2})
        w->installEventFilter(this);
    // valueChanged fires for typing and for SetValue alike. AmountEdited sorts this out by
    // syncing_ and by the focus, so only the field being edited reaches the entry.
    for (TSpinDblEdit* s : {EdPROZ, EdBNE, EdBST, EdBBR, EdBST_1})
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, s] { AmountEdited(s); });
    // Net, tax and input VAT join the Tab chain once the gross field is entered and drop out when
    // the booking group is left; eventFilter does both.
    SetTabStop(EdBNE, false);
    SetTabStop(EdBST, false);
    SetTabStop(EdBST_1, false);
    SetTabStop(CbBBA, false);
    // the entry panel left to right, group by group, then the buttons
    const QList<QWidget*> order{
        CbBBA, EdSaldo, EdKNR, CbBSZ,   EdBDA, EdBBN, EdBBD,   EdBMO,         CbBMM,          EdPROZ,
        EdBNE, EdBST,   EdBBR, EdBST_1, EdUID, EdBTE, EdBTE_2, FrBTN->BnOK(), FrBTN->BnBrk(), FrBTN->BnCls()};
    // setTabOrder links just two widgets, so the chain has to be built pair by pair from front to
    // back. A new input control belongs into the list at its place, or Tab would reach it out of
    // order.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // the mnemonics of " B&elegkreis " and " &Konto " lead to the group's choice, also when it is no tab stop
    GbBeleg->installEventFilter(this);
    GbKonto->installEventFilter(this);
}

// What typing and choosing in the entry panel's fields does to the entry model.
void TFmBuch::ConnectEntryFields() {
    // Line edits report through textEdited, which fires for typing but not for setText, so these
    // handlers need no syncing_ test. Date, number and combo box signals below also fire for set
    // values and therefore ask syncing_ first.
    connect(EdBTE, &QLineEdit::textEdited, this, [this](const QString& t) {
        entry_.row.BTE = t;
        UpdateOkEnabled();
    });
    connect(EdBTE_2, &QLineEdit::textEdited, this, [this](const QString& t) { entry_.row.BTE_2 = t; });
    connect(EdUID, &QLineEdit::textEdited, this, [this](const QString& t) {
        entry_.row.UID = t.toUpper();
        UpdateOkEnabled();
    });
    connect(EdBBN, &QLineEdit::textEdited, this, [this](const QString& t) { entry_.row.BBN = t; });
    connect(EdKNR, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText puts the cursor at the end, so its position is kept across the conversion to
        // capitals. The entry is not touched here: a half-typed number is no account, and
        // AccountTyped takes it when it is complete.
        const int pos = EdKNR->cursorPosition();
        EdKNR->setText(t.toUpper());
        EdKNR->setCursorPosition(pos);
    });
    connect(EdBDA, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        LbWeekday->setText(WeekdayText(d));
        // The weekday above follows every change of date, including those ShowEntry makes; the
        // entry is told only of the user's own.
        if (syncing_)
            return;
        entry_.DateTyped(d);
    });
    connect(EdBMO, &QSpinBox::valueChanged, this, [this](int m) {
        if (!syncing_)
            entry_.SetVatMonth(m);
    });
    connect(CbBMM, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (syncing_ || i < 0)
            return;
        entry_.SetDirection(i == 0 ? kBmmIncome : kBmmExpense);
        ShowEntry();
    });
    connect(CbBSZ, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (syncing_ || i < 0)
            return;
        entry_.SetTaxKind(UStSchlLetters.at(i));
        ShowEntry();
    });
    connect(CbBBA, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!syncing_)
            BelegTypeChosen(i);
    });
    // clicked fires for the user's click and not for setChecked, so showing another booking type
    // does not write its counter flag. The click is written to the type's record at once,
    // independent of whether the booking is posted.
    connect(CkbACO, &QCheckBox::clicked, this, [this](bool on) {
        SqlUpdateFile(setup_.files.beleg, QStringLiteral("ACO = %1").arg(on ? "True" : "False"),
                      QStringLiteral("(bba = %1)").arg(SqlQuote(entry_.row.BBA)));
        CkbACO->setToolTip(on ? QStringLiteral(" mit Mausklick Belegzähler aus ")
                              : QStringLiteral(" mit Mausklick Belegzähler ein "));
    });
}

// ---- tables

bool TFmBuch::OpenTables() {
    // Reads the types and the accounts first, refuses the year when one of them is missing, and
    // only then opens the journal and binds the grid to it. Answers false after its own message;
    // table errors leave as exceptions for the constructor.
    const TYearFiles& f = setup_.files;
    auto require = [](const QString& file) { return RequireYearTable(file); };
    QString panel3 = QFileInfo(require(f.beleg)).fileName();
    RepairMarkedYear(f); // sums a killed writer left unwritten, before anything shows them
    int belegCount = 0;
    {
        db::Table beleg(require(f.beleg));
        beleg.SetIndexField("BBA");
        beleg.Open(db::OpenMode::Shared, true);
        // The type "AA" is kept out of the choice, and so out of belegCodes_ and its count.
        beleg.SetFilter([](const db::RecordView& r) { return r.Value("BBA").toString().trimmed() != "AA"; });
        belegCodes_.clear();
        // filling the choice chooses nothing: the entry row takes its type when it is made
        const QSignalBlocker quiet(CbBBA);
        CbBBA->clear();
        for (beleg.First(); !beleg.Eof(); beleg.Next()) {
            // belegCodes_ and the rows of the box grow together: index i means the same type in
            // both. BelegTypeChosen and ShowBelegType rely on this, so neither may be sorted or
            // filtered alone.
            belegCodes_ << beleg.AsString("BBA").trimmed();
            SetBelegItem(int(belegCodes_.size()) - 1, belegCodes_.last(), beleg.AsString("ABE_LANG"),
                         beleg.AsMoney("ABR"));
        }
        FitBelegList();
        belegCount = int(belegCodes_.size());
    }
    QString note;
    if (belegCount == 0)
        note = QStringLiteral("KEIN Belegkreis angelegt!");
    panel3 += " / " + QFileInfo(require(f.konto)).fileName();
    LoadLookups();
    const int kontoCount = int(accountNames_.size());
    if (kontoCount == 0)
        note = QStringLiteral("KEIN Konten angelegt!");
    // The last matching note wins. No types and 3 accounts gives the combined text, no types and
    // 40 accounts the one about the types. With types present, even a single account is enough to
    // open the form.
    if (belegCount == 0 && kontoCount < 5)
        note = QStringLiteral("KEIN Konten angelegt und\r\nKEIN Belegkreis angelegt!");
    if (!note.isEmpty()) {
        ui::ShowErrorBox(note);
        CloseTables();
        return false;
    }
    journal_ = std::make_unique<db::Table>(require(f.buch));
    journal_->Open();
    panel3 += " / " + QFileInfo(journal_->path()).fileName();
    LbStatus3->setText(panel3);
    // The model works on *journal_ without owning it, so the table has to live longer than the
    // model; CloseTables takes them down in that order.
    journalModel_ = new TJournalModel(*journal_, this);
    journalModel_->SetAccountNames(accountNames_);
    GrJournal->setModel(journalModel_);
    journalModel_->Reload();
    SetupJournalColumns();
    GrJournal->horizontalHeader()->setSectionsMovable(true);
    // Comes after the model and the default columns are set, since a header state can only be
    // restored onto existing sections and would be overwritten by a later set-up.
    if (!GridLayoutFile().isEmpty() && QFileInfo::exists(GridLayoutFile())) {
        // the user's column order and widths of the last session
        QSettings layout(GridLayoutFile(), QSettings::IniFormat);
        GrJournal->horizontalHeader()->restoreState(layout.value("GrJournal/Header").toByteArray());
    }
    // setModel gives the grid a new selection model, so this connection has to follow it; made
    // earlier it would hang on the replaced one and the account panel would stay empty.
    connect(GrJournal->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                const QString knr = journalModel_->FieldValue(current.row(), "KNR").toString();
                PnKontoInfo->setText(QStringLiteral(" %1   %2")
                                         .arg(accountNames_.value(knr),
                                              journalModel_->FieldValue(current.row(), "BART").toString()));
            });

    setWindowTitle(QStringLiteral("Buchungserfassung von %1 - %2 [%3] (%4)")
                       .arg(DayText(f.firstDay), DayText(f.lastDay), setup_.clientLabel, setup_.currency));
    // Sets the year in the entry first, because the range and tooltip of the date field below are
    // taken from the entry's first and last date.
    entry_.SetFiscalYear(f.firstDay, f.lastDay);
    EdBDA->setDateRange(entry_.FirstDate(), entry_.LastDate());
    EdBDA->setToolTip(
        QStringLiteral(" Datum von %1 - %2 \n (Eingabe erforderlich) \n mit + und - weiterzählen ")
            .arg(DayText(entry_.FirstDate()), DayText(entry_.LastDate())));
    EnableEntry(true);
    return true;
}

// May run more than once, after a failed opening and again in the destructor, so each step bears
// pointers already cleared. The grid lets go of the model, the model is deleted, and the table it
// reads goes last.
void TFmBuch::CloseTables() {
    if (LbStatus3)
        LbStatus3->clear();
    if (GrJournal)
        GrJournal->setModel(nullptr);
    delete journalModel_;
    journalModel_ = nullptr;
    journal_.reset();
}

// An empty result means that no layout is kept, and the callers then neither read nor save one.
// The file name is appended directly, so ParamDir has to end with a separator.
QString TFmBuch::GridLayoutFile() {
    return PathRec.ParamDir.isEmpty() || !QFileInfo(PathRec.ParamDir).isDir()
               ? QString()
               : PathRec.ParamDir + "FmBuch.GRD";
}

// Reads the account names anew after whatever may have changed the accounts: a posting, a
// cancelled split, a reversal or the account editor. OpenTables calls it before the journal model
// exists, hence the test.
void TFmBuch::LoadLookups() {
    accountNames_.clear();
    db::Table konto(sys::FindPathNoCase(setup_.files.konto));
    konto.Open(db::OpenMode::Shared, true);
    for (konto.First(); !konto.Eof(); konto.Next())
        accountNames_.insert(konto.AsString("KNR"), konto.AsString("KBE").trimmed());
    if (journalModel_)
        journalModel_->SetAccountNames(accountNames_);
}

// Lists the journal again. With reread the table is refreshed and a filter that is set is
// evaluated again; without it the rows just read are reused. toLast moves to the last row, where a
// new booking appears.
void TFmBuch::ReloadJournal(bool toLast, bool reread) {
    if (!journal_)
        return;
    if (reread)
        journal_->Refresh();
    if (reread && filterResult_) {
        // a filter result shows what a correction or reversal has just written
        filterResult_ = FindFilterRows(filterFile_, filterColumns_, filterSql_);
        // The model only borrows the result, which filterResult_ owns. After each new search it
        // has to be handed the new pointer, because the assignment above has released the old
        // result.
        journalModel_->ShowFilter(filterResult_.get());
    }
    journalModel_->Reload();
    if (filterResult_) {
        SumShownRows();
        RefreshFooter();
    }
    if (toLast && journalModel_->rowCount() > 0) {
        const QModelIndex last = journalModel_->index(journalModel_->rowCount() - 1, 0);
        GrJournal->setCurrentIndex(last);
        GrJournal->scrollTo(last);
    }
    UpdateStatus();
}

void TFmBuch::UpdateStatus() {
    if (!journal_)
        return;
    const int rows = journal_->RecordCount();
    PcJournal->setCurrentWidget(rows > 0 ? static_cast<QWidget*>(GrJournal) : PnNoBookings);
    LbStatus1->setText(rows == 1 ? QStringLiteral("1 Buchung")
                                 : txt::Format("%.0n Buchungen", {double(rows)}));
    LbStatus2->setText(filterCondition_.isEmpty() ? QString()
                                                  : txt::Format("%.0n Buchung(en)", {double(rows)}));
    // While the grid has the focus these commands keep the state EnableEntry gave them; otherwise
    // they follow the number of rows, which may have changed from or to zero.
    if (!GrJournal->hasFocus())
        for (QAction* a : {AcJournal, AcKontoView, AcBelegView, AcWarenView})
            a->setEnabled(rows > 0 && !InCorrection());
}

// 1 and 2 name the first two panels; any other number answers the third.
QString TFmBuch::StatusText(int panel) const {
    return panel == 1 ? LbStatus1->text() : panel == 2 ? LbStatus2->text() : LbStatus3->text();
}

// Switches between work on the entry row (on) and in the journal (off). Correction and reversal
// are available only off, the changes of view only on, and both need at least one row. During a
// correction all of them are disabled, whatever is passed, so that the row being changed cannot be
// exchanged underneath.
void TFmBuch::EnableEntry(bool on) {
    for (QGroupBox* g : {GbBeleg, GbKonto, GbBelegDat, GbBuchung})
        g->setEnabled(on);
    AcCancel->setEnabled(on);
    const bool rows = journal_ && journal_->RecordCount() > 0;
    if (InCorrection()) {
        for (QAction* a : {AcKorr, AcStorno, AcJournal, AcKontoView, AcBelegView, AcWarenView})
            a->setEnabled(false);
    } else {
        EdKNR->setEnabled(true);
        // correction and reversal belong to the journal's rows: off while the entry row is worked on
        AcKorr->setEnabled(rows && !on);
        AcStorno->setEnabled(rows && !on);
        for (QAction* a : {AcJournal, AcKontoView, AcBelegView, AcWarenView})
            a->setEnabled(on && rows);
    }
    AcFilter->setEnabled(on);
    // A split part keeps its head's booking type, and with a single type there is nothing to
    // choose.
    CbBBA->setEnabled(on && belegCodes_.size() > 1 && entry_.row.BM1 != kBm1SplitPart);
    AcSaldo->setEnabled(on);
    UpdateOkEnabled();
}

// Does nothing for a hidden control or while the journal has the focus. A disabled control cannot
// take the focus, so the focus moves on by one tab stop instead; next asks for the same step on
// purpose.
void TFmBuch::FocusInput(QWidget* control, bool next) {
    if (!control || !control->isVisible() || GrJournal->hasFocus())
        return;
    if (!control->isEnabled() || next) {
        control->setFocus();
        focusNextChild();
    } else {
        control->setFocus();
    }
}

void TFmBuch::ApplyTabStopOption() {
    SetTabStop(EdBTE_2, AcTabStop->isChecked());
    const int dpi = screen() ? int(screen()->logicalDotsPerInch()) : 96;
    const bool two = AcTabStop->isChecked();
    // Rows are 20 high for one text line and 30 for two, or 23 and 35 above 96 dpi. The height and
    // the model's two-line text have to change together, or the second line would be cut off.
    GrJournal->verticalHeader()->setDefaultSectionSize(two ? (dpi > 96 ? 35 : 30) : (dpi > 96 ? 23 : 20));
    if (journalModel_)
        journalModel_->SetTwoLineText(two);
}

void TFmBuch::ToggleTabStopOption() {
    // triggered arrives after the action has flipped its check mark, so this is already the new
    // state.
    const bool on = AcTabStop->isChecked();
    if (setup_.mand) {
        setup_.mand->FM0 = on;
        if (!on && !setup_.mandFile.isEmpty())
            SqlUpdateFile(setup_.mandFile, QStringLiteral("(FM0 = False)"),
                          QStringLiteral("(fnr = %1)").arg(SqlQuote(setup_.mand->FNR)));
    }
    ApplyTabStopOption();
}

// Any text other than "E" or "A", such as the empty one for an unknown account, hides both
// captions. They share one place, so at most one may show.
void TFmBuch::ShowDirection(const QString& bmm) {
    PnEIN->setVisible(bmm == "E");
    PnAUS->setVisible(bmm == "A");
}

void TFmBuch::ShowAccountInfo(bool on) {
    for (QWidget* w : {static_cast<QWidget*>(LbKSum), static_cast<QWidget*>(LbKSumCap),
                       static_cast<QWidget*>(LbKBE), static_cast<QWidget*>(LbKMS)})
        w->setVisible(on);
}

// ---- the entry row

void TFmBuch::NewEntryRow() {
    // Begins the next booking. Split mode decides about the defaults and the kind of row, so
    // SplitActive has to be up to date before the call; PostBooking and CancelSplitEntry see to
    // that. The qualified ::NewEntryRow is the free function that builds the row, not a call of
    // this method.
    entry_.CurrentRate = Money();
    GetEntryDefaults(setup_.files, entry_.SplitActive, defaults_);
    TBuchRec row = ::NewEntryRow(setup_.files, defaults_, entry_.SplitActive);
    if (entry_.SplitActive)
        row.REC = splitGroup_; // a part of the open group, whatever another workstation posted meanwhile
    // The row is put in place first and the account applied afterwards, since the account's rules
    // decide which fields of that row are shown.
    entry_.StartNew(row);
    entry_.ChangeAccount(row.KNR, LoadKontoRec(setup_.files.konto, row.KNR));
    lastInputControl_ = nullptr;
    PnKorr->hide();
    GrJournal->setEnabled(true);
    SetTabStop(CbBBA, false);
    // The type goes before the split panel: ShowBelegType shows the balance according to the type,
    // and ShowSplitPanel hides it again while a split is open. In reverse order the balance would
    // reappear during a split.
    ShowBelegType();
    ShowSplitPanel();
    ShowEntry(true); // also the field the last booking was left in
    UpdateStatus();
    // In the constructor the form is not visible yet, and showEvent gives the account field its
    // focus later.
    if (GbKonto->isEnabled() && isVisible())
        EdKNR->setFocus();
}

void TFmBuch::ShowSplitPanel() {
    // The panel follows the open amount, while the cancel command follows split mode itself.
    const bool open = !entry_.SplitRemainder.IsZero();
    PnSplit->setVisible(open);
    PnSplit->setText(open ? SplitPanelText(entry_) : QString());
    LbABE->setVisible(!open);
    if (open) {
        EdSaldo->hide();
        LbSaldo->hide();
    }
    AcSplitCancel->setEnabled(entry_.SplitActive);
}

void TFmBuch::CancelSplitEntry() {
    if (!entry_.SplitActive)
        return;
    try {
        CancelSplit(setup_.files, splitGroup_);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    // Split mode has to end before NewEntryRow, which would otherwise prepare another part for the
    // group that has just been cancelled.
    EndSplitState(entry_);
    LoadLookups();
    ReloadJournal(true);
    NewEntryRow();
}

// Reads the type's record from the file again, so a balance changed by a posting, reversal or
// take-over shows in the field and in the open list. A code missing from belegCodes_ gives index
// -1: the box then shows no choice and no list row is changed.
void TFmBuch::ShowBelegType() {
    TBelegRec rec;
    LoadBelegRec(setup_.files.beleg, entry_.row.BBA, rec);
    const QSignalBlocker block(CbBBA);
    const int item = int(belegCodes_.indexOf(entry_.row.BBA.trimmed()));
    CbBBA->setCurrentIndex(item);
    if (item >= 0) {
        SetBelegItem(item, rec.BBA, rec.ABE_LANG, rec.ABR);
        FitBelegList();
    }
    LbABE->setText(rec.ABE_LANG.trimmed());
    LbBMM->setText(QStringLiteral("&in ") + rec.ABE_LANG.trimmed());
    EdSaldo->setText(txt::FormatCurr(QStringLiteral("#,##0.00"), rec.ABR));
    // AART decides whether the type has a balance to show; field, label and command go together,
    // and OpenSaldo relies on the field's visibility.
    EdSaldo->setVisible(rec.AART);
    LbSaldo->setVisible(rec.AART);
    AcSaldo->setVisible(rec.AART);
    AcSaldo->setToolTip(
        QStringLiteral(" Saldo Berechnung aufrufen \n") +
        txt::Format(" Saldo zum %s  -  %10.2n ", {DayText(setup_.files.firstDay), rec.ASA_A.ToVariant()}));
    const QSignalBlocker block2(CkbACO);
    CkbACO->setChecked(rec.ACO);
    CkbACO->setToolTip(rec.ACO ? QStringLiteral(" mit Mausklick Belegzähler aus ")
                               : QStringLiteral(" mit Mausklick Belegzähler ein "));
    // The type's AFWC goes into the row only when it is filled; otherwise the row keeps its BFWC.
    if (!rec.AFWC.trimmed().isEmpty())
        entry_.row.BFWC = rec.AFWC;
}

// Serves both filling and refreshing: setItem extends the model when the row is new and replaces,
// and deletes, the former item when it exists. The cast relies on BuildBelegGroup having given the
// box a QStandardItemModel.
void TFmBuch::SetBelegItem(int row, const QString& code, const QString& name, Money balance) {
    auto* types = static_cast<QStandardItemModel*>(CbBBA->model());
    types->setItem(row, 0, new QStandardItem(code.trimmed()));
    types->setItem(row, 1, new QStandardItem(name.trimmed()));
    auto* saldo = new QStandardItem(txt::FormatCurr(QStringLiteral("#,##0.00"), balance));
    saldo->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    types->setItem(row, 2, saldo);
}

void TFmBuch::FitBelegList() {
    // the open list shows every column whole
    auto* list = static_cast<QTableView*>(CbBBA->view());
    list->resizeColumnsToContents();
    list->setMinimumWidth(list->horizontalHeader()->length() + 2 * list->frameWidth());
}

void TFmBuch::BelegTypeChosen(int index) {
    if (index < 0 || index >= belegCodes_.size())
        return;
    const QString code = belegCodes_.at(index);
    // The next document number is passed as a function, so the files are read only if the entry
    // asks for a number for the chosen type.
    entry_.ChooseBelegType(
        code, [&] { return NextBelegNr(setup_.files.beleg, setup_.files.buch, code, entry_.SplitActive); });
    ShowBelegType();
    ShowEntry();
}

// Brings the whole panel in line with the entry. The focused field is skipped, because rewriting
// it would disturb the text and the cursor while the user types; all overwrites that one as well,
// as needed when a different row is shown.
void TFmBuch::ShowEntry(bool all) {
    {
        // The controls take the model's values without reporting them back as the user's input, also when
        // showing fails half-way.
        syncing_ = true;
        // The guard sets the flag to false and not to its former value. A section that sets
        // syncing_ itself must therefore not count on it after calling ShowEntry.
        const ScopeGuard synced([this] { syncing_ = false; });
        const TBuchRec& r = entry_.row;
        QWidget* focused = all ? nullptr : focusWidget();
        auto amount = [focused](TSpinDblEdit* e, const TAmountField& f) {
            // The value is left out for the focused field, but its enabled and visible state
            // follows the entry in any case.
            if (focused != e)
                e->SetValue(f.value.ToDouble());
            e->setEnabled(f.enabled);
            e->setVisible(f.visible);
        };
        amount(EdBBR, entry_.Gross);
        amount(EdBNE, entry_.Net);
        amount(EdBST, entry_.Tax);
        amount(EdPROZ, entry_.Rate);
        amount(EdBST_1, entry_.InputVat);
        LbBBR->setText(entry_.GrossLabel);
        LbBNE->setVisible(entry_.Net.visible && !IsSelfAssessedKind(entry_.TaxKind));
        LbBST->setVisible(entry_.Tax.visible);
        LbPROZ->setVisible(entry_.Rate.visible);
        LbBST_1->setVisible(entry_.InputVat.visible);
        SetTabStop(EdPROZ, entry_.Rate.tabStop);
        // Tab stops at the invoice date only when the account is known as well, since an unknown
        // account gives no rule for it.
        SetTabStop(EdBBD, entry_.AccountFound && entry_.InvoiceDate.tabStop);
        // "0" is a split part's account before one is chosen
        if (focused != EdKNR)
            EdKNR->setText(r.KNR.trimmed() == u"0" ? QString() : r.KNR.trimmed());
        // a split part keeps its head's booking type, date, number and counter
        const bool part = r.BM1 == kBm1SplitPart;
        for (QWidget* w :
             {static_cast<QWidget*>(EdBDA), static_cast<QWidget*>(EdBBN), static_cast<QWidget*>(CkbACO)})
            w->setEnabled(!part);
        CbBBA->setEnabled(belegCodes_.size() > 1 && !part);
        if (focused != EdBDA && r.BDA.isValid())
            EdBDA->setDate(r.BDA);
        LbWeekday->setText(WeekdayText(EdBDA->date()));
        if (focused != EdBBN)
            EdBBN->setText(r.BBN);
        // An invalid BBD is shown as the minimum date, which the field displays as blank.
        EdBBD->setDate(r.BBD.isValid() ? r.BBD : EdBBD->minimumDate());
        EdBBD->setEnabled(entry_.InvoiceDate.enabled);
        // only with the client's option, and never on private accounts
        const bool invoiceDate = entry_.ClientFm1 && entry_.InvoiceDate.visible;
        EdBBD->setVisible(invoiceDate);
        LbBBD->setVisible(invoiceDate);
        EdBMO->setValue(entry_.ShownVatMonth());
        EdBMO->setEnabled(entry_.VatMonth.enabled);
        EdBMO->setVisible(entry_.VatMonth.visible);
        LbBMO->setVisible(entry_.VatMonth.visible);
        // A letter that is not in UStSchlLetters gives -1, and the box then shows no choice
        // instead of a wrong one.
        const int bsz = int(UStSchlLetters.indexOf(FirstChar(r.BSZ)));
        CbBSZ->setCurrentIndex(bsz);
        CbBSZ->setEnabled(entry_.TaxKindBox.enabled);
        CbBSZ->setVisible(entry_.TaxKindBox.visible);
        LbBSZ->setVisible(entry_.TaxKindBox.visible);
        const bool direction = entry_.Direction.visible;
        CbBMM->setVisible(direction);
        LbBMM->setVisible(direction);
        // Direction and VAT month lie in the same grid cells; when the direction is asked for, the
        // month has to go, whatever its own visibility says.
        if (direction) {
            LbBMO->hide();
            EdBMO->hide();
        }
        CbBMM->setCurrentIndex(r.BMM == "A" ? 1 : r.BMM == "E" ? 0 : -1);
        EdUID->setVisible(entry_.Uid.visible);
        LbUID->setVisible(entry_.Uid.visible);
        if (focused != EdUID)
            EdUID->setText(r.UID);
        if (focused != EdBTE)
            EdBTE->setText(r.BTE);
        if (focused != EdBTE_2)
            EdBTE_2->setText(r.BTE_2);
        const QChar kind = entry_.AccountKind;
        // Private accounts and the split account have no direction of their own, so the row's BMM
        // is shown. Expense kinds show "A" and other known accounts "E". An unknown account gives
        // an empty text, which hides both captions.
        ShowDirection(IsPrivateKind(kind) || r.KNR == KnrSplit ? r.BMM
                      : IsExpenseKind(kind)                    ? QStringLiteral("A")
                      : entry_.AccountFound                    ? QStringLiteral("E")
                                                               : QString());
        // account information
        ShowAccountInfo(entry_.AccountFound);
        if (entry_.AccountFound) {
            LbKBE->setText(accountNames_.value(r.KNR));
            const bool gross = setup_.mand && setup_.mand->BRU_NET.trimmed() == "B";
            const QString cond = QStringLiteral("(knr = %1)").arg(SqlQuote(r.KNR));
            // The total comes from the account file, not from the journal: KBR for clients shown
            // gross, KNE for the others, matching the caption the constructor set.
            LbKSum->setText(txt::FormatCurr(QStringLiteral("#,##0.00"),
                                            SqlSum(setup_.files.konto, gross ? "KBR" : "KNE", cond)));
            LbKMS->setVisible(entry_.VatCodeText.visible);
            if (setup_.tax)
                LbKMS->setText(kind == u'1' ? setup_.tax->GetUStCodeShort(r.KMS)
                                            : setup_.tax->GetUStRateText(r.KMS));
        }
    }
    UpdateOkEnabled();
}

// Action and button are set together, because the button is tied to the action only by its click.
// While the journal has the focus nothing can be posted, even if the entry is complete.
void TFmBuch::UpdateOkEnabled() {
    const bool ok = !GrJournal->hasFocus() && entry_.CanPost();
    AcOK->setEnabled(ok);
    FrBTN->BnOK()->setEnabled(ok);
}

// Asks the form's own focus widget and not hasFocus, so the answer stays true for a field while a
// message box or another window is active.
bool TFmBuch::IsFocused(const QWidget* w) const {
    return w && focusWidget() == w;
}

// Passes a typed amount to the entry, which works out the dependent ones, and shows the result.
// Changes made by the program are dropped by the test below: ShowEntry sets syncing_, and a field
// without the focus is not being typed in.
void TFmBuch::AmountEdited(QWidget* field) {
    if (syncing_ || !IsFocused(field))
        return;
    auto* edit = static_cast<TSpinDblEdit*>(field);
    const Money v = Money::FromDouble(edit->Value());
    const TBuchEntry before = entry_; // a refused value leaves the entry as it was
    try {
        if (field == EdBBR)
            entry_.SetGross(v, true);
        else if (field == EdBNE)
            entry_.SetNet(v, true);
        else if (field == EdBST)
            entry_.SetTax(v, true);
        else if (field == EdPROZ)
            entry_.SetRate(v, true);
        else if (field == EdBST_1) {
            entry_.InputVat.value = v;
            entry_.row.BST_1 = v;
        }
    } catch (const AppException& e) {
        entry_ = before;
        // ShowEntry skips the focused field, so a refused tax has to be put back by hand. The flag
        // keeps this SetValue from coming back here as a new input.
        if (field == EdBST) {
            syncing_ = true;
            const ScopeGuard synced([this] { syncing_ = false; });
            edit->SetValue(entry_.Tax.value.ToDouble());
        }
        ui::ShowErrorBox(e.message());
    }
    ShowEntry();
}

// Takes the account in the field. True means that it is taken, was already in force, or that the
// list has been opened for a text that is no number; false means empty, not in the chart, or a
// second split head. leaving adds a message and the way back for an empty field, which is
// tolerated as long as the user is still in it.
bool TFmBuch::AccountTyped(const QString& text, bool leaving) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (leaving) {
            EdKNR->setFocus();
            ui::ShowErrorBox(QStringLiteral("Ungültige Konto-Nummer"));
        }
        return false;
    }
    const QString knr = KnrFromText(t);
    if (knr.isEmpty()) {
        AccountList(false);
        return true;
    }
    const auto account = LoadKontoRec(setup_.files.konto, knr);
    // In a correction account 9991 is allowed, because the row being corrected may itself be a
    // head.
    const bool secondHead = knr == KnrSplit && entry_.SplitActive && !InCorrection();
    if (!account || secondHead) {
        // a split being entered takes parts on ordinary accounts, never another head
        EdKNR->setText(entry_.row.KNR.trimmed() == u"0" ? QString() : entry_.row.KNR.trimmed());
        EdKNR->setFocus();
        EdKNR->selectAll();
        if (secondHead)
            ui::ShowErrorBox(QStringLiteral("Das Konto darf nicht bebucht werden"));
        return false;
    }
    // The same account again is not applied a second time, so merely passing through the field
    // changes nothing in the entry.
    if (knr != entry_.row.KNR || !entry_.AccountFound) {
        entry_.ChangeAccount(knr, account);
        ShowEntry();
    }
    return true;
}

void TFmBuch::NewAccount() {
    if (!GbKonto->isEnabled() || !IsFocused(EdKNR))
        return;
    // The editor may put another number into the field. Comparing with the former text shows
    // whether there is a new account to take.
    const QString before = EdKNR->text();
    {
        // the editor takes the focus: the account field is not left, whatever it holds
        syncing_ = true;
        const ScopeGuard synced([this] { syncing_ = false; });
        ShowKonto(this, setup_.files,
                  QStringLiteral(" %1  [%2]").arg(setup_.clientLabel).arg(setup_.files.year), EdKNR);
    }
    LoadLookups();
    EdKNR->setFocus();
    if (EdKNR->text() != before)
        AccountTyped(EdKNR->text(), false);
    EdKNR->selectAll();
}

void TFmBuch::AccountList(bool kindLetters) {
    const QString text = EdKNR->text().trimmed();
    const bool exists = !KnrFromText(text).isEmpty() && LoadKontoRec(setup_.files.konto, KnrFromText(text));
    QString cond = KontoListCondition(text, kindLetters, exists);
    // A condition without a match would open an empty list, so the whole chart without account
    // 9997 is offered instead.
    if (SqlCountFile(setup_.files.konto, cond) == 0)
        cond = QStringLiteral("(knr <> '9997')");
    const bool gross = setup_.mand && setup_.mand->BRU_NET.trimmed() == "B";
    QString value;
    if (TFmWahl::ShowWahl(EdKNR, setup_.files.konto, gross ? "KNR,KBE,KART,KBR" : "KNR,KBE,KART,KNE", cond,
                          "KNR", value)) {
        const QString knr = KnrFromText(value);
        EdKNR->setText(value);
        // Account 9991 is only written into the field. It is taken by AccountTyped when the field
        // is left or the booking posted, where a second head in an open split is refused.
        if (knr != KnrSplit) {
            entry_.ChangeAccount(knr, LoadKontoRec(setup_.files.konto, knr));
            ShowEntry();
        }
    } else {
        // Nothing chosen: the field returns to the account it held before, dropping the text that
        // was typed to search.
        EdKNR->setText(entry_.OldKNR.trimmed());
    }
    if (GbKonto->isEnabled()) {
        EdKNR->setFocus();
        EdKNR->selectAll();
    }
}

// Moves to the neighbouring account in number order, stops at both ends of the chart, leaves out
// 9997 and steps over the split account.
void TFmBuch::StepAccount(int direction) {
    const QStringList keys = [this] {
        QStringList k = accountNames_.keys();
        k.sort();
        k.removeAll(QStringLiteral("9997"));
        return k;
    }();
    if (keys.isEmpty())
        return;
    // From the number in the field, typed or taken; a number the chart lacks steps to its neighbour.
    const QString typed = KnrFromText(EdKNR->text());
    const QString from = typed.isEmpty() ? entry_.row.KNR : typed;
    const int at = int(std::lower_bound(keys.begin(), keys.end(), from) - keys.begin());
    const bool found = at < keys.size() && keys[at] == from;
    // With accounts 1000, 2000 and 3000, a typed 1500 lands at index 1, that of 2000. Forward adds
    // 0 and gives 2000, backward adds -1 and gives 1000. A typed 2000 is found, so the plain
    // direction applies and gives 3000 or 1000.
    const int step = found ? direction : (direction > 0 ? 0 : -1);
    int i = std::clamp(at + step, 0, int(keys.size()) - 1);
    if (keys[i] == KnrSplit)
        i = std::clamp(i + direction, 0, int(keys.size()) - 1);
    entry_.ChangeAccount(keys[i], LoadKontoRec(setup_.files.konto, keys[i]));
    EdKNR->setText(keys[i].trimmed());
    ShowEntry();
    EdKNR->selectAll();
}

void TFmBuch::LeaveField(QWidget* field) {
    // leaving for one of these skips the checks
    QWidget* to = QApplication::focusWidget();
    // Qt has already set the new focus widget when FocusOut arrives, so the target is known here.
    // An unfinished account must not stop the user from closing, cancelling or going to the
    // journal, and closing_ covers the focus lost while the form goes away.
    if (closing_ || to == FrBTN->BnCls() || to == FrBTN->BnBrk() || to == GrJournal || to == CbBBA ||
        to == EdSaldo || !isVisible())
        return;
    if (field == EdKNR) {
        AccountTyped(EdKNR->text(), true);
    } else if (field == EdPROZ) {
        // A refused rate keeps the user in the field: the panel is first shown from the entry,
        // then the focus returns, and the message comes last.
        try {
            entry_.LeaveRate();
        } catch (const AppException& e) {
            ShowEntry();
            EdPROZ->setFocus();
            ui::ShowErrorBox(e.message());
            return;
        }
        ShowEntry();
    } else if (field == EdBDA) {
        entry_.LeaveDate(EdBDA->date());
        ShowEntry();
    } else if (field == EdBBN) {
        // Only an emptied number needs handling, since typed digits are already in the row; the
        // entry supplies the number to show in its place.
        if (EdBBN->text().trimmed().isEmpty()) {
            entry_.LeaveBelegNr(EdBBN->text());
            EdBBN->setText(entry_.row.BBN);
        }
    } else if (field == EdBBD) {
        if (!entry_.TakeInvoiceDate(EdBBD->date(), EdBBD->minimumDate())) {
            // after the edit has taken its own text on leaving
            QTimer::singleShot(0, this, [this] {
                {
                    syncing_ = true;
                    const ScopeGuard synced([this] { syncing_ = false; });
                    EdBBD->setDate(entry_.row.BDA);
                }
                EdBBD->setFocus();
            });
            ui::ShowErrorBox(
                QStringLiteral("Datum muß kleiner oder gleich %1 sein").arg(DayText(entry_.row.BDA)));
            return;
        }
    }
}

// Offers texts already used, from this year's or the previous year's bookings, and UIDs for the
// UID field. The row takes whatever the field holds afterwards, also when the list was closed
// without a choice, because setText raises no textEdited.
void TFmBuch::TextList(TClrEdit* field, bool secondLine, bool previousYear) {
    const QString file =
        previousYear ? PreviousYearBuchFile(QFileInfo(setup_.files.buch).path() + "/",
                                            setup_.mand ? setup_.mand->FNR : QString(), setup_.files.year)
                     : setup_.files.buch;
    const QString column = secondLine ? QStringLiteral("BTE_2") : QStringLiteral("BTE");
    QString value;
    if (field == EdUID) {
        if (TFmWahl::ShowWahl(field, file, "UID", UidListCondition(), "UID", value))
            field->setText(value);
        entry_.row.UID = field->text();
    } else {
        if (TFmWahl::ShowWahl(field, file, column,
                              TextListCondition(file, entry_.row.KNR, field->text(), secondLine), column,
                              value))
            field->setText(value);
        (secondLine ? entry_.row.BTE_2 : entry_.row.BTE) = field->text();
    }
    field->selectAll();
    UpdateOkEnabled();
}

// Fills the entry from a booking with BART "K" chosen by its text and then offers to delete that
// booking. Amount and texts are taken before the question, so answering No keeps them and leaves
// the original booking in the year.
void TFmBuch::CustomerTakeOver(QWidget* field, bool bySecondLine) {
    TBuchRec rec;
    if (!TFmWahlU::ShowWahlU(field, setup_.files.buch, bySecondLine ? "BTE_2,BTE" : "BTE,BTE_2", rec, {},
                             QStringLiteral("(bart = 'K')")))
        return;
    entry_.SetGross(rec.BBR, false);
    entry_.row.BTE = rec.BTE;
    entry_.row.BTE_2 = rec.BTE_2;
    ShowEntry();
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.caption = QStringLiteral("Buchung entfernen");
    ask.text = CustomerBookingQuestion(rec);
    ask.buttons = ui::BtnYes | ui::BtnNo;
    if (ui::ShowMessage(ask) == ui::BtnYes) {
        DeleteCustomerBooking(setup_.files, rec);
        // The deletion changes the journal and, through DeleteCustomerBooking, the balance of the
        // booking's type, so both are shown anew.
        ReloadJournal(true);
        ShowBelegType();
    }
    EdBBR->setFocus();
    EdBBR->selectAll();
}

void TFmBuch::OpenSaldo() {
    // A type without a balance hides the field, and so does an open split; the command then does
    // nothing, even by its shortcut.
    if (!EdSaldo->isVisible() || !AcSaldo->isEnabled())
        return;
    if (TFmSetSaldo::ShowSetSaldo(EdSaldo, entry_.row.BBA, setup_.files, setup_.prevBelegFile))
        ShowBelegType();
}

// ---- commands

void TFmBuch::PostBooking() {
    // Checks the entry, takes over what the focused field still holds, posts or corrects, and goes
    // on to the next row. The state of OK is worked out again first, because the shortcut may
    // arrive right after a change.
    UpdateOkEnabled();
    if (!AcOK->isEnabled())
        return;
    // a field left by the shortcut has not been taken yet
    if (IsFocused(EdKNR)) {
        const QString typed = KnrFromText(EdKNR->text());
        if (typed != entry_.row.KNR && !LoadKontoRec(setup_.files.konto, typed)) {
            // an account that is not in the chart is not taken: back to the field
            EdKNR->setText(entry_.row.KNR.trimmed());
            EdKNR->selectAll();
            return;
        }
        if (!AccountTyped(EdKNR->text(), false))
            return;
    }
    // The account is looked up in the file once more, not in the cached names, because the row may
    // still carry an account the chart does not have.
    if (!LoadKontoRec(setup_.files.konto, entry_.row.KNR)) {
        EdKNR->setFocus();
        return;
    }
    entry_.row.BBN = EdBBN->text();
    if (IsFocused(EdBDA))
        entry_.LeaveDate(EdBDA->date());
    // Number and date are read from the controls, so the row matches what the user sees even if a
    // field was not left in the usual way.
    entry_.row.BDA = EdBDA->date();
    const bool correction = InCorrection();
    try {
        TBuchPoster poster(setup_.files, entry_.MaxRate());
        const TBuchRec posted = correction ? poster.Correct(entry_.RowToPost(), entry_.VatMonthValue)
                                           : poster.PostNew(entry_.RowToPost(), entry_.VatMonthValue);
        // Parts repeat their head's booking type, number, VAT month and date. After a corrected
        // head these have to be copied to the group, or its rows would disagree.
        if (correction && posted.BM1 == kBm1SplitHead)
            CopySplitHeadToParts(setup_.files, posted.REC);
        if (correction) {
            lastCorrectedKnr_ = posted.KNR;
            // a corrected part moves the open amount of the split being entered, and may complete it
            if (entry_.SplitActive)
                UpdateSplitState(setup_.files.buch, splitGroup_, entry_);
        } else if (posted.BM1 == kBm1SplitHead || posted.BM1 == kBm1SplitPart) {
            // The posted row's group is kept for the parts that follow, and the open amount is
            // worked out before NewEntryRow, which needs to know whether another part is due. Once
            // the parts add up, split mode ends here.
            splitGroup_ = posted.REC;
            UpdateSplitState(setup_.files.buch, posted.REC, entry_);
        }
    } catch (const AppException& e) {
        // The entry is left as it is, so the user can change the refused value and post again.
        ui::ShowErrorBox(e.message());
        if (e.kind() == ErrorKind::InvalidAccount)
            EdKNR->setFocus();
        return;
    }
    LoadLookups();
    if (!correction) {
        ReloadJournal(true);
        NewEntryRow();
        FocusInput(EdKNR, false);
        return;
    }
    // Remembered before the reload, so that the way to the next row does not depend on what the
    // reload does to the grid's current row.
    const int row = GrJournal->currentIndex().row();
    ReloadJournal(false);
    RefreshView();
    // Corrections go on down the journal: after the row at index 4 of 10 the one at index 5 is
    // selected. After the last row the form returns to entering new bookings.
    if (row + 1 < journalModel_->rowCount()) {
        // NewEntryRow comes first because it ends the correction and enables the grid again; a
        // disabled grid could not take the focus.
        NewEntryRow();
        GrJournal->setCurrentIndex(journalModel_->index(row + 1, 0));
        GrJournal->setFocus();
        EnableEntry(false);
    } else {
        ReloadJournal(true);
        NewEntryRow();
        EnableEntry(true);
        FocusInput(EdKNR, false);
    }
}

// Puts the table's cursor on the booking shown in a grid row; ReadBuchRecFromTable reads from that
// cursor, so callers must seek first and stop on false. Without a filter the grid row is simply
// the record's position counted from the first.
bool TFmBuch::SeekJournalRow(int row) {
    if (journalModel_->ShowsFilter()) {
        // a filter result: its row is found in the journal table by its running number; rows of other years
        // are not this year's to change
        return !allYearsView_ && journal_->Locate("REC_NO", journalModel_->FieldValue(row, "REC_NO"));
    }
    journal_->First();
    journal_->MoveBy(row);
    return true;
}

// Loads the selected booking into the entry panel. Whether the row may be corrected at all is
// decided by JournalRowCommands, which also covers keys and double-clicks that bypass the disabled
// action.
void TFmBuch::StartCorrection() {
    if (!journal_ || journal_->IsEmpty())
        return;
    QModelIndex current = GrJournal->currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    if (!JournalRowCommands(row).correction || !SeekJournalRow(row))
        return;
    TBuchRec rec;
    ReadBuchRecFromTable(*journal_, rec);
    entry_.StartCorrection(rec, LoadKontoRec(setup_.files.konto, rec.KNR));
    PnKorr->show();
    // Disabling the grid moves the focus off it, which FocusInput at the end requires, and keeps
    // the selection from changing during the correction. NewEntryRow enables it again.
    GrJournal->setEnabled(false);
    ShowBelegType();
    ShowEntry(true);
    EnableEntry(true);
    SetTabStop(CbBBA, belegCodes_.size() > 1 && rec.BM1 != kBm1SplitPart);
    FocusInput(CbBBA->isEnabled() ? static_cast<QWidget*>(CbBBA) : EdKNR, false);
}

// Reverses the selected booking after a question; ReverseBooking decides whether the row goes
// alone or with its whole split group. The journal is listed again even after No or a failure, so
// it shows the stored state.
void TFmBuch::ReverseCurrent() {
    if (!journal_ || journal_->IsEmpty() || InCorrection() || !GrJournal->currentIndex().isValid())
        return;
    const int row = GrJournal->currentIndex().row();
    if (!JournalRowCommands(row).reversal || !SeekJournalRow(row))
        return;
    TBuchRec rec;
    ReadBuchRecFromTable(*journal_, rec);
    if (ui::AskYesNo(ReverseQuestion(rec))) {
        try {
            ReverseBooking(setup_.files, rec);
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
        }
        // Reversals change the sums of accounts and types, so the names and the type's balance are
        // read again before the journal is shown.
        LoadLookups();
        ShowBelegType();
    }
    ReloadJournal(false);
    RefreshView();
    const int rows = journalModel_->rowCount();
    if (rows == 0) {
        EnableEntry(true);
        FocusInput(EdKNR, false);
        return;
    }
    // back to the row, past reversal rows, incomplete bookings and split parts
    const auto passed = [this](int r) {
        const int bm1 = journalModel_->FieldValue(r, "BM1").toInt();
        return bm1 >= kBm1Reversed || bm1 == kBm1Incomplete || bm1 == kBm1SplitPart;
    };
    // The reversed row now has BM1 98 and is passed: with row 5 reversed and row 6 an ordinary
    // booking, the selection goes to 6. The search only runs downwards and ends at the last row,
    // even if that one would be passed too.
    int to = std::min(row, rows - 1);
    while (to + 1 < rows && passed(to))
        ++to;
    GrJournal->setCurrentIndex(journalModel_->index(to, 0));
    GrJournal->setFocus();
    UpdateStatus();
}

// Each Esc gives up one thing: a correction first, then the journal's hold on the form, then the
// current field in favour of the account, and from the account field the form itself. The last
// input field is used instead of the focus, because a click on the cancel button has already moved
// the focus there.
void TFmBuch::CancelEntry() {
    if (InCorrection()) {
        NewEntryRow();
        EnableEntry(false);
        GrJournal->setFocus();
        return;
    }
    if (GrJournal->hasFocus()) {
        EnableEntry(true);
        FocusInput(EdKNR, false);
        return;
    }
    if (lastInputControl_ == EdKNR || lastInputControl_ == nullptr) {
        close();
        return;
    }
    EdKNR->setFocus();
    EdKNR->selectAll();
}

// Asks before an open split or a correction is lost. A No ignores the event, so the form stays
// open, and returns to the last field. CancelSplitEntry deletes the rows already posted for an
// unfinished split, so a half-entered group is not left behind.
void TFmBuch::closeEvent(QCloseEvent* e) {
    if (entry_.SplitActive && !InCorrection()) {
        if (!ui::AskYesNo(QStringLiteral("Splittbuchung abbrechen?"))) {
            e->ignore();
            FocusInput(lastInputControl_, false);
            return;
        }
        CancelSplitEntry();
    }
    if (InCorrection()) {
        if (!ui::AskYesNo(QStringLiteral("Buchungskorrektur abbrechen?"))) {
            e->ignore();
            FocusInput(lastInputControl_, false);
            return;
        }
        NewEntryRow();
    }
    // Set only once the closing is certain. From then on LeaveField checks nothing, so no message
    // appears for a field that loses the focus because the form closes.
    closing_ = true;
    QDialog::closeEvent(e);
}

void TFmBuch::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (GbKonto->isEnabled())
        EdKNR->setFocus();
}

void TFmBuch::keyPressEvent(QKeyEvent* e) {
    // Esc goes through the cancel command; Enter never closes the form
    if (e->key() == Qt::Key_Escape) {
        // QDialog answers Esc by rejecting the dialog. Sending it through the command keeps the
        // steps of CancelEntry in charge.
        AcCancel->trigger();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

// ---- keys and focus

bool TFmBuch::KeyInAccount(QKeyEvent* k) {
    // True means the key is used up and does not reach the edit. Plain arrows open the account
    // list or go to the journal; with Ctrl they step through the chart.
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    switch (k->key()) {
    case Qt::Key_Down:
        if (ctrl)
            StepAccount(1);
        else
            AccountList(false);
        return true;
    case Qt::Key_Up:
        if (ctrl)
            StepAccount(-1);
        else
            AcJournal->trigger();
        return true;
    case Qt::Key_PageDown: {
        // The first letter selects the kinds to list. For any other text the key has no effect,
        // but it is still used up.
        const QChar c = FirstChar(EdKNR->text()).toUpper();
        if (QStringLiteral("AEIKLP").contains(c))
            AccountList(true);
        return true;
    }
    case Qt::Key_PageUp:
        AccountTyped(EdKNR->text(), false);
        AcKontoView->trigger();
        return true;
    case Qt::Key_End:
        if (!lastCorrectedKnr_.isEmpty()) {
            EdKNR->setText(lastCorrectedKnr_.trimmed());
            EdKNR->selectAll();
        }
        return true;
    case Qt::Key_Plus:
        StepAccount(1);
        return true;
    case Qt::Key_Asterisk:
        // Star and slash write a fixed account number into the field. It is taken like a typed
        // one, when the field is left or the booking posted.
        EdKNR->setText(QStringLiteral("9999"));
        EdKNR->selectAll();
        return true;
    case Qt::Key_Slash:
        EdKNR->setText(QStringLiteral("9991"));
        EdKNR->selectAll();
        return true;
    case Qt::Key_Minus:
    case Qt::Key_Right:
        // Without Ctrl the right arrow stays with the edit and moves the cursor; minus and
        // Ctrl+Right share the take-over below.
        if (k->key() == Qt::Key_Right && !ctrl)
            return false;
        if (!InCorrection()) {
            TKto kto;
            kto.KNR = KnrFromText(EdKNR->text());
            try {
                TY::SumKontoBuchungen(setup_.files.buch, kto);
                // Proposes a booking that offsets the account: its bookings are summed and
                // negated. The account has to be taken before the totals, since they are meant for
                // the row of that account; when the answer is false the entry is left alone.
                if (NegateKontoTotals(kto, setup_.files.buch, entry_.MaxRate())) {
                    AccountTyped(EdKNR->text(), false);
                    entry_.TakeOverTotals(kto);
                    ShowEntry();
                }
            } catch (const AppException& e) {
                ui::ShowErrorBox(e.message());
            }
        }
        return true;
    default:
        return false;
    }
}

bool TFmBuch::KeyInNumber(QKeyEvent* k) {
    const QString t = k->text();
    if (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus) {
        // Counts from the number in the field, which may be typed and not yet left, rather than
        // from the row.
        entry_.StepBelegNr(EdBBN->text(), k->key() == Qt::Key_Plus ? 1 : -1);
        EdBBN->setText(entry_.row.BBN);
        EdBBN->selectAll();
        return true;
    }
    if (k->key() == Qt::Key_Down) {
        CustomerTakeOver(EdBBN, k->modifiers() & Qt::ControlModifier);
        return true;
    }
    // other printable keys that are no digits are dropped
    return !t.isEmpty() && t.at(0).isPrint() && !t.at(0).isDigit();
}

// Delete is swallowed, so the date cannot be cleared by it. Plus and minus count only from the
// number pad; on the main keyboard they go on to the date edit.
bool TFmBuch::KeyInDate(QKeyEvent* k) {
    if (k->key() == Qt::Key_Delete)
        return true;
    if ((k->modifiers() & Qt::KeypadModifier) && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
        if (entry_.StepDate(EdBDA->date(), k->key() == Qt::Key_Plus ? 1 : -1))
            EdBDA->setDate(entry_.row.BDA);
        return true;
    }
    return false;
}

// Page Up and Page Down move a month named in the text forward or back, which makes no sense for a
// UID, so that field passes them on. The changed text is written to the row directly, as setText
// does not report it.
bool TFmBuch::KeyInText(TClrEdit* field, QKeyEvent* k) {
    const bool second = field == EdBTE_2;
    switch (k->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (field == EdUID)
            return false;
        field->setText(StepMonthInText(field->text(), k->key() == Qt::Key_PageUp));
        (second ? entry_.row.BTE_2 : entry_.row.BTE) = field->text();
        field->selectAll();
        return true;
    case Qt::Key_Down:
        TextList(field, second, k->modifiers() & Qt::ControlModifier);
        return true;
    default:
        return false;
    }
}

bool TFmBuch::IsCommandKey(const QKeyEvent* k) const {
    // Only keys with Ctrl: the field keeps its own plain keys. A line edit claims some Ctrl keys for itself
    // where the platform's keys say so (on X11 Ctrl+E moves to the end of the line), and a field claiming a
    // key would keep the form's command from running.
    if (!(k->modifiers() & Qt::ControlModifier))
        return false;
    const QKeySequence key(k->keyCombination());
    const QList<QAction*> commands = actions();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const QAction* a) { return a->isEnabled() && a->shortcut() == key; });
}

// The single place where keys, focus changes and clicks of the form's controls are sorted. The
// journal, the group boxes, the split panel and the balance are dealt with first; what remains is
// an input control of the entry panel. Returning true ends the event, so a control's own reaction
// is lost for each key used here.
bool TFmBuch::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w == GrJournal) {
        if (e->type() == QEvent::FocusIn) {
            // Entering the journal turns the entry panel off; the row commands are then adapted to
            // the row that is already selected, since no change of row will report it.
            EnableEntry(false);
            UpdateOkEnabled();
            FollowJournalRow(GrJournal->currentIndex().row());
        } else if (e->type() == QEvent::FocusOut) {
            // a question box or menu over the grid keeps it as it is; another control of the form takes over
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible() &&
                !InCorrection())
                EnableEntry(true);
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                StartCorrection();
                return true;
            }
            // The keys of the journal's views come first; Delete and F9 mean a reversal only if
            // GridKey leaves them unused.
            if (GridKey(k))
                return true;
            if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_F9) {
                ReverseCurrent();
                return true;
            }
        } else if (e->type() == QEvent::ShortcutOverride &&
                   static_cast<QKeyEvent*>(e)->keyCombination() == QKeyCombination(Qt::Key_F9)) {
            // F9 is the journal command elsewhere; in the journal it reverses, as Delete does
            e->accept();
            return true;
        }
        return QDialog::eventFilter(watched, e);
    }
    if (w == GbBeleg || w == GbKonto) {
        if (e->type() != QEvent::Shortcut)
            return QDialog::eventFilter(watched, e);
        QWidget* choice = w == GbBeleg ? static_cast<QWidget*>(CbBBA) : EdKNR;
        if (choice->isEnabled() && choice->isVisible())
            choice->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (w == PnSplit && e->type() == QEvent::MouseButtonPress) {
        AcSplitCancel->trigger();
        return true;
    }
    if (w == EdSaldo && e->type() == QEvent::MouseButtonDblClick) {
        OpenSaldo();
        return true;
    }
    if (!w)
        return QDialog::eventFilter(watched, e);
    if (e->type() == QEvent::ShortcutOverride && IsCommandKey(static_cast<QKeyEvent*>(e)))
        return true; // left unclaimed, so the command runs
    if (e->type() == QEvent::FocusIn) {
        // Not kept during a correction: there Esc gives up the whole correction, and no field has
        // to be returned to.
        lastInputControl_ = InCorrection() ? nullptr : w;
        AcOBV->setEnabled(w == EdBBR); // the depreciation take-over fills the gross field
        // The Tab chain follows the way the amount is entered. From the account Tab leads to
        // gross. Entering gross opens net, tax and input VAT, so Shift+Tab can go back to them.
        // From tax or input VAT the gross field is skipped, since the amount is then already being
        // entered the other way.
        if (w == EdKNR) {
            SetTabStop(EdBBR, true);
            EdKNR->selectAll();
        } else if (w == EdBST || w == EdBST_1) {
            SetTabStop(EdBBR, false);
        } else if (w == EdBBR) {
            entry_.NetEntry = false;
            for (QWidget* f : {EdBNE, EdBST, EdBST_1})
                SetTabStop(f, true);
        } else if (w == EdUID) {
            EdUID->selectAll();
        } else if (w == EdBBD) {
            const QDate d = entry_.InvoiceDateProposal(EdBBD->date(), defaults_.BBD);
            if (d.isValid())
                EdBBD->setDate(d);
        }
    } else if (e->type() == QEvent::FocusOut) {
        // A list dropped down from the field, or a menu over it, does not leave the field: its choice comes
        // back to the field, and the field's rules would open another list meanwhile.
        if (static_cast<QFocusEvent*>(e)->reason() == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, e);
        if (w == EdBBR)
            AcOBV->setEnabled(false);
        // NewAccount sets the flag while its editor has the focus; the account field then counts
        // as not left, and a half-typed number raises no message.
        if (!syncing_) {
            if (!InCorrection())
                lastInputControl_ = w;
            QWidget* to = QApplication::focusWidget();
            // Once the focus leaves the booking group, the three inner amounts drop out of the Tab
            // chain again, so the next booking starts with the short way to gross.
            if (w->parentWidget() == GbBuchung && (!to || to->parentWidget() != GbBuchung))
                for (QWidget* f : {EdBNE, EdBST, EdBST_1})
                    SetTabStop(f, false);
            LeaveField(w);
        }
    } else if (e->type() == QEvent::MouseButtonDblClick && w == EdBBN) {
        // A double-click lets Tab skip the document number or stop there again. Italics mark the
        // skipped state.
        const bool stop = EdBBN->focusPolicy() != Qt::StrongFocus;
        SetTabStop(EdBBN, stop);
        QFont f = EdBBN->font();
        f.setItalic(!stop);
        EdBBN->setFont(f);
        return true;
    } else if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape) {
            AcCancel->trigger();
            return true;
        }
        if (w == EdKNR && KeyInAccount(k))
            return true;
        if (w == EdKNR && k->key() == Qt::Key_Tab && !(k->modifiers() & ~Qt::KeypadModifier) &&
            !KnrFromText(EdKNR->text()).isEmpty()) {
            // The account is taken before the focus moves: the fields it shows (the tax kind) are in the tab
            // order then, for this key and for the keys typed after it.
            if (AccountTyped(EdKNR->text(), true))
                focusNextChild();
            return true;
        }
        if (w == EdBBN && KeyInNumber(k))
            return true;
        if (w == EdBDA && KeyInDate(k))
            return true;
        if ((w == EdBTE || w == EdBTE_2 || w == EdUID) && KeyInText(static_cast<TClrEdit*>(w), k))
            return true;
        // In these amount fields the down arrow opens the take-over list instead of lowering the
        // value by one step; with Ctrl the list is led by the second text line.
        if (k->key() == Qt::Key_Down && (w == EdBST || w == EdBNE || w == EdPROZ || w == EdBST_1)) {
            CustomerTakeOver(w, k->modifiers() & Qt::ControlModifier);
            return true;
        }
        if (w == CbBMM && k->key() == Qt::Key_Space && !(k->modifiers() & ~Qt::KeypadModifier)) {
            // Space toggles the direction instead of dropping its list down
            CbBMM->setCurrentIndex(CbBMM->currentIndex() == 0 ? 1 : 0);
            return true;
        }
        if (w == EdBBR && k->key() == Qt::Key_Space) {
            // Space flips the sign of the gross amount: 120.00 becomes -120.00, and the dependent
            // amounts follow through SetGross. Zero has no sign to flip.
            if (!entry_.Gross.value.IsZero()) {
                entry_.SetGross(-entry_.Gross.value, true);
                ShowEntry();
                // ShowEntry does not write into the focused field, so the new sign has to be put
                // there separately.
                EdBBR->SetValue(entry_.Gross.value.ToDouble());
                EdBBR->selectAll();
            }
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (w == EdKNR) {
                // a number of no account is not taken: the field keeps the focus, showing the previous
                // account
                const bool number = !KnrFromText(EdKNR->text()).isEmpty();
                if (!AccountTyped(EdKNR->text(), false) && number)
                    return true;
            }
            // Enter works like Tab. An empty account also comes this far; LeaveField then refuses
            // it with a message and returns to the field.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// ---- export, import and the depreciation take-over

namespace {

// Export and import share this set-up, so both look for the same file name in the same client
// folder. absolutePath has no closing slash, hence the one added.
TExportFormSetup ExportSetup(const TBuchFormSetup& setup) {
    TExportFormSetup e;
    e.files = setup.files;
    e.clientFolder = QFileInfo(setup.files.buch).absolutePath() + u'/';
    e.clientLabel = setup.clientLabel;
    e.exportFileName = BuildClientYearFileName(setup.fnr, setup.files.year, u'E');
    return e;
}

} // namespace

void TFmBuch::ImportCommand() {
    NewEntryRow(); // the entry row is given up
    AcImport->setEnabled(false);
    // The guard enables the command again however the method is left, also when the import raises
    // an exception.
    const ScopeGuard enable([this] { AcImport->setEnabled(true); });
    TFmImport fm(ExportSetup(setup_), this);
    fm.exec(); // the import writes the sums of every account and booking type it touched
    ReloadJournal(true);
    // A second fresh row is needed because the one made before the import took its defaults from
    // the year as it was then.
    NewEntryRow();
}

void TFmBuch::ExportCommand() {
    AcExport->setEnabled(false);
    const ScopeGuard enable([this] { AcExport->setEnabled(true); });
    TFmExport fm(ExportSetup(setup_), this);
    fm.exec();
    // An export leaves the user where he was in the journal, so the list does not jump to the last
    // row.
    ReloadJournal(false);
}

void TFmBuch::DepreciationCommand() {
    // The amount is meant for the gross field, so the command works only from there, the same
    // condition under which eventFilter enables it.
    if (!IsFocused(EdBBR))
        return;
    const TAfaFiles files = SiblingAfaFiles(setup_.dataFolder, setup_.fnr, setup_.files.year);
    if (!files.Exist()) {
        ui::ShowErrorBox(QStringLiteral("Dateien für AfA-Daten nicht vorhanden"));
        return;
    }
    TFGetAfA dialog(files, EdBBR, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Taken as if typed, so the entry derives net and tax from it. A text is replaced only when
    // the dialog supplies one; otherwise what the user has already entered stays.
    entry_.SetGross(dialog.Amount(), true);
    const QString text = dialog.BookingText(setup_.files.year);
    if (!text.isEmpty()) {
        entry_.row.BTE = text;
        EdBTE->setText(text);
    }
    ShowEntry();
    EdBBR->setFocus();
    EdBBR->selectAll();
    UpdateOkEnabled();
}

// ---- opening

void ShowBuch(QWidget* parent, const TBuchFormSetup& setup) {
    // Runs the form modally and returns when it is closed. If the tables could not be opened, the
    // constructor has already told the user why, so nothing more is shown.
    TFmBuch fm(setup, parent);
    if (!fm.TablesOpened())
        return;
    fm.exec();
}

// Bundles the three table paths and the bounds of the year as chosen in the year frame. These are
// plain values, so a later change in the frame does not reach a form already opened.
TYearFiles YearFilesOf(const TFrYEAR& yearFrame) {
    TYearFiles files;
    files.buch = yearFrame.GetBuchFilePath();
    files.konto = yearFrame.GetKontoFilePath();
    files.beleg = yearFrame.GetBelegFilePath();
    files.year = yearFrame.Year();
    files.firstDay = yearFrame.GetDatVon().date();
    files.lastDay = yearFrame.GetDatBis().date();
    return files;
}

void ShowBuch(QWidget* parent, TFrYEAR& yearFrame, const QString& fullClient,
              decltype(TBuchFormSetup::printFilter) printFilter) {
    TDmAZU& dm = DmAZU();
    if (dm.Mand.FNR.isEmpty() && !dm.FNr.isEmpty()) {
        // opening the client master table loads the current client's row
        dm.OpenMasterTable();
        dm.CloseMasterTable();
    }
    TBuchFormSetup setup;
    setup.files = YearFilesOf(yearFrame);
    // The same table name for the year before: in 2024 the file of 2023. OpenSaldo passes it on to
    // the balance dialog.
    setup.prevBelegFile =
        yearFrame.PathMand() + YearTableName(yearFrame.Art(), yearFrame.FNr(), yearFrame.Year() - 1, 'R');
    setup.clientLabel = dm.Mand.FnrFirma;
    setup.fnr = yearFrame.FNr();
    setup.dataFolder = dm.PathDat;
    setup.currency = yearFrame.GetYearCurrency();
    // The form works on the shared client record and not on a copy, so an option toggled there is
    // in force for the rest of the program. The record has to outlive the form, which holds
    // because the form ends before this function returns.
    setup.mand = &dm.Mand;
    // Without a data folder the name stays empty, and the form then changes options in memory
    // without writing them to the client table.
    setup.mandFile = dm.PathDat.isEmpty() ? QString() : dm.GetMasterFileName();
    setup.tax = &YContext();
    setup.minYear = yearFrame.MinYear();
    setup.maxYear = yearFrame.MaxYear();
    setup.lastFind = &YContext().LastFind;
    setup.lastFilter = &YContext().LastFilter;
    setup.fullClient = fullClient;
    setup.printFilter = std::move(printFilter);
    ShowBuch(parent, setup);
}
