/*
 * Edits the rows of the client master table in a modal dialog and, apart from it, lets the user
 * choose and delete a client. ShowManSt builds the form and calls Prepare, which opens tbY_ and
 * puts a row into insert or edit state according to mode_. The bound controls register in
 * bindings_; WriteControls carries their input into that row, and Post then runs BeforePost. OK
 * and cancel both end in done, which posts through PostOk or cancels the row and decides whether
 * the form may close. Navigate posts a row too, so a later cancel discards only the row then
 * shown.
 */
#include "bookkeeping/masterdata/FmManSt.h"

#include "bookkeeping/masterdata/ManSt.h"
#include "core/controls/ClrDBEdit.h"
#include "core/controls/DBBtnEdit.h"
#include "core/controls/DBCheckBox.h"
#include "core/controls/DBRadioGroup.h"
#include "core/controls/DBSpinDblEdit.h"
#include "core/controls/PictureValidator.h"
#include "core/dialogs/FmPassw.h"
#include "core/dialogs/FmWahl.h"
#include "core/dialogs/FmWahlFNR.h"
#include "core/dialogs/FormPosition.h"
#include "core/frames/FrameMAND.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/ListFiles.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The title for editing; InsertNewClient replaces it for a new client.
const QString kCaption = QStringLiteral("Mandanten bearbeiten");
const QString kMaster = QString::fromLatin1(kMandantFileName);
constexpr int kYearsOffered = 4; // this year and the three before
constexpr int kHelpContext = 2010;
// "AT", the check digits and four groups of four digits, with a blank between the groups
const QString kIbanPicture = QStringLiteral("*1{A}*1{T}*2{#} *4{#} *4{#} *4{#} *4{#}");

// A function-local static is built at the first call, so the runner does not depend on the order
// in which globals of other units are initialised. An empty runner means the normal exec.
ManStDialogRunner& Runner() {
    static ManStDialogRunner runner;
    return runner;
}

// The lower bound 0 lets the field be emptied while typing, so the validator limits characters and
// length only. Digits(3) takes "", "7" and "007" but not "0071"; completeness is checked
// elsewhere. `parent` owns the validator.
QValidator* Digits(int max, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(max)),
                                           parent);
}

// A label for `buddy`, beside it on its page, named after its field.
QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    // The label starts on the buddy's parent of this moment. If the buddy moves into a group box
    // afterwards, the layout that takes the label moves it there as well.
    auto* l = new QLabel(text, buddy->parentWidget());
    // Cuts the two-letter prefix: "EdFIRMA" gives "LbFIRMA". The buddy must have its object name
    // before this call.
    l->setObjectName(QStringLiteral("Lb") + buddy->objectName().mid(2));
    l->setBuddy(buddy);
    return l;
}

} // namespace

// The table object must exist before BuildForm, because the controls take its pointer as their
// data source. It is only created here; Prepare opens it, so the form must not be shown before
// Prepare has run. FillTaxOffices needs the combo box that BuildForm creates.
TFmManSt::TFmManSt(int mode, TManStContext context, QWidget* parent)
    : QDialog(parent), mode_(mode), context_(std::move(context)) {
    setObjectName("FmManSt");
    setWindowTitle(kCaption);
    setProperty("HelpContext", kHelpContext);
    tbY_ = std::make_unique<db::Table>(context_.pathDat + kMaster);
    BuildForm();
    AttachFormPosition(this);
    FillTaxOffices();
    if (logicalDpiX() > 96)
        setMinimumSize(502, 543);
}

// Defined in this unit, where db::Table is a complete type, as the deletion through the unique_ptr
// requires.
TFmManSt::~TFmManSt() = default;

// Creates an edit bound to `field` of tbY_ and named "Ed" plus the field. An edit made without
// this helper has to be added to bindings_ by hand, otherwise WriteControls passes over it.
TClrDBEdit* TFmManSt::AddEdit(QWidget* page, const QString& field, const QString& hint) {
    auto* edit = new TClrDBEdit(page);
    edit->setObjectName(QStringLiteral("Ed") + field);
    edit->SetDataSource(tbY_.get());
    edit->SetDataField(field);
    if (!hint.isEmpty())
        edit->setToolTip(hint);
    // A plain pointer into the control: bindings_ owns nothing and relies on the controls living
    // as long as the form.
    bindings_.push_back(&edit->Binding());
    return edit;
}

// The field is taken from the object name without its two-letter prefix, so "RgSOLL_IST" is bound
// to SOLL_IST and renaming the control would bind another field. Captions and values are parallel
// lists: the second caption belongs to the second value.
TDBRadioGroup* TFmManSt::AddRadio(QWidget* page, const QString& name, const QString& title,
                                  const QStringList& captions, const QStringList& values) {
    auto* group = new TDBRadioGroup(title, captions, values, page);
    group->setObjectName(name);
    group->SetDataSource(tbY_.get());
    group->SetDataField(name.mid(2));
    bindings_.push_back(&group->Binding());
    return group;
}

// Here the prefix has three letters: "ckbM_GAST" is bound to M_GAST. As with the radio groups, the
// name is not free to choose.
TDBCheckBox* TFmManSt::AddCheck(QWidget* page, const QString& name, const QString& text) {
    auto* box = new TDBCheckBox(text, page);
    box->setObjectName(name);
    box->SetDataSource(tbY_.get());
    box->SetDataField(name.mid(3));
    bindings_.push_back(&box->Binding());
    return box;
}

// A percentage with two decimals that is typed only: the arrows are off, and the calculator button
// is hidden where the control has one.
TDBSpinDblEdit* TFmManSt::AddPercent(QWidget* page, const QString& field) {
    auto* edit = new TDBSpinDblEdit(page);
    edit->setObjectName(QStringLiteral("Ed") + field);
    edit->SetDataSource(tbY_.get());
    edit->SetDataField(field);
    edit->SetDecimals(2);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    if (edit->CalcButton())
        edit->CalcButton()->hide();
    bindings_.push_back(&edit->Binding());
    return edit;
}

// The parts are built first and connected last, since ConnectControls uses controls from the
// header and the pages.
void TFmManSt::BuildForm() {
    QHBoxLayout* header = BuildHeader();
    BuildPages();
    QHBoxLayout* bottom = BuildNavigatorAndButtons();
    StBar = new QStatusBar(this);
    StBar->setObjectName("StBar");
    StBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(header);
    layout->addWidget(PgCtrl, 1);
    layout->addLayout(bottom);
    layout->addWidget(StBar);

    ConnectControls();
}

