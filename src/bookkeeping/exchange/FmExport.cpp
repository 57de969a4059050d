/*
 * Shows the bookings of one Belegart, exports them to a file and lets the user take export marks
 * off again. The choice in FrBBA sets bba_, and OpenList reads rows_ and counts_ for it from the
 * bookings table. Row i of the grid is rows_[i], which unmarking relies on. ShowCounts derives the
 * labels and the export button from counts_. The free functions for the folder setting and the
 * grid do not depend on the dialog.
 */
#include "bookkeeping/exchange/FmExport.h"

#include "core/controls/BtnEdit.h"
#include "core/dialogs/FolderChooser.h"
#include "core/dialogs/FormPosition.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameBELEG.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kIni = QStringLiteral("ZARN.INI");
// The same colour as the background of lbExportIs, so the label with the number of exported
// bookings also explains the coloured rows.
const QColor kAqua(0, 255, 255);

// The third section of the pattern is for zero and shows nothing, so a booking with only an
// expense leaves its income cell blank.
QString Amount(Money m) {
    return txt::FormatCurr(QStringLiteral("##,###,##0.00;-##,###,##0.00;''"), m);
}

// Joined without a separator, so ParamDir has to end in one.
QString LayoutFile(const QString& name) {
    return PathRec.ParamDir + name;
}

} // namespace

// Answers a folder with a closing '/', while WriteExportFolder stores it without one. An empty
// setting or a folder that no longer exists gives ProgDrive.
QString ReadExportFolder() {
    QString folder = ReadParamIni(QStringLiteral("Exp_Path"), PathRec.ProgDrive, kIni).toString();
    folder.replace(u'\\', u'/');
    if (folder.isEmpty() || !QFileInfo(sys::FindPathNoCase(folder)).isDir())
        folder = PathRec.ProgDrive;
    // Placed after the fallback, so ProgDrive gets its slash as well.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void WriteExportFolder(const QString& folder) {
    QString f = folder;
    // "D:/OUT//" is stored as "D:/OUT". The size check leaves a lone "/" as it is.
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    WriteParamIni(QStringLiteral("Exp_Path"), f, kIni);
}

// layoutName is both the object name and the name of the layout file, so grids given the same name
// share their column widths.
void SetupExportGrid(QTableWidget* grid, const QString& layoutName) {
    grid->setObjectName(layoutName);
    grid->setColumnCount(10);
    grid->setHorizontalHeaderLabels({"Datum", "Beleg", "KtoNr", "Ausgaben", "Einnahmen", "netto", "USt-%",
                                     "Steuer", "Buchungstext", "BMZ"});
    // The mark column is hidden but still filled; UnmarkCurrent clears its cell by this index.
    grid->setColumnHidden(9, true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Defaults for the nine visible columns, set before a saved layout is restored so that the
    // saved one wins.
    const int widths[] = {80, 70, 50, 95, 95, 95, 50, 90, 200};
    for (int c = 0; c < 9; ++c)
        grid->setColumnWidth(c, widths[c]);
    const QString file = LayoutFile(layoutName + QStringLiteral(".glf"));
    if (QFileInfo::exists(file)) {
        QSettings layout(file, QSettings::IniFormat);
        grid->horizontalHeader()->restoreState(layout.value(QStringLiteral("Header")).toByteArray());
    }
    // Connected after the restore, so loading a layout does not write it straight back. The lambda
    // holds its own copy of the file name, and with the grid as context the connection ends when
    // the grid is destroyed.
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionResized, grid, [grid, file] {
        QSettings layout(file, QSettings::IniFormat);
        layout.setValue(QStringLiteral("Header"), grid->horizontalHeader()->saveState());
    });
}

// Replaces the grid's content and keeps the order of `rows`, so a row number can serve as an index
// into them.
void FillExportGrid(QTableWidget* grid, const std::vector<TBuchRec>& rows) {
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const TBuchRec& b = rows[size_t(r)];
        // The entries have to keep the order of the header labels in SetupExportGrid. Note that
        // BBR_H2 stands under "Ausgaben" and BBR_H1 under "Einnahmen". An invalid date gives an
        // empty cell.
        const QStringList cells = {b.BDA.isValid() ? b.BDA.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                                   b.BBA + b.BZZ + b.BBN,
                                   b.KNR,
                                   Amount(b.BBR_H2),
                                   Amount(b.BBR_H1),
                                   Amount(b.BNE),
                                   txt::FormatCurr(QStringLiteral("0.00"), b.PROZ),
                                   Amount(b.BST),
                                   b.BTE,
                                   b.BMZ};
        // Trimmed, so blanks around the mark do not matter.
        const bool exported = b.BMZ.trimmed() == kExportMark;
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setTextAlignment(Qt::AlignCenter);
            else if ((c >= 3 && c <= 7))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (exported)
                item->setBackground(kAqua);
            // The grid takes ownership and deletes the item that was in the cell, so refilling
            // does not pile up items.
            grid->setItem(r, c, item);
        }
    }
}

// --- TFmExport -------------------------------------------------------------------------------------------

