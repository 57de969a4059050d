/*
 * Drops a list of table rows down at an edit and gives back one field of the chosen row. ShowWahl
 * runs the whole course: it checks the edit and the file, opens the query, answers a single row at
 * once, and otherwise puts the grid on two stacked models, measures the columns and lets Arrange
 * place the window. WahlListRun then waits in its own event loop until a click, a key or the loss
 * of activation calls done(). The value is read from the query afterwards, while the list object
 * still exists.
 */
#include "core/dialogs/FmWahl.h"

#include "core/model/FieldCaptions.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultColumnWidth = 64; // the grid's own column width
constexpr int kBottomReserve = 28;      // the task bar at the bottom of the screen

// Field captions and alignments of the pick lists on top of the data set's model.
class WahlModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Upper-case field names in column order. Columns beyond the end of this list fall back to
    // what the source model answers.
    QStringList fields;

    QVariant data(const QModelIndex& index, int role) const override {
        // Values are aligned by GetFieldAlignment, headings by WahlColumnOf, so the two can differ
        // for the same field.
        if (role == Qt::TextAlignmentRole && index.column() < fields.size())
            return QVariant::fromValue(GetFieldAlignment(fields[index.column()]) | Qt::AlignVCenter);
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section < fields.size()) {
            if (role == Qt::DisplayRole)
                return GetFieldCaption(fields[section]);
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(WahlColumnOf(fields[section]).heading | Qt::AlignVCenter);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

// A combo box counts only when it is editable. The static_cast is reached only after the
// qobject_cast has confirmed the type.
bool IsEditControl(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
}

QSize ScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    // Spans all the screens of the desktop. QRect::right() is left + width - 1, hence the + 1: two
    // screens of 1920 pixels side by side end at 3839 and give a width of 3840.
    const QRect all = screen->virtualGeometry();
    return QSize(all.right() + 1, all.bottom() + 1);
}

} // namespace

WahlColumn WahlColumnOf(const QString& field) {
    // The name is compared trimmed and in upper case, so entries of a split field list fit as they
    // are. An unknown field gets width 0, which ShowWahl replaces by the default.
    const QString f = field.trimmed().toUpper();
    if (f == "BTE" || f == "BTE_2")
        return {280, Qt::AlignLeft};
    if (f == "KNR" || f == "FNR" || f == "GNR")
        return {35, Qt::AlignRight};
    if (f == "KART")
        return {30, Qt::AlignHCenter};
    if (f == "KBE" || f == "FIRMA" || f == "UID" || f == "GBE" || f == "ANSCHRIFT")
        return {216, Qt::AlignLeft};
    if (f == "KBR" || f == "KNE")
        return {80, Qt::AlignRight};
    return {0, Qt::AlignLeft};
}

QRect WahlGeometry(const QRect& edit, const QSize& list, const QSize& screen) {
    int top = edit.bottom() + 1 - 1; // just below the edit's lower edge
    // On a screen 768 high the limit is 740. An edit at top 700 with height 20 has its bottom at
    // 719; a list of 166 would reach 885, so it moves to 719 + 1 - 166 - 20 - 1 = 533 and ends one
    // pixel above the edit.
    if (top + list.height() > screen.height() - kBottomReserve)
        top = edit.bottom() + 1 - list.height() - edit.height() - 1;
    int left = edit.left();
    if (left + list.width() > screen.width())
        left = screen.width() - list.width();
    // A list larger than the screen would get a negative position from the steps above; it starts
    // at 0 instead.
    return QRect(std::max(0, left), std::max(0, top), list.width(), list.height());
}

