/*
 * Brings backed-up table files back from a chosen folder into the client or data folder. A folder
 * passes through SetSource, which refuses the target itself, to List, which fills files_ and the
 * view and enables the copy action only when something was found. CopyAll then settles all
 * questions before the first file is written, restores whole units, has the affected years
 * reorganised and reports what stayed behind. The code relies on row i of ListView showing
 * files_[i], so the two must keep the same order. ShowRest reads result_ after the dialog has
 * closed.
 */
#include "yearend/FmRest.h"

#include "core/model/ClientYearTables.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"
#include "yearend/FileListForm.h"
#include "yearend/YearEndForm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// One chooser serves the whole process, and creating it on first use avoids any question of
// initialisation order. While it is empty, BnRestClick opens the real file dialog.
TFmRest::FileChooser& Chooser() {
    static TFmRest::FileChooser chooser;
    return chooser;
}

const QString kForm = QStringLiteral("FmRest");

} // namespace

// The former chooser is handed back so that the caller can install it again afterwards.
TFmRest::FileChooser TFmRest::SetFileChooser(FileChooser chooser) {
    FileChooser before = Chooser();
    Chooser() = std::move(chooser);
    return before;
}

TFmRest::TFmRest(const TRestJob& job, QWidget* parent) : QDialog(parent), job_(job) {
    setObjectName(QStringLiteral("FmRest"));
    setWindowTitle(job.caption);
    SetDialogBorder(*this);
    // Folders are joined to file names by plain concatenation throughout, so they have to end in a
    // separator from here on. Without a folder of its own for display, the user is told the target
    // folder.
    job_.targetFolder = TrimSlash(job.targetFolder);
    job_.shownFolder = TrimSlash(job.shownFolder.isEmpty() ? job.targetFolder : job.shownFolder);
    // The mask alone decides the mode: "EAFSTAXY.DBF" restores the client master, "A001Y05?.DBF"
    // tables of a client. The mode selects the text in Memo and takes part in choosing the result.
    masterMode_ = job.mask.toUpper().contains(QLatin1String("EAFSTA"));
    // An empty fnr_ has two effects: settingsFile_ stays empty, so no settings are read or
    // written, and List adds no years to the box because it cannot build their masks.
    try {
        fnr_ = GetMandNrOf(job.panelText);
    } catch (const std::exception&) {
        fnr_.clear(); // "KEIN Mandant gewählt": the client master alone
    }
    if (!fnr_.isEmpty())
        settingsFile_ = job_.targetFolder + QStringLiteral("DAT%1.INI").arg(fnr_);

    PnFNr = MakeYearPanel(job.panelText, this);
    ListView = MakeFileList(this);
    Memo = MakeSetMemo(QStringLiteral("Rücksichern"), this);
    LbMask = new QLabel(job.mask, this);
    LbMask->setObjectName(QStringLiteral("LbMask"));
    ckbUeber = new QCheckBox(QStringLiteral("Überschreiben &bestät."), this);
    ckbUeber->setObjectName(QStringLiteral("ckbUeber"));
    cbxYear = new QComboBox(this);
    cbxYear->setObjectName(QStringLiteral("cbxYear"));
    cbxYear->setEnabled(false);

    AcStart = new QAction(QStringLiteral("&Kopieren"), this);
    AcStart->setObjectName(QStringLiteral("AcStart"));
    AcStart->setEnabled(false);
    AcRestA = new QAction(QStringLiteral("Rücksich. &Diskette"), this);
    AcRestA->setObjectName(QStringLiteral("AcRestA"));
    AcRestA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    connect(AcStart, &QAction::triggered, this, [this] { AcStartExecute(); });
    connect(AcRestA, &QAction::triggered, this, [this] { AcRestAExecute(); });
    BnStart = new QPushButton(AcStart->text(), this);
    BnStart->setObjectName(QStringLiteral("BnStart"));
    BnStart->setEnabled(false);
    // A QPushButton does not follow a QAction by itself, so its enabled state is copied on every
    // change. Code that enables or disables copying must therefore act on AcStart and not on the
    // button.
    connect(AcStart, &QAction::changed, BnStart, [this] { BnStart->setEnabled(AcStart->isEnabled()); });
    connect(BnStart, &QPushButton::clicked, AcStart, &QAction::trigger);
    BnRest = new QPushButton(QStringLiteral("&Rücksichern"), this);
    BnRest->setObjectName(QStringLiteral("BnRest"));
    connect(BnRest, &QPushButton::clicked, this, [this] { BnRestClick(); });
    BnCls = new QPushButton(QStringLiteral("Schließen"), this);
    BnCls->setObjectName(QStringLiteral("BnCls"));
    connect(BnCls, &QPushButton::clicked, this, &QDialog::reject);
    auto* acRest = new QAction(BnRest->text(), this);
    connect(acRest, &QAction::triggered, this, [this] { BnRestClick(); });
    addActions({AcStart, acRest, AcRestA});
    setContextMenuPolicy(Qt::ActionsContextMenu);

    StMsg = MakeStatusPanel(QStringLiteral("StMsg"), QString(), this);
    StMask = MakeStatusPanel(QStringLiteral("StMask"), job.mask, this);
    StMask->setFixedWidth(150);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(ListView, 1);
    layout->addWidget(Memo);
    auto* options = new QHBoxLayout;
    options->addWidget(LbMask);
    options->addStretch();
    options->addWidget(cbxYear);
    layout->addLayout(options);
    auto* row = new QHBoxLayout;
    row->addWidget(ckbUeber);
    row->addStretch();
    row->addWidget(BnStart);
    row->addWidget(BnRest);
    row->addWidget(BnCls);
    layout->addLayout(row);
    auto* status = new QHBoxLayout;
    status->addWidget(StMsg, 1);
    status->addWidget(StMask);
    layout->addLayout(status);
    resize(kWidth, kHeight);

    FillYearBox();
    // The signal activated is sent for a choice by the user, not for addItem or setCurrentIndex.
    // List can therefore fill and preselect the box without calling itself again.
    connect(cbxYear, &QComboBox::activated, this, [this](int index) {
        job_.mask = cbxYear->itemData(index).toString();
        LbMask->setText(job_.mask);
        StMask->setText(job_.mask);
        List();
    });
    // The destructor sets the working directory back to this value, whatever happens to it while
    // the dialog exists.
    oldCurrent_ = QDir::currentPath();
    // The remembered folder is only noted in source_; nothing is listed until the user picks a
    // folder or a year. Automatic mode skips this and gets its folder from the job in showEvent.
    if (!job.automatic && !settingsFile_.isEmpty()) {
        source_ = TrimSlash(ReadIniValue(settingsFile_, kForm + QStringLiteral("_safe_Path"), QString())
                                .toString()
                                .replace('\\', '/'));
        ckbUeber->setChecked(
            ReadIniValue(settingsFile_, kForm + QStringLiteral("_ckbUeber"), false).toBool());
    }
}

