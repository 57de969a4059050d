/*
 * Lists the files of one backup job, lets the user pick a target folder and copies the files
 * there. The constructor picks the settings file and a usable starting target, and the first show
 * fills files_, total_ and the list. Both backup actions end in CopyAll, which works on files_ and
 * safeFolder_; the diskette action first checks the drive and its free space and then makes it the
 * target. While the dialog lives, the process's working directory follows the target folder, and
 * the destructor puts the old one back.
 */
#include "yearend/FmSafe.h"

#include "core/dialogs/FolderChooser.h"
#include "core/model/ClientYearTables.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/FileListForm.h"
#include "yearend/YearEndForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

TFmSafe::TFmSafe(const TSafeJob& job, QWidget* parent) : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmSafe"));
    setWindowTitle(job.caption);
    SetDialogBorder(*this);
    // File names are appended directly to both folders further down, as in sourceFolder +
    // "Param/ZARN.INI", so the form TrimSlash gives them matters. The settings file name is
    // therefore built after this.
    job_.sourceFolder = TrimSlash(job.sourceFolder);
    job_.dataFolder = TrimSlash(job.dataFolder);
    // The mask alone decides the mode: "EAFSTAXY.DBF" in upper or lower case means the client
    // master, and "A001Y05?.DBF" means client files. The mode selects the settings file here and
    // the memo text in List.
    masterMode_ = job.mask.toUpper().contains(QLatin1String("EAFST"));

    PnFNr = MakeYearPanel(job.panelText, this);
    ListView = MakeFileList(this);
    Memo = MakeSetMemo(QStringLiteral("Sichern"), this);
    CbUeber = new QCheckBox(QStringLiteral("Überschreiben &bestät."), this);
    CbUeber->setObjectName(QStringLiteral("CbUeber"));

    AcSafe = new QAction(QStringLiteral("&Sichern"), this);
    AcSafe->setObjectName(QStringLiteral("AcSafe"));
    AcSafeA = new QAction(QStringLiteral("Sichern &Diskette"), this);
    AcSafeA->setObjectName(QStringLiteral("AcSafeA"));
    // Both actions stay off until List has found files, so CopyAll cannot be started on an empty
    // list by a click made before the first show.
    AcSafe->setEnabled(false);
    AcSafeA->setEnabled(false);
    connect(AcSafe, &QAction::triggered, this, [this] { AcSafeExecute(); });
    connect(AcSafeA, &QAction::triggered, this, [this] { AcSafeAExecute(); });
    // The diskette action has no button; with the actions context menu policy below it is reached
    // by a right click on the dialog.
    addAction(AcSafeA);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    BnSafe = new QPushButton(AcSafe->text(), this);
    BnSafe->setObjectName(QStringLiteral("BnSafe"));
    BnSafe->setEnabled(false);
    // The button follows the action's enabled state, so the other methods switch only AcSafe. The
    // action was disabled before this connection existed, which is why the button is disabled by
    // hand above.
    connect(AcSafe, &QAction::changed, BnSafe, [this] { BnSafe->setEnabled(AcSafe->isEnabled()); });
    connect(BnSafe, &QPushButton::clicked, AcSafe, &QAction::trigger);
    BnCls = new QPushButton(QStringLiteral("Schließen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    QFont red = Edit1->font();
    red.setBold(true);
    Edit1->setFont(red);
    Edit1->setStyleSheet(QStringLiteral("color: red"));
    BnSearch = new QPushButton(QStringLiteral("Durchsuchen"), this);
    BnSearch->setObjectName(QStringLiteral("BnSearch"));
    connect(BnSearch, &QPushButton::clicked, this, [this] { BnSearchClick(); });
    stbMsg = MakeStatusPanel(QStringLiteral("stbMsg"), QString(), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(ListView, 1);
    layout->addWidget(Memo);
    auto* row = new QHBoxLayout;
    row->addWidget(CbUeber);
    row->addStretch();
    row->addWidget(BnSafe);
    row->addWidget(BnCls);
    layout->addLayout(row);
    auto* target = new QHBoxLayout;
    target->addWidget(Edit1, 1);
    target->addWidget(BnSearch);
    layout->addLayout(target);
    layout->addWidget(stbMsg);
    resize(kWidth, kHeight);

    if (masterMode_)
        settingsFile_ = job_.sourceFolder + QStringLiteral("Param/ZARN.INI");
    else
        settingsFile_ = job_.sourceFolder + QStringLiteral("DAT%1.INI").arg(GetMandNrOf(job.panelText));
    QString remembered =
        ReadIniValue(settingsFile_, QStringLiteral("safe_Path"), PathRec.ProgDrive).toString().trimmed();
    // An entry that is present but blank gets the same default as the one handed to ReadIniValue.
    if (remembered.isEmpty())
        remembered = PathRec.ProgDrive;
    remembered = TrimSlash(QDir::fromNativeSeparators(remembered));
    // A folder that is gone, read-only or inside the data folder is no place for a backup.
    if (!QFileInfo(remembered).isDir() || IsOnReadOnlyMedium(remembered) ||
        IsSameOrInside(remembered, job_.dataFolder)) {
        remembered = SafeFallbackFolder();
        // The fallback folder may not exist yet, and SetSafeFolder makes its folder the working
        // directory, which needs an existing one.
        QDir().mkpath(remembered);
    }
    // Must be read before SetSafeFolder changes the working directory; the other way round the
    // destructor would restore the backup folder.
    oldCurrent_ = QDir::currentPath();
    SetSafeFolder(remembered);
}

TFmSafe::~TFmSafe() {
    QDir::setCurrent(oldCurrent_);
}

// The one place that changes the target, so that safeFolder_, the path shown in Edit1 and the
// process's working directory stay in step. Relative paths elsewhere in the program resolve
// against this folder while the dialog is open.
void TFmSafe::SetSafeFolder(const QString& folder) {
    safeFolder_ = TrimSlash(folder);
    Edit1->setText(QDir::toNativeSeparators(safeFolder_));
    QDir::setCurrent(safeFolder_);
}

void TFmSafe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can get more than one show event. The flag limits the automatic listing to the
    // first, so a later one does not reset the "Ok" marks.
    if (!listed_) {
        listed_ = true;
        List();
    }
}

// Reads the job's files anew and rebuilds what depends on them. The order of files_ matters
// afterwards, because CopyAll uses one index for files_ and for the rows of ListView. total_ is
// later compared with the room on the diskette, and status_ is kept so the status line can be
// restored after other messages.
void TFmSafe::List() {
    ui::WaitCursor wait;
    files_ = ListSetFiles(job_.sourceFolder, job_.mask);
    total_ = FillFileList(ListView, files_, QStringLiteral("%8.0n"));
    status_ = txt::Format(QStringLiteral(" %d Datei(en) gefunden - Größe: %15.0n Byte"),
                          {int(files_.size()), double(total_)});
    stbMsg->setText(status_);
    if (masterMode_)
        Memo->setPlainText(QStringLiteral("Sicherung Mandantenstamm"));
    else
        DescribeSet(Memo, files_, QStringLiteral("Sicherung der Jahre"), QStringLiteral("Sicherung Jahr"));
    const bool any = !files_.empty();
    AcSafe->setEnabled(any);
    AcSafeA->setEnabled(any);
    if (any)
        BnSafe->setFocus();
}

void TFmSafe::BnSearchClick() {
    // The chooser works on a copy, so a cancelled or refused choice leaves the current target
    // untouched.
    QString folder = safeFolder_;
    if (!SelectFolder(QStringLiteral("Zielverzeichnis wählen"), folder))
        return;
    folder = TrimSlash(QDir::fromNativeSeparators(folder));
    // Both folders are tested because for client files the source is the client folder, not the
    // data folder. A folder below either one is refused too, not just an equal one.
    if (IsSameOrInside(folder, job_.sourceFolder) || IsSameOrInside(folder, job_.dataFolder)) {
        ui::ShowErrorBox(QStringLiteral("Ziel- und Quellverzeichnis sind gleich"));
        return;
    }
    if (IsOnReadOnlyMedium(folder)) {
        ui::ShowErrorBox(QStringLiteral("Auf CD-Laufwerk kann nicht kopiert werden"));
        return;
    }
    // The choice is not stored yet; AcSafeExecute writes it to the settings file when a backup is
    // started.
    SetSafeFolder(folder);
    BnSafe->setFocus();
}

void TFmSafe::AcSafeExecute() {
    // A target that is the diskette goes through the drive checks of the other action. That path
    // calls CopyAll directly, so it does not come back here, and the diskette is not written to
    // the settings as safe_Path.
    const QString diskette = DisketteFolder();
    if (!diskette.isEmpty() && safeFolder_ == diskette) {
        AcSafeAExecute();
        return;
    }
    // Remembered before the copy: the client's settings file is copied too, and stays equal to its copy.
    WriteIniValue(settingsFile_, QStringLiteral("safe_Path"), QDir::toNativeSeparators(safeFolder_));
    CopyAll();
    AcSafe->setEnabled(true);
    AcSafeA->setEnabled(true);
}

void TFmSafe::AcSafeAExecute() {
    // Both actions are off while the drive is checked and written, so neither can be started a
    // second time from the dialog.
    AcSafe->setEnabled(false);
    AcSafeA->setEnabled(false);
    stbMsg->setText(QStringLiteral(" Prüfe Diskette"));
    const QString diskette = DisketteFolder();
    bool ok = false;
    qint64 free = 0;
    if (diskette.isEmpty() || !QFileInfo(diskette).isDir()) {
        ui::ShowErrorBox(QStringLiteral("Keine Diskette im Laufwerk"));
    } else {
        free = QStorageInfo(diskette).bytesAvailable();
        // Creating a small file shows whether the drive can really be written to. It is closed and
        // removed before the copy, and the free space was read before it existed.
        QFile probe(diskette + QStringLiteral("_Tmp.Txt"));
        if (IsOnReadOnlyMedium(diskette) || !probe.open(QIODevice::WriteOnly)) {
            ui::ShowErrorBox(QStringLiteral("Diskette ist schreibgeschützt"));
        } else {
            probe.close();
            probe.remove();
            ok = true;
        }
    }
    if (ok) {
        // Files on the diskette that match the job's mask count as room to be gained. With 300,000
        // bytes free and 800,000 in such files, a backup of 1,000,000 passes because it is below
        // 1,100,000; one of exactly 1,100,000 is refused.
        qint64 replaced = 0;
        for (const TListedFile& f : ListSetFiles(diskette, job_.mask))
            replaced += f.size;
        if (total_ < free + replaced) {
            SetSafeFolder(diskette);
            CopyAll();
        } else {
            ui::ShowErrorBox(QStringLiteral("Zuwenig Platz auf der Diskette"));
        }
    }
    AcSafe->setEnabled(true);
    AcSafeA->setEnabled(true);
    // Puts the result of the listing back in place of the check and copy messages.
    stbMsg->setText(status_);
}

// Decides for one row whether its target may be written. A question is asked only if the target
// exists, the checkbox is on and "yes to all" has not been given; otherwise the answer is yes, so
// with the checkbox off existing files are replaced without asking. Cancel counts as No for this
// file and does not end the run.
bool TFmSafe::Wanted(int row) {
    const TListedFile& f = files_[size_t(row)];
    const QString source = job_.sourceFolder + f.name;
    const QString target = safeFolder_ + f.name;
    if (QFileInfo::exists(target) && CbUeber->isChecked() && !yesToAll_) {
        const ui::Button answer = AskOverwrite(target, source);
        if (answer == ui::BtnNo || answer == ui::BtnCancel || answer == ui::BtnNone)
            return false;
        if (answer == ui::BtnYesToAll)
            yesToAll_ = true;
    }
    return true;
}

namespace {

// The units kept as the earlier backup has them, for the report: "Jahr 2005", a file by its name.
QString KeptText(const QStringList& units) {
    QStringList what;
    for (const QString& unit : units) {
        const int year = YearOfMask(unit);
        what << (year > 0 ? QStringLiteral("Jahr %1").arg(year) : unit);
    }
    return what.join(QStringLiteral(", "));
}

} // namespace

void TFmSafe::CopyAll() {
    BnCls->setEnabled(false);
    // "Yes to all" holds for one run only; the next backup asks again.
    yesToAll_ = false;
    copied_ = 0;
    const int count = int(files_.size());
    const QString folder = QDir::toNativeSeparators(safeFolder_);
    QStringList kept; // the units answered No
    try {
        ui::WaitCursor wait;
        // The tables stay as they are while they are copied, a year left marked repaired first.
        TSetHold hold(job_.sourceFolder, files_);
        // A year goes into the backup whole or not at all: a file of it answered No keeps every file of
        // the year there as it is.
        for (int row = 0; row < count; ++row) {
            // Once a unit is kept, its remaining files are not asked about. If the first file of
            // 2005 is answered Yes and the second No, the third brings no question, and the loop
            // below leaves out the first as well.
            const QString unit = RestoreUnitOf(files_[size_t(row)].name);
            if (!kept.contains(unit) && !Wanted(row))
                kept << unit;
        }
        // rows and names run in parallel: names[i] is the file of list row rows[i]. If rows 0 and
        // 1 are kept, the first file copied is rows[0] = 2 and the status line says 3 of the full
        // count.
        QList<int> rows;
        QStringList names;
        for (int row = 0; row < count; ++row)
            if (!kept.contains(RestoreUnitOf(files_[size_t(row)].name))) {
                rows << row;
                names << files_[size_t(row)].name;
            }
        // The new backup takes the old one's place only whole: the first failure stops it.
        BackupFiles(job_.sourceFolder, safeFolder_, names, [&](int i) {
            stbMsg->setText(QStringLiteral(" [%1 von %2] %3 --> %4")
                                .arg(rows[i] + 1)
                                .arg(count)
                                .arg(QDir::toNativeSeparators(job_.sourceFolder + names[i]), folder));
        });
        // Reached only when BackupFiles has returned without an exception. After a failure no row
        // is marked and copied_ stays 0. An AppException gets its message box once the hold and
        // the wait cursor are gone, since unwinding destroys them before the handler runs.
        for (int row : rows)
            ListView->topLevelItem(row)->setText(2, QStringLiteral("Ok"));
        copied_ = int(rows.size());
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    // A single copied file is reported and the dialog stays open, whereas a complete set of
    // several files closes it through accept below.
    if (copied_ == count && count == 1) {
        ui::ShowInfoBox(QStringLiteral("Die Datei wurde ordnungsgemäß nach %1 kopiert").arg(folder));
    } else if (copied_ == count) {
        ui::ShowInfoBox(
            QStringLiteral("ALLE %1 Dateien des Mandanten '%2'\n\rwurden ordnungsgemäß nach '%3' kopiert")
                .arg(count)
                .arg(job_.clientText, folder));
        BnCls->setEnabled(true);
        accept();
        return;
    } else {
        // Also the text after a failure, with 0 files copied; units answered No are then named as
        // well.
        QString text =
            QStringLiteral("%1 Datei(en) von %2 Datei(en) des Mandanten '%3'\n\rwurden nach '%4' kopiert")
                .arg(copied_)
                .arg(count)
                .arg(job_.clientText, folder);
        if (!kept.isEmpty())
            text += QStringLiteral("\n\r\n\rFrühere Sicherung behalten: %1").arg(KeptText(kept));
        ui::ShowInfoBox(text);
    }
    BnCls->setText(QStringLiteral("&Schließen"));
    BnCls->setEnabled(true);
    BnCls->setFocus();
}

void ShowSafe(QWidget* parent, const TSafeJob& job) {
    // The dialog lives on the stack, so its destructor has restored the working directory by the
    // time the caller goes on.
    TFmSafe form(job, parent);
    form.exec();
}