TFmWahl::TFmWahl(const QRect& editRect, const QString& folder)
    : QDialog(nullptr, Qt::Popup | Qt::FramelessWindowHint), editRect_(editRect) {
    setObjectName("FmWahl");
    resize(334, 117);
    adsCo_ = CreateAdsConnection(folder);
    // The query works on the connection. The member order matters: qu_ is declared after adsCo_
    // and is therefore destroyed before it.
    qu_ = CreateAdsQuery(*adsCo_);
    gr_ = new QTableView(this);
    gr_->setObjectName("Gr");
    gr_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_->setAlternatingRowColors(true);
    gr_->setShowGrid(false);
    gr_->verticalHeader()->hide();
    // Arrange computes the window height from these two constants, so rows and heading must really
    // have these heights.
    gr_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    gr_->horizontalHeader()->setFixedHeight(kHeadingHeight);
    gr_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = gr_->palette();
    pal.setColor(QPalette::Base, QColor(255, 251, 240));
    pal.setColor(QPalette::AlternateBase, pal.color(QPalette::Button));
    gr_->setPalette(pal);
    // The keys arrive at the grid first, so the dialog has to filter them there.
    gr_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(gr_);
    connect(gr_, &QTableView::clicked, this, [this] { done(QDialog::Accepted); });
    connect(gr_, &QTableView::doubleClicked, this, [this] { done(QDialog::Accepted); });
}

TFmWahl::~TFmWahl() {
    // The members, and with them the query, are destroyed before QDialog deletes its child
    // widgets. Without the models the grid can't ask for rows of a query that is gone.
    gr_->setModel(nullptr);
}

bool TFmWahl::OpenQuery(const QString& sql) {
    qu_->SetSql(sql);
    try {
        qu_->Open();
    } catch (const AppException&) {
        ui::ShowErrorBox("Fehler");
    }
    // A failed Open is reported above and then shows as an inactive query, so the caller has only
    // this answer to check.
    return qu_->active();
}