TFmExport::TFmExport(TExportFormSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("FmExport"));
    setWindowTitle(QStringLiteral("Buchungen exportieren"));
    setSizeGripEnabled(true);
    setMinimumSize(731, 300);
    AttachFormPosition(this);

    PnFNr = new QLabel(setup_.clientLabel, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    FrBBA = new TFrBELEG(this);
    FrBBA->setObjectName(QStringLiteral("FrBBA"));
    grdExp = new QTableWidget(this);
    SetupExportGrid(grdExp, QStringLiteral("grdExp"));
    grdExp->setToolTip(QStringLiteral(
        " [Leertaste] einzelne Markierungen aufheben \r [Strg-A] alle Markierungen aufheben "));
    // The grid would otherwise handle Space, Ctrl+A, Home and End itself.
    grdExp->installEventFilter(this);
    PnBeleg = new QLabel(this);
    PnBeleg->setObjectName(QStringLiteral("PnBeleg"));
    lbExportIs = new QLabel(this);
    lbExportIs->setObjectName(QStringLiteral("lbExportIs"));
    lbExportIs->setStyleSheet(QStringLiteral("QLabel { background: aqua; padding: 1px 4px; }"));
    lbExportNon = new QLabel(this);
    lbExportNon->setObjectName(QStringLiteral("lbExportNon"));
    auto* lbPath = new QLabel(QStringLiteral("Exportieren nach "), this);
    BtnEdit1 = new TBtnEdit(this);
    BtnEdit1->setObjectName(QStringLiteral("BtnEdit1"));
    BtnEdit1->setReadOnly(true);
    BtnEdit1->SetStyle(TDBBtnEditStyle::stPath);
    BtnEdit1->SetHintBtn(QStringLiteral("Verzeichnis auswählen"));
    BnExport = new QPushButton(QStringLiteral("&Export"), this);
    BnExport->setObjectName(QStringLiteral("BnExport"));
    BnCancel = new QPushButton(QStringLiteral("&Schließen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(PnFNr, 1);
    top->addWidget(FrBBA);
    root->addLayout(top);
    root->addWidget(grdExp, 1);
    auto* info = new QHBoxLayout;
    info->addWidget(PnBeleg, 1);
    info->addWidget(lbExportIs);
    info->addWidget(lbExportNon);
    root->addLayout(info);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbPath);
    bottom->addWidget(BtnEdit1, 1);
    bottom->addWidget(BnExport);
    bottom->addWidget(BnCancel);
    root->addLayout(bottom);

    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BnExport, &QPushButton::clicked, this, [this] { ShowingErrors([this] { Export(); }); });
    connect(BtnEdit1, &TBtnEdit::BtnClicked, this, [this] {
        // The path edit is the only place where the target folder is kept: the chooser starts from
        // it, and the choice is written back with the file name appended.
        QString folder = Folder();
        if (SelectFolder(QStringLiteral("Wählen Sie das Exportverzeichnis"), folder))
            BtnEdit1->setText(folder + u'/' + setup_.exportFileName);
    });

    BtnEdit1->setText(ReadExportFolder() + setup_.exportFileName);
    // The list is always for a single Belegart, so the frame offers no entry for all of them.
    // These fields are set before Fill.
    FrBBA->WithAll = false;
    FrBBA->BuchTable = QFileInfo(setup_.files.buch).fileName();
    FrBBA->BelegTable = QFileInfo(setup_.files.beleg).fileName();
    FrBBA->SetConnectPath(setup_.clientFolder);
    // The Belegart saved by hideEvent when the dialog was last closed.
    FrBBA->DefBBA = ReadParamIni(QStringLiteral("Exp_BBA"), QString(), kIni).toString();
    FrBBA->SetOnChange([this](QObject*) {
        bba_ = FrBBA->BelegArt();
        OpenList();
    });
    FrBBA->Fill();
    // Taken over explicitly after Fill, so the list is right whether or not filling the frame has
    // called the callback.
    bba_ = FrBBA->BelegArt();
    OpenList();
}

TFmExport::~TFmExport() = default;

// The folder part of the shown path: "D:/OUT/X.TXT" gives "D:/OUT", without a closing slash.
QString TFmExport::Folder() const {
    return QFileInfo(BtnEdit1->text()).absolutePath();
}

// Saves folder and Belegart whichever way the dialog is closed. An exception must not leave an
// event handler, so a failed save is shown and the base class still gets the event.
void TFmExport::hideEvent(QHideEvent* e) {
    try {
        WriteExportFolder(Folder());
        WriteParamIni(QStringLiteral("Exp_BBA"), bba_, kIni);
    } catch (const AppException& ex) {
        ui::ShowErrorBox(ex.message());
    }
    QDialog::hideEvent(e);
}

