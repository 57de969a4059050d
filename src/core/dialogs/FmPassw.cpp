/*
 * Checks, sets and changes the password of a client kept in the client master table. The dialog
 * reads the stored form into stored_ when it is built, and both pages compare entries with that
 * value. A right entry on the check page closes the dialog, or leads over to the set page when the
 * stored form is the old one; the set page saves and reads stored_ anew. result_ carries the
 * answer: done() settles it on every way out, and ShowPassw returns it.
 */
#include "core/dialogs/FmPassw.h"

#include "core/model/MandRec.h"
#include "core/model/PasswordHash.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// What the password edits take: "1" to "9", ":" up to "@", "A" to "Z" and "a" to "y", the small letters
// turned into capitals. "0" and "z" cannot be typed, as in earlier versions.
class TPasswValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Changes the text in place while checking it: "a" (97) less 32 becomes "A" (65). One
    // character outside the ranges makes the whole input invalid, so a pasted text is refused as a
    // whole. An empty text passes, which lets the edits be cleared.
    State validate(QString& input, int&) const override {
        for (QChar& c : input) {
            const char16_t u = c.unicode();
            if (u >= u'a' && u <= u'y')
                c = QChar(u - (u'a' - u'A'));
            else if (!((u >= u'1' && u <= u'9') || (u >= u':' && u <= u'@') || (u >= u'A' && u <= u'Z')))
                return Invalid;
        }
        return Acceptable;
    }
};

// Holds the one installed runner, created empty at the first call. The reference lets
// SetPasswDialogRunner replace it and ShowPassw read it.
PasswDialogRunner& Runner() {
    static PasswDialogRunner runner;
    return runner;
}

// All four password edits are made here, so they take the same characters and the same capitals;
// an entry typed on one page can be compared with one set on the other.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new TPasswValidator(edit));
    edit->setToolTip(hint);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

TPasswRow ReadPasswRow(const QString& folder, const QString& fnr) {
    TPasswRow row;
    auto conn = CreateAdsConnection(folder);
    db::Query q(
        *conn,
        QStringLiteral("SELECT fnr,firma,passw FROM \"EAFSTAXY.DBF\" WHERE (fnr = %1)").arg(SqlQuote(fnr)));
    q.Open();
    // Without a row both texts stay empty, so a caller looking only at passw sees no difference
    // between a missing client and one without a password.
    if (!q.IsEmpty()) {
        // Character columns of a DBF table are padded with blanks. Untrimmed, an empty password
        // would not test as empty and the length taken from it would be wrong.
        row.firma = q.AsString(QStringLiteral("FIRMA")).trimmed();
        row.passw = q.AsString(QStringLiteral("PASSW")).trimmed();
    }
    return row;
}

// False means only that no row has this number; a failure while hashing or posting reaches the
// caller as an exception.
bool SavePassword(const QString& folder, const QString& fnr, const QString& newPassword) {
    db::Table table(IncludeSlash(folder) + QLatin1String(kMandantFileName));
    table.Open();
    if (!table.Locate(QStringLiteral("FNR"), fnr))
        return false;
    table.Edit();
    try {
        table.SetFieldValue(QStringLiteral("PASSW"), HashPassword(newPassword));
        table.Post();
    } catch (...) {
        // Takes the row out of its edit state before the same exception goes on to the caller.
        table.Cancel();
        throw;
    }
    return true;
}

