/*
 * Runs a dialog that browses, edits, inserts and deletes the rows of one file, while virtual hooks
 * of a derived class supply the inputs, the key check and the dependent rows. Two table objects
 * open the same file: ed_ feeds the grid and takes edits and deletions, in_ takes new rows.
 * OpenTables has to succeed before columns are set, because it creates the model. Buttons, keys
 * and focus changes lead to NewRow, StartEdit, OkRow, DeleteRow or CancelRow, and mode_ decides
 * what each may do. loading_, syncing_ and switching_ mark changes the dialog makes itself, so
 * that they do not count as user input.
 */
#include "bookkeeping/masterdata/FmListEditor.h"

#include "core/dialogs/FormPosition.h"
#include "core/frames/FrameBTN1.h"
#include "core/model/CountTexts.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DataSetModel.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

// The grid's model: the browsing table's columns, some shown through a text of their own.
class TListEditorModel : public QIdentityProxyModel {
public:
    TListEditorModel(db::Table& table, QObject* parent)
        : QIdentityProxyModel(parent), source_(new db::DataSetModel(table, this)) {
        setSourceModel(source_);
    }
    db::DataSetModel* Source() const { return source_; }
    // Keyed by column position, not by field name, so a new field list needs a new map.
    QHash<int, TFmListEditor::ColumnText> texts;

    // Only the display role can be replaced; the other roles pass through unchanged. A column's
    // text function receives the column's own value and a lookup for other fields of the same row,
    // so its text can depend on a neighbouring column.
    QVariant data(const QModelIndex& index, int role) const override {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (role == Qt::DisplayRole) {
            const auto it = texts.constFind(index.column());
            if (it != texts.constEnd())
                return (*it)(value, [this, &index](const QString& field) {
                    // The lookup finds a field only if it is one of the grid's columns; otherwise
                    // it gives an invalid QVariant. It asks the base class's data, so it returns
                    // the value without that column's own text, and two columns that refer to each
                    // other cannot recurse.
                    for (int c = 0; c < columnCount(); ++c)
                        if (source_->FieldOf(c).compare(field, Qt::CaseInsensitive) == 0)
                            return QIdentityProxyModel::data(this->index(index.row(), c), Qt::DisplayRole);
                    return QVariant();
                });
        }
        return value;
    }

private:
    db::DataSetModel* source_;
};

namespace {

// The grid's selection shows in the shadow colour while a row is edited.
void ShowSelectionActive(QTableView* grid, bool active) {
    QPalette p = grid->palette();
    // The colours come from a fresh palette because the grid's own Highlight may already have been
    // replaced by Mid in an earlier call.
    const QPalette base;
    p.setColor(QPalette::Highlight, active ? base.color(QPalette::Highlight) : base.color(QPalette::Mid));
    grid->setPalette(p);
}

} // namespace

// Captions are read from texts_, since the parameter has been moved from. BuildFrame must not call
// the derived class's hooks: during this constructor their overrides are not reachable yet.
TFmListEditor::TFmListEditor(Texts texts, QWidget* parent) : QDialog(parent), texts_(std::move(texts)) {
    setWindowTitle(texts_.caption);
    BuildFrame();
    AttachFormPosition(this);
}

// ed_ is destroyed as a member before QObject deletes the child widgets, so the grid has to let go
// of the model that reads it first.
TFmListEditor::~TFmListEditor() {
    if (Grid)
        Grid->setModel(nullptr);
}

