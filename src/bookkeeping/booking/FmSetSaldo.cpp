/*
 * Works out the closing balance of one booking type as opening balance plus receipts minus
 * payments, and writes both balances to the year's booking-type table. The constructor sums the
 * bookings and opens the type's row; without a row the table is closed again and HasRow turns
 * false. Each change of the opening balance runs Recompute, which shows the result and decides
 * whether it can be saved. Apply sums the bookings afresh before it writes. ShowSetSaldo ties this
 * together for callers.
 */
#include "bookkeeping/booking/FmSetSaldo.h"
#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"

#include "core/controls/SpinDblEdit.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

QString Amount(Money m) {
    return txt::Format("%10.2n", {m.ToVariant()});
}

} // namespace

TFmSetSaldo::TFmSetSaldo(const QString& code, const TYearFiles& files, const QString& prevBelegFile,
                         QWidget* parent)
    : QDialog(parent), code_(code), prevBelegFile_(prevBelegFile), files_(files) {
    setObjectName("FmSetSaldo");
    setWindowTitle(QStringLiteral("Saldo berechnen"));
    // One condition serves three places: the filter on this year's table, the sum over the
    // previous year's table and the update in Apply.
    condition_ = QStringLiteral("(bba = %1)").arg(SqlQuote(code));
    receipts_ = Money();
    payments_ = Money();
    TY::SumBelegBuchungen(files.buch, code, count_, receipts_, payments_);

    PnTop = new QLabel(this);
    PnTop->setObjectName("PnTop");
    QFont bold = PnTop->font();
    bold.setBold(true);
    PnTop->setFont(bold);
    LbASA = new QLabel(QStringLiteral("Anfangssaldo"), this);
    LbASA->setObjectName("LbASA");
    BnVorj = new QPushButton(QStringLiteral("Anfangssaldo"), this);
    BnVorj->setObjectName("BnVorj");
    BnVorj->setToolTip(QStringLiteral(" Saldo vom Vorjahr holen "));
    BnVorj->hide();
    EdASA_A = new TSpinDblEdit(this);
    EdASA_A->setObjectName("EdASA_A");
    EdASA_A->SetDecimals(2);
    EdASA_A->SetMaxLength(14);
    EdASA_A->SetNegFontColor(Qt::red);
    EdASA_A->setRange(-99999999999.99, 99999999999.99);
    LbTxtEIN = new QLabel(this);
    LbTxtEIN->setObjectName("LbTxtEIN");
    LbEIN = new QLabel(this);
    LbEIN->setObjectName("LbEIN");
    LbTxtAUS = new QLabel(this);
    LbTxtAUS->setObjectName("LbTxtAUS");
    LbAUS = new QLabel(this);
    LbAUS->setObjectName("LbAUS");
    auto* lbEnd = new QLabel(QStringLiteral("Endsaldo"), this);
    EdABR = new TSpinDblEdit(this);
    EdABR->setObjectName("EdABR");
    EdABR->SetDecimals(2);
    EdABR->setRange(-99999999999.99, 99999999999.99);
    EdABR->SetNegFontColor(Qt::red);
    // Display only; the value is set by Recompute.
    EdABR->setReadOnly(true);
    EdABR->setEnabled(false);
    BnOk = new QPushButton(QStringLiteral("&Übernehmen"), this);
    BnOk->setObjectName("BnOk");
    BnOk->setDefault(true);
    BnOk->setEnabled(false);
    BnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCancel->setObjectName("BnCancel");

    auto* grid = new QGridLayout(this);
    grid->addWidget(PnTop, 0, 0, 1, 2);
    grid->addWidget(LbASA, 1, 0);
    // The button shares the cell with the label LbASA; showEvent makes just one of them visible.
    grid->addWidget(BnVorj, 1, 0);
    grid->addWidget(EdASA_A, 1, 1);
    grid->addWidget(LbTxtEIN, 2, 0);
    grid->addWidget(LbEIN, 2, 1, Qt::AlignRight);
    grid->addWidget(LbTxtAUS, 3, 0);
    grid->addWidget(LbAUS, 3, 1, Qt::AlignRight);
    grid->addWidget(lbEnd, 4, 0);
    grid->addWidget(EdABR, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnOk);
    buttons->addWidget(BnCancel);
    grid->addLayout(buttons, 5, 0, 1, 2);

    // Typing and the button for the previous year both change this value, so both lead to
    // Recompute through the one signal.
    connect(EdASA_A, &QDoubleSpinBox::valueChanged, this, [this] { Recompute(); });
    connect(BnVorj, &QPushButton::clicked, this, [this] { BnVorjClick(); });
    // The dialog closes only if ShowingErrors returns true; otherwise it stays open with the typed
    // amount.
    connect(BnOk, &QPushButton::clicked, this, [this] {
        if (ShowingErrors([this] { Apply(); }))
            accept();
    });
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);

    tbR_ = std::make_unique<db::Table>(files.beleg);
    tbR_->Open();
    // With the filter set, IsEmpty tells whether this booking type has a row, not whether the
    // whole table is empty.
    tbR_->SetFilterSql(condition_);
    if (tbR_->IsEmpty()) {
        tbR_->Close();
        return;
    }
    tbR_->First();
    PnTop->setText(QStringLiteral("  [%1]  %2").arg(code, tbR_->AsString("ABE_LANG").trimmed()));
    LbEIN->setText(Amount(receipts_));
    // The sign is turned for display only: a sum of 100.00 shows as -100.00, while NewBalance
    // subtracts payments_ as it is.
    LbAUS->setText(Amount(-payments_));
    LbTxtEIN->setText(QStringLiteral("Einnahmen  %1").arg(files.year));
    LbTxtAUS->setText(QStringLiteral("Ausgaben  %1").arg(files.year));
    // The stored closing balance is what Recompute compares with to see whether there is anything
    // to save.
    oldBalance_ = tbR_->AsMoney("ABR");
    // Keeps loading the stored value from running Recompute; showEvent does that once before the
    // dialog appears.
    const QSignalBlocker block(EdASA_A);
    EdASA_A->SetValue(tbR_->AsFloat("ASA_A"));
}