// The client number, the year and, on the right, the client's name.
QHBoxLayout* TFmManSt::BuildHeader() {
    PnTop = new QLabel(this);
    PnTop->setObjectName("PnTop");
    QFont bold = PnTop->font();
    bold.setBold(true);
    PnTop->setFont(bold);

    LbFNR = new QLabel(QStringLiteral("Mandanten &Nr."), this);
    LbFNR->setObjectName("LbFNR");
    LbFNR->setFont(bold);
    EdFNR = new TDBBtnEdit(this);
    EdFNR->setObjectName("EdFNR");
    EdFNR->SetStyle(TDBBtnEditStyle::stDown);
    EdFNR->SetDataSource(tbY_.get());
    EdFNR->SetDataField(QStringLiteral("FNR"));
    // Length and validator admit up to three digits; that exactly three are needed is enforced by
    // AcMaOkUpdate and ValidateFNr.
    EdFNR->setMaxLength(3);
    EdFNR->setValidator(Digits(3, EdFNR));
    // eventFilter handles the Down and Escape keys of this field and checks the number when the
    // focus leaves it.
    EdFNR->installEventFilter(this);
    // This control does not come from AddEdit, so it registers its binding itself.
    bindings_.push_back(&EdFNR->Binding());
    LbFNR->setBuddy(EdFNR);
    LbLAST_YEAR = new QLabel(QStringLiteral("&Jahr"), this);
    LbLAST_YEAR->setObjectName("LbLAST_YEAR");
    // Not bound through bindings_: the choice is written to LAST_YEAR by the handler in
    // ConnectControls.
    CbLAST_YEAR = new QComboBox(this);
    CbLAST_YEAR->setObjectName("CbLAST_YEAR");
    LbLAST_YEAR->setBuddy(CbLAST_YEAR);
    auto* header = new QHBoxLayout;
    header->addWidget(LbFNR);
    header->addWidget(EdFNR);
    header->addSpacing(12);
    header->addWidget(LbLAST_YEAR);
    header->addWidget(CbLAST_YEAR);
    header->addStretch();
    header->addWidget(PnTop);
    return header;
}

void TFmManSt::BuildPages() {
    // The pages are created without a parent because addTab hands them to the tab widget, which
    // then owns them.
    PgCtrl = new QTabWidget(this);
    PgCtrl->setObjectName("PgCtrl");
    tsGrund = new QWidget;
    tsGrund->setObjectName("tsGrund");
    tsZusatz = new QWidget;
    tsZusatz->setObjectName("tsZusatz");
    tsDaten = new QWidget;
    tsDaten->setObjectName("tsDaten");
    PgCtrl->addTab(tsGrund, QStringLiteral("&Grunddaten"));
    PgCtrl->addTab(tsZusatz, QStringLiteral("&Zusatz"));
    PgCtrl->addTab(tsDaten, QStringLiteral("Zusatz-&Daten"));
    BuildGrundPage();
    BuildZusatzPage();
    BuildDatenPage();
}

void TFmManSt::BuildGrundPage() {
    EdFIRMA = AddEdit(tsGrund, QStringLiteral("FIRMA"), QStringLiteral(" Mandantenname (max. 30 Zeichen) |"));
    EdFIRMA_2 = AddEdit(tsGrund, QStringLiteral("FIRMA_2"));
    EdFIRMA_3 = AddEdit(tsGrund, QStringLiteral("FIRMA_3"));
    EdSTRASSE = AddEdit(tsGrund, QStringLiteral("STRASSE"));
    EdPLZ = AddEdit(tsGrund, QStringLiteral("PLZ"));
    // Postal codes of up to four digits; a shorter or empty one is not refused here.
    EdPLZ->setValidator(Digits(4, EdPLZ));
    EdORT = AddEdit(tsGrund, QStringLiteral("ORT"));
    // The row stores the code and not the caption: "vierteljährlich" is kept as "1".
    RgSOLL_IST = AddRadio(tsGrund, QStringLiteral("RgSOLL_IST"), QStringLiteral(" &UST-Abrechnung "),
                          {QStringLiteral("monatlich"), QStringLiteral("vierteljährlich")},
                          {QStringLiteral("0"), QStringLiteral("1")});
    // RgEIN_UEBChange compares with the code "U", so a change of the codes must be made there too.
    RgEIN_UEB =
        AddRadio(tsGrund, QStringLiteral("RgEIN_UEB"), QStringLiteral(" &Einkunftsart "),
                 {QStringLiteral("Einnahmen/Ausgaben-Rechnung"), QStringLiteral("Überschussrechnung")},
                 {QStringLiteral("E"), QStringLiteral("U")});
    RgCURR = AddRadio(tsGrund, QStringLiteral("RgCURR"), QStringLiteral(" &Währung "),
                      {QStringLiteral("ATS"), QStringLiteral("EUR")},
                      {QStringLiteral("ATS"), QStringLiteral("EUR")});
    ckbM_GAST = AddCheck(tsGrund, QStringLiteral("ckbM_GAST"), QStringLiteral("Berech. Getr&änke-Steuer"));
    EdBED_PROZ = AddPercent(tsGrund, QStringLiteral("BED_PROZ"));
    EdKUM_PROZ = AddPercent(tsGrund, QStringLiteral("KUM_PROZ"));
    LbBED_PROZ = BuddyLabel(QStringLiteral("Bedienungs&prozente - %"), EdBED_PROZ);
    LbKUM_PROZ = BuddyLabel(QStringLiteral("&Kammerumlage - %"), EdKUM_PROZ);
    auto* grund = new QGridLayout(tsGrund);
    // Counts the grid rows: the six edits take 0 to 5, the radio groups span 6 and 7, the
    // percentages follow in 8 and 9, and row 10 takes the remaining height.
    int row = 0;
    for (auto [text, edit] :
         std::initializer_list<std::pair<const char*, QWidget*>>{{"&Mandantenbezeich.", EdFIRMA},
                                                                 {"&2. Bezeichnung", EdFIRMA_2},
                                                                 {"&3. Bezeichnung", EdFIRMA_3},
                                                                 {"&Straße", EdSTRASSE},
                                                                 {"&Postleitzahl", EdPLZ},
                                                                 {"O&rt", EdORT}}) {
        // The captions are UTF-8 literals, hence fromUtf8 for the "ß". The "&" keys work through
        // the buddy that BuddyLabel sets.
        grund->addWidget(BuddyLabel(QString::fromUtf8(text), edit), row, 0);
        grund->addWidget(edit, row++, 1, 1, 3);
    }
    grund->addWidget(RgSOLL_IST, row, 0, 2, 1);
    grund->addWidget(RgEIN_UEB, row, 1, 2, 2);
    grund->addWidget(RgCURR, row, 3, 2, 1);
    row += 2;
    grund->addWidget(ckbM_GAST, row, 0);
    grund->addWidget(LbBED_PROZ, row, 1);
    grund->addWidget(EdBED_PROZ, row++, 2);
    grund->addWidget(LbKUM_PROZ, row, 1);
    grund->addWidget(EdKUM_PROZ, row++, 2);
    grund->setRowStretch(row, 1);
}

