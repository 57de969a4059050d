#include "yearend/FmAppend.h"

#include "core/controls/BtnEdit.h"
#include "core/model/OlderUtils.h"
#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/db/FileStore.h"
#include "platform/settings/IniFile.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "yearend/ClientFiles.h"
#include "yearend/FmRest.h"
#include "yearend/YearEndForm.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdio>

namespace {

const char* const kMaster = "EAFSTAXY.DBF";

bool FnrExists(db::DbfFile& master, const QString& fnr) {
    const int field = master.FieldIndex(QStringLiteral("FNR"));
    QByteArray rec;
    const uint32_t count = master.RecordCount();
    for (uint32_t r = 1; r <= count; ++r)
        if (master.ReadRecord(r, rec) && !db::DbfFile::IsDeleted(rec.constData()) &&
            QString::fromLatin1(master.RawValue(rec.constData(), field)).trimmed() == fnr)
            return true;
    return false;
}

// The row of the client master made from the information file's section, each column by its type.
std::vector<QVariant> RowOf(const db::DbfFile& master, const settings::IniFile& ini, const QString& section) {
    std::vector<QVariant> values(master.fields().size());
    for (size_t i = 0; i < values.size(); ++i) {
        const db::FieldDef& f = master.fields()[i];
        const QString text = ini.Value(section, f.name).value_or(QString()).trimmed();
        switch (f.type) {
        case 'C':
            values[i] = text;
            break;
        case 'N':
        case 'F':
            values[i] = text.isEmpty() ? 0.0 : text.toDouble();
            break;
        case 'L':
            values[i] = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                        text == QLatin1String("1") ||
                        text.compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
            break;
        default:
            break; // other columns stay empty
        }
    }
    return values;
}

} // namespace