void TFmListEditor::BuildFrame() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->setSpacing(4);

    PnFNr = new QLabel(this);
    PnFNr->setObjectName("PnFNr");
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Sunken);
    QFont bold = PnFNr->font();
    bold.setBold(true);
    PnFNr->setFont(bold);
    layout->addWidget(PnFNr);

    Grid = new QTableView(this);
    Grid->setObjectName("Grid");
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->setVisible(false);
    Grid->verticalHeader()->setDefaultSectionSize(22);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->installEventFilter(this);
    layout->addWidget(Grid, 1);

    PnEmpty = new QLabel(texts_.noRows, this);
    PnEmpty->setObjectName("PnEmpty");
    PnEmpty->setAlignment(Qt::AlignCenter);
    PnEmpty->setStyleSheet("color: red; font-weight: bold;");
    PnEmpty->setVisible(false);
    // Has the same stretch as the grid. RefreshList shows just one of the two, and that one fills
    // the space.
    layout->addWidget(PnEmpty, 1);

    Gb = new QGroupBox(this);
    Gb->setObjectName("Gb");
    auto* gbLayout = new QVBoxLayout(Gb);
    gbLayout->setContentsMargins(6, 4, 6, 6);
    PnTop = new QLabel(Gb);
    PnTop->setObjectName("PnTop");
    PnTop->setFrameShape(QFrame::Panel);
    PnTop->setFrameShadow(QFrame::Raised);
    PnTop->setFont(bold);
    gbLayout->addWidget(PnTop);
    layout->addWidget(Gb);

    FrBTN = new TFrBTN1(this);
    FrBTN->setObjectName("FrBTN");
    FrBTN->setMinimumHeight(41);
    layout->addWidget(FrBTN);
    connect(FrBTN->BnNew(), &QPushButton::clicked, this, [this] { NewRow(); });
    connect(FrBTN->BnEdt(), &QPushButton::clicked, this, [this] { EditRow(); });
    connect(FrBTN->BnOk(), &QPushButton::clicked, this, [this] { OkRow(); });
    connect(FrBTN->BnDel(), &QPushButton::clicked, this, [this] { DeleteRow(); });
    connect(FrBTN->BnCnl(), &QPushButton::clicked, this, [this] { CancelRow(); });

    AcOk = new QAction(QStringLiteral("&Ok"), this);
    AcOk->setObjectName("AcOk");
    AcOk->setShortcut(Qt::Key_F12);
    AcOk->setShortcutContext(Qt::WindowShortcut);
    connect(AcOk, &QAction::triggered, this, [this] {
        // The shortcut stays active in every mode, so F12 has to check that the Ok button could be
        // clicked now.
        if (FrBTN->BnOk()->isVisible() && FrBTN->BnOk()->isEnabled())
            OkRow();
    });
    addAction(AcOk);

    SbStatus = new QStatusBar(this);
    SbStatus->setObjectName("SbStatus");
    SbStatus->setSizeGripEnabled(false);
    LbCount = new QLabel(SbStatus);
    LbCount->setObjectName("LbCount");
    LbFile = new QLabel(SbStatus);
    LbFile->setObjectName("LbFile");
    SbStatus->addWidget(LbCount, 1);
    SbStatus->addWidget(LbFile, 1);
    layout->addWidget(SbStatus);
}

bool TFmListEditor::OpenTables(const TListEditorSetup& setup, const QString& indexField,
                               const db::Table::Filter& filter) {
    PnFNr->setText(setup.clientYear);
    const QString name = QFileInfo(setup.file).fileName();
    for (db::Table* t : {&ed_, &in_}) {
        t->SetPath(setup.file);
        t->SetIndexField(indexField);
    }
    // The filter applies to the listed rows only; in_ shares the file and index but goes without
    // it, as it just takes new rows.
    ed_.SetFilter(filter);
    if (!OpenTableWait(ed_) || !OpenTableWait(in_)) {
        ui::ShowErrorBox(QStringLiteral("Datei (%1) konnte nicht geöffnet werden").arg(name));
        return false;
    }
    LbFile->setText(QStringLiteral(" %1").arg(name));
    model_ = new TListEditorModel(ed_, this);
    Grid->setModel(model_);
    // setModel gives the grid a new selection model, so this connection has to follow it.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A row change made by SyncGrid is ignored, since the table already stands there.
                // During an edit or insertion the table must not move off the row being worked on.
                if (syncing_ || !current.isValid() || mode_ != Mode::Browse)
                    return;
                GotoRow(current.row());
            });
    if (const QString path = LayoutPath(); !path.isEmpty() && QFileInfo::exists(path)) {
        // the user's column order and widths of the last session
        QSettings layout(path, QSettings::IniFormat);
        // A file without this entry yields an empty array, which restoreState rejects, leaving the
        // header as it is.
        Grid->horizontalHeader()->restoreState(layout.value("Grid/Header").toByteArray());
    }
    tablesOpened_ = true;
    ed_.First();
    // In browse mode this fills the inputs through ShowRow, KeyInput and ApplyRules, so the
    // derived class must have built its controls before it opens the tables.
    RefreshList();
    SetMode(Mode::Browse);
    return true;
}