// The settings are written however the dialog was closed, even when nothing was copied. The folder
// is stored with native separators, which is why reading it turns backslashes into slashes again.
TFmRest::~TFmRest() {
    if (!job_.automatic && !settingsFile_.isEmpty()) {
        WriteIniValue(settingsFile_, kForm + QStringLiteral("_safe_Path"), QDir::toNativeSeparators(source_));
        WriteIniValue(settingsFile_, kForm + QStringLiteral("_SafeWithA"), false);
        WriteIniValue(settingsFile_, kForm + QStringLiteral("_ckbUeber"), ckbUeber->isChecked());
    }
    QDir::setCurrent(oldCurrent_);
}

void TFmRest::FillYearBox() {
    cbxYear->clear();
    const QStringList parts = job_.filter.split('|');
    for (int i = 0; i + 1 < parts.size(); i += 2)
        cbxYear->addItem(parts[i], parts[i + 1]);
    cbxYear->setEnabled(cbxYear->count() > 1);
}

void TFmRest::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The listing happens on the first show only. The flag is set before SetSource because that
    // call can open a message box, and a further show event meanwhile must not list again.
    if (!shown_ && job_.automatic) {
        shown_ = true;
        SetSource(job_.sourceFolder);
    }
    shown_ = true;
}

bool TFmRest::SetSource(const QString& folder) {
    const QString chosen = TrimSlash(QDir::fromNativeSeparators(folder));
    // Each folder lying in or equal to the other means that both are the same. A backup folder
    // below the target passes, since only one of the two tests holds. On refusal source_ and the
    // present list stay as they were.
    if (IsSameOrInside(chosen, job_.targetFolder) && IsSameOrInside(job_.targetFolder, chosen)) {
        ui::ShowErrorBox(QStringLiteral("Ziel- und Quellverzeichnis sind gleich"));
        return false;
    }
    source_ = chosen;
    List();
    LbMask->setText(job_.mask);
    return true;
}

