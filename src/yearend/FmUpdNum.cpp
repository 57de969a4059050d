/*
 * Asks for a booking type, a month range, a kind of numbering and a first number, and renumbers
 * the bookings of one year with them. The constructor fills the type list from the year's tables
 * and locks the inputs if it is empty. OK asks for confirmation, gathers the controls into a
 * TRenumberJob and hands it to RenumberBookings, which reports its progress back to the bar. The
 * dialog stays open afterwards for another run.
 */
#include "yearend/FmUpdNum.h"

#include "core/controls/ClrComboBox.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBELEG.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/YearEndForm.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

TFmUpdNum::TFmUpdNum(const TYearFiles& files, const QString& clientFolder, const QString& fullMandYear,
                     QWidget* parent)
    : QDialog(parent), files_(files) {
    setObjectName(QStringLiteral("FmUpdNum"));
    setWindowTitle(QStringLiteral("Neue Belegnummer"));
    SetDialogBorder(*this);

    PnFNr = MakeYearPanel(fullMandYear, this);
    PnFNr->setMinimumWidth(300);

    edMinMon = new QSpinBox(this);
    edMinMon->setObjectName(QStringLiteral("edMinMon"));
    edMaxMon = new QSpinBox(this);
    edMaxMon->setObjectName(QStringLiteral("edMaxMon"));
    for (QSpinBox* e : {edMinMon, edMaxMon})
        e->setRange(1, 12);
    edMinMon->setValue(1);
    edMaxMon->setValue(12);
    auto* lbMin = new QLabel(QStringLiteral("Monat &von"), this);
    lbMin->setBuddy(edMinMon);
    auto* lbMax = new QLabel(QStringLiteral("&bis"), this);
    lbMax->setBuddy(edMaxMon);
    // The two month boxes push each other so that "from" is never above "to". With 3 to 5 set,
    // raising "from" to 8 moves "to" to 8; the second handler then finds 8 < 8 false and the
    // exchange ends.
    connect(edMinMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (v > edMaxMon->value())
            edMaxMon->setValue(v);
    });
    connect(edMaxMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (v < edMinMon->value())
            edMinMon->setValue(v);
    });

    FrBBA = new TFrBELEG(this);
    FrBBA->setObjectName(QStringLiteral("FrBBA"));

    RgArt = new QGroupBox(QStringLiteral("N&ummerierung"), this);
    RgArt->setObjectName(QStringLiteral("RgArt"));
    kinds_ = new QButtonGroup(this);
    auto* kinds = new QVBoxLayout(RgArt);
    const QStringList names = {QStringLiteral("fortlaufend"), QString::fromUtf8("täglich"),
                               QStringLiteral("monatlich")};
    // The position in names becomes the button's id, and BnOKClick casts that id to TNumbering.
    // The order of the captions must therefore match the values of that enum.
    for (int i = 0; i < names.size(); ++i) {
        auto* button = new QRadioButton(names[i], RgArt);
        button->setObjectName(QStringLiteral("RgArt%1").arg(i));
        kinds_->addButton(button, i);
        kinds->addWidget(button);
    }
    SetItemIndex(0);

    edNum = new QSpinBox(this);
    edNum->setObjectName(QStringLiteral("edNum"));
    edNum->setRange(1, kHighestBelegNr);
    edNum->setValue(1);
    auto* lbNum = new QLabel(QStringLiteral("Ab &Nummer"), this);
    lbNum->setBuddy(edNum);

    BnOK = new QPushButton(QStringLiteral("&OK"), this);
    BnOK->setObjectName(QStringLiteral("BnOK"));
    BnOK->setDefault(true);
    BnCls = new QPushButton(QString::fromUtf8("Schließen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    StatusBar->addWidget(ProgressBar, 1);
    ProgressBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    auto* months = new QHBoxLayout;
    months->addWidget(lbMin);
    months->addWidget(edMinMon);
    months->addSpacing(12);
    months->addWidget(lbMax);
    months->addWidget(edMaxMon);
    months->addStretch();
    layout->addLayout(months);
    layout->addWidget(FrBBA);
    auto* middle = new QHBoxLayout;
    middle->addWidget(RgArt);
    auto* number = new QVBoxLayout;
    number->addStretch();
    number->addWidget(lbNum);
    number->addWidget(edNum);
    middle->addLayout(number);
    middle->addStretch();
    layout->addLayout(middle);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnOK);
    buttons->addWidget(BnCls);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar);
    // The layout dictates the size, so the dialog cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BnOK, &QPushButton::clicked, this, &TFmUpdNum::BnOKClick);
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);

    // The table names, options and folder are set before Fill, which builds the list from them.
    // The frame takes bare file names plus a folder, hence the split of the full paths.
    FrBBA->WithAll = false;
    FrBBA->BuchTable = QFileInfo(files.buch).fileName();
    FrBBA->BelegTable = QFileInfo(files.beleg).fileName();
    FrBBA->DefBBA.clear();
    FrBBA->SetConnectPath(clientFolder);
    ShowingErrors([this] { FrBBA->Fill(); });
    // Without a booking type that has bookings there is nothing to number.
    const bool any = FrBBA->GetItemCount() > 0;
    // The close button is left out of the list, so the dialog can still be left by it when there
    // is nothing to number.
    for (QWidget* w : std::initializer_list<QWidget*>{FrBBA, BnOK, RgArt, edMinMon, edMaxMon, edNum})
        w->setEnabled(any);
}