// An empty path turns off both loading and saving of the grid layout. Directory and file name are
// joined as they are, so ParamDir has to end with a separator.
QString TFmListEditor::LayoutPath() const {
    if (PathRec.ParamDir.isEmpty() || !QFileInfo(PathRec.ParamDir).isDir() || texts_.layoutFile.isEmpty())
        return {};
    return PathRec.ParamDir + texts_.layoutFile;
}

// Turns the texts given by field name into texts by column position. The names in the map must
// match the field list exactly, including case, unlike the case-blind lookups elsewhere in this
// class. Missing captions become empty.
void TFmListEditor::SetColumns(const QStringList& fields, const QStringList& captions,
                               const QHash<QString, ColumnText>& texts) {
    db::DataSetModel* source = model_->Source();
    source->SetColumns(fields);
    model_->texts.clear();
    for (int i = 0; i < fields.size(); ++i) {
        source->SetHeader(i, captions.value(i));
        if (texts.contains(fields[i]))
            model_->texts.insert(i, texts.value(fields[i]));
    }
    source->Reset();
    SyncGrid();
}

// Field names are compared without regard to case, and a name that is not a column changes
// nothing. SetColumnFormat follows the same rule.
void TFmListEditor::SetColumnVisible(const QString& field, bool visible) {
    db::DataSetModel* source = model_->Source();
    for (int i = 0; i < source->columnCount(); ++i)
        if (source->FieldOf(i).compare(field, Qt::CaseInsensitive) == 0)
            Grid->setColumnHidden(i, !visible);
}

void TFmListEditor::SetColumnFormat(const QString& field, const QString& pattern) {
    db::DataSetModel* source = model_->Source();
    for (int i = 0; i < source->columnCount(); ++i)
        if (source->FieldOf(i).compare(field, Qt::CaseInsensitive) == 0)
            source->SetDisplayFormat(i, pattern);
}

namespace {
// 96 is the logical DPI of an unscaled screen. Above it, widths grow by the same 15 percent
// whatever the actual scale; the fraction is cut off, so a given 50 becomes 57.
constexpr int kNormalDpi = 96;
constexpr double kHighDpiWidthFactor = 1.15;
} // namespace