// The tax office with its bank account, tax number and team; the VAT number, the accounting kind and the
// options.
void TFmManSt::BuildZusatzPage() {
    // The number is never typed: it changes through the choice in ckbFI_NR or with the row shown,
    // and its textChanged signal then drives ShowTaxOffice.
    EdFI_NR = AddEdit(tsZusatz, QStringLiteral("FI_NR"));
    EdFI_NR->SetReadOnly(true);
    EdFI_NR->setEnabled(false);
    // A combo box in spite of its prefix. It has no binding, so its handler in ConnectControls
    // writes the number and the name into the row.
    ckbFI_NR = new QComboBox(tsZusatz);
    ckbFI_NR->setObjectName("ckbFI_NR");
    BtnIBAN = new QPushButton(QStringLiteral("IBAN"), tsZusatz);
    BtnIBAN->setObjectName("BtnIBAN");
    BtnIBAN->setToolTip(QStringLiteral("IBAN in den Zwischenspeicher kopiren"));
    EdIBAN = new QLineEdit(tsZusatz);
    EdIBAN->setObjectName("EdIBAN");
    EdIBAN->setReadOnly(true);
    EdSTNR = AddEdit(tsZusatz, QStringLiteral("STNR"), QStringLiteral(" Steuernummer (z.B. 912/7894) |"));
    EdREF = AddEdit(tsZusatz, QStringLiteral("REF"), QStringLiteral(" Referat (zB. 04) |"));
    EdREF->setMaxLength(2);
    EdREF->setValidator(Digits(2, EdREF));
    EdUID_NR = AddEdit(tsZusatz, QStringLiteral("UID_NR"));
    RgBRU_NET = AddRadio(tsZusatz, QStringLiteral("RgBRU_NET"), QStringLiteral(" &Verrechnungsart "),
                         {QStringLiteral("USt-Bruttosystem"), QStringLiteral("USt-Nettosystem")},
                         {QStringLiteral("B"), QStringLiteral("N")});
    ckbFM3 = AddCheck(tsZusatz, QStringLiteral("ckbFM3"), QStringLiteral("Auswertung nach Kennzahlen"));
    ckbM_KONTO =
        AddCheck(tsZusatz, QStringLiteral("ckbM_KONTO"), QStringLiteral("Abschluss mit Ko&ntonummer"));
    ckbFM1 = AddCheck(tsZusatz, QStringLiteral("ckbFM1"), QStringLiteral("&Erfassung Rechnungseingangsbuch"));
    ckbFM2 = AddCheck(tsZusatz, QStringLiteral("ckbFM2"), QStringLiteral("Jedes &Konto ein Blatt"));
    ckbFM0 = AddCheck(tsZusatz, QStringLiteral("ckbFM0"), QStringLiteral("&Tabstopp 2. Textzeile"));
    ckbFM5 = AddCheck(tsZusatz, QStringLiteral("ckbFM5"), QStringLiteral("mit Referenznummer BMD"));
    // The controls above were created on the page. They move into this box, and its layout takes
    // the labels along.
    auto* office = new QGroupBox(QStringLiteral(" Finanzamt "), tsZusatz);
    auto* officeGrid = new QGridLayout(office);
    officeGrid->addWidget(new QLabel(QStringLiteral("Dienststelle"), office), 0, 0);
    EdFI_NR->setParent(office);
    officeGrid->addWidget(EdFI_NR, 0, 1);
    auto* lbOffice = new QLabel(QStringLiteral("&Bezeichnung"), office);
    lbOffice->setBuddy(ckbFI_NR);
    ckbFI_NR->setParent(office);
    officeGrid->addWidget(lbOffice, 1, 0);
    officeGrid->addWidget(ckbFI_NR, 1, 1, 1, 2);
    BtnIBAN->setParent(office);
    EdIBAN->setParent(office);
    officeGrid->addWidget(BtnIBAN, 2, 0);
    officeGrid->addWidget(EdIBAN, 2, 1, 1, 2);
    officeGrid->addWidget(BuddyLabel(QStringLiteral("&Steuer Nummer"), EdSTNR), 3, 0);
    EdSTNR->setParent(office);
    officeGrid->addWidget(EdSTNR, 3, 1);
    officeGrid->addWidget(BuddyLabel(QStringLiteral("Tea&m"), EdREF), 4, 0);
    EdREF->setParent(office);
    officeGrid->addWidget(EdREF, 4, 1);
    auto* zusatz = new QGridLayout(tsZusatz);
    zusatz->addWidget(office, 0, 0, 1, 2);
    zusatz->addWidget(BuddyLabel(QStringLiteral("&UID-Nr."), EdUID_NR), 1, 0);
    zusatz->addWidget(EdUID_NR, 1, 1);
    zusatz->addWidget(RgBRU_NET, 2, 0, 1, 2);
    // The options take the rows 3 to 8 in the order of the list, and row 9 stretches below them.
    int zrow = 3;
    // The casts give the braced list one element type; the boxes are of a derived class, and their
    // order here is the order on the page.
    for (QWidget* box :
         {static_cast<QWidget*>(ckbFM3), static_cast<QWidget*>(ckbM_KONTO), static_cast<QWidget*>(ckbFM1),
          static_cast<QWidget*>(ckbFM2), static_cast<QWidget*>(ckbFM0), static_cast<QWidget*>(ckbFM5)})
        zusatz->addWidget(box, zrow++, 0, 1, 2);
    zusatz->setRowStretch(zrow, 1);
}