void TFmExport::OpenList() {
    // Without a Belegart the table is not read, and the list stays empty.
    rows_ = bba_.isEmpty() ? std::vector<TExportRow>{} : ListExportRows(setup_.files.buch, bba_);
    std::vector<TBuchRec> recs;
    for (const TExportRow& r : rows_)
        recs.push_back(r.rec);
    FillExportGrid(grdExp, recs);
    if (rows_.empty()) {
        PnBeleg->setText(QStringLiteral("keine Datensätze vorhanden"));
        grdExp->setEnabled(false);
    } else {
        PnBeleg->setText(QStringLiteral(" %1 Buchungen").arg(rows_.size()));
        grdExp->setEnabled(true);
        // Starts on the last booking. The grid gets the focus so that its keys, handled in
        // eventFilter, work at once.
        grdExp->selectRow(int(rows_.size()) - 1);
        grdExp->setFocus();
    }
    // The counts come from the table and not from rows_; UnmarkCurrent later adjusts them without
    // a new count.
    counts_ = bba_.isEmpty() ? TExportCounts{} : CountExportRows(setup_.files.buch, bba_);
    ShowCounts();
}

void TFmExport::ShowCounts() {
    lbExportIs->setText(counts_.exported > 0 ? QStringLiteral("%1 Buchungen exportiert").arg(counts_.exported)
                                             : QStringLiteral("Keine Buchung exportiert"));
    lbExportNon->setText(counts_.notExported > 0
                             ? QStringLiteral("%1 Buchungen nicht exportiert").arg(counts_.notExported)
                             : QStringLiteral("Alle Buchungen exportiert"));
    // With 5 of 5 bookings exported the button is off; taking one mark off makes it 4 and 1 and
    // turns it on.
    BnExport->setEnabled(!rows_.empty() && counts_.notExported > 0);
}

// Runs inside ShowingErrors, which receives the errors raised here.
void TFmExport::Export() {
    const QString folder = Folder();
    if (!QFileInfo(sys::FindPathNoCase(folder + u'/')).isDir())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder));
    const QString target = folder + u'/' + setup_.exportFileName;
    // Asks only when the file is already there; a "no" leaves both file and marks untouched.
    if (QFileInfo::exists(target) && !ui::AskYesNo(QStringLiteral("Vorhandene Datei überschreiben?")))
        return;
    int written = 0;
    QString failure;
    // The error is held back until the list has been reloaded, so the grid shows what the table
    // contains even after a failure. As `written` is then still 0, the message says that nothing
    // was exported, and the error itself is raised afterwards.
    try {
        written = ExportBookings(setup_.files.buch, bba_, target);
    } catch (const AppException& e) {
        failure = e.message();
    }
    OpenList();
    ui::ShowInfoBox(written > 0 ? QStringLiteral("%1 Buchungen wurden exportiert").arg(written)
                                : QStringLiteral("Keine Buchungen wurden exportiert"));
    if (!failure.isEmpty())
        RaiseError(failure);
}

void TFmExport::UnmarkCurrent() {
    const int row = grdExp->currentRow();
    // currentRow() is -1 when no row is current, as in an empty grid.
    if (row < 0 || size_t(row) >= rows_.size())
        return;
    // Can take the mark off more rows than the current one and answers their indexes. The last of
    // them decides which row is selected next, so pressing Space repeatedly walks down the list.
    const auto changed = UnmarkExportRow(setup_.files.buch, rows_, size_t(row));
    for (size_t i : changed) {
        // The cells are changed in place, which spares a reload and keeps the scroll position. An
        // empty brush brings back the normal background.
        for (int c = 0; c < grdExp->columnCount(); ++c)
            if (QTableWidgetItem* item = grdExp->item(int(i), c))
                item->setBackground(QBrush());
        grdExp->item(int(i), 9)->setText(QString());
        // With 12 exported and 3 not, two unmarked rows give 10 and 5.
        --counts_.exported;
        ++counts_.notExported;
    }
    // on to the row after those unmarked
    if (!changed.empty() && int(changed.back()) + 1 < grdExp->rowCount())
        grdExp->selectRow(int(changed.back()) + 1);
    ShowCounts();
}

void TFmExport::ClearAllMarks() {
    // Looks at the count for the Belegart on display; without an exported booking there the
    // question is not asked.
    if (counts_.exported <= 0)
        return;
    if (!ui::AskYesNo(QStringLiteral("Sollen alle Exportmarkierungen gelöscht werden?")))
        return;
    // Receives only the table and not the Belegart on display. The list is then read again, since
    // the marks held in rows_ are out of date.
    ClearAllExportMarks(setup_.files.buch);
    OpenList();
}

bool TFmExport::eventFilter(QObject* watched, QEvent* e) {
    if (watched == grdExp && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // Space or Ctrl+X takes the mark off the current booking.
        if (key->key() == Qt::Key_Space || (ctrl && key->key() == Qt::Key_X)) {
            ShowingErrors([this] { UnmarkCurrent(); });
            return true;
        }
        // Ctrl+A clears the marks here, in place of the grid's own "select all".
        if (ctrl && key->key() == Qt::Key_A) {
            ShowingErrors([this] { ClearAllMarks(); });
            return true;
        }
        // Home and End go to the first and last booking, whereas the grid itself would move
        // between columns. The key is consumed even when the grid is empty.
        if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
            if (grdExp->rowCount() > 0)
                grdExp->selectRow(key->key() == Qt::Key_Home ? 0 : grdExp->rowCount() - 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