// Call it after SetColumns and SetColumnVisible: the column count comes from the header, and
// hidden columns are left out of the minimum width. Widths are matched by position, and columns
// beyond the given list keep their present size.
void TFmListEditor::SetColumnWidths(std::initializer_list<int> widths) {
    const double factor = logicalDpiX() > kNormalDpi ? kHighDpiWidthFactor : 1.0;
    // Never narrower than the heading, whose font may be wider than the one the widths were made for.
    QHeaderView* heading = Grid->horizontalHeader();
    const std::vector<int> given(widths);
    for (int column = 0; column < heading->count(); ++column) {
        const int width =
            column < int(given.size()) ? int(given[size_t(column)] * factor) : heading->sectionSize(column);
        Grid->setColumnWidth(column, std::max(width, heading->sectionSizeHint(column)));
    }
    // ... and the window wide enough to show every column without scrolling.
    int total = Grid->verticalHeader()->isVisible() ? Grid->verticalHeader()->sizeHint().width() : 0;
    for (int column = 0; column < heading->count(); ++column)
        total += heading->isSectionHidden(column) ? 0 : heading->sectionSize(column);
    // The frame counts on both sides, and room for a vertical scroll bar is reserved even while
    // none shows, so a longer list does not squeeze the columns.
    Grid->setMinimumWidth(total + 2 * Grid->frameWidth() +
                          Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

// Without scaling, the row height of 22 from BuildFrame stays and the heading keeps its natural
// height.
void TFmListEditor::SetHighDpiHeights(int row, int heading) {
    if (logicalDpiY() <= kNormalDpi)
        return;
    Grid->verticalHeader()->setDefaultSectionSize(row);
    Grid->horizontalHeader()->setFixedHeight(heading);
}

// From now on, focus entering the control in browse mode starts an edit through eventFilter. A
// derived eventFilter therefore has to pass such events on to this class.
void TFmListEditor::WatchInput(QWidget* control) {
    control->installEventFilter(this);
}

// Called for a change in an input. Changes made while ShowCurrent fills the controls are ignored;
// a real one in browse mode first opens the row for editing.
void TFmListEditor::InputChanged() {
    if (Loading() || !tablesOpened_)
        return;
    if (mode_ == Mode::Browse && !StartEdit())
        return;
    UpdateOkEnabled();
}

// Everything in here runs with loading_ raised, including ApplyRules, so controls that change as a
// result do not start an edit. A counter instead of a flag allows nested loading, and the guard
// lowers it even after an exception.
void TFmListEditor::ShowCurrent() {
    ++loading_;
    const ScopeGuard done([this] { --loading_; });
    ShowRow(Current());
    // Read back from the control, not from the table, so that KeyTyped compares like with like
    // even if ShowRow displays the key differently from its stored form.
    shownKey_ = KeyInput()->text();
    ApplyRules();
    UpdateOkEnabled();
}

// A new row counts as typed even if its key text was never touched, so CheckedKey always runs for
// it. An edited row whose key text is unchanged skips that check.
bool TFmListEditor::KeyTyped() {
    return mode_ == Mode::Insert || KeyInput()->text() != shownKey_;
}

void TFmListEditor::RefreshList() {
    if (model_)
        model_->Source()->Reset();
    const bool rows = !ed_.IsEmpty();
    Grid->setVisible(rows);
    PnEmpty->setVisible(!rows);
    FrBTN->BnEdt()->setEnabled(rows);
    LbCount->setText(QStringLiteral(" %1").arg(CountRecordsText(ed_.RecordCount())));
    SyncGrid();
    // While a row is edited or inserted the inputs are left alone; reloading them would overwrite
    // what the user typed.
    if (mode_ == Mode::Browse)
        ShowCurrent();
}

// Moves the grid's current row to the table's position. A negative position counts as row 0.
void TFmListEditor::SyncGrid() {
    if (!model_ || ed_.IsEmpty())
        return;
    // Without this flag setCurrentIndex would lead through currentRowChanged to GotoRow, which
    // calls SyncGrid again.
    syncing_ = true;
    const ScopeGuard done([this] { syncing_ = false; });
    const QModelIndex index = model_->index(std::max(ed_.Position(), 0), 0);
    Grid->setCurrentIndex(index);
    Grid->scrollTo(index);
}

// The row number counts from 0 in the list's order: the table goes to its first row and then moves
// on, so 4 reaches the fifth. A pending edit is dropped first.
void TFmListEditor::GotoRow(int row) {
    if (ed_.IsEmpty())
        return;
    if (ed_.state() != db::Table::State::Browse)
        ed_.Cancel();
    ed_.First();
    ed_.MoveBy(row);
    SyncGrid();
    ShowCurrent();
}

// Changes the buttons, heading and grid only. The callers bring ed_ or in_ into the matching state
// themselves.
void TFmListEditor::SetMode(Mode mode) {
    // Hiding the button that holds the focus (a click on "&Ok" gave it the focus) hands the focus on to an
    // input; that is no user entering the input and must not start an edit of the row.
    ++switching_;
    const ScopeGuard done([this] { --switching_; });
    mode_ = mode;
    const bool browse = mode == Mode::Browse;
    // Outside browse mode the grid leaves the Tab chain, so Tab and Enter stay among the inputs,
    // while a click on it still gives it the focus and triggers LeaveToGrid.
    Grid->setFocusPolicy(browse ? Qt::StrongFocus : Qt::ClickFocus);
    FrBTN->BnNew()->setVisible(browse);
    FrBTN->BnEdt()->setVisible(browse);
    FrBTN->BnDel()->setVisible(browse);
    FrBTN->BnOk()->setVisible(!browse);
    FrBTN->BnCnl()->setVisible(!browse);
    FrBTN->BnClose()->setEnabled(browse);
    ShowSelectionActive(Grid, browse);
    PnTop->setText(browse ? texts_.modeBrowse : mode == Mode::Edit ? texts_.modeEdit : texts_.modeInsert);
    UpdateOkEnabled();
}

void TFmListEditor::UpdateOkEnabled() {
    if (FrBTN)
        FrBTN->BnOk()->setEnabled(mode_ != Mode::Browse && InputComplete());
}

// True means that a row is open for input on return, either an existing one or, when the list is
// empty, a new one. Mode::Edit is set only after Edit has succeeded, so a refusal leaves the
// dialog browsing.
bool TFmListEditor::StartEdit() {
    if (mode_ != Mode::Browse)
        return true;
    if (ed_.IsEmpty()) {
        NewRow();
        return mode_ == Mode::Insert;
    }
    try {
        // OkRow compares the key to be stored with this one to tell a rename from a plain edit.
        FOldKey = ed_.AsString(KeyField());
        ed_.Edit();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        return false;
    }
    SetMode(Mode::Edit);
    return true;
}

void TFmListEditor::EditRow() {
    if (ed_.IsEmpty())
        return;
    if (!StartEdit())
        return;
    // the first input, or the next one that takes the focus when it is disabled
    QWidget* w = FirstInput();
    // The focus chain is a ring. Coming back to the start means no control can take the focus; the
    // row then stays open without a focus change.
    for (QWidget* start = w; w && !(w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus));) {
        w = w->nextInFocusChain();
        if (w == start)
            return;
    }
    if (w)
        w->setFocus();
}

// Any edit in progress is dropped without a question. The mode has to change before ShowCurrent,
// so that the inputs show the new row and not the listed one.
void TFmListEditor::NewRow() {
    if (mode_ == Mode::Edit)
        ed_.Cancel();
    FOldKey = PlaceholderKey();
    try {
        in_.Append();
        InitNewRow(in_);
    } catch (const AppException& e) {
        // Drops the half-made row whether Append or InitNewRow failed; the insert mode is not
        // entered.
        in_.Cancel();
        ui::ShowErrorBox(e.message());
        return;
    }
    SetMode(Mode::Insert);
    ShowCurrent();
    if (QWidget* first = FirstInput())
        first->setFocus();
}

// Stores the open row in one of three ways: a new row through in_, an edit with unchanged key
// through ed_, or a rename that also changes the dependent rows. If a check or one of the first
// two posts fails, the mode stays, so the user can correct the input and try again.
void TFmListEditor::OkRow() {
    if (mode_ == Mode::Browse || !InputComplete())
        return;
    const bool inserting = mode_ == Mode::Insert;
    db::Table& t = Current();
    try {
        if (KeyTyped()) {
            const QString typed = CheckedKey();
            // a row without key is never stored, nor do the dependent rows lose theirs
            if (typed.trimmed().isEmpty())
                RaiseError(texts_.keyMissing);
            // CheckedKey may return another form than was typed, so the input shows what will be
            // stored.
            KeyInput()->setText(typed);
            t.SetFieldValue(KeyField(), typed);
        }
        WriteRow(t);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
        if (QWidget* first = FirstInput(); first && first->isEnabled())
            first->setFocus();
        return;
    }
    // Taken from the row, not from the input, so that it has the same form as FOldKey. It is read
    // before posting because ed_ may stand on another row afterwards.
    const QString key = t.AsString(KeyField());
    if (inserting) {
        try {
            in_.Post();
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
            return;
        }
        SetMode(Mode::Browse);
        // The row was posted through in_, so ed_ has to reread the file before it can find it.
        ed_.Refresh();
        ed_.Locate(KeyField(), key);
    } else if (key == FOldKey) {
        try {
            ed_.Post();
        } catch (const AppException& e) {
            ui::ShowErrorBox(e.message());
            return;
        }
        SetMode(Mode::Browse);
        // After a plain edit the list moves on one row, so that accounts or other entries can be
        // worked through in sequence.
        ed_.Next();
    } else {
        // the dependent rows carry the new key only together with the row itself
        std::vector<uint32_t> renamed;
        bool confirmed = false;
        try {
            // The dependent rows change first and are recorded in renamed. With key 4400 changed
            // to 4410, they get 4410 here, and if the row's own post then fails, RestoreKeyRows
            // gets 4400 and the recorded rows to turn them back.
            confirmed = UpdateKeyConfirmed(DependentFile(), KeyField(), key, FOldKey, &renamed);
        } catch (const AppException& e) {
            ed_.Cancel();
            SetMode(Mode::Browse);
            RefreshList();
            ui::ShowErrorBox(e.message());
            Grid->setFocus();
            return;
        }
        if (!confirmed) {
            // Without confirmation the whole edit is dropped, including changes to other fields.
            ed_.Cancel();
        } else {
            try {
                ed_.Post();
            } catch (const AppException& e) {
                try {
                    RestoreKeyRows(DependentFile(), KeyField(), FOldKey, renamed);
                } catch (const AppException&) {
                    // the message below tells of the failed post; the renamed rows stay
                }
                ed_.Cancel();
                SetMode(Mode::Browse);
                RefreshList();
                ui::ShowErrorBox(e.message());
                return;
            }
        }
        SetMode(Mode::Browse);
        // A new key can change the row's place in the index order, so it is looked up again.
        if (confirmed)
            ed_.Locate(KeyField(), key);
    }
    RefreshList();
    // The key is passed along because the current row may already be the next one, and RefreshList
    // has shown that row in the inputs.
    AfterPost(inserting, key);
    if (isVisible() && Grid->isVisible())
        Grid->setFocus();
}

void TFmListEditor::AfterPost(bool, const QString&) {}

// The refusal is settled before the user is asked. A check that fails with an exception counts as
// a refusal, so nothing is deleted while its result is unknown.
void TFmListEditor::DeleteRow() {
    if (mode_ != Mode::Browse || ed_.IsEmpty())
        return;
    QString refusal;
    try {
        refusal = DeleteRefusal();
    } catch (const AppException& e) {
        refusal = e.message();
    }
    if (!refusal.isEmpty()) {
        ui::ShowErrorBox(refusal);
        return;
    }
    const QStringList fields = DeleteNameFields();
    if (!ui::AskYesNo(QStringLiteral("Datensatz [%1]  [%2] löschen?")
                          .arg(ed_.AsString(fields.value(0)), ed_.AsString(fields.value(1)))))
        return;
    try {
        ed_.Delete();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    RefreshList();
    // Deleting the last row leads straight to a new one, just as showEvent does for an empty list.
    if (ed_.IsEmpty())
        NewRow();
    else if (Grid->isVisible())
        Grid->setFocus();
}

// Both tables are cancelled before the mode changes, whichever of them was in use.
void TFmListEditor::CancelRow() {
    if (in_.state() != db::Table::State::Browse)
        in_.Cancel();
    if (ed_.state() != db::Table::State::Browse)
        ed_.Cancel();
    SetMode(Mode::Browse);
    if (ed_.IsEmpty()) {
        RefreshList();
        // With no rows to go back to, cancelling the first new row ends the dialog. The mode is
        // already Browse, so CanClose asks nothing.
        close();
        return;
    }
    RefreshList();
    Grid->setFocus();
}

// Reached when the grid gets the focus outside browse mode. An edit is dropped; a new row stays
// open.
void TFmListEditor::LeaveToGrid() {
    if (mode_ == Mode::Edit)
        CancelRow();
}

// Only an edit can prompt the question, and only if AskOnClose wants it. A new row is given up
// silently and cancelled in hideEvent.
bool TFmListEditor::CanClose() {
    if (mode_ == Mode::Edit && AskOnClose() && !ui::AskYesNo(texts_.closeQuestion))
        return false;
    return true;
}

void TFmListEditor::closeEvent(QCloseEvent* e) {
    if (!CanClose()) {
        e->ignore();
        return;
    }
    // the dialog's close goes through reject(), which must not ask again
    closing_ = true;
    const ScopeGuard done([this] { closing_ = false; });
    QDialog::closeEvent(e);
}

// Escape arrives here without a closeEvent, so the question has to be asked here too; closing_
// tells that closeEvent has already settled it.
void TFmListEditor::reject() {
    if (closing_ || CanClose())
        QDialog::reject();
}

void TFmListEditor::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Enter moves to the next control, as Tab does
        focusNextChild();
        // The key must not reach QDialog, which would click its default button.
        return;
    }
    QDialog::keyPressEvent(e);
}