// The client's own and the other bank, and how to reach the client.
void TFmManSt::BuildDatenPage() {
    EdE_IBAN = AddEdit(tsDaten, QStringLiteral("E_IBAN"));
    EdE_BIC = AddEdit(tsDaten, QStringLiteral("E_BIC"));
    EdE_BEZEICH = AddEdit(tsDaten, QStringLiteral("E_BEZEICH"));
    EdF_IBAN = AddEdit(tsDaten, QStringLiteral("F_IBAN"));
    EdF_BIC = AddEdit(tsDaten, QStringLiteral("F_BIC"));
    EdF_BEZEICH = AddEdit(tsDaten, QStringLiteral("F_BEZEICH"));
    EdTELEFON = AddEdit(tsDaten, QStringLiteral("TELEFON"));
    EdFAX = AddEdit(tsDaten, QStringLiteral("FAX"));
    EdEMAIL = AddEdit(tsDaten, QStringLiteral("EMAIL"));
    // the Austrian account number, typed with or without its blanks
    for (TClrDBEdit* iban : {EdE_IBAN, EdF_IBAN})
        iban->setValidator(new TPictureValidator(kIbanPicture, iban));
    // Letters typed in lower case are turned into capitals at once. textEdited is emitted for user
    // input only, so the setText inside does not call this handler again.
    for (TClrDBEdit* upper : {EdE_IBAN, EdE_BIC, EdF_IBAN, EdF_BIC})
        connect(upper, &QLineEdit::textEdited, upper, [upper](const QString& text) {
            if (text != text.toUpper()) {
                // setText puts the cursor at the end; restoring the position lets the user go on
                // typing in the middle of the text.
                const int pos = upper->cursorPosition();
                upper->setText(text.toUpper());
                upper->setCursorPosition(pos);
            }
        });
    auto* daten = new QVBoxLayout(tsDaten);
    // Builds one titled box of label and edit pairs and appends it to the page, so the order of
    // the calls below is the order on the page.
    const auto group = [&](const QString& title,
                           std::initializer_list<std::pair<const char*, QWidget*>> rows) {
        auto* box = new QGroupBox(title, tsDaten);
        auto* form = new QFormLayout(box);
        for (auto [text, edit] : rows) {
            // Moved before BuddyLabel runs, so that the label is created on the box as well.
            edit->setParent(box);
            form->addRow(BuddyLabel(QString::fromUtf8(text), edit), edit);
        }
        daten->addWidget(box);
    };
    group(QStringLiteral(" eigene Bank "),
          {{"&IBAN", EdE_IBAN}, {"&BIC", EdE_BIC}, {"B&ezeich.", EdE_BEZEICH}});
    group(QStringLiteral(" fremde Bank "),
          {{"IBAN", EdF_IBAN}, {"B&IC", EdF_BIC}, {"Beze&ich.", EdF_BEZEICH}});
    group(QStringLiteral("Zusatz"), {{"&Telefon", EdTELEFON}, {"Fa&x", EdFAX}, {"&E-Mail", EdEMAIL}});
    daten->addStretch();
}

// The navigator over the clients, OK and cancel.
QHBoxLayout* TFmManSt::BuildNavigatorAndButtons() {
    DBNav = new QWidget(this);
    DBNav->setObjectName("DBNav");
    auto* nav = new QHBoxLayout(DBNav);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    // Names and arrows are parallel lists, and the index is also the move code given to Navigate:
    // 0 first, 1 prior, 2 next, 3 last. Reordering them means changing the switch there.
    const QStringList navNames = {"NavFirst", "NavPrior", "NavNext", "NavLast"};
    const QList<Qt::ArrowType> arrows = {Qt::UpArrow, Qt::LeftArrow, Qt::RightArrow, Qt::DownArrow};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(DBNav);
        b->setObjectName(navNames[i]);
        b->setArrowType(arrows[i]);
        connect(b, &QToolButton::clicked, this, [this, i] { Navigate(i); });
        nav->addWidget(b);
        NavButtons.push_back(b);
    }
    // F12 and the OK button share this action, so both take the same way: accept, which calls done
    // with Accepted.
    AcMaOk = new QAction(QStringLiteral("&Ok"), this);
    AcMaOk->setObjectName("AcMaOk");
    AcMaOk->setShortcut(Qt::Key_F12);
    // The shortcut works only once the action belongs to a widget, here the dialog.
    addAction(AcMaOk);
    connect(AcMaOk, &QAction::triggered, this, [this] {
        if (AcMaOk->isEnabled())
            accept();
    });
    BnOK = new QPushButton(QStringLiteral("&Ok"), this);
    BnOK->setObjectName("BnOK");
    connect(BnOK, &QPushButton::clicked, AcMaOk, &QAction::trigger);
    BnCls = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCls->setObjectName("BnCls");
    // reject ends in done as well, where the open row is cancelled.
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DBNav);
    bottom->addStretch();
    bottom->addWidget(BnOK);
    bottom->addSpacing(2);
    bottom->addWidget(BnCls);
    return bottom;
}

void TFmManSt::ConnectControls() {
    // Number and name are the two inputs OK depends on, so both connections renew its state; the
    // name also appears in the header.
    connect(EdFNR, &QLineEdit::textChanged, this, [this] { AcMaOkUpdate(); });
    connect(EdFIRMA, &QLineEdit::textChanged, this, [this] {
        AcMaOkUpdate();
        UpdateHeader();
    });
    connect(RgEIN_UEB, &TDBRadioGroup::Changed, this, [this] { RgEIN_UEBChange(); });
    connect(ckbM_GAST, &QCheckBox::clicked, this, [this] { ckbM_GASTClick(); });
    // activated comes from a choice by the user only. ShowTaxOffice can therefore set the current
    // index without writing the row back.
    connect(ckbFI_NR, &QComboBox::activated, this, [this](int index) {
        if (tbY_->state() != db::Table::State::Edit && tbY_->state() != db::Table::State::Insert)
            return;
        // Number and name are stored together and both read by `index`, since a changed number may
        // move the combo's current item through ShowTaxOffice.
        tbY_->SetFieldValue(QStringLiteral("FI_NR"), ckbFI_NR->itemData(index).toString());
        tbY_->SetFieldValue(QStringLiteral("FI_AMT"), ckbFI_NR->itemText(index));
    });
    connect(EdFI_NR, &QLineEdit::textChanged, this, [this] { ShowTaxOffice(); });
    connect(BtnIBAN, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(EdIBAN->text()); });
    connect(CbLAST_YEAR, &QComboBox::activated, this, [this](int index) {
        // Writes only while a row is open for input. EditRow hides this combo box, so the choice
        // matters for a new client.
        if (tbY_->state() == db::Table::State::Edit || tbY_->state() == db::Table::State::Insert)
            tbY_->SetFieldValue(QStringLiteral("LAST_YEAR"), CbLAST_YEAR->itemText(index));
    });
    connect(PgCtrl, &QTabWidget::currentChanged, this, [this] { PgCtrlChange(); });
    connect(EdFNR, &TBtnEdit::BtnClicked, this, [this] {
        QString ignored; // shown for reference only
        TFmWahl::ShowWahl(EdFNR, context_.pathDat + kMaster, QStringLiteral("FNR,FIRMA"), QString(),
                          QStringLiteral("FNR"), ignored);
    });
    // The filter proposes a value when the empty field receives the focus.
    EdF_BIC->installEventFilter(this);

    // Ties the rules to the table itself, so the posts of PostOk and of Navigate both pass through
    // them.
    tbY_->BeforePost = [this](db::Table&) { BeforePost(); };
}