TAppendSource ReadAppendSource(const QString& path) {
    static const QRegularExpression name(QStringLiteral("^A([0-9]{3})AZUW\\.DBF$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QFileInfo info(path);
    const auto m = name.match(info.fileName());
    if (!m.hasMatch())
        throw AppException(QStringLiteral("Dateiname ungültig"), ErrorKind::InvalidInput);
    TAppendSource s;
    s.fnr = m.captured(1);
    if (s.fnr == QLatin1String("000"))
        throw AppException(QStringLiteral("Ungültige Mandantennummer"), ErrorKind::InvalidInput);
    const settings::IniFile ini(info.absoluteFilePath());
    const QString section = QStringLiteral("EAFSTAXY.") + s.fnr;
    const auto value = [&](const char* key) {
        return ini.Value(section, QLatin1String(key)).value_or(QString()).trimmed();
    };
    // The number inside must be the number of the name: the folder is made from the name alone.
    if (value("FNR") != s.fnr)
        throw AppException(QStringLiteral("Die Mandantennummer in der Datei passt nicht zum Dateinamen"),
                           ErrorKind::InvalidInput);
    s.firma = value("FIRMA");
    if (s.firma.isEmpty())
        throw AppException(QStringLiteral("Die Datei nennt keine Firma"), ErrorKind::InvalidInput);
    s.strasse = value("STRASSE");
    s.ort = value("PLZ") + QLatin1Char(' ') + value("Ort");
    s.folder = TrimSlash(info.absolutePath());
    s.date = info.lastModified().toString(QStringLiteral("dd.MM.yyyy"));
    return s;
}

namespace {

// Where an insert builds the client's folder before it takes its place, and its journal: a copy of the
// information file, written once the folder is complete, that says the insert is to be finished.
QString InsertStage(const QString& data, const QString& fnr) {
    return data + QStringLiteral(".%1.insert~/").arg(fnr);
}
QString InsertJournal(const QString& data, const QString& fnr) {
    return data + QStringLiteral(".%1.insert~.jnl").arg(fnr);
}

// Renames the complete folder into its place (there is none, or an empty one removed before).
void PlaceFolder(const QString& stage, const QString& target) {
    if (::rename(QFile::encodeName(stage).constData(), QFile::encodeName(target).constData()) != 0)
        throw AppException(QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden\r\n%2")
                               .arg(QDir::toNativeSeparators(target), db::SystemErrorText(errno)));
}

// Finishes or undoes what an insert of `fnr` killed on the way left, under the writers' lock of the client
// master `master`: without a journal the staged folder goes; with one the folder is put in place and the
// row appended from it. Nothing but the insert's own names is touched.
void FinishInsert(const QString& data, const QString& fnr, db::DbfFile& master) {
    const QString stage = InsertStage(data, fnr);
    const QString journal = InsertJournal(data, fnr);
    const QString target = data + fnr + QLatin1Char('/');
    // the private file of a copy of the journal cut short
    for (const QString& name : QDir(data).entryList(
             {QStringLiteral("$$") + QFileInfo(journal).fileName() + u'*'}, QDir::Files | QDir::Hidden))
        QFile::remove(data + name);
    if (!QFileInfo::exists(journal)) {
        if (QFileInfo::exists(stage)) {
            QDir(stage).removeRecursively();
            db::SyncFolder(data);
        }
        return;
    }
    if (!QFileInfo(stage).isDir() && !QFileInfo(target).isDir()) {
        QFile::remove(journal); // nothing left to finish
        db::SyncFolder(data);
        return;
    }
    if (QFileInfo(stage).isDir()) {
        QDir().rmdir(target); // an empty folder of that number is no client's
        if (QFileInfo::exists(target)) {
            QDir(stage).removeRecursively(); // another's files there: the insert is undone
            QFile::remove(journal);
            db::SyncFolder(data);
            return;
        }
        PlaceFolder(stage, target);
        db::SyncFolder(data);
    }
    if (!FnrExists(master, fnr)) {
        const settings::IniFile ini(journal);
        master.Append(RowOf(master, ini, QStringLiteral("EAFSTAXY.") + fnr));
    }
    QFile::remove(journal);
    db::SyncFolder(data);
}

} // namespace

void FinishClientInserts(const QString& dataFolder) {
    static const QRegularExpression name(QStringLiteral("^\\.([0-9]{3})\\.insert~(\\.jnl)?$"));
    if (dataFolder.isEmpty())
        return;
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    QStringList fnrs;
    for (const QString& entry : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (const auto m = name.match(entry); m.hasMatch() && !fnrs.contains(m.captured(1)))
            fnrs << m.captured(1);
    if (fnrs.isEmpty())
        return;
    auto master = db::DbfFile::Open(sys::FindPathNoCase(data + QLatin1String(kMaster)));
    db::WritersLock lock(*master, 10000);
    if (!lock.held())
        return; // an insert running elsewhere: its own
    for (const QString& fnr : fnrs)
        FinishInsert(data, fnr, *master);
}

void InsertClient(const QString& dataFolder, const QString& infoFile, const AppendRestore& restore,
                  const TInsertStepHook& step) {
    const auto done = [&step](TInsertStep s) {
        if (step)
            step(s);
    };
    const TAppendSource source = ReadAppendSource(infoFile);
    const QString data = TrimSlash(sys::FindPathNoCase(dataFolder));
    auto master = db::DbfFile::Open(sys::FindPathNoCase(data + QLatin1String(kMaster)));
    // The check and the append under one lock: no other workstation inserts the same number between them.
    db::WritersLock lock(*master, 10000);
    if (!lock.held())
        throw AppException(QStringLiteral("Der Mandantenstamm wird gerade bearbeitet"), ErrorKind::InUse);
    FinishInsert(data, source.fnr, *master); // an insert of the number killed before
    if (FnrExists(*master, source.fnr))
        throw AppException(QStringLiteral("Die Mandantennummer '%1' existiert bereits").arg(source.fnr),
                           ErrorKind::InvalidInput);
    const QString target = data + source.fnr + QLatin1Char('/');
    if (QFileInfo::exists(target) && !QDir(target).isEmpty())
        throw AppException(
            QStringLiteral("Im Verzeichnis %1 liegen schon Dateien").arg(QDir::toNativeSeparators(target)),
            ErrorKind::InUse);
    // A file that is no table of its kind stops the insert here, before anything is written.
    for (const TListedFile& f :
         ListSetFiles(source.folder, QStringLiteral("A%1????.DBF").arg(source.fnr), GetProgramKind()))
        if (f.name.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
            CheckRestoreTable(source.folder + f.name);
    // The folder is made complete under a private name and takes its place only then; the journal written
    // before says that an insert killed from there on is finished at the next opening.
    const QString stage = InsertStage(data, source.fnr);
    const QString journal = InsertJournal(data, source.fnr);
    if (!QDir().mkpath(stage))
        throw AppException(QStringLiteral("Das Verzeichnis %1 kann nicht angelegt werden")
                               .arg(QDir::toNativeSeparators(target)));
    bool placed = false;
    try {
        const settings::IniFile ini(source.folder + QFileInfo(infoFile).fileName());
        const std::vector<QVariant> row = RowOf(*master, ini, QStringLiteral("EAFSTAXY.") + source.fnr);
        const QString panel = QStringLiteral(" %1   %2 ").arg(source.fnr, source.firma);
        if (restore(source.folder, stage, source.fnr, panel) != 9999)
            throw AppException(
                QStringLiteral("Die Daten des Mandanten %1 wurden nicht vollständig übernommen")
                    .arg(source.fnr));
        db::SyncFolder(stage);
        db::CopyFileChecked(source.folder + QFileInfo(infoFile).fileName(), journal, [&](db::CopyStep s) {
            done(s == db::CopyStep::Written    ? TInsertStep::JournalWritten
                 : s == db::CopyStep::Compared ? TInsertStep::JournalCompared
                                               : TInsertStep::JournalPlaced);
        });
        QDir().rmdir(target);
        PlaceFolder(stage, target);
        placed = true;
        db::SyncFolder(data);
        done(TInsertStep::FolderPlaced);
        master->Append(row);
    } catch (...) {
        QDir(placed ? target : stage).removeRecursively();
        QFile::remove(journal);
        try {
            db::SyncFolder(data);
        } catch (const AppException&) {
            // the failure that stopped the insert is the one to tell
        }
        throw;
    }
    done(TInsertStep::RowAppended);
    QFile::remove(journal);
    db::SyncFolder(data);
}

int RestoreForAppend(const QString& source, const QString& target, const QString& fnr,
                     const QString& panelText) {
    TRestJob job;
    job.caption = QStringLiteral("Rücksichern");
    job.panelText = panelText;
    job.targetFolder = target;
    job.exclude = GetProgramKind();
    job.mask = QStringLiteral("A%1????.DBF").arg(fnr);
    job.filter = QStringLiteral("Alle Jahre |") + job.mask;
    job.sourceFolder = source;
    job.automatic = true;
    job.reorganise = [target, fnr](const QList<int>& years) { ReorganiseRestoredYears(target, fnr, years); };
    TFmRest form(job);
    form.exec();
    return form.Result();
}

TFmAppend::TFmAppend(const QString& dataFolder, AppendRestore restore, QWidget* parent)
    : QDialog(parent), dataFolder_(TrimSlash(dataFolder)), restore_(std::move(restore)) {
    setObjectName(QStringLiteral("FmAppend"));
    setWindowTitle(QStringLiteral("Mandanten einfügen"));
    SetDialogBorder(*this);
    PnFNr = MakeYearPanel(QStringLiteral(" Vorhandene Daten eines Mandanten einfügen"), this);
    auto* label1 = new QLabel(QStringLiteral("Quelldatei (AxxxAZUW.DBF) auswählen"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    EdBtnPath = new TBtnEdit(this);
    EdBtnPath->setObjectName(QStringLiteral("EdBtnPath"));
    EdBtnPath->SetStyle(TDBBtnEditStyle::stPath);
    EdBtnPath->setReadOnly(true);
    auto* dialog = new QFileDialog(this, QStringLiteral("Stammdatei suchen"));
    dialog->setObjectName(QStringLiteral("ODialog"));
    dialog->setDefaultSuffix(QStringLiteral("DBF"));
    dialog->setNameFilter(QStringLiteral("IniFile (A???AZUW.DBF)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    EdBtnPath->SetDialog(dialog);
    connect(EdBtnPath, &QLineEdit::textChanged, this, [this](const QString& path) { SetPath(path); });
    const auto value = [this](const char* name) {
        auto* l = new QLabel(QStringLiteral("     "), this);
        l->setObjectName(QLatin1String(name));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };
    LbFNr = value("LbFNr");
    LbFirma = value("LbFirma");
    LbStrasse = value("LbStrasse");
    LbOrt = value("LbOrt");
    LbDate = value("LbDate");
    LbDate->setStyleSheet(QStringLiteral("color: red"));
    StatusBar = new QLabel(QStringLiteral(" Ziel : "), this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFrameShape(QFrame::StyledPanel);
    StatusBar->setFrameShadow(QFrame::Sunken);
    BnMerge = new QPushButton(QStringLiteral("&Einfügen"), this);
    BnMerge->setObjectName(QStringLiteral("BnMerge"));
    BnMerge->setEnabled(false);
    BnCnl = new QPushButton(QStringLiteral("Abbrechen"), this);
    BnCnl->setObjectName(QStringLiteral("BnCnl"));
    connect(BnMerge, &QPushButton::clicked, this, [this] { BnMergeClick(); });
    connect(BnCnl, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(label1);
    layout->addWidget(EdBtnPath);
    auto* grid = new QGridLayout;
    const char* captions[] = {"MandantenNummer", "Firma", "Strasse", "Ort", "Datei vom"};
    QLabel* values[] = {LbFNr, LbFirma, LbStrasse, LbOrt, LbDate};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), this), i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(CentredButtons(BnMerge, BnCnl));
    layout->addWidget(StatusBar);
    resize(kWidth, kHeight);
    EdBtnPath->setText(
        QDir::toNativeSeparators(TrimSlash(PathRec.ProgDrive) + QStringLiteral("ZARN/AZU/100/A100AZUW.DBF")));
}

void TFmAppend::SetPath(const QString& path) {
    const QString file = QDir::fromNativeSeparators(path);
    BnMerge->setEnabled(false);
    fnr_.clear();
    if (!QFileInfo(file).isFile())
        return;
    if (auto* dialog = EdBtnPath->Dialog()) {
        dialog->setDirectory(QFileInfo(file).absolutePath());
        dialog->selectFile(QFileInfo(file).fileName());
    }
    TAppendSource s;
    try {
        s = ReadAppendSource(file);
    } catch (const AppException& e) {
        if (e.message() == QLatin1String("Dateiname ungültig"))
            ui::ShowInfoBox(e.message());
        for (QLabel* l : {LbFNr, LbFirma, LbStrasse, LbOrt, LbDate})
            l->setText(QStringLiteral("     "));
        return;
    }
    StatusBar->setText(QStringLiteral(" Ziel : ") +
                       QDir::toNativeSeparators(dataFolder_ + s.fnr + QLatin1Char('/')));
    LbFNr->setText(QStringLiteral(" %1 ").arg(s.fnr));
    LbFirma->setText(QStringLiteral(" %1 ").arg(s.firma));
    LbStrasse->setText(QStringLiteral(" %1 ").arg(s.strasse));
    LbOrt->setText(QStringLiteral(" %1 ").arg(s.ort));
    LbDate->setText(QStringLiteral(" %1 ").arg(s.date));
    if (file != inserted_) {
        fnr_ = s.fnr;
        BnMerge->setEnabled(true);
        BnMerge->setFocus();
    }
}

void TFmAppend::BnMergeClick() {
    const QString file = QDir::fromNativeSeparators(EdBtnPath->text());
    inserted_ = file;
    BnMerge->setEnabled(false);
    try {
        InsertClient(dataFolder_, file, restore_);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        return;
    }
    accept();
}

QString ShowAppend(QWidget* parent, const QString& dataFolder) {
    TFmAppend form(dataFolder, RestoreForAppend, parent);
    return form.exec() == QDialog::Accepted ? form.Fnr() : QString();
}
