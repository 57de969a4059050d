/*
 * Confirms and starts the creation of the year before the oldest one. The constructor only shows
 * which year comes from which; OK runs CreatePrevYear with the stored job, and its result in done_
 * both closes the dialog and becomes the answer of ShowVorY.
 */
#include "yearend/FmVorY.h"

#include "core/dialogs/MessageBoxes.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/YearEndForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFmVorY::TFmVorY(const TPrevYearJob& job, const QString& fullMandYear, QWidget* parent)
    : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmVorY"));
    setWindowTitle(job.caption);
    SetDialogBorder(*this);
    setFixedSize(kWidth, kHeight);

    PnFNr = MakeYearPanel(fullMandYear, this);

    // The new year is the one before the oldest: with oldest 2005 the text reads "VORJAHR 2004"
    // and "aus 2005".
    LbTxt = new QLabel(
        QStringLiteral("VORJAHR %1\r\n\r\n aus %2 erstellen").arg(job.oldest - 1).arg(job.oldest), this);
    LbTxt->setObjectName(QStringLiteral("LbTxt"));
    LbTxt->setAlignment(Qt::AlignCenter);
    QFont big = LbTxt->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    LbTxt->setFont(big);

    BnOK = new QPushButton(QStringLiteral("&OK"), this);
    BnOK->setObjectName(QStringLiteral("BnOK"));
    BnOK->setDefault(true);
    BnCls = new QPushButton(QStringLiteral("Abbruch"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addStretch();
    layout->addWidget(LbTxt);
    layout->addStretch();
    layout->addLayout(CentredButtons(BnOK, BnCls));

    connect(BnOK, &QPushButton::clicked, this, &TFmVorY::BnOKClick);
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);
}

void TFmVorY::BnOKClick() {
    ShowingErrors([this] {
        const ui::WaitCursor wait;
        done_ = CreatePrevYear(job_);
    });
    // done_ stays false if CreatePrevYear throws or answers false, and the dialog then remains
    // open for another try or a cancel.
    if (done_)
        accept();
}

bool ShowVorY(QWidget* parent, const TPrevYearJob& job, const QString& fullMandYear) {
    TFmVorY fm(job, fullMandYear, parent);
    fm.exec();
    // The answer comes from done_, not from the result code of exec.
    return fm.Done();
}