// Reads one office per line, the name before "#" and the number after it: "Musteramt#12" gives the
// text "Musteramt" with the data "12". A line without "#" becomes an entry with empty data, and
// blank lines are left out.
void TFmManSt::FillTaxOffices() {
    ckbFI_NR->clear();
    QStringList lines;
    LoadListFile(QStringLiteral("Finanz0.TXT"), lines);
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const int hash = line.indexOf(u'#');
        ckbFI_NR->addItem(hash < 0 ? line : line.left(hash),
                          hash < 0 ? QString() : line.mid(hash + 1).trimmed());
    }
}

// Must run once between construction and showing. Throws AppException when the table does not
// open; otherwise the form leaves here with a row in insert or edit state and its controls
// adjusted to it.
void TFmManSt::Prepare() {
    // Negative means that the row's percentage has not been read yet; ckbM_GASTClick reads it at
    // its next call.
    bedProz_ = -1;
    {
        ui::WaitCursor wait;
        // The exception is dropped on purpose: the test of active() below reports a table that did
        // not open with one message naming the file.
        try {
            tbY_->Open();
        } catch (const AppException&) {
        }
    }
    if (!tbY_->active())
        RaiseError(ErrorKind::NotFound, txt::Format("Datei \"%s\" konnte nicht geöffnet werden", {kMaster}));
    switch (mode_) {
    case 0:
        PgCtrl->setCurrentWidget(tsGrund);
        InsertNewClient();
        break;
    case 1: {
        PgCtrl->setCurrentWidget(tsGrund);
        // Navigate steps through this list of numbers and not through the table, so the order is
        // the one ListClients returned.
        for (const ClientListItem& item : ListClients(context_.pathDat, !context_.byName))
            navFNrs_ << item.fnr.trimmed();
        // With a single client there is nowhere to move to.
        DBNav->setEnabled(navFNrs_.size() > 1);
        // Positioning comes first, because EditRow opens whichever row is current.
        tbY_->Locate(QStringLiteral("FNR"), context_.currentFNr);
        EditRow();
        break;
    }
    default:
        // Mode 2 opens the form on the additional data, the remaining modes on the bank and
        // contact page; both edit the current client without navigation.
        PgCtrl->setCurrentWidget(mode_ == 2 ? tsZusatz : tsDaten);
        tbY_->Locate(QStringLiteral("FNR"), context_.currentFNr);
        EditRow();
        break;
    }
    DBNav->setVisible(mode_ == 1);
    // Called directly because signals do not cover the first display. For a new client the number
    // stays empty, textChanged is not emitted, and the combo box would go on showing its first
    // office.
    ShowTaxOffice();
    RgEIN_UEBChange();
    ckbM_GASTClick();
    AcMaOkUpdate();
}

// Opens a new row with its defaults. Runs from Prepare, and again from done when the form stays
// open after the insert was cancelled.
void TFmManSt::InsertNewClient() {
    setWindowTitle(QStringLiteral("Mandanten neu anlegen"));
    const int thisYear = GetSystemYear();
    CbLAST_YEAR->clear();
    // With 2024 as the current year this offers 2024, 2023, 2022 and 2021; the current year is
    // preselected.
    for (int y = thisYear; y > thisYear - kYearsOffered; --y)
        CbLAST_YEAR->addItem(QString::number(y));
    CbLAST_YEAR->setCurrentIndex(0);
    // Only a proposal: the user may type another number, which ValidateFNr checks.
    const QString fnr = NextFreeFNr(context_.pathDat + kMaster);
    const QString curr = CurrencyOfYear(thisYear);
    EdFNR->setEnabled(true);
    LbLAST_YEAR->show();
    CbLAST_YEAR->show();
    DBNav->hide();
    PnTop->clear();
    StBar->clearMessage();
    // The row has to be in insert state before the fields below can be set.
    tbY_->Append();
    // Text fields start as empty strings, the numbers and flags below as 0 and false, so the new
    // row begins with defined values.
    for (const char* field : {"FIRMA", "FIRMA_2", "FIRMA_3", "FNR_H", "STRASSE", "PLZ", "ORT", "FI_NR",
                              "FI_AMT", "STNR", "REF", "UID_NR", "PASSW"})
        tbY_->SetFieldValue(QString::fromLatin1(field), QString());
    tbY_->SetFieldValue(QStringLiteral("FNR"), fnr);
    // The leading blank is part of the stored text.
    tbY_->SetFieldValue(QStringLiteral("BILAN_MON"), QStringLiteral(" 1"));
    // Taken from the combo box, so the row agrees with the preselected year even if the user never
    // touches it.
    tbY_->SetFieldValue(QStringLiteral("LAST_YEAR"), CbLAST_YEAR->currentText());
    tbY_->SetFieldValue(QStringLiteral("CHANGE_Y"), 0);
    tbY_->SetFieldValue(QStringLiteral("BRU_NET"), QStringLiteral("N"));
    tbY_->SetFieldValue(QStringLiteral("EIN_UEB"), QStringLiteral("E"));
    tbY_->SetFieldValue(QStringLiteral("SOLL_IST"), QStringLiteral("0"));
    tbY_->SetFieldValue(QStringLiteral("CURR"), curr);
    tbY_->SetFieldValue(QStringLiteral("KUM_PROZ"), 0);
    tbY_->SetFieldValue(QStringLiteral("BED_PROZ"), 0);
    tbY_->SetFieldValue(QStringLiteral("P_COUNT"), 0);
    for (const char* field : {"M_TEILW", "M_KONTO", "ERI_W", "M_GAST", "FM0", "FM1", "FM2", "FM3", "FM4",
                              "FM5", "FM6", "FM7", "FM8", "FM9"})
        tbY_->SetFieldValue(QString::fromLatin1(field), false);
}