TFmSetSaldo::~TFmSetSaldo() = default;

// The constructor leaves the table open only when it found the row, so an open table stands for an
// existing row.
bool TFmSetSaldo::HasRow() const {
    return tbR_ && tbR_->active();
}

// Offers the previous year's balance only if that year's table exists, searching the path without
// regard to case. Recompute must run here because the constructor blocked the signal that would
// have started it.
void TFmSetSaldo::showEvent(QShowEvent* e) {
    const bool prevExists =
        !prevBelegFile_.isEmpty() && QFileInfo::exists(sys::FindPathNoCase(prevBelegFile_));
    BnVorj->setVisible(prevExists);
    LbASA->setVisible(!prevExists);
    Recompute();
    // the opening balance is what the user types; the button before it only fetches one
    EdASA_A->setFocus();
    QDialog::showEvent(e);
}

// Uses the sums as they stand in the members: 1000.00 typed, 250.00 receipts and 100.00 payments
// give 1150.00. Apply renews the sums first and then calls this for the amount to write.
Money TFmSetSaldo::NewBalance() const {
    return Money::FromDouble(EdASA_A->Value()) + receipts_ - payments_;
}

void TFmSetSaldo::Recompute() {
    const Money balance = NewBalance();
    EdABR->SetValue(balance.ToDouble());
    // Saving is offered only if the result differs from the stored closing balance: with 1150.00
    // stored, a result of 1150.00 keeps the button off and 1160.00 turns it on.
    BnOk->setEnabled(HasRow() && balance != oldBalance_);
}

void TFmSetSaldo::BnVorjClick() {
    // The previous year's closing balance, abr, of the same booking type becomes this year's
    // opening balance. Setting it fires valueChanged, which updates the result.
    EdASA_A->SetValue(SqlSum(sys::FindPathNoCase(prevBelegFile_), "abr", condition_).ToDouble());
}

void TFmSetSaldo::Apply() {
    if (!HasRow())
        return;
    // Under the writers' lock and from the bookings as they are now: a posting another workstation made
    // while the dialog was open is counted in the balance, not overwritten by the sums read on opening.
    const auto buch = OpenYearTable(files_.buch);
    // The writer refers to the open table, so the table is declared first and destroyed last. Both
    // live to the end of the method, so that summing and writing happen under the same lock.
    const TSumsWriter writer(files_, *buch);
    // The members are replaced before NewBalance is called below, so the written balance can
    // differ from the one on display: if 1150.00 was shown and a receipt of 50.00 has come in
    // since, 1200.00 is written.
    receipts_ = Money();
    payments_ = Money();
    TY::SumBelegBuchungen(files_.buch, code_, count_, receipts_, payments_);
    SqlUpdateFile(files_.beleg,
                  QStringLiteral("ASA_A = %1, ABR = %2")
                      .arg(CurrToSqlStr(Money::FromDouble(EdASA_A->Value())), CurrToSqlStr(NewBalance())),
                  condition_);
}

void TFmSetSaldo::PlaceAbove(QWidget* edit) {
    if (!edit)
        return;
    // The dialog has not been shown yet, so it is sized first; the position below depends on its
    // width and height.
    adjustSize();
    const QPoint corner = edit->mapToGlobal(QPoint(0, edit->height()));
    int x = corner.x();
    // Counted from the lower edge of the input: with that edge at 500 and a height of 200, the top
    // is 500 - 200 - 40 = 260.
    const int y = corner.y() - height() - 40;
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // Pulled back if it would pass the right edge: at x = 1900, 300 wide on a screen of 1920, x
    // becomes 1620 and the dialog moves to 1610. Negative positions become 0.
    if (x + width() - 11 > screenWidth)
        x = screenWidth - width();
    move(std::max(0, x - 10), std::max(0, y));
}

// False means either that the booking type has no row, in which case no dialog appears, or that
// the user cancelled. A null edit is allowed: the dialog then has no parent and is not positioned.
bool TFmSetSaldo::ShowSetSaldo(QWidget* edit, const QString& code, const TYearFiles& files,
                               const QString& prevBelegFile) {
    TFmSetSaldo fm(code, files, prevBelegFile, edit ? edit->window() : nullptr);
    if (!fm.HasRow())
        return false;
    fm.PlaceAbove(edit);
    return fm.exec() == QDialog::Accepted;
}
