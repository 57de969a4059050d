#include "yearend/FmVorY.h"

#include "core/dialogs/MessageBoxes.h"
#include "core/model/ClientYearTables.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/TableRepair.h"
#include "yearend/YearCopy.h"
#include "yearend/YearEndForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

int LiveRows(db::DbfFile& file) {
    int count = 0;
    db::RecordScan scan(file);
    for (scan.Start(); scan.Next();)
        ++count;
    return count;
}

} // namespace

bool CreatePrevYear(const TPrevYearJob& job) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(job.clientFolder));
    const int year = job.oldest - 1;
    TTargetYear target(folder, job.fnr, year);
    if (db::DbfFile* buch = target.Held(u'U')) {
        const int count = LiveRows(*buch);
        if (count > 0 &&
            !ui::AskYesNo(
                QString::fromUtf8("Im Jahr %1 sind bereits %2 Buchungen vorhanden!\r\nDiese Buchungen "
                                  "gehen verloren!\r\n\r\nSoll das Vorjahr trotzdem erstellt werden?")
                    .arg(year)
                    .arg(count),
                true, job.caption))
            return false;
    }
    const auto source = [&](QChar letter) {
        return folder + BuildClientYearFileName(job.fnr, job.oldest, letter);
    };
    const auto groups = ReadTableRows(source(u'P'), TTableKind::Gliederung);
    const auto accounts = ReadTableRows(source(u'O'), TTableKind::Konten);
    const auto types = ReadTableRows(source(u'R'), TTableKind::Belegart);
    try {
        if (target.Existed(u'U'))
            target.SetAside(u'U'); // the year stays unlisted until its bookings table is made again
        target.Put(u'P', TTableKind::Gliederung, groups);
        target.Put(u'O', TTableKind::Konten, accounts);
        target.Put(u'R', TTableKind::Belegart, types);
        RepairAccountGroupsFile(target.Path(u'P'));
        RepairAccountsFile(target.Path(u'O'), target.Path(u'P'));
        RepairBookingTypesFile(target.Path(u'R'));
        target.Put(u'U', TTableKind::Buchungen, {});
    } catch (const AppException& e) {
        const QString undo = target.Rollback();
        QString text = QString::fromUtf8("Das Jahr %1 wurde nicht erstellt, es bleibt, wie es war.\n%2")
                           .arg(year)
                           .arg(e.message());
        if (!undo.isEmpty())
            text += QString::fromUtf8("\n\nNicht zurückgesetzt:\n") + undo;
        RaiseError(e.kind(), text);
    }
    return true;
}

TFmVorY::TFmVorY(const TPrevYearJob& job, const QString& fullMandYear, QWidget* parent)
    : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmVorY"));
    setWindowTitle(job.caption);
    SetDialogBorder(*this);
    setFixedSize(kWidth, kHeight);

    PnFNr = MakeYearPanel(fullMandYear, this);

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
    if (done_)
        accept();
}

bool ShowVorY(QWidget* parent, const TPrevYearJob& job, const QString& fullMandYear) {
    TFmVorY fm(job, fullMandYear, parent);
    fm.exec();
    return fm.Done();
}