// The number is cut to three characters, just as ShowPassw cuts it, so both look at the same row.
// The folder gets its trailing slash here, on which IniFile() relies.
TFmPassw::TFmPassw(const QString& folder, const QString& fnr, const QString& caption, bool checkMode,
                   QWidget* parent)
    : QDialog(parent), folder_(IncludeSlash(folder)), fnr_(fnr.left(3)), checkMode_(checkMode) {
    setObjectName(QStringLiteral("FmPassw"));
    setWindowTitle(QStringLiteral("Passwort"));
    stored_ = ReadPasswRow(folder_, fnr_).passw;

    auto* layout = new QVBoxLayout(this);
    pnFNr_ = new QLabel(caption, this);
    pnFNr_->setObjectName(QStringLiteral("PnFNr"));
    pnFNr_->setFrameShape(QFrame::Panel);
    pnFNr_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(pnFNr_);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(pages_);

    // Check page.
    auto* checkPage = new QWidget;
    checkPage->setObjectName(QStringLiteral("TsCheck"));
    auto* checkLayout = new QVBoxLayout(checkPage);
    auto* gbCheck = new QGroupBox(QStringLiteral("Passwort eingeben "), checkPage);
    auto* gbCheckLayout = new QVBoxLayout(gbCheck);
    edPassCheck_ =
        MakeEdit(gbCheck, "EdPassCheck", QStringLiteral("Passwort mit maximal 13 Stellen eingeben"));
    edPassCheck_->setEchoMode(QLineEdit::Password);
    gbCheckLayout->addWidget(edPassCheck_);
    checkLayout->addWidget(gbCheck);
    auto* checkButtons = new QHBoxLayout;
    bnOkCheck_ = MakeButton(checkPage, "BnOkCheck", QStringLiteral("&OK"));
    bnCloseCheck_ = MakeButton(checkPage, "BnCloseCheck", QStringLiteral("Schließen"));
    checkButtons->addStretch();
    checkButtons->addWidget(bnOkCheck_);
    checkButtons->addWidget(bnCloseCheck_);
    checkLayout->addLayout(checkButtons);
    pages_->addTab(checkPage, QStringLiteral("  Passwort überprüfen  "));

    // Set page.
    auto* setPage = new QWidget;
    setPage->setObjectName(QStringLiteral("TsSet"));
    auto* setLayout = new QVBoxLayout(setPage);
    auto* gbSet = new QGroupBox(QStringLiteral("Neues Passwort vergeben"), setPage);
    auto* grid = new QGridLayout(gbSet);
    const QString setHint = QStringLiteral("Passworteingabe bis zu 13 Zeichen");
    edPassOld_ = MakeEdit(gbSet, "EdPassOld", setHint);
    edPassNew0_ = MakeEdit(gbSet, "EdPassNew0", setHint);
    edPassNew1_ = MakeEdit(gbSet, "EdPassNew1", setHint);
    const std::pair<const char*, QLineEdit*> rows[] = {{"&Bisheriges Passwort", edPassOld_},
                                                       {"&Neues Passwort", edPassNew0_},
                                                       {"&Passwort bestätigen", edPassNew1_}};
    // Counts on past the loop: the three edits take rows 0 to 2 and the check box lands in row 3.
    int r = 0;
    for (const auto& [text, edit] : rows) {
        auto* label = new QLabel(QString::fromUtf8(text), gbSet);
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        ++r;
    }
    ckbPassChar_ = new QCheckBox(QStringLiteral("Worte verdeckt eingeben"), gbSet);
    ckbPassChar_->setObjectName(QStringLiteral("ckbPassChar"));
    grid->addWidget(ckbPassChar_, r, 1);
    setLayout->addWidget(gbSet);
    auto* setButtons = new QHBoxLayout;
    bnOkSet_ = MakeButton(setPage, "BnOkSet", QStringLiteral("&OK"));
    bnCancelSet_ = MakeButton(setPage, "BnCancelSet", QStringLiteral("Abbrechen"));
    setButtons->addStretch();
    setButtons->addWidget(bnOkSet_);
    setButtons->addWidget(bnCancelSet_);
    setLayout->addLayout(setButtons);
    pages_->addTab(setPage, QStringLiteral("  Passwort vergeben  "));
    // The user cannot switch the pages.
    pages_->tabBar()->setEnabled(false);
    // Return moves along this chain too, through focusNextChild(), so from the confirmation it
    // reaches OK and not the check box.
    setTabOrder(edPassOld_, edPassNew0_);
    setTabOrder(edPassNew0_, edPassNew1_);
    setTabOrder(edPassNew1_, bnOkSet_);
    setTabOrder(bnOkSet_, bnCancelSet_);
    setTabOrder(bnCancelSet_, ckbPassChar_);

    for (QLineEdit* edit : {edPassCheck_, edPassOld_, edPassNew0_, edPassNew1_})
        edit->installEventFilter(this);
    connect(edPassCheck_, &QLineEdit::textChanged, this,
            [this] { bnOkCheck_->setEnabled(!edPassCheck_->text().isEmpty()); });
    connect(bnOkCheck_, &QPushButton::clicked, this, &TFmPassw::CheckOkClick);
    connect(bnCloseCheck_, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnOkSet_, &QPushButton::clicked, this, &TFmPassw::SetOkClick);
    connect(bnCancelSet_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ckbPassChar_, &QCheckBox::toggled, this, &TFmPassw::UpdatePassChar);
    // The signal covers the whole application. The old password is checked only when the focus
    // goes from its edit to another control of this dialog; moving to "Abbrechen", to the bare
    // page, to another window or out of the program (`now` is null) must not bring up the error
    // message.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == edPassOld_ && now && now != bnCancelSet_ && now != pages_->widget(1) &&
            now->window() == this)
            CheckOldPassword();
        UpdateSetOk();
    });

    // Showing.
    ckbPassChar_->setChecked(ReadIniValue(IniFile(), QStringLiteral("FmPassw_ckbPassChar"), false).toBool());
    // A stored text of 20 characters limits the entry to 20. With nothing stored the column width
    // is used, since a limit of 0 would let nothing be typed.
    edPassCheck_->setMaxLength(stored_.isEmpty() ? kPasswordColumnWidth : int(stored_.size()));
    // setChecked() signals only a change, so an unticked box would not run this by itself.
    UpdatePassChar();
    if (checkMode_)
        ShowCheckPage();
    else
        ShowSetPage();
}

