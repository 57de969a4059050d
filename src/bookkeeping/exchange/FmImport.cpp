/*
 * Shows the bookings stored in an export file and imports them into the year's tables. The
 * constructor builds the form and opens the file expected in the remembered folder, and picking
 * another file goes through the same OpenFile. OpenFile keeps path_, info_, the grid and the
 * import button in step, and Import relies on that state. After an import the file is read again,
 * and the form closes as accepted only if at least one booking came in.
 */
#include "bookkeeping/exchange/FmExport.h"

#include "core/controls/BtnEdit.h"
#include "core/dialogs/FormPosition.h"
#include "core/dialogs/MessageBoxes.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The file dialog of the import: export files only, an existing one.
QString ChooseWithDialog(QWidget* parent, const QString& startFolder, const QString& expectedName) {
    // "A001Y24E.DBF" fits the pattern: A, six characters, E. The filter only narrows the view;
    // ChooseFile checks the name itself.
    QFileDialog dialog(parent, QStringLiteral("Hallo"), startFolder,
                       QStringLiteral("Exportdatei (A??????E.DBF a??????e.dbf)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("DBF"));
    dialog.selectFile(expectedName);
    // Cancelling gives an empty string, which ends the loop in ChooseFile.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// Record numbers start at 1, so the loop includes count. Deleted and unreadable records are
// skipped, so the list can be shorter than the file's record count.
std::vector<TBuchRec> FileRows(const QString& path) {
    std::vector<TBuchRec> rows;
    auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
    QByteArray raw;
    const uint32_t count = file->RecordCount();
    for (uint32_t recno = 1; recno <= count; ++recno) {
        if (!file->ReadRecord(recno, raw) || db::DbfFile::IsDeleted(raw.constData()))
            continue;
        ReadBuchRecFromRecord(*file, raw.constData(), rows.emplace_back());
    }
    return rows;
}

} // namespace

TFmImport::TFmImport(TExportFormSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("FmImport"));
    setWindowTitle(QStringLiteral("Buchungen importieren"));
    setMinimumSize(731, 300);
    AttachFormPosition(this);
    chooseFile = [this](const QString& startFolder, const QString& expectedName) {
        return ChooseWithDialog(this, startFolder, expectedName);
    };

    // From here on only setup_ may be used; the parameter was moved from.
    PnFNr = new QLabel(setup_.clientLabel, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    grdImp = new QTableWidget(this);
    SetupExportGrid(grdImp, QStringLiteral("grdImp"));
    PnBeleg = new QLabel(this);
    PnBeleg->setObjectName(QStringLiteral("PnBeleg"));
    auto* lbFrom = new QLabel(QStringLiteral("Importieren von :"), this);
    LbDate = new QLabel(this);
    LbDate->setObjectName(QStringLiteral("LbDate"));
    BtnEdit1 = new TBtnEdit(this);
    BtnEdit1->setObjectName(QStringLiteral("BtnEdit1"));
    BtnEdit1->setReadOnly(true);
    BtnEdit1->SetStyle(TDBBtnEditStyle::stOpen);
    BnImport = new QPushButton(QStringLiteral("&Import"), this);
    BnImport->setObjectName(QStringLiteral("BnImport"));
    BnImport->setEnabled(false);
    BnCancel = new QPushButton(QStringLiteral("Schließen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));

    auto* root = new QVBoxLayout(this);
    root->addWidget(PnFNr);
    root->addWidget(grdImp, 1);
    auto* info = new QHBoxLayout;
    info->addWidget(PnBeleg, 1);
    info->addWidget(lbFrom);
    info->addWidget(LbDate);
    root->addLayout(info);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BtnEdit1, 1);
    bottom->addWidget(BnImport);
    bottom->addWidget(BnCancel);
    root->addLayout(bottom);

    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Import can end by throwing, and an exception must not leave a slot into Qt's event loop.
    connect(BnImport, &QPushButton::clicked, this, [this] { ShowingErrors([this] { Import(); }); });
    connect(BtnEdit1, &TBtnEdit::BtnClicked, this, [this] { ShowingErrors([this] { ChooseFile(); }); });

    // Must stay last: OpenFile writes to the widgets created above.
    OpenFile(ReadExportFolder() + setup_.exportFileName);
}

// The folder is remembered however the form was closed. BtnEdit1 is still alive here, as Qt
// deletes child widgets after this body. An exception leaving a destructor would end the program,
// so the error is shown instead.
TFmImport::~TFmImport() {
    try {
        WriteExportFolder(QFileInfo(BtnEdit1->text()).absolutePath());
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

// A missing file is no error: it gives an empty list and a disabled import button. The argument
// may be path_ itself, as in Import, so it must not be read once path_ has taken the found
// spelling.
void TFmImport::OpenFile(const QString& path) {
    path_ = path;
    BtnEdit1->setText(path);
    info_ = {};
    std::vector<TBuchRec> rows;
    const QString found = sys::FindPathNoCase(path);
    if (QFileInfo::exists(found)) {
        path_ = found;
        try {
            info_ = ReadExportFile(found, setup_.files.buch, setup_.files.year);
            rows = FileRows(found);
        } catch (const AppException& e) {
            // info_ may already be filled when FileRows throws, so both are reset before the form
            // is emptied.
            info_ = {};
            rows.clear();
            FillExportGrid(grdImp, rows);
            PnBeleg->setText(QStringLiteral("Keine Buchungen vorhanden"));
            LbDate->clear();
            BnImport->setEnabled(false);
            ui::ShowErrorBox(e.message());
            return;
        }
    }
    FillExportGrid(grdImp, rows);
    if (info_.rows > 0) {
        PnBeleg->setText(QStringLiteral("%1 Buchungen Belegkreis : [%2]").arg(info_.rows).arg(info_.bba));
        LbDate->setText(info_.modified.toString(QStringLiteral("dd.MM.yyyy - hh:mm:ss")));
        grdImp->selectRow(grdImp->rowCount() - 1);
    } else {
        PnBeleg->setText(QStringLiteral("Keine Buchungen vorhanden"));
        LbDate->clear();
    }
    BnImport->setEnabled(info_.rows > 0);
}

// Asks until a name is valid or the choice is cancelled; cancelling leaves the current file open.
// After an invalid name the next dialog starts in that file's folder.
void TFmImport::ChooseFile() {
    QString start = QFileInfo(path_).absolutePath();
    for (;;) {
        const QString chosen = chooseFile(start, setup_.exportFileName);
        if (chosen.isEmpty())
            return;
        if (IsExportFileName(chosen, setup_.exportFileName)) {
            OpenFile(chosen);
            return;
        }
        ui::ShowInfoBox(QStringLiteral("Dateiname ungültig"));
        start = QFileInfo(chosen).absolutePath();
    }
}

void TFmImport::Import() {
    // Copied first, because OpenFile below resets info_.
    const int expected = info_.rows;
    const QString bba = info_.bba;
    int imported = 0;
    QString failure;
    try {
        // Ends with the try block, so the message boxes appear without the wait cursor.
        ui::WaitCursor wait;
        imported = ImportBookings(setup_.files, path_);
    } catch (const AppException& e) {
        failure = e.message();
    }
    // With 12 expected, 12 reports all, 7 reports the number, and 0 reports none. An exception
    // leaves imported at 0.
    if (imported > 0 && imported == expected)
        ui::ShowInfoBox(QStringLiteral("Alle Buchungen wurden importiert"));
    else if (imported <= 0)
        ui::ShowInfoBox(QStringLiteral("Keine Buchungen wurden importiert"));
    else
        ui::ShowInfoBox(QStringLiteral("%1 Buchungen wurden importiert").arg(imported));
    // Read again before the error is raised, since RaiseError leaves the method and the list would
    // stay outdated.
    OpenFile(path_);
    if (!failure.isEmpty())
        RaiseError(failure);
    // A partial import also closes the form as accepted; with none it stays open for another try.
    if (imported > 0) {
        imported_ = true;
        importedBba_ = bba;
        accept();
    }
}