// Opens the current row for editing; Prepare calls it once and Navigate again for each row
// reached. The currency stays locked throughout.
void TFmManSt::EditRow() {
    RgCURR->setEnabled(false);
    QFont font = LbFNR->font();
    font.setBold(false);
    LbFNR->setFont(font);
    tbY_->Edit();
    // These steps are needed once per form, as the controls keep their state while navigating. In
    // this first row an empty currency is filled with that of the system year.
    if (firstEdit_) {
        firstEdit_ = false;
        if (tbY_->AsString(QStringLiteral("CURR")).trimmed().isEmpty())
            tbY_->SetFieldValue(QStringLiteral("CURR"), CurrencyOfYear(GetSystemYear()));
        // The number is the key and stays fixed while editing. Being disabled also keeps the focus
        // check in eventFilter and the refocus in done away from it.
        EdFNR->setEnabled(false);
        LbLAST_YEAR->hide();
        CbLAST_YEAR->hide();
    }
    UpdateHeader();
}

// Shows the client's name and, in mode 1, the position in the list. Outside the edit state, as
// with a new client, both stay empty.
void TFmManSt::UpdateHeader() {
    if (tbY_->state() != db::Table::State::Edit) {
        PnTop->clear();
        StBar->clearMessage();
        return;
    }
    // Reads the control and not the row, so the header follows the typing.
    PnTop->setText(EdFIRMA->text().trimmed() + QStringLiteral("  "));
    // indexOf counts from 0: the third of twelve clients has pos 2 and is shown as "3 von 12". A
    // number not in the list gives -1 and so "0".
    const int pos = navFNrs_.indexOf(tbY_->AsString(QStringLiteral("FNR")).trimmed());
    if (mode_ == 1)
        StBar->showMessage(
            txt::Format("  %d von %d (%s)", {pos + 1, int(navFNrs_.size()), context_.orderHint}));
}