// The base class destroys the child widgets after this, and a focus change then would run the
// lambda on a half-destroyed dialog.
TFmPassw::~TFmPassw() {
    disconnect(focusWatch_);
}

// For folder "D:/X/" and number "001" this gives "D:/X/001/DAT001.INI".
QString TFmPassw::IniFile() const {
    return folder_ + fnr_ + QStringLiteral("/DAT") + fnr_ + QStringLiteral(".INI");
}

void TFmPassw::ShowCheckPage() {
    pages_->setCurrentIndex(0);
    edPassCheck_->clear();
    // Clearing an edit that is already empty sends no textChanged, so the button is disabled here
    // directly.
    bnOkCheck_->setEnabled(false);
    edPassCheck_->setFocus();
}

void TFmPassw::ShowSetPage() {
    pages_->setCurrentIndex(1);
    for (QLineEdit* edit : {edPassOld_, edPassNew0_, edPassNew1_})
        edit->clear();
    UpdateSetOk();
    edPassOld_->setFocus();
}

// OK is open only while the focus is in the confirmation or on OK itself. Without the second case
// the button would disable itself on receiving the focus, before a click could complete.
void TFmPassw::UpdateSetOk() {
    const QWidget* focus = QApplication::focusWidget();
    bnOkSet_->setEnabled(focus == edPassNew1_ || focus == bnOkSet_);
}

// Concerns the set page only; the edit of the check page hides its text in any case.
void TFmPassw::UpdatePassChar() {
    const auto mode = ckbPassChar_->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    for (QLineEdit* edit : {edPassOld_, edPassNew0_, edPassNew1_})
        edit->setEchoMode(mode);
}

// The focus is set last, after the message, so that the user can type the next try at once.
void TFmPassw::InvalidPassword(QLineEdit* edit) {
    edit->clear();
    ui::MessageRequest box;
    box.type = ui::MsgType::Error;
    box.text = QStringLiteral("Ungültiges Passwort");
    box.pos = edit->mapToGlobal(edit->rect().bottomLeft());
    ui::ShowMessage(box);
    edit->setFocus();
}

