/*
 * Exports a year's bookings or accounts to a delimited text file from a dialog. The constructor
 * builds the controls, restores the saved settings, fills the year frame and the column lists and
 * ends in Refresh. Refresh recounts both tables and resets path, period and buttons; it runs again
 * after a change of year, page or folder. The visible page decides which table, column list and
 * target name apply. Export gathers the controls into a TAsciiOptions and hands it to
 * WriteAsciiExport, and the destructor saves the settings.
 */
#include "bookkeeping/exchange/FmAscii.h"

#include "bookkeeping/exchange/AsciiExport.h"
#include "core/controls/BtnEdit.h"
#include "core/controls/ClrComboBox.h"
#include "core/dialogs/FolderChooser.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/CountTexts.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kIni = QStringLiteral("ZARN.INI");

// "CbExtend" becomes "FmAscii_CbExtend". LoadSettings and SaveSettings have to pass the same
// control name, or the setting is not found again.
QString Key(const char* control) {
    return QStringLiteral("FmAscii_") + QLatin1String(control);
}

// Hands the button group back through `group`; the box owns it. Each button's id is its position
// in `items`, and these ids are what the INI file stores and what Export passes on, so the order
// of the items must stay as it is. The list must not be empty, because button 0 is checked at the
// end, which also keeps checkedId() from being -1.
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& items,
                      QButtonGroup*& group) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    auto* v = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], box);
        b->setObjectName(QLatin1String(name) + QString::number(i));
        group->addButton(b, i);
        v->addWidget(b);
    }
    group->button(0)->setChecked(true);
    return box;
}

} // namespace

TFmAscii::TFmAscii(TAsciiSetup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("FmAscii"));
    setWindowTitle(QStringLiteral("Export in AscII-Datei"));
    BuildControls();
    // Comes after BuildControls, whose controls it sets, and before Refresh, which needs folder_
    // and the extension for the target path.
    LoadSettings();
    FrYEAR9->SetArt(QChar('A'));
    FrYEAR9->SetWithCurrency(true);
    FrYEAR9->SetFNr(setup_.fnr);
    FrYEAR9->SetPathMand(setup_.clientFolder);
    FrYEAR9->SetBilMon(setup_.bilMon);
    FrYEAR9->SetDefYear(setup_.year);
    // Fill uses what the setters above have handed over, so they come first. The callback is set
    // only afterwards, so that filling the frame does not run Refresh before the column lists
    // exist.
    FrYEAR9->Fill();
    FrYEAR9->SetOnChange([this](QObject*) { Refresh(); });
    // Needs the table paths of the selected year and therefore a filled frame. It runs only here:
    // a later change of year goes through Refresh, which leaves the lists and their ticks alone.
    FillFieldLists();
    Refresh();
}