// Only the folder of the chosen file counts; which files are listed from it is decided by the
// mask. The dialog comes up again until the user cancels or names a folder that SetSource accepts.
void TFmRest::BnRestClick() {
    BnRest->setEnabled(false);
    AcRestA->setEnabled(false);
    QString start = source_;
    // Without a source so far, the client's safe_Path is tried, a key that lacks the form's
    // prefix. If the folder found is missing or not a directory, the program drive takes its place
    // below.
    if (start.isEmpty() && !settingsFile_.isEmpty())
        start = TrimSlash(ReadIniValue(settingsFile_, QStringLiteral("safe_Path"), PathRec.ProgDrive)
                              .toString()
                              .replace('\\', '/'));
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = TrimSlash(PathRec.ProgDrive);
    for (;;) {
        QString file;
        if (Chooser())
            file = Chooser()(start, job_.mask);
        else
            file = QFileDialog::getOpenFileName(this, windowTitle(), start + job_.mask,
                                                QStringLiteral("Sicherung (%1)").arg(job_.mask));
        if (file.isEmpty() || SetSource(QFileInfo(file).absolutePath()))
            break;
        if (Chooser())
            break; // a scripted choice is not asked again
    }
    BnRest->setEnabled(true);
    AcRestA->setEnabled(true);
}

void TFmRest::AcRestAExecute() {
    BnRest->setEnabled(false);
    AcRestA->setEnabled(false);
    StMsg->setText(QStringLiteral(" Prüfe Diskette"));
    const QString diskette = DisketteFolder();
    if (diskette.isEmpty() || !QFileInfo(diskette).isDir())
        ui::ShowErrorBox(QStringLiteral("Keine Diskette im Laufwerk"));
    else
        SetSource(diskette);
    BnRest->setEnabled(true);
    AcRestA->setEnabled(true);
}

void TFmRest::List() {
    ui::WaitCursor wait;
    // Copying is locked before files_ is emptied and released at the end only if something was
    // found, so a copy cannot start on an empty list.
    AcStart->setEnabled(false);
    files_.clear();
    for (const TListedFile& f : ListSetFiles(source_, job_.mask, job_.exclude))
        if (!f.name.toUpper().endsWith(QLatin1String(".CDX"))) // indexes are built anew
            files_.push_back(f);
    const qint64 total = FillFileList(ListView, files_, QStringLiteral("%10.0n"));
    // On the first listing every year met gets its entry in the year box.
    const bool firstListing = yearsMet_.isEmpty();
    for (const TListedFile& f : files_) {
        const int year = YearOfYearFile(f.name);
        // The limit of 1900 leaves out names that do not yield a usable year. Preselecting a year
        // changes only what the box shows; the mask and the files listed stay those of the job.
        if (firstListing && year > 1900 && !yearsMet_.contains(year) && !fnr_.isEmpty()) {
            yearsMet_ << year;
            cbxYear->addItem(QStringLiteral("  Jahr %1").arg(year, 4),
                             BuildClientYearFileName(fnr_, year, u'?'));
            if (year == job_.preselectYear)
                cbxYear->setCurrentIndex(cbxYear->count() - 1);
        }
    }
    cbxYear->setEnabled(cbxYear->count() > 1);
    const int count = int(files_.size());
    StMsg->setText(
        txt::Format(QStringLiteral(" %9d Datei(en) gefunden - Größe: %.0n Byte"), {count, double(total)}));
    BnStart->setToolTip(
        txt::Format(QStringLiteral(" %9d Dateien von '%s'\r\nnach '%s' kopieren"),
                    {count, QDir::toNativeSeparators(source_), QDir::toNativeSeparators(job_.shownFolder)}));
    if (masterMode_)
        Memo->setPlainText(QStringLiteral("Rücksichern Mandantenstamm"));
    else
        DescribeSet(Memo, files_, QStringLiteral("Rücksichern der Jahre"),
                    QStringLiteral("Rücksichern Jahr"));
    AcStart->setEnabled(count > 0);
    if (count > 0)
        BnStart->setFocus();
}

// The action is locked after the copy, so the same list cannot be copied twice; a new listing
// releases it again.
void TFmRest::AcStartExecute() {
    CopyAll();
    AcStart->setEnabled(false);
}

// Two separate questions can come up for one file, and a No to either refuses it. A file that does
// not exist in the target yet is accepted without asking.
bool TFmRest::Wanted(int row) {
    const TListedFile& f = files_[size_t(row)];
    const QString source = source_ + f.name;
    const QString target = sys::FindPathNoCase(job_.targetFolder + f.name);
    const bool exists = QFileInfo::exists(target);
    // This warning ignores both the check box and an earlier "yes to all". With 50000 bytes in the
    // target and 20000 in the backup it asks; with equal sizes it does not.
    if (exists && f.name.toUpper().contains(QLatin1String("U.")) && QFileInfo(target).size() > f.size) {
        ui::MessageRequest q;
        q.type = ui::MsgType::Warning;
        q.caption = QStringLiteral("Überschreibung");
        q.text = QStringLiteral("ACHTUNG!\r\n\r\nDie Datei von der Rücksicherung ist kleiner als die "
                                "vorhandene.\r\n\r\nTrotzdem kopieren?");
        q.buttons = ui::BtnYes | ui::BtnNo;
        q.defaultButton = ui::BtnNo;
        if (ui::ShowMessage(q) != ui::BtnYes)
            return false;
    }
    if (exists && ckbUeber->isChecked() && !yesToAll_) {
        const ui::Button answer = AskOverwrite(target, source);
        if (answer != ui::BtnYes && answer != ui::BtnYesToAll)
            return false;
        if (answer == ui::BtnYesToAll)
            yesToAll_ = true;
    }
    return true;
}