void TFmPassw::TellOldForm() {
    ui::ShowInfoBox(
        QStringLiteral("Das Passwort dieses Mandanten ist noch in der alten Form gespeichert, "
                       "die sich zurückrechnen lässt.\r\nEs muss neu vergeben werden: bitte jetzt "
                       "das neue Passwort (oder das bisherige) zweimal eingeben."));
}

void TFmPassw::CheckOkClick() {
    if (edPassCheck_->text().isEmpty())
        return;
    const QString entry = edPassCheck_->text();
    if (!PasswordMatches(stored_, entry)) {
        result_ = false;
        InvalidPassword(edPassCheck_);
        return;
    }
    // Set before the page changes: if the user then cancels the set page, done() keeps this answer
    // in check mode and the client counts as unlocked.
    result_ = true;
    if (IsOldPasswordForm(stored_)) {
        // The right password in the reversible form: the client is unlocked, and the password is set anew
        // right here, the old entry counting as given.
        TellOldForm();
        // The order matters. ShowSetPage() empties the edits, so the entry is filled in after it;
        // and it must be there before the focus leaves EdPassOld, because that move runs
        // CheckOldPassword().
        ShowSetPage();
        edPassOld_->setText(entry);
        edPassNew0_->setFocus();
        return;
    }
    accept();
}

bool TFmPassw::CheckOldPassword() {
    // The message and the refocusing in InvalidPassword() move the focus and can lead back here.
    // The nested call answers true so that no second message appears on top of the first.
    if (checkingOld_)
        return true;
    if (PasswordMatches(stored_, edPassOld_->text()))
        return true;
    checkingOld_ = true;
    InvalidPassword(edPassOld_);
    checkingOld_ = false;
    return false;
}

void TFmPassw::SetOkClick() {
    // Two differing entries are settled first, without touching the old password: both are
    // emptied, the dialog stays open and nothing is saved.
    if (edPassNew0_->text() != edPassNew1_->text()) {
        edPassNew0_->clear();
        edPassNew1_->clear();
        edPassNew0_->setFocus();
        return;
    }
    // The focus check alone could be passed by a click: the old password is checked again here.
    if (!CheckOldPassword())
        return;
    SavePassword(folder_, fnr_, edPassNew0_->text());
    // The table holds a stored form and not the typed text, so it is read back for later
    // comparisons.
    stored_ = ReadPasswRow(folder_, fnr_).passw;
    result_ = true;
    accept();
}

// Return and Enter act like Tab in the password edits. Answering true consumes the key; otherwise
// the dialog would take it as a press of its default button.
bool TFmPassw::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFmPassw::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Subtracts the dialog's own half size: with the parent's centre at 500,400 and a dialog of
    // 300 by 200, rect().center() is 149,99 and the corner goes to 351,301. Without a parent the
    // window system places it.
    if (parentWidget())
        move(parentWidget()->frameGeometry().center() - rect().center());
}

void TFmPassw::done(int r) {
    // A rejected set page loses its answer, while a check that already succeeded keeps it although
    // the dialog is left with "Abbrechen".
    if (r != QDialog::Accepted && !(checkMode_ && result_))
        result_ = false; // leaving without a right or saved password never counts as one
    // The state of the check box is kept however the dialog closes, also after cancelling.
    WriteIniValue(IniFile(), QStringLiteral("FmPassw_ckbPassChar"), ckbPassChar_->isChecked());
    QDialog::done(r);
}

// Looks at the row before building a dialog, so a client without a password is let through with no
// window.
bool ShowPassw(const QString& folder, const QString& fnr, const QString& caption, bool checkMode) {
    if (checkMode && ReadPasswRow(folder, fnr.left(3)).passw.isEmpty())
        return true;
    TFmPassw dialog(folder, fnr, caption, checkMode, QApplication::activeWindow());
    if (Runner())
        Runner()(dialog);
    else
        dialog.exec();
    // Asks the dialog and not the code of exec(), since a dialog rejected after a right entry in
    // check mode still answers true.
    return dialog.Result();
}

// Swaps in the new runner and returns the former one, so a test can put it back by passing it in
// again.
PasswDialogRunner SetPasswDialogRunner(PasswDialogRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}