// Handled keys and double clicks return true, so the grid does not act on them as well. Focus
// events go on to the base class after their side effect, so the focus change itself still takes
// place.
bool TFmListEditor::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Grid && e->type() == QEvent::KeyPress && mode_ == Mode::Browse) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EditRow();
            return true;
        case Qt::Key_Insert:
            NewRow();
            return true;
        case Qt::Key_Delete:
            DeleteRow();
            return true;
        case Qt::Key_Home:
            GotoRow(0);
            return true;
        case Qt::Key_End:
            // For an empty list this would be -1, but GotoRow returns before using it.
            GotoRow(ed_.RecordCount() - 1);
            return true;
        default:
            break;
        }
    } else if (watched == Grid && e->type() == QEvent::MouseButtonDblClick && mode_ == Mode::Browse) {
        EditRow();
        return true;
    } else if (watched == Grid && e->type() == QEvent::FocusIn && mode_ != Mode::Browse) {
        LeaveToGrid();
    } else if (watched != Grid && e->type() == QEvent::FocusIn && mode_ == Mode::Browse && tablesOpened_ &&
               !ed_.IsEmpty() && isVisible() && switching_ == 0) {
        // Focus entering a watched input opens the row. This is held off while the dialog is not
        // visible, while SetMode moves the focus itself, and for an empty list, where showEvent
        // starts a new row.
        StartEdit();
    }
    return QDialog::eventFilter(watched, e);
}

void TFmListEditor::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (tablesOpened_ && ed_.IsEmpty() && mode_ == Mode::Browse)
        NewRow();
    else if (Grid->isVisible())
        Grid->setFocus();
}

// Ends the session: pending rows are cancelled and the tables closed, so showing the dialog again
// needs another OpenTables. Clearing tablesOpened_ makes a second hide skip all this, and Hiding
// runs when the tables are already closed.
void TFmListEditor::hideEvent(QHideEvent* e) {
    if (tablesOpened_) {
        if (const QString path = LayoutPath(); !path.isEmpty()) {
            QSettings layout(path, QSettings::IniFormat);
            // Must come before the model is removed, because the header loses its columns with it.
            layout.setValue("Grid/Header", Grid->horizontalHeader()->saveState());
        }
        if (in_.state() != db::Table::State::Browse)
            in_.Cancel();
        if (ed_.state() != db::Table::State::Browse)
            ed_.Cancel();
        mode_ = Mode::Browse;
        // The grid drops the model before the table behind it closes, so it cannot read from a
        // closed table.
        Grid->setModel(nullptr);
        in_.Close();
        ed_.Close();
        tablesOpened_ = false;
        Hiding();
    }
    QDialog::hideEvent(e);
}
