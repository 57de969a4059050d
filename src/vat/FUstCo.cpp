/*
 * Edits the rates of the VAT and beverage-tax codes on two tab pages. The constructor finds or
 * creates the table, has the shared tax context load it and fills the edits from that context,
 * keeping a copy in loaded_ to detect changes. Every way out runs through done(), which saves,
 * asks or keeps the form open. Saving writes the table first and then reloads the context, so the
 * rest of the program calculates with the new rates. Without a data folder or a table both pages
 * stay hidden and OK is disabled.
 */
#include "vat/FUstCo.h"

#include "core/controls/SpinDblEdit.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Umsatz- / Getränkesteuer-Code");
const QString kHintFirst = QStringLiteral("Eingabe 0-50\rPfeil nach unten 1 weiter|");
const QString kHintZero =
    QStringLiteral("Eingabe 0-50\rPfeil nach oben 1 weiter\rPfeil nach unten 1 weniger|");
const QString kHintOther = QStringLiteral(" Größtmöglicher Wert =      50,00 ");

} // namespace

TFUstCo::TFUstCo(QWidget* parent) : QDialog(parent) {
    setObjectName("FUstCo");
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setMinimumSize(354, 293);
    setMaximumSize(440, 400);

    PnTop = new QLabel(kCaption, this);
    PnTop->setObjectName("PnTop");
    PnTop->setAlignment(Qt::AlignCenter);
    PnTop->setFrameShape(QFrame::Panel);
    PnTop->setFrameShadow(QFrame::Raised);
    PnTop->setMinimumHeight(28);
    QFont bold = PnTop->font();
    bold.setBold(true);
    PnTop->setFont(bold);

    PgCtrl = new QTabWidget(this);
    PgCtrl->setObjectName("PgCtrl");
    tsUst = new QWidget;
    tsUst->setObjectName("tsUst");
    tsGetr = new QWidget;
    tsGetr->setObjectName("tsGetr");
    PgCtrl->addTab(tsUst, QStringLiteral("Umsatzsteuer-Code"));
    PgCtrl->addTab(tsGetr, QStringLiteral("Getränkesteuer-Code"));

    auto* ustGrid = new QGridLayout(tsUst);
    ustGrid->setVerticalSpacing(2);
    // Code i sits in grid row i, so the array index, the object name and the label all carry the
    // code number.
    for (int i = 0; i < 9; ++i) {
        EdUSt[size_t(i)] = MakeRateEdit(QStringLiteral("EdUSt%1").arg(i), tsUst);
        ustGrid->addWidget(new QLabel(QStringLiteral("USt-Code %1").arg(i), tsUst), i, 0);
        ustGrid->addWidget(EdUSt[size_t(i)], i, 1);
    }
    // Code 9 is the tax-free intra-community supply: it has no rate to edit.
    ustGrid->addWidget(new QLabel(QStringLiteral("Ust-Code 9  - Innerg.Lief.  "), tsUst), 9, 0, 1, 2);
    ustGrid->setRowStretch(10, 1);

    const QStringList getrLabels = {QStringLiteral("Keine Berechnung"),   QStringLiteral("Küche"),
                                    QStringLiteral("Alk.freie Getränke"), QStringLiteral("Warmgetränke"),
                                    QStringLiteral("Frühstücksgetränke"), QStringLiteral("Alkohol. Getränke"),
                                    QStringLiteral("Speiseeis")};
    auto* getrGrid = new QGridLayout(tsGetr);
    getrGrid->setVerticalSpacing(2);
    for (int i = 0; i < 7; ++i) {
        EdGet[size_t(i)] = MakeRateEdit(QStringLiteral("EdGet%1").arg(i), tsGetr);
        getrGrid->addWidget(new QLabel(getrLabels[i], tsGetr), i, 0);
        getrGrid->addWidget(EdGet[size_t(i)], i, 1);
    }
    getrGrid->setRowStretch(7, 1);

    // These three edits cannot be changed; LoadRates() and EditedRates() leave them out, so any
    // code enabled here must be added to both loops as well.
    for (TSpinDblEdit* zero : {EdUSt[0], EdGet[0], EdUSt[8]})
        zero->setEnabled(false);
    EdUSt[0]->setFocusPolicy(Qt::NoFocus);
    EdGet[0]->setFocusPolicy(Qt::NoFocus);
    // These four tool tips replace the general one that MakeRateEdit() has set.
    EdUSt[0]->setToolTip(kHintZero);
    EdGet[0]->setToolTip(kHintZero);
    EdUSt[1]->setToolTip(kHintFirst);
    EdGet[1]->setToolTip(kHintFirst);

    BnOK = new QPushButton(QStringLiteral("&Ok"), this);
    BnOK->setObjectName("BnOK");
    BnClose = new QPushButton(QStringLiteral("Abbruch"), this);
    BnClose->setObjectName("BnClose");
    BnClose->setFocusPolicy(Qt::NoFocus);
    connect(BnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnOK);
    buttons->addWidget(BnClose);

    StBar = new QStatusBar(this);
    StBar->setObjectName("StBar");
    StBar->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PnTop);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(4, 4, 4, 4);
    body->addWidget(PgCtrl, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);
    layout->addWidget(StBar);

    // The folder and the file name are joined without a separator, so PathDat has to end with one.
    // Without the data module the folder is empty and file_ is the bare file name, which
    // TableExists() would look up in the current directory; the checks below therefore test the
    // folder too.
    const QString dataFolder = DmAZUExists() ? DmAZU().PathDat : QString();
    file_ = dataFolder + QLatin1String(kUStCodeFileName);
    StBar->showMessage(dataFolder);
    // Ten rows of rates need the full height; wide screens get the full width too.
    resize(logicalDpiX() > 96 ? 440 : 354, 400);

    TY& ty = YContext();
    if (!dataFolder.isEmpty() && !TableExists()) {
        if (CreateUStCodeTable(file_, ty)) {
            ui::ShowInfoBox(txt::Format("Datei '%s' wurde\r\nim Verzeichnis %s\r\nneu erstellt!",
                                        {QString::fromLatin1(kUStCodeFileName), dataFolder}));
            ty.LoadUStCodes();
        }
    }
    // Also reached when creating the table has failed. The hidden first tab is the sign by which
    // showEvent() knows that there is nothing to edit.
    if (dataFolder.isEmpty() || !TableExists()) {
        PgCtrl->setTabVisible(0, false);
        PgCtrl->setTabVisible(1, false);
        BnOK->setEnabled(false);
        return;
    }
    ty.LoadUStCodes();
    LoadRates();
    // Only a preselection: showEvent() switches to the VAT page when the client has no beverage
    // tax page.
    PgCtrl->setCurrentWidget(tsGetr);
}