// Moves to another client by first posting the current one; leaving a row this way saves it
// without a question.
void TFmManSt::Navigate(int move) {
    // posting_ keeps a second click from starting another move while a post is still running, for
    // instance behind a message box.
    if (navFNrs_.isEmpty() || posting_)
        return;
    int pos = navFNrs_.indexOf(tbY_->AsString(QStringLiteral("FNR")).trimmed());
    switch (move) {
    case 0:
        pos = 0;
        break;
    case 1:
        // The moves stop at the ends: prior at 0 stays 0, next at 4 of five clients gives min(4,
        // 5) = 4. The row is then posted and opened again.
        pos = std::max(0, pos - 1);
        break;
    case 2:
        pos = std::min(int(navFNrs_.size()) - 1, pos + 1);
        break;
    default:
        pos = int(navFNrs_.size()) - 1;
        break;
    }
    // The row left is posted, the row reached is edited.
    if (!WriteControls())
        return;
    try {
        // Resets the flag on an exception too; otherwise one failed post would block the navigator
        // for good.
        const ScopeGuard done([this] { posting_ = false; });
        posting_ = true;
        tbY_->Post();
        // Must come before Locate, since it reads the number of the row just posted. It also
        // clears bedProz_, so that the next row's percentage is read anew.
        AfterPost(false);
        tbY_->Locate(QStringLiteral("FNR"), navFNrs_[pos]);
        EditRow();
        RgEIN_UEBChange();
        // The box reports clicks by the user only, so a newly loaded row needs the call.
        ckbM_GASTClick();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

// Anything but "U" counts as the first kind, an empty value included. For "U" the levy and the
// drinks tax option disappear.
void TFmManSt::RgEIN_UEBChange() {
    const bool income = RgEIN_UEB->Value() != QLatin1String("U");
    for (QWidget* w : std::initializer_list<QWidget*>{LbKUM_PROZ, EdKUM_PROZ, ckbM_GAST})
        w->setVisible(income);
    // Last, because it evaluates whether ckbM_GAST has just been hidden.
    ckbM_GASTClick();
}

// Shows the service percentage only while its option applies and keeps 0 in the row otherwise. The
// value first read from the row is remembered: with 10.5 stored, unticking writes 0 and ticking
// again brings 10.5 back.
void TFmManSt::ckbM_GASTClick() {
    if (bedProz_ < 0 && tbY_->active())
        bedProz_ = tbY_->AsFloat(QStringLiteral("BED_PROZ"));
    // isHidden tells only whether the box itself was hidden. isVisible would also be false on a
    // tab in the background or before the form is shown, and the stored percentage would then be
    // overwritten with 0.
    const bool show = ckbM_GAST->isChecked() && !ckbM_GAST->isHidden();
    LbBED_PROZ->setVisible(show);
    EdBED_PROZ->setVisible(show);
    const auto state = tbY_->state();
    // The display is adjusted in any state, but the row is written only while it is open for
    // input.
    if (state != db::Table::State::Edit && state != db::Table::State::Insert)
        return;
    // max turns the "not read yet" mark of -1 into 0.
    const double value = show ? std::max(0.0, bedProz_) : 0.0;
    if (tbY_->AsFloat(QStringLiteral("BED_PROZ")) != value)
        tbY_->SetFieldValue(QStringLiteral("BED_PROZ"), value);
}

// Brings the office's name and account number in line with the number in EdFI_NR; it changes only
// the display, not the row.
void TFmManSt::ShowTaxOffice() {
    const QString nr = EdFI_NR->text().trimmed();
    // An empty number is handled apart, because findData could otherwise match an entry that has
    // no number. An unknown number gives -1 too, which shows no office.
    const int index = nr.isEmpty() ? -1 : ckbFI_NR->findData(nr);
    ckbFI_NR->setCurrentIndex(index);
    QString iban;
    // The account number comes from the data module, which need not exist; the field is then
    // empty.
    if (!nr.isEmpty() && DmAZUExists()) {
        try {
            iban = DmAZU().GetFinanzamtIBAN(nr);
        } catch (const AppException&) {
            // without the list of the offices' accounts the field stays empty
        }
    }
    EdIBAN->setText(iban);
}

void TFmManSt::PgCtrlChange() {
    // Prepare selects the page before the form is shown; the focus is then left to showEvent.
    if (isVisible())
        FocusFirst();
}

// Chooses the first useful control of the page in front. On the first page that is the number for
// a new client and the name for an existing one, whose number is locked.
void TFmManSt::FocusFirst() {
    QWidget* target = PgCtrl->currentWidget() == tsZusatz         ? static_cast<QWidget*>(ckbFI_NR)
                      : PgCtrl->currentWidget() == tsDaten        ? static_cast<QWidget*>(EdE_IBAN)
                      : tbY_->state() == db::Table::State::Insert ? static_cast<QWidget*>(EdFNR)
                                                                  : static_cast<QWidget*>(EdFIRMA);
    // A control that cannot take the focus leaves it where it is.
    if (target->isEnabled() && target->isVisible())
        target->setFocus();
}

// Stops at the first control that refuses its input. The controls before it have been handled by
// then, so callers must not post after false.
bool TFmManSt::WriteControls() {
    for (ui::FieldBinding* binding : bindings_)
        if (!binding->TryUpdateRecord())
            return false;
    return true;
}

// Throws AppException for a malformed or taken number. The search for a duplicate is limited to a
// new row, as an edited row would find itself.
void TFmManSt::ValidateFNr() const {
    const QString fnr = EdFNR->text().trimmed();
    RequireValidFNr(fnr);
    if (tbY_->state() == db::Table::State::Insert && SqlExistsTable(*tbY_, QStringLiteral("FNR"), fnr))
        RaiseError(ErrorKind::InvalidInput,
                   txt::Format("Die Mandantennummer '%s' wurde bereits vergeben", {fnr}));
}

// A quick test without access to the table: "007" with a name enables OK, while "7", "000" or a
// blank name disable it. Duplicates are found only by ValidateFNr.
void TFmManSt::AcMaOkUpdate() {
    const QString fnr = EdFNR->text().trimmed();
    const bool ok = fnr.size() == 3 && fnr != QLatin1String("000") && !EdFIRMA->text().trimmed().isEmpty();
    AcMaOk->setEnabled(ok);
    BnOK->setEnabled(ok);
}

// Runs inside Post, before the row is stored. The count therefore leaves the new client out, and
// the very first one gets no offer, having nothing to copy from.
void TFmManSt::BeforePost() {
    ApplyManStPostRules(*tbY_);
    if (tbY_->state() == db::Table::State::Insert && SqlCountTable(*tbY_, QString()) > 0)
        OfferChartCopy();
}

// Optional: declining the question or leaving the selection lets the post go on without a copy.
void TFmManSt::OfferChartCopy() {
    if (!ui::AskYesNo(QStringLiteral("Soll ein Kontorahmen kopiert werden")))
        return;
    QString source, firma;
    // The field the clients are ordered by comes first in the selection list.
    const QString fields =
        context_.byName ? QStringLiteral("FIRMA,FNR,LAST_YEAR") : QStringLiteral("FNR,FIRMA,LAST_YEAR");
    if (!TFmWahlFNR::ShowWahlFNR(context_.pathDat, kMaster, fields, QStringLiteral("&Kopieren"),
                                 QStringLiteral("Kontenrahmen kopieren"), QString(), source, firma))
        return;
    // Caught here so that a failed copy does not leave the BeforePost hook as an exception and
    // stop the post of the client.
    try {
        CopyChartFromClient(context_.pathDat, source, tbY_->AsString(QStringLiteral("FNR")).trimmed(),
                            tbY_->AsString(QStringLiteral("LAST_YEAR")).trimmed().toInt());
    } catch (const AppException& e) {
        // The new client keeps its default chart; the user learns that the copy is missing.
        ui::ShowErrorBox(e.message());
    }
}

// Clears the remembered percentage and, when the current client was edited, passes the change on.
// New clients and other rows reached by the navigator do not concern the rest of the program here.
void TFmManSt::AfterPost(bool wasInsert) {
    bedProz_ = -1;
    if (wasInsert)
        return;
    const QString fnr = tbY_->AsString(QStringLiteral("FNR")).trimmed();
    if (fnr != context_.currentFNr)
        return;
    // The data module reloads only if it holds this very client.
    if (DmAZUExists() && DmAZU().FNr == fnr)
        DmAZU().LoadCurrentMand();
    if (context_.afterEditPost)
        context_.afterEditPost(fnr, tbY_->AsString(QStringLiteral("FIRMA")).trimmed());
}

// Posts the open row; true only when it is stored. Refused input gives false, while rule
// violations leave as AppException, which done shows.
bool TFmManSt::PostOk() {
    if (!WriteControls())
        return false;
    // Kept now, because the state is a different one after Post.
    const bool insert = tbY_->state() == db::Table::State::Insert;
    if (!insert && tbY_->state() != db::Table::State::Edit)
        return false;
    // Read after WriteControls, so it is the number as typed.
    QString fnr = tbY_->AsString(QStringLiteral("FNR")).trimmed();
    if (insert) {
        ValidateFNr();
        const QString curr = tbY_->AsString(QStringLiteral("CURR")).trimmed();
        const int year = tbY_->AsString(QStringLiteral("LAST_YEAR")).trimmed().toInt();
        // The client's year is created before its master row is posted: if that fails, no client
        // without a year enters the table. An empty currency falls back to EUR.
        if (!YContext().CreateNewClientYear(fnr, curr.isEmpty() ? QStringLiteral("EUR") : curr, year))
            return false;
    }
    tbY_->Post();
    AfterPost(insert);
    // Set only after the post succeeded; ShowManSt returns this number.
    resultFNr_ = fnr;
    return true;
}

// Accept and reject both arrive here. The form closes only if QDialog::done is reached; returning
// earlier keeps it open with its modal loop running.
void TFmManSt::done(int r) {
    bool mayClose = false;
    if (r == QDialog::Accepted) {
        try {
            mayClose = PostOk();
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
        }
    } else {
        // Drops the input of the open row only; rows posted by the navigator stay stored.
        tbY_->Cancel();
        mayClose = true;
    }
    // Without a single client the user is asked whether to leave, and this answer alone decides,
    // whatever came before.
    if (tbY_->active() && tbY_->IsEmpty()) {
        ui::MessageRequest ask;
        ask.type = ui::MsgType::Confirmation;
        ask.text = QStringLiteral("Kein Mandant angelegt !\r\nZurück zum Hauptfenster ?");
        ask.buttons = ui::BtnYes | ui::BtnCancel;
        mayClose = ui::ShowMessage(ask) == ui::BtnYes;
    }
    if (!mayClose) {
        // After a cancel the table is back in browse state. A form that stays open needs a new
        // row, or its controls would have nothing to write to.
        if (mode_ == 0 && tbY_->active() && tbY_->state() == db::Table::State::Browse)
            InsertNewClient();
        // Enabled only for a new client; while editing, the focus stays where it is.
        if (EdFNR->isEnabled())
            EdFNR->setFocus();
        return;
    }
    if (r != QDialog::Accepted)
        resultFNr_.clear();
    QDialog::done(r);
}

void TFmManSt::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // FocusFirst skips invisible controls, so the first focus has to wait for this event.
    FocusFirst();
}

// Enter moves to the next control like Tab. It is not passed on, since QDialog would press its
// default button and might close the form halfway through the input.
void TFmManSt::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFmManSt::eventFilter(QObject* watched, QEvent* e) {
    if (watched == EdFNR && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Down) {
            // Down opens the list of the numbers already given, as a click on the field's button
            // does.
            EdFNR->BtnClick();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Handled here, so that Escape closes the form from this field too and does not reach
            // the control.
            reject();
            return true;
        }
    }
    // Checks the number when the user leaves the field. Disabled means an existing client, and an
    // invisible form is being closed or not yet shown.
    if (watched == EdFNR && e->type() == QEvent::FocusOut && EdFNR->isEnabled() && isVisible()) {
        QWidget* next = QApplication::focusWidget();
        // Moving to a button is exempt: cancel must work with an incomplete number, and OK
        // validates again in PostOk.
        if (!qobject_cast<QPushButton*>(next) && !qobject_cast<QToolButton*>(next)) {
            if (EdFNR->text().trimmed().isEmpty()) {
                // An empty number brings the focus back without a message; a wrong one is
                // explained first.
                EdFNR->setFocus();
            } else {
                try {
                    ValidateFNr();
                } catch (const AppException& ex) {
                    ui::ShowErrorBox(ex.message());
                    EdFNR->setFocus();
                }
            }
        }
    }
    // Proposes a value for an empty field on entry. It is selected, so typing replaces it at once.
    if (watched == EdF_BIC && e->type() == QEvent::FocusIn && EdF_BIC->text().isEmpty()) {
        EdF_BIC->setText(QStringLiteral("BUNDATWW"));
        // setText emits no textEdited, so the binding is told of the change explicitly.
        EdF_BIC->Binding().TryModified();
        EdF_BIC->selectAll();
    }
    return QDialog::eventFilter(watched, e);
}