TFmAscii::~TFmAscii() {
    // An exception leaving a destructor would end the program, so a failed save is shown instead.
    // The controls can still be read here, as the base class deletes its child widgets only after
    // this body.
    try {
        SaveSettings();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

QString TFmAscii::GetFieldType(const QString& column) {
    return AsciiFieldType(column);
}

QString TFmAscii::BuchFile() const {
    return FrYEAR9->GetBuchFilePath();
}

QString TFmAscii::KontoFile() const {
    return FrYEAR9->GetKontoFilePath();
}

void TFmAscii::BuildControls() {
    PnFNr = new QLabel(setup_.panelText, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    FrYEAR9 = new TFrYEAR9(this);
    FrYEAR9->setObjectName(QStringLiteral("FrYEAR9"));
    BuildFieldPages();
    BuildPeriodPanel();
    QLabel* lbExtend = BuildFileFormat();
    BuildCommands();
    LayOutControls(lbExtend);

    // Has to follow the creation of the controls, because findChildren sees only widgets that
    // exist by now. It searches all levels, so the widgets inside the year frame and the group
    // boxes are covered too.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// A page of columns to tick for each table.
void TFmAscii::BuildFieldPages() {
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QListWidget** list : {&ClFieldsU, &ClFieldsO}) {
        *list = new QListWidget(PageControl);
        (*list)->setFont(mono);
        // Fires for each single tick; code that changes many items blocks the list's signals and
        // updates the buttons once.
        connect(*list, &QListWidget::itemChanged, this, [this] { UpdateButtons(); });
    }
    ClFieldsU->setObjectName(QStringLiteral("ClFieldsU"));
    ClFieldsO->setObjectName(QStringLiteral("ClFieldsO"));
    PageControl->addTab(ClFieldsU, QStringLiteral("Buchungsdatei"));
    PageControl->addTab(ClFieldsO, QStringLiteral("Kontendatei"));
    // Connected after the pages are added: the first addTab already changes the current page, and
    // Refresh would then reach controls that have not been built.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { Refresh(); });
}

// The whole year or a range of months.
void TFmAscii::BuildPeriodPanel() {
    PnZeitr = new QGroupBox(this);
    PnZeitr->setObjectName(QStringLiteral("PnZeitr"));
    RbAllYear = new QRadioButton(QStringLiteral("&ganzes Jahr"), PnZeitr);
    RbAllYear->setObjectName(QStringLiteral("RbAllYear"));
    RbMinMax = new QRadioButton(QStringLiteral("&Monat von"), PnZeitr);
    RbMinMax->setObjectName(QStringLiteral("RbMinMax"));
    EdMinMon = new QSpinBox(PnZeitr);
    EdMinMon->setObjectName(QStringLiteral("EdMinMon"));
    EdMaxMon = new QSpinBox(PnZeitr);
    EdMaxMon->setObjectName(QStringLiteral("EdMaxMon"));
    for (QSpinBox* e : {EdMinMon, EdMaxMon}) {
        // Provisional limits; Refresh narrows them to the months found in the bookings table.
        e->setRange(1, 12);
        e->setEnabled(false);
    }
    auto* zeit = new QGridLayout(PnZeitr);
    zeit->addWidget(RbAllYear, 0, 0, 1, 4);
    zeit->addWidget(RbMinMax, 1, 0);
    zeit->addWidget(EdMinMon, 1, 1);
    zeit->addWidget(new QLabel(QStringLiteral("bis"), PnZeitr), 1, 2);
    zeit->addWidget(EdMaxMon, 1, 3);
    // The month edits are usable only while the range is chosen. Refresh checks RbAllYear again,
    // which switches them off through this same signal.
    connect(RbMinMax, &QRadioButton::toggled, this, [this](bool on) {
        EdMinMon->setEnabled(on);
        EdMaxMon->setEnabled(on);
    });
    // from ≤ to: each edit pushes the other along
    connect(EdMinMon, &QSpinBox::valueChanged, this, [this](int v) {
        // With 3 to 5 set, raising the first month to 7 moves the last to 7 as well. The other
        // handler then finds 7 < 7 false, so the two do not keep calling each other.
        if (v > EdMaxMon->value())
            EdMaxMon->setValue(v);
    });
    connect(EdMaxMon, &QSpinBox::valueChanged, this, [this](int v) {
        if (v < EdMinMon->value())
            EdMinMon->setValue(v);
    });
}

// The extension, the quoting and the separators; answers the extension's label.
QLabel* TFmAscii::BuildFileFormat() {
    auto* lbExtend = new QLabel(QStringLiteral("&Dateierweiterung"), this);
    CbExtend = new QComboBox(this);
    CbExtend->setObjectName(QStringLiteral("CbExtend"));
    CbExtend->addItems({".TXT", ".PRN", ".CSV"});
    lbExtend->setBuddy(CbExtend);
    CbBegrenzer = new QCheckBox(QStringLiteral("Textfelder mit\n\" begrenzen"), this);
    CbBegrenzer->setObjectName(QStringLiteral("CbBegrenzer"));
    // Button 0 is the semicolon and button 1 the tab, matching the ids handled in LoadSettings.
    RgTrenn = RadioGroup(this, "RgTrenn", QStringLiteral(" Feld-&Trennzeichen"),
                         {QStringLiteral("Semikolon"), QStringLiteral("Tabulator")}, trenn_);
    RgDecTrenn = RadioGroup(this, "RgDecTrenn", QStringLiteral(" &Dezimaltrennzeichen"),
                            {QStringLiteral("Komma"), QStringLiteral("Punkt")}, decTrenn_);
    // Connected after the items are added, since adding the first one changes the index while
    // EdPathFile is still null.
    connect(CbExtend, &QComboBox::currentIndexChanged, this, [this] {
        if (refreshing_)
            return;
        // A newly picked extension puts the field separator back to the semicolon; the decimal
        // separator stays as chosen. The shown path is then rebuilt with the new extension.
        trenn_->button(0)->setChecked(true);
        EdPathFile->setText(TargetPath());
    });
    return lbExtend;
}

// The record count, the marking and printing buttons, the target file, OK and close, and the progress.
void TFmAscii::BuildCommands() {
    PnRecords = new QLabel(this);
    PnRecords->setObjectName(QStringLiteral("PnRecords"));
    PnRecords->setFrameShape(QFrame::Panel);
    PnRecords->setFrameShadow(QFrame::Sunken);
    BnFeldBez = new QPushButton(QStringLiteral("Datenstruktur ausdrucken"), this);
    BnFeldBez->setObjectName(QStringLiteral("BnFeldBez"));
    BnMark = new QPushButton(QStringLiteral("Alle markieren"), this);
    BnMark->setObjectName(QStringLiteral("BnMark"));
    BnNotMark = new QPushButton(QStringLiteral("Alle löschen"), this);
    BnNotMark->setObjectName(QStringLiteral("BnNotMark"));
    EdPathFile = new TBtnEdit(this);
    EdPathFile->setObjectName(QStringLiteral("EdPathFile"));
    EdPathFile->setReadOnly(true);
    EdPathFile->SetStyle(TDBBtnEditStyle::stPath);
    EdPathFile->SetHintBtn(QStringLiteral("Verzeichnis auswählen"));
    ckbCloseWin = new QCheckBox(QStringLiteral("&Fenster sofort schließen "), this);
    ckbCloseWin->setObjectName(QStringLiteral("ckbCloseWin"));
    BnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    BnCancel = new QPushButton(QStringLiteral("Schließen"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    // The bar knows just two states: Export sets 0 before writing and 1 when the file is done. A
    // range of 0 to 0 would make Qt show a busy indicator instead.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);

    // Commands that can raise an error run inside ShowingErrors, as an exception must not travel
    // from a slot into Qt's event loop.
    connect(BnOk, &QPushButton::clicked, this, [this] { ShowingErrors([this] { Export(); }); });
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BnMark, &QPushButton::clicked, this, [this] { MarkAll(true); });
    connect(BnNotMark, &QPushButton::clicked, this, [this] { MarkAll(false); });
    connect(EdPathFile, &TBtnEdit::BtnClicked, this, [this] { ShowingErrors([this] { ChooseFolder(); }); });
    connect(BnFeldBez, &QPushButton::clicked, this, [this] {
        ShowingErrors([this] {
            ui::WaitCursor wait;
            // Calling an empty std::function would throw. Refresh also keeps the button off in
            // that case.
            if (setup_.printFieldList)
                setup_.printFieldList(BuchFile(), KontoFile(), this);
        });
    });
}

// Only places the controls. The page of columns gets the spare height and width, while the
// settings on the right keep their natural size.
void TFmAscii::LayOutControls(QLabel* lbExtend) {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(PnFNr, 1);
    top->addWidget(FrYEAR9);
    root->addLayout(top);
    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(PageControl, 1);
    auto* marks = new QHBoxLayout;
    marks->addWidget(BnMark);
    marks->addWidget(BnNotMark);
    marks->addStretch();
    marks->addWidget(BnFeldBez);
    left->addLayout(marks);
    middle->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(PnZeitr);
    right->addWidget(lbExtend);
    right->addWidget(CbExtend);
    right->addWidget(CbBegrenzer);
    right->addWidget(RgTrenn);
    right->addWidget(RgDecTrenn);
    right->addStretch();
    middle->addLayout(right);
    root->addLayout(middle, 1);
    root->addWidget(PnRecords);
    root->addWidget(EdPathFile);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ckbCloseWin);
    bottom->addWidget(ProgressBar, 1);
    bottom->addWidget(BnOk);
    bottom->addWidget(BnCancel);
    root->addLayout(bottom);
    resize(760, 520);
}

void TFmAscii::LoadSettings() {
    // Without a saved folder the client folder is the target.
    QString folder = ReadParamIni(Key("EdPathFile"), setup_.clientFolder, kIni).toString();
    folder.replace(u'\\', u'/');
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // A folder that has gone since the last run, such as one on a removed drive, gives way to
    // ProgDrive. TargetPath joins the file name directly to folder_, so the value must end in '/'.
    if (!QFileInfo(sys::FindPathNoCase(folder)).isDir())
        folder = PathRec.ProgDrive;
    folder_ = folder;
    // Restoring the index must not count as a choice by the user: the handler would reset the
    // separator and rebuild the path before the year frame is filled.
    const QSignalBlocker block(CbExtend);
    const int ext = ReadParamIni(Key("CbExtend"), 0, kIni).toInt();
    // The bound 3 is the number of items added in BuildFileFormat. A stored 2 selects ".CSV"; a
    // stored 7 or -1 falls back to the first entry.
    CbExtend->setCurrentIndex(ext >= 0 && ext < 3 ? ext : 0);
    // Only a stored 1 selects the second button; other values give the first, so button() is not
    // asked for an unknown id.
    trenn_->button(ReadParamIni(Key("RgTrenn"), 0, kIni).toInt() == 1 ? 1 : 0)->setChecked(true);
    decTrenn_->button(ReadParamIni(Key("RgDecTrenn"), 0, kIni).toInt() == 1 ? 1 : 0)->setChecked(true);
    ckbCloseWin->setChecked(ReadParamIni(Key("ckbCloseWin"), false, kIni).toBool());
    CbBegrenzer->setChecked(ReadParamIni(Key("CbBegrenzer"), false, kIni).toBool());
}

// Counterpart of LoadSettings, run from the destructor. The ticked columns and the period are not
// saved.
void TFmAscii::SaveSettings() {
    WriteParamIni(Key("EdPathFile"), folder_, kIni);
    // An index or id of -1, which Qt uses for "nothing selected", is stored as 0.
    WriteParamIni(Key("CbExtend"), std::max(0, CbExtend->currentIndex()), kIni);
    WriteParamIni(Key("RgTrenn"), std::max(0, trenn_->checkedId()), kIni);
    WriteParamIni(Key("RgDecTrenn"), std::max(0, decTrenn_->checkedId()), kIni);
    WriteParamIni(Key("ckbCloseWin"), ckbCloseWin->isChecked(), kIni);
    WriteParamIni(Key("CbBegrenzer"), CbBegrenzer->isChecked(), kIni);
    // Checked last, so the settings are already written when a missing folder is reported. The
    // destructor catches this error and shows it.
    if (!QFileInfo(sys::FindPathNoCase(folder_)).isDir())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder_));
}

// Takes the columns from the table's own header, in the order of the file.
void TFmAscii::FillFieldLists() {
    const struct {
        QListWidget* list;
        QChar table;
        QString file;
    } lists[] = {{ClFieldsU, u'U', BuchFile()}, {ClFieldsO, u'O', KontoFile()}};
    for (const auto& l : lists) {
        QStringList columns;
        try {
            auto file = db::DbfFile::Open(l.file, db::OpenMode::Shared, true);
            for (const db::FieldDef& f : file->fields())
                columns << f.name;
        } catch (const AppException&) {
            // When the table cannot be opened, the known columns of its kind are offered, so the
            // page is not left empty.
            for (const TAsciiField& f : AsciiFields(l.table))
                columns << f.name;
        }
        // Otherwise each call on a new item would emit itemChanged and recount the ticks.
        const QSignalBlocker block(l.list);
        for (const QString& column : columns) {
            auto* item = new QListWidgetItem(AsciiFieldItem(l.table, column), l.list);
            // The item's text is made for display, so the plain column name is kept beside it;
            // Export reads this one.
            item->setData(Qt::UserRole, column);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
}

// The one place that decides between the two tables. The active list, the target name, the record
// count and the export options all follow it, so they cannot disagree.
bool TFmAscii::BookingsPage() const {
    return PageControl->currentWidget() == ClFieldsU;
}

QListWidget* TFmAscii::ActiveList() const {
    return BookingsPage() ? ClFieldsU : ClFieldsO;
}

// completeBaseName cuts only the last suffix: a table "X.DBF" and the folder "D:/OUT/" give
// "D:/OUT/X" plus the chosen extension.
QString TFmAscii::TargetPath() const {
    const QString table = BookingsPage() ? FrYEAR9->GetBuchTableName() : FrYEAR9->GetKontoTableName();
    return folder_ + QFileInfo(table).completeBaseName() + AsciiExtension(CbExtend->currentIndex());
}

void TFmAscii::Refresh() {
    refreshing_ = true;
    // Resets the flag on each way out, including the early return below and an error raised while
    // counting.
    const ScopeGuard done([this] { refreshing_ = false; });
    // Without a year there is no table to count, and both counts are 0.
    countU_ = FrYEAR9->Year() > 0 ? SqlCountFile(BuchFile(), {}) : 0;
    countO_ = FrYEAR9->Year() > 0 ? SqlCountFile(KontoFile(), {}) : 0;
    // Hiding or switching a page can emit currentChanged and enter Refresh again from here. The
    // nested run counts the same files and finds the tabs already as they should be, so it ends by
    // itself.
    PageControl->setTabVisible(0, countU_ > 0);
    PageControl->setTabVisible(1, countO_ > 0);
    if (countU_ == 0 && countO_ > 0)
        PageControl->setCurrentIndex(1);
    else if (countO_ == 0 && countU_ > 0)
        PageControl->setCurrentIndex(0);
    EdPathFile->setText(TargetPath());
    // Each refresh goes back to the whole year, because a month range chosen earlier need not fit
    // the newly selected table.
    RbAllYear->setChecked(true);
    if (countU_ > 0) {
        const auto [lowest, highest] = AsciiMonthBounds(BuchFile());
        for (QSpinBox* e : {EdMinMon, EdMaxMon}) {
            // setRange may clamp the current value, and the handlers would then push the other
            // edit while it still has its old limits.
            const QSignalBlocker block(e);
            e->setRange(lowest, highest);
            e->setToolTip(QStringLiteral(" Größtmöglicher Wert =  %1 ").arg(highest));
        }
        // Signals are on again, but both values already lie within the limits: the lowest month
        // cannot exceed the last, nor the highest fall below the first, so neither edit pushes the
        // other.
        EdMinMon->setValue(lowest);
        EdMaxMon->setValue(highest);
    }
    const bool any = countU_ > 0 || countO_ > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{BnOk, BnMark, BnNotMark, BnFeldBez, PnZeitr, CbExtend,
                                                      CbBegrenzer, RgTrenn, RgDecTrenn, EdPathFile})
        w->setEnabled(any);
    BnFeldBez->setEnabled(any && setup_.printFieldList);
    // Leaves before UpdateButtons, so the controls just switched off stay off.
    if (!any) {
        PnRecords->setText(QStringLiteral("Kein Datensatz vorhanden"));
        return;
    }
    // Only bookings can be limited to months, so the panel is off on the accounts page.
    PnZeitr->setEnabled(BookingsPage());
    PnRecords->setText(CountRecordsText(BookingsPage() ? countU_ : countO_) + QStringLiteral(" vorhanden"));
    UpdateButtons();
}

void TFmAscii::UpdateButtons() {
    // Keeps a refresh that found no records from switching buttons on again.
    if (refreshing_ && countU_ == 0 && countO_ == 0)
        return;
    QListWidget* list = ActiveList();
    int ticked = 0;
    for (int i = 0; i < list->count(); ++i)
        ticked += list->item(i)->checkState() == Qt::Checked;
    const int count = BookingsPage() ? countU_ : countO_;
    // With 10 columns and 4 ticked, all three buttons are on. With 10 ticked BnMark goes off, and
    // with none ticked BnOk and BnNotMark do.
    BnOk->setEnabled(count > 0 && ticked > 0);
    BnNotMark->setEnabled(ticked > 0);
    BnMark->setEnabled(ticked < list->count());
}

void TFmAscii::MarkAll(bool on) {
    QListWidget* list = ActiveList();
    {
        // Silences only the list's own itemChanged; the model still tells the view to repaint. One
        // UpdateButtons after the loop replaces a recount for each item.
        const QSignalBlocker block(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    UpdateButtons();
}

// Reads the state of the controls at the moment of the click. An error on the way leaves the bar
// at 0 and the button on, so the user can try again.
void TFmAscii::Export() {
    ui::WaitCursor wait;
    TAsciiOptions o;
    o.bookings = BookingsPage();
    o.tableFile = o.bookings ? BuchFile() : KontoFile();
    QListWidget* list = ActiveList();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            o.columns << list->item(i)->data(Qt::UserRole).toString();
    // The month radio button counts only for bookings. The two months are filled in regardless,
    // and this flag carries the choice.
    o.monthRange = o.bookings && RbMinMax->isChecked();
    o.year = FrYEAR9->Year();
    o.fromMonth = EdMinMon->value();
    o.toMonth = EdMaxMon->value();
    o.separator = AsciiSeparator(trenn_->checkedId());
    o.decimal = AsciiDecimal(decTrenn_->checkedId());
    o.quoteTexts = CbBegrenzer->isChecked();
    o.target = TargetPath();
    ProgressBar->setValue(0);
    const int rows = WriteAsciiExport(o);
    ProgressBar->setValue(1);
    ui::ShowInfoBox(AsciiExportMessage(rows, o.target));
    // Keeps the same export from being started twice. Changing a tick or anything that runs
    // Refresh turns the button on again. Focus goes to the close button, as a disabled button
    // cannot hold it.
    BnOk->setEnabled(false);
    BnCancel->setFocus();
    if (ckbCloseWin->isChecked())
        accept();
}

void TFmAscii::ChooseFolder() {
    // The chooser starts from the present folder, so that one has to exist.
    if (!QFileInfo(sys::FindPathNoCase(folder_)).isDir())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder_));
    QString folder = folder_;
    // `folder` goes in as the start and comes back as the choice; on cancel the local copy is
    // dropped and folder_ stays unchanged.
    if (!SelectFolder(QStringLiteral("Zielverzeichnis wählen"), folder))
        return;
    // Restores the closing slash that TargetPath counts on.
    folder_ = folder.endsWith(u'/') ? folder : folder + u'/';
    Refresh();
    BnOk->setFocus();
}

void TFmAscii::StepYear(bool older) {
    QComboBox* cb = FrYEAR9->CbYears();
    // Older years have higher indexes: from index 0, Page Down goes to 1, while Page Up would give
    // -1 and does nothing.
    const int index = cb->currentIndex() + (older ? 1 : -1);
    if (index < 0 || index >= cb->count())
        return;
    {
        // The change is not announced, so that Refresh runs once, through the call below.
        const QSignalBlocker block(cb);
        cb->setCurrentIndex(index);
    }
    Refresh();
}

// Page Up and Page Down step through the years, whether the key reaches the dialog itself or comes
// from eventFilter.
void TFmAscii::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
        ShowingErrors([this, e] { StepYear(e->key() == Qt::Key_PageDown); });
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFmAscii::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Enter moves on to the next control as Tab does, and Alt+Enter goes back. Without this it
        // would press the default button from any field. On the two buttons excluded here it keeps
        // its usual effect.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched != BnOk &&
            watched != BnCancel) {
            if (key->modifiers() & Qt::AltModifier)
                focusPreviousChild();
            else
                focusNextChild();
            return true;
        }
        // Caught before the focused list or spin box can use the key for its own scrolling or
        // stepping.
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