void TFmRest::CopyAll() {
    BnCls->setEnabled(false);
    yesToAll_ = false;
    const int count = int(files_.size());
    // A year goes back whole or not at all: a file of it refused keeps every file of the year as it is.
    QStringList refused; // units
    // All answers are collected before anything is copied, because a refusal also affects files
    // already accepted. If the second of three files in a unit is refused, the third is not asked
    // about and the first drops out in the loop below.
    for (int row = 0; row < count; ++row) {
        const QString unit = RestoreUnitOf(files_[size_t(row)].name);
        if (!refused.contains(unit) && !Wanted(row))
            refused << unit;
    }
    QStringList wanted;
    for (const TListedFile& f : files_)
        if (!refused.contains(RestoreUnitOf(f.name)))
            wanted << f.name;
    QStringList errors;
    QStringList restored;
    {
        ui::WaitCursor wait;
        // Both paths go into one arg call, which fills its places in a single pass. In separate
        // calls, a path containing something like "%4" would be taken for a placeholder.
        StMsg->setText(
            QStringLiteral(" [%1 von %2] %3 --> %4")
                .arg(wanted.size())
                .arg(count)
                .arg(QDir::toNativeSeparators(source_), QDir::toNativeSeparators(job_.shownFolder)));
        // The returned names are what decides from here on: only these rows get "Ok", and only
        // their years are reorganised. The errors are shown after the block, once the wait cursor
        // is gone.
        restored = RestoreFiles(source_, job_.targetFolder, wanted, &errors);
    }
    for (const QString& e : errors)
        ui::ShowErrorBox(e);
    QList<int> years;
    for (int row = 0; row < count; ++row) {
        const QString& name = files_[size_t(row)].name;
        if (!restored.contains(name))
            continue;
        ListView->topLevelItem(row)->setText(2, QStringLiteral("Ok"));
        const int year = YearOfYearFile(name);
        if (year > 1900 && !years.contains(year))
            years << year;
    }
    const int copied = int(restored.size());
    // The years put back are recomputed whether or not every file came.
    if (!years.isEmpty() && job_.reorganise) {
        // A failure here is shown but does not change the outcome, since the files are already
        // back in place.
        try {
            job_.reorganise(years);
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
        }
    }
    const QString from = QDir::toNativeSeparators(source_);
    // Files the user refused count as not copied too. If one year of three files is refused out of
    // seven, the message says 4 of 7 and names that year once. The result stays 0 and the window
    // stays open.
    if (copied < count) {
        // What stayed as it was: the years, and any file outside a year by its name.
        QStringList kept;
        for (const TListedFile& f : files_) {
            if (restored.contains(f.name))
                continue;
            const int year = YearOfYearFile(f.name);
            const QString what = year > 1900 ? QStringLiteral("Jahr %1").arg(year) : f.name;
            if (!kept.contains(what))
                kept << what;
        }
        ui::ShowErrorBox(
            QStringLiteral("ACHTUNG !\r\n\r\nNICHT ALLE Dateien wurden kopiert\r\n\r\n%1 Datei(en) von "
                           "%2 Datei(en) von %3 kopiert\r\n\r\nNicht rückgesichert: %4")
                .arg(copied)
                .arg(count)
                .arg(from, kept.join(QStringLiteral(", "))));
    } else if (count == 1) {
        ui::ShowInfoBox(QStringLiteral("Die Datei wurde ordnungsgemäß von %1 kopiert").arg(from));
    } else {
        ui::ShowInfoBox(
            QStringLiteral("ALLE %1 Dateien wurden ordnungsgemäß von %2 kopiert").arg(count).arg(from));
        if (masterMode_ || job_.mask.contains(QLatin1String("????")))
            result_ = 9999;
        else
            result_ = YearOfMask(job_.mask);
        BnCls->setEnabled(true);
        accept();
        return;
    }
    BnCls->setText(QStringLiteral("&Schließen"));
    BnCls->setEnabled(true);
    BnCls->setFocus();
}

// The return value of exec is not used. Closing the dialog without a copy leaves the result at 0,
// and the form's destructor writes the settings on the way out.
int ShowRest(QWidget* parent, const TRestJob& job) {
    TFmRest form(job, parent);
    form.exec();
    return form.Result();
}