// Replaces the way the form is run and hands back the previous runner, so that the caller can put
// it back. An empty one restores the normal exec.
ManStDialogRunner SetManStDialogRunner(ManStDialogRunner runner) {
    ManStDialogRunner before = std::move(Runner());
    Runner() = std::move(runner);
    return before;
}

// Runs the form and returns the number of the posted client, or an empty string after a cancel.
// The data module's master table is closed meanwhile, as the form works on the same data with a
// table of its own.
QString ShowManSt(int mode, const TManStContext& context) {
    const bool dmAvailable = DmAZUExists();
    const bool wasOpen = dmAvailable && DmAZU().MasterTableOpen();
    if (dmAvailable)
        DmAZU().CloseMasterTable();
    // Declared before the form, so it runs after the form and its table are destroyed, and also
    // when Prepare throws.
    const ScopeGuard restore([&] {
        if (!dmAvailable)
            return;
        // The data module reads the table anew, then goes back to how it was.
        DmAZU().OpenMasterTable();
        if (!wasOpen)
            DmAZU().CloseMasterTable();
    });
    TFmManSt fm(mode, context);
    fm.Prepare();
    // An installed runner gets the prepared form in place of the modal loop; it has to end the
    // form through accept or reject for a result to come back.
    if (Runner())
        Runner()(fm);
    else
        fm.exec();
    return fm.result() == QDialog::Accepted ? fm.ResultFNr() : QString();
}

// Deletes a client after a chain of barriers: selection, valid number, not in use, password, two
// questions. Each of them ends with false and leaves the client untouched; past them the chooser's
// own result is returned.
bool ChooseAndDeleteMand(TFrMANDAds& chooser) {
    const QString current = chooser.GetFNr();
    const bool byName = chooser.OrdY() == QLatin1String("FIRMA");
    QString fnr, firma;
    // The filter leaves the client in use out of the list, and the list starts with the field the
    // chooser is ordered by.
    if (!TFmWahlFNR::ShowWahlFNR(chooser.PathDat(), kMaster,
                                 byName ? QStringLiteral("FIRMA,FNR") : QStringLiteral("FNR,FIRMA"),
                                 QStringLiteral("&Löschen"), QStringLiteral("Mandantenstamm löschen"),
                                 txt::Format("(fnr <> %s)", {SqlQuote(current)}), fnr, firma))
        return false;
    // The number names the folder that goes: nothing but "001".."999" may reach the file system.
    if (!IsValidFNr(fnr)) {
        ui::ShowErrorBox(QString::fromUtf8(kInvalidFNrMessage));
        return false;
    }
    // Tested again in spite of the filter, so that the client in use stays protected even if the
    // list's condition changes.
    if (fnr == current) {
        ui::ShowErrorBox(QStringLiteral(
            "Der ausgewählte Mandant wird gerade verwendet und kann deshalb nicht gelöscht werden."));
        return false;
    }
    // A client protected by a password is deleted only by someone who knows it.
    if (!ReadPasswRow(chooser.PathDat(), fnr).passw.trimmed().isEmpty() &&
        !ShowPassw(chooser.PathDat(), fnr, QStringLiteral(" [%1] %2").arg(fnr, firma), true))
        return false;
    const QString client = txt::Format("%s  %s", {fnr, firma});
    // Both questions preselect "No", so a hasty Enter does not delete.
    const auto ask = [](const QString& text) {
        ui::MessageRequest request;
        request.type = ui::MsgType::Confirmation;
        request.caption = QStringLiteral("Mandant löschen");
        request.text = text;
        request.buttons = ui::BtnYes | ui::BtnNo;
        request.defaultButton = ui::BtnNo;
        return ui::ShowMessage(request) == ui::BtnYes;
    };
    if (!ask(QStringLiteral("Wollen Sie den Mandanten\r\n\r\n") + client +
             QStringLiteral("\r\n\r\nentgültig löschen?")))
        return false;
    if (!ask(QStringLiteral("Letzte Frage:\r\nWollen Sie den Mandanten\r\n\r\n") + client +
             QStringLiteral("\r\n\r\nwirklich löschen?")))
        return false;
    return chooser.DeleteMand(fnr);
}
