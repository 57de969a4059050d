/*
 * Offers the client master tables found on the drives and turns the chosen one into a folder path.
 * When the dialog is shown, the tables remembered from an earlier search are put in the list; a
 * click on one fills the panels and enables the actions. Taking a table and making a new folder
 * both set result_ before accept(), and closing passes through done(), which writes the finds.
 * SearchMasterFolder reads result_ after exec(), so a cancelled dialog answers an empty string.
 */
#include "core/dialogs/FmSearchFileY.h"

#include "core/controls/WidgetHelpers.h"
#include "core/model/CountTexts.h"
#include "core/model/MandRec.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/system/Drives.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>

namespace {

// `width` is given before DPI scaling and is only a minimum; a caller that wants a rigid panel
// fixes the width afterwards.
QLabel* Panel(const char* name, const QString& text, int width, Qt::Alignment align, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumWidth(ScaleDpi(width));
    return label;
}

} // namespace

TFmSearchFileY::TFmSearchFileY(const QString& caption, const QString& folderWord, bool newVisible,
                               bool statsAllowed, QWidget* parent)
    : TFmSearch(parent), folderWord_(folderWord), statsAllowed_(statsAllowed) {
    setObjectName(QStringLiteral("FmSearchFileY"));
    setWindowTitle(caption);

    StInfo = new QStatusBar(this);
    StInfo->setObjectName(QStringLiteral("StInfo"));
    StInfo->setSizeGripEnabled(false);
    auto* master = Panel("PnMaster", QStringLiteral("Stammdatei"), 80, Qt::AlignLeft, StInfo);
    master->setFixedWidth(ScaleDpi(80));
    PnCount = Panel("PnCount", QString(), 120, Qt::AlignHCenter, StInfo);
    PnCount->setFixedWidth(ScaleDpi(120));
    // The last panel takes the rest of the bar, as the date needs more than its 110 pixels.
    PnDate = Panel("PnDate", QString(), 110, Qt::AlignLeft, StInfo);
    StInfo->addWidget(master);
    StInfo->addWidget(PnCount);
    StInfo->addWidget(PnDate, 1);
    // The bar starts hidden because there is nothing to count yet; ShowList brings it up with the
    // first finds.
    StInfo->hide();

    AcNew->setVisible(newVisible);
    connect(AcTake, &QAction::triggered, this, [this] { AcTakeExecute(); });
    connect(AcNew, &QAction::triggered, this, [this] { AcNewExecute(); });
    Arrange({AcTake, AcStart, AcNew, AcCancel, AcClose}, {StInfo});
    resize(ScaleDpi(560), ScaleDpi(300));
}

QStringList TFmSearchFileY::SearchNames() const {
    return {QString::fromLatin1(kMandantFileName)};
}

QStringList TFmSearchFileY::Drives() const {
    return sys::SearchDrives();
}

void TFmSearchFileY::BeforeSearch() {
    PnCount->clear();
    PnDate->clear();
}

void TFmSearchFileY::showEvent(QShowEvent* event) {
    TFmSearch::showEvent(event);
    // ProgDir and the folder word are joined without a separator, so ProgDir has to end in a
    // slash: "/opt/app/" and "daten" give "/opt/app/daten/".
    AcNew->setToolTip(QStringLiteral("Datei im Verzeichnis '%1' anlegen")
                          .arg(QDir::toNativeSeparators(PathRec.ProgDir + folderWord_ + u'/')));
    AddRememberedFinds();
}

void TFmSearchFileY::AddRememberedFinds() {
    ui::WaitCursor wait;
    // A remembered table can have been deleted or its drive unmounted since, so only paths that
    // still name a file are listed.
    for (const QString& file : ReadRememberedFinds())
        if (!file.isEmpty() && QFileInfo(file).isFile())
            AddFind(file);
    ShowList();
}

void TFmSearchFileY::ShowList() {
    TFmSearch::ShowList();
    if (LbFiles->count() > 0 && statsAllowed_)
        StInfo->show();
}

void TFmSearchFileY::FindClicked(QListWidgetItem* item) {
    if (!item)
        return;
    const QString file = item->text();
    AcTake->setToolTip(QStringLiteral(" Pfad %1 übernehmen ").arg(file));
    // The number of clients is worked out from the file size alone, so a click does not open the
    // table. Without any client the date panel stays empty too.
    const qint64 clients = EstimatedClients(QFileInfo(file).size());
    PnCount->setText(RecordCountText(clients));
    AcTake->setEnabled(true);
    AcNew->setEnabled(true);
    PnDate->setText(
        clients > 0 ? QStringLiteral("vom ") +
                          txt::FormatDateTime(QStringLiteral("d. mmmm yyyy - hh:nn:ss"), GetFileDate(file))
                    : QString());
}

void TFmSearchFileY::AcTakeExecute() {
    const QString file = SelectedFind();
    if (!AcTake->isEnabled() || file.isEmpty())
        return;
    // The answer is the table's folder, not the table: "/data/az/EAFSTAXY.DBF" leads to
    // "/data/az".
    result_ = TrimSlash(QFileInfo(file).absolutePath());
    accept();
}

void TFmSearchFileY::AcNewExecute() {
    if (!AcNew->isEnabled() || !AcNew->isVisible())
        return;
    const QString folder = TrimSlash(PathRec.ProgDir + folderWord_);
    // The empty ProgDir is tested first, as the folder word alone would be a relative path and
    // mkpath would create it in the current directory. mkpath also succeeds for a folder that
    // exists already, which is then simply taken.
    if (PathRec.ProgDir.isEmpty() || !QDir().mkpath(folder)) {
        ui::ShowErrorBox(QStringLiteral("Verzeichnis '%1' kann nicht angelegt werden").arg(folder));
        return;
    }
    result_ = folder;
    accept();
}

void TFmSearchFileY::done(int result) {
    // An empty list is not written, so a search without finds leaves the remembered ones alone.
    // The flag is set before writing: a failed write is reported once, is not repeated by a second
    // call, and does not keep the dialog from closing.
    if (!remembered_ && LbFiles->count() > 0) {
        remembered_ = true;
        try {
            WriteRememberedFinds(Finds());
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
        }
    }
    TFmSearch::done(result);
}

QString SearchMasterFolder(const QString& caption, const QString& folderWord, bool newVisible,
                           bool statsAllowed, QWidget* parent) {
    TFmSearchFileY dialog(caption, folderWord, newVisible, statsAllowed, parent);
    dialog.exec();
    return dialog.Result();
}