int TFmUpdNum::ItemIndex() const {
    // QButtonGroup answers -1 when no button is checked; BnOKClick turns that into 0.
    return kinds_->checkedId();
}

void TFmUpdNum::SetItemIndex(int index) {
    // An index without a button is ignored and the earlier choice stays.
    if (QAbstractButton* button = kinds_->button(index))
        button->setChecked(true);
}

// Runs one renumbering after a confirmation that names the chosen type. The values are read after
// the question was answered Yes; on any other answer nothing has been changed.
void TFmUpdNum::BnOKClick() {
    const QString question = QStringLiteral("Wollen Sie die Buchungen\r\n\r\nvon \"%1\" neu nummerieren?")
                                 .arg(FrBBA->cbxBBA->currentText());
    if (!ui::AskYesNo(question, true, QStringLiteral("Buchungen nummerieren")))
        return;
    TRenumberJob job;
    job.bba = FrBBA->BelegArt();
    job.year = files_.year;
    job.fromMonth = edMinMon->value();
    job.toMonth = edMaxMon->value();
    job.mode = TNumbering(std::max(0, ItemIndex()));
    job.start = edNum->value();
    // Clears what an earlier run left in the bar before it is shown again.
    ProgressBar->setValue(0);
    ProgressBar->show();
    ShowingErrors([&] {
        const ui::WaitCursor wait;
        const int count = RenumberBookings(files_, job, [this](int done, int total) {
            // A maximum of 0 would turn the bar into Qt's endless busy display, so a total of 0 is
            // shown as 1. The maximum is set before the value, because QProgressBar ignores a
            // value outside its range.
            ProgressBar->setMaximum(std::max(total, 1));
            ProgressBar->setValue(done);
        });
        ui::ShowInfoBox(QStringLiteral("%1 Buchung(en) neu nummeriert").arg(count),
                        QStringLiteral("Information"));
    });
    ProgressBar->hide();
    // With the focus on the close button, the next Enter leaves the dialog instead of starting a
    // second renumbering through the default button.
    BnCls->setFocus();
}

// Lets Enter move through the inputs like Tab. Without this, Enter in a number box would reach
// QDialog and press the default button OK. On OK or the close button a plain Enter is passed on,
// while Alt+Enter steps backwards from any control.
void TFmUpdNum::keyPressEvent(QKeyEvent* e) {
    // Enter on a button presses it; Alt+Enter goes back from a button too
    const bool back = e->modifiers() & Qt::AltModifier;
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (back || (focusWidget() != BnOK && focusWidget() != BnCls))) {
        focusNextPrevChild(!back);
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowUpdNum(QWidget* parent, const TYearFiles& files, const QString& clientFolder,
                const QString& fullMandYear) {
    // Modal and on the stack: the dialog and its child widgets are gone when this returns.
    TFmUpdNum fm(files, clientFolder, fullMandYear, parent);
    fm.exec();
}