TFUstCo::~TFUstCo() = default;

TSpinDblEdit* TFUstCo::MakeRateEdit(const QString& name, QWidget* page) {
    auto* edit = new TSpinDblEdit(page);
    edit->setObjectName(name);
    edit->SetDecimals(2);
    // Five characters hold a rate with two decimals such as 50,00.
    edit->SetMaxLength(5);
    edit->setSingleStep(1);
    edit->SetMinValue(0);
    edit->SetMaxValue(kMaxUStCodeRate);
    edit->setRange(0, kMaxUStCodeRate);
    edit->setToolTip(kHintOther);
    if (edit->CalcButton())
        edit->CalcButton()->hide();
    return edit;
}

// Asks the disk on each call and ignores the case of the name, so a table created a moment ago
// counts at once.
bool TFUstCo::TableExists() const {
    return !file_.isEmpty() && QFileInfo(sys::FindPathNoCase(file_)).isFile();
}

// Expects the context to have loaded the table already. Codes 0, 8 and 9 are cleared in the copy
// because EditedRates() does not fill them: a 20 left in code 8 would make IsRateModified() report
// a change nobody made.
void TFUstCo::LoadRates() {
    loaded_ = RatesOfContext(YContext());
    for (int c = 1; c <= 7; ++c)
        EdUSt[size_t(c)]->SetValue(loaded_.ust[size_t(c)]);
    for (int c = 1; c <= 6; ++c)
        EdGet[size_t(c)]->SetValue(loaded_.getra[size_t(c)]);
    // The disabled edits stay at 0 and are never written.
    for (int c : {0, 8, 9})
        loaded_.ust[size_t(c)] = 0;
    loaded_.getra[0] = 0;
}

TUStCodeRates TFUstCo::EditedRates() const {
    TUStCodeRates rates;
    for (int c = 1; c <= 7; ++c)
        rates.ust[size_t(c)] = EdUSt[size_t(c)]->Value();
    for (int c = 1; c <= 6; ++c)
        rates.getra[size_t(c)] = EdGet[size_t(c)]->Value();
    return rates;
}

bool TFUstCo::IsRateModified() const {
    const TUStCodeRates now = EditedRates();
    return now.ust != loaded_.ust || now.getra != loaded_.getra;
}

// Reloading the context comes after the write, as it reads back what was stored. The leading ::
// picks the free function; without it the name would find this method itself.
void TFUstCo::SaveUStCodes() {
    if (TableExists())
        ::SaveUStCodes(file_, EditedRates());
    YContext().LoadUStCodes();
}

// Only an AppException turns into false; any other exception passes on to the caller.
bool TFUstCo::TrySave() {
    try {
        SaveUStCodes();
        return true;
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        return false;
    }
}

// The beverage page depends on the client's M_GAST and is set again at each showing, before the
// focus is placed on a page that is really visible.
void TFUstCo::showEvent(QShowEvent* e) {
    const bool gast = DmAZUExists() && DmAZU().Mand.M_GAST;
    if (PgCtrl->isTabVisible(0)) {
        PgCtrl->setTabVisible(1, gast);
        if (!gast)
            PgCtrl->setCurrentWidget(tsUst);
        // the first rate of the page shown, not the tab bar
        (PgCtrl->currentWidget() == tsGetr ? EdGet[1] : EdUSt[1])->setFocus();
    }
    QDialog::showEvent(e);
}

// Enter moves on to the next field. Passed to QDialog it would press the default button and so
// close the form in the middle of typing.
void TFUstCo::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

// Accept, reject and the close box all end here. Returning without calling QDialog::done() keeps
// the form open, which happens after a failed save and after Cancel. OK saves without asking, even
// when nothing has changed.
void TFUstCo::done(int r) {
    if (r == QDialog::Accepted) {
        if (!TrySave())
            return;
    } else if (IsRateModified()) {
        ui::MessageRequest ask;
        ask.type = ui::MsgType::Confirmation;
        ask.text = txt::Format("Änderung in %s speichern?", {windowTitle()});
        ask.buttons = ui::BtnYes | ui::BtnNo | ui::BtnCancel;
        const ui::Button answer = ui::ShowMessage(ask);
        if (answer == ui::BtnCancel)
            return;
        // A No discards the edits. After a Yes the result code is still the rejected one, so a
        // caller cannot tell from it whether the rates were saved.
        if (answer == ui::BtnYes && !TrySave())
            return;
    }
    QDialog::done(r);
}

void TFUstCo::closeEvent(QCloseEvent* e) {
    // The close box answers like "Abbruch": the question may keep the form open.
    e->ignore();
    reject();
}

void ShowUstCo() {
    TFUstCo fm;
    fm.exec();
}
