/*
 * Confirms and starts the carry-over of a client's year into the following one. The constructor
 * works out the path of the new year's table, and the bookings found there decide whether the
 * overwrite box is shown. BnOKClick counts them again, asks before going on, and passes a copy of
 * the job with the two choices to RunNewYear. The flag done_ carries the outcome to ShowNewY.
 */
#include "yearend/FmNewY.h"

#include "core/dialogs/MessageBoxes.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/Money.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/YearEndForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QString::fromUtf8("Jahresübertrag");

} // namespace

TFmNewY::TFmNewY(const TNewYearJob& job, const QString& fullMandYear, QWidget* parent)
    : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmNewY"));
    setWindowTitle(kCaption);
    SetDialogBorder(*this);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    const int next = job.year + 1;
    const QString folder = IncludeSlash(job.clientFolder);
    // Kept as a member so that the box below and the later check in BnOKClick count the rows of
    // the same table. For a job of 1999 it is the table of 2000.
    newBuch_ = sys::FindPathNoCase(folder + BuildClientYearFileName(job.fnr, next, u'U'));

    PnFNr = MakeYearPanel(QStringLiteral("%1 [%2]").arg(fullMandYear, job.currency), this);

    LbTxt = new QLabel(QString::fromUtf8("JAHRESÜBERTRAG\r\n\r\nvom Jahr %1 nach %2").arg(job.year).arg(next),
                       this);
    LbTxt->setObjectName(QStringLiteral("LbTxt"));
    LbTxt->setAlignment(Qt::AlignCenter);

    CbEuro = new QCheckBox(QStringLiteral("&Neues Jahr in EURO abrechnen"), this);
    CbEuro->setObjectName(QStringLiteral("CbEuro"));
    // A job already in EUR shows the box ticked and locked, as the new year stays in EUR. In
    // another currency it starts unticked and can be ticked only if the new year is kFirstEuroYear
    // or later. After kLastSchillingYear the box is hidden, yet BnOKClick still reads its state.
    const bool euro = job.currency == QLatin1String("EUR");
    CbEuro->setVisible(next <= kLastSchillingYear);
    CbEuro->setChecked(euro);
    CbEuro->setEnabled(next >= kFirstEuroYear && !euro);

    CbUeber = new QCheckBox(QString::fromUtf8("&Vorhande Buchungsdaten überschreiben"), this);
    CbUeber->setObjectName(QStringLiteral("CbUeber"));
    CbUeber->setChecked(false);
    // Without bookings in the new year there is nothing to overwrite. The hidden box stays
    // unticked, so the job then goes out with overwrite false.
    CbUeber->setVisible(SqlCountFile(newBuch_, {}) > 0);

    BnOK = new QPushButton(QStringLiteral("&OK"), this);
    BnOK->setObjectName(QStringLiteral("BnOK"));
    BnOK->setDefault(true);
    BnCls = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusBar->showMessage(BuildClientYearFileName(job.fnr, job.year, u'U') + QStringLiteral(" -> ") +
                           BuildClientYearFileName(job.fnr, next, u'U'));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addSpacing(8);
    layout->addWidget(LbTxt);
    layout->addSpacing(8);
    auto* boxes = new QVBoxLayout;
    boxes->setContentsMargins(24, 0, 24, 0);
    boxes->addWidget(CbEuro);
    boxes->addWidget(CbUeber);
    layout->addLayout(boxes);
    layout->addSpacing(8);
    layout->addLayout(CentredButtons(BnOK, BnCls));
    layout->addWidget(StatusBar);
    // The window shrinks to its contents, so a hidden box leaves no gap.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(360);

    connect(BnOK, &QPushButton::clicked, this, &TFmNewY::BnOKClick);
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);
}

void TFmNewY::BnOKClick() {
    ShowingErrors([this] {
        // Counted afresh, because the table can have gained or lost rows since the form was
        // opened.
        const int count = SqlCountFile(newBuch_, {});
        if (count > 0) {
            const QString question =
                QString::fromUtf8(
                    "Im Jahr '%1' sind bereits %2 Buchungen vorhanden!\r\nDiese Buchungen gehen "
                    "verloren!\r\n\r\nSoll der Übertrag trotzdem durchgeführt werden?")
                    .arg(job_.year + 1)
                    .arg(count);
            if (!ui::AskYesNo(question, true, kCaption))
                return;
        }
        // The choices go into a copy, so job_ keeps the values the form was opened with.
        TNewYearJob job = job_;
        job.euro = CbEuro->isChecked();
        job.overwrite = CbUeber->isChecked();
        // Created after the question, so the user does not answer it under a wait cursor.
        const ui::WaitCursor wait;
        RunNewYear(job);
        // Reached only when RunNewYear returns without throwing, so an error counts as not done.
        done_ = true;
    });
    // The form closes whatever the outcome; another attempt needs a new form.
    if (done_)
        accept();
    else
        reject();
}

bool ShowNewY(QWidget* parent, const TNewYearJob& job, const QString& fullMandYear) {
    TFmNewY fm(job, fullMandYear, parent);
    fm.exec();
    // Answers the flag rather than the result of exec(), so it is true only after a completed run.
    return fm.Done();
}