int TFmWahl::ChosenRow() const {
    const QModelIndex index = gr_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TFmWahl::Arrange() {
    // widths_ has to be filled before. With 20 rows 8 are visible, so the height is 18 + 8 * 18 +
    // 4 = 166; 3 rows give 76.
    const int rows = qu_->RecordCount();
    const int visible = std::min(rows, kMaxVisibleRows);
    int columns = 0;
    for (int w : widths_)
        columns += w;
    // Room for the scroll bar is added only from the ninth row on, the same condition that
    // switches the bar on below.
    const int extra = rows > kMaxVisibleRows ? gr_->verticalScrollBar()->sizeHint().width() + 2 : 2;
    gr_->setVerticalScrollBarPolicy(rows > kMaxVisibleRows ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize size(columns + extra + 1, kHeadingHeight + visible * kRowHeight + 2 + 2);
    setFixedSize(size);
    setGeometry(WahlGeometry(editRect_, size, ScreenSize()));
}

bool TFmWahl::ShowWahl(QWidget* edit, const QString& fileName, const QString& fields,
                       const QString& condition, const QString& resultField, QString& value) {
    if (!edit || !IsEditControl(edit))
        return false;
    // Backslashes become slashes first, so that a path in the other notation can be split into
    // folder and file name.
    const QString path = sys::FindPathNoCase(QString(fileName).replace('\\', '/'));
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return false;
    // The popup has no parent, so the edit's position has to be in screen coordinates.
    const QRect editRect(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QStringList fieldList = fields.split(',', Qt::SkipEmptyParts);
    // For "KNR, KBE" the rows are sorted by KNR.
    const QString order = fields.section(',', 0, 0).trimmed();

    // The constructor is private, which rules out std::make_unique. The pointer frees the list on
    // each way out.
    std::unique_ptr<TFmWahl> fm(new TFmWahl(editRect, file.path() + "/"));
    if (!fm->OpenQuery(txt::Format("SELECT %s FROM \"%s\" %s ORDER BY %s",
                                   {fields, file.fileName(), MakeWhere(condition), order},
                                   txt::SqlSettings())))
        return false;
    // A single row leaves nothing to choose. An empty result does go on and shows a list without
    // rows, which can only end in false.
    if (fm->qu_->RecordCount() == 1) {
        value = fm->qu_->AsString(resultField).trimmed();
        return true;
    }

    fm->model_ = new db::DataSetModel(*fm->qu_, fm.get());
    auto* proxy = new WahlModel(fm.get());
    for (const QString& f : fieldList)
        proxy->fields << f.trimmed().toUpper();
    for (int c = 0; c < fm->qu_->FieldCount(); ++c) {
        const auto& source = fm->qu_->SourceField(c);
        // The three parts of the format are for positive, negative and zero values; the empty
        // second one makes negative values use the first. Numeric fields without decimals keep
        // their plain form.
        if (source && (source->type == 'F' || (source->type == 'N' && source->decimals > 0)))
            // a zero shows "-,--": quoted, since a bare comma would be taken for the thousands separator
            fm->model_->SetDisplayFormat(c, "##,###,##0.00;;'-,--'");
    }
    proxy->setSourceModel(fm->model_);
    fm->gr_->setModel(proxy);
    for (int c = 0; c < proxy->columnCount(); ++c) {
        const int width = c < proxy->fields.size() ? WahlColumnOf(proxy->fields[c]).width : 0;
        // the field's width at least, wider where a value or the heading would be cut
        fm->gr_->resizeColumnToContents(c);
        // KNR starts from 35 and an unknown field from 64; if the contents need 90, both become
        // 90. The widths are kept because Arrange adds them up for the window.
        fm->widths_ << std::max(width > 0 ? width : kDefaultColumnWidth, fm->gr_->columnWidth(c));
        fm->gr_->setColumnWidth(c, fm->widths_.last());
    }
    // The first row is preselected, so Enter works at once. Without rows there is no current index
    // and ChosenRow answers -1.
    if (fm->qu_->RecordCount() > 0)
        fm->gr_->setCurrentIndex(proxy->index(0, 0));
    fm->Arrange();

    const bool chosen = WahlListRun(*fm, *fm->gr_);
    const int row = fm->ChosenRow();
    // Enter accepts even an empty list, so the row has to be checked besides the result. `value`
    // is left untouched on every way to false.
    if (!chosen || row < 0 || row >= fm->qu_->RecordCount())
        return false;
    // The row number in the grid serves as the query's, since the identity proxy neither sorts nor
    // filters.
    fm->qu_->MoveTo(row);
    value = fm->qu_->AsString(resultField).trimmed();
    return true;
}

bool WahlListKey(QDialog& list, QTableView& grid, int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        list.done(QDialog::Accepted);
        return true;
    case Qt::Key_Escape:
        list.done(QDialog::Rejected);
        return true;
    case Qt::Key_Home:
    case Qt::Key_End:
        // Without rows there is no index to go to, yet the key still counts as handled.
        if (grid.model() && grid.model()->rowCount() > 0)
            grid.setCurrentIndex(
                grid.model()->index(key == Qt::Key_Home ? 0 : grid.model()->rowCount() - 1, 0));
        return true;
    default:
        return false;
    }
}

bool WahlListRun(QDialog& list, QTableView& grid) {
    // The grid becomes the list's focus: a popup without one leaves the keys to its own handler, which
    // knows only the keys of WahlListKey.
    grid.setFocus(Qt::PopupFocusReason);
    // the list ends itself by its result
    list.setModal(false);
    QEventLoop loop;
    // Connected before the list is shown, so that no closing is missed.
    QObject::connect(&list, &QDialog::finished, &loop, &QEventLoop::quit);
    list.show();
    // If showing has already ended in a close, finished() has come and gone; a quit() before
    // exec() has no effect and the loop would then wait forever.
    if (list.isVisible())
        loop.exec();
    return list.result() == QDialog::Accepted;
}

void WahlListEvent(QDialog& list, const QEvent& e) {
    // A list that closes after a choice can lose its activation too. The test of the result keeps
    // that from turning the choice into a cancel, and the test of visibility keeps a closed list
    // from being closed again.
    if (e.type() == QEvent::WindowDeactivate && list.isVisible() && list.result() != QDialog::Accepted)
        list.done(QDialog::Rejected);
}

void TFmWahl::keyPressEvent(QKeyEvent* e) {
    // Catches the keys that reach the dialog itself instead of the grid; the others get the usual
    // dialog handling.
    if (!WahlListKey(*this, *gr_, e->key()))
        QDialog::keyPressEvent(e);
}

bool TFmWahl::eventFilter(QObject* watched, QEvent* e) {
    // the grid swallows Enter and Home/End itself
    if (watched == gr_ && e->type() == QEvent::KeyPress &&
        WahlListKey(*this, *gr_, static_cast<QKeyEvent*>(e)->key()))
        return true;
    return QDialog::eventFilter(watched, e);
}

bool TFmWahl::event(QEvent* e) {
    // The event is only looked at here and still goes on to QDialog, which needs it for its own
    // work.
    WahlListEvent(*this, *e);
    return QDialog::event(e);
}
