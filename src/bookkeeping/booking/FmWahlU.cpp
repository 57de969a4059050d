#include "bookkeeping/booking/FmWahlU.h"

#include "core/dialogs/FmWahl.h"
#include "core/model/FieldCaptions.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

bool IsEdit(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           (qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable());
}

int ColumnWidth(const QString& field) {
    if (field == "BTE" || field == "BTE_2")
        return 240;
    if (field == "KNR" || field == "FNR" || field == "GNR")
        return 35;
    if (field == "KART")
        return 30;
    if (field == "KBE" || field == "FIRMA" || field == "UID" || field == "GBE" || field == "ANSCHRIFT")
        return 216;
    if (field == "KBR" || field == "KNE")
        return 80;
    return 0;
}

int RowHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s && s->logicalDotsPerInch() > 96 ? 22 : 18;
}
int HeadingHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s && s->logicalDotsPerInch() > 96 ? 21 : 18;
}

QSize ScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    const QRect all = screen->virtualGeometry();
    return QSize(all.right() + 1, all.bottom() + 1);
}

} // namespace

TFmWahlU::TFmWahlU(const QRect& control, const QString& folder)
    : QDialog(nullptr, Qt::Popup | Qt::FramelessWindowHint), control_(control) {
    setObjectName("FmWahlU");
    adsCo_ = CreateAdsConnection(folder);
    qu_ = CreateAdsQuery(*adsCo_);
    gr_ = new QTableView(this);
    gr_->setObjectName("Gr");
    gr_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_->verticalHeader()->setDefaultSectionSize(RowHeight());
    gr_->verticalHeader()->setFixedWidth(12);
    gr_->horizontalHeader()->setFixedHeight(HeadingHeight());
    gr_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gr_->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(gr_);
    connect(gr_, &QTableView::clicked, this, [this] { done(QDialog::Accepted); });
    connect(gr_, &QTableView::doubleClicked, this, [this] { done(QDialog::Accepted); });
}

TFmWahlU::~TFmWahlU() {
    gr_->setModel(nullptr);
}

bool TFmWahlU::ShowWahlU(QWidget* control, const QString& fileName, const QString& fields, TBuchRec& buch,
                         const QString& /*textField*/, const QString& condition) {
    if (!control || !IsEdit(control))
        return false;
    const QString path = sys::FindPathNoCase(QString(fileName).replace('\\', '/'));
    const QFileInfo file(path);
    if (!file.exists() || !file.isFile())
        return false;
    const QRect rect(control->mapToGlobal(QPoint(0, 0)), control->size());
    QStringList shown;
    for (const QString& f : fields.split(',', Qt::SkipEmptyParts))
        shown << f.trimmed().toUpper();
    // the field names go into the statement as they are: column names only
    static const QRegularExpression columnName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (shown.isEmpty() || std::any_of(shown.begin(), shown.end(),
                                       [](const QString& f) { return !columnName.match(f).hasMatch(); }))
        return false;

    std::unique_ptr<TFmWahlU> fm(new TFmWahlU(rect, file.path() + "/"));
    fm->qu_->SetSql(QStringLiteral("SELECT * FROM \"%1\" %2 ORDER BY %3")
                        .arg(file.fileName(), MakeWhere(condition), shown.first()));
    try {
        fm->qu_->Open();
    } catch (const AppException&) {
        ui::ShowErrorBox(QStringLiteral("Fehler"));
    }
    if (fm->qu_->active()) {
        if (fm->qu_->RecordCount() == 0)
            return false;
        if (fm->qu_->RecordCount() == 1) {
            fm->qu_->First();
            ReadBuchRecFromQuery(*fm->qu_, buch);
            return true;
        }
        fm->model_ = new db::DataSetModel(*fm->qu_, fm.get());
        QStringList columns = shown;
        columns << QStringLiteral("CHRON");
        fm->model_->SetColumns(columns);
        for (int c = 0; c < columns.size(); ++c)
            fm->model_->SetHeader(c, GetFieldCaption(columns[c]));
        fm->gr_->setModel(fm->model_);
        for (int c = 0; c < columns.size(); ++c) {
            const int width = ColumnWidth(columns[c]);
            fm->gr_->setColumnWidth(c, width);
            fm->gr_->setColumnHidden(c, width == 0);
            fm->minWidth_ += width;
        }
        fm->gr_->setCurrentIndex(fm->model_->index(0, 0));
    }
    fm->Arrange();

    const bool chosen = WahlListRun(*fm, *fm->gr_);
    const int row = fm->ChosenRow();
    if (!chosen || !fm->qu_->active() || row < 0 || row >= fm->qu_->RecordCount())
        return false;
    fm->qu_->MoveTo(row);
    ReadBuchRecFromQuery(*fm->qu_, buch);
    return true;
}

int TFmWahlU::ChosenRow() const {
    const QModelIndex index = gr_->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TFmWahlU::Arrange() {
    const int rows = qu_->active() ? qu_->RecordCount() : 0;
    const int visible = std::min(rows, kMaxVisibleRows);
    const bool scroll = rows > kMaxVisibleRows;
    gr_->setVerticalScrollBarPolicy(scroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int bar = gr_->verticalHeader()->width();
    const int extra = scroll ? gr_->verticalScrollBar()->sizeHint().width() + 2 : 2;
    const QSize size(std::max(minWidth_, 100) + bar + extra + 1,
                     HeadingHeight() + visible * RowHeight() + 2 + 2);
    setFixedSize(size);
    QRect control = control_;
    control.translate(-bar, 0);
    setGeometry(WahlGeometry(control, size, ScreenSize()));
}

void TFmWahlU::keyPressEvent(QKeyEvent* e) {
    if (!WahlListKey(*this, *gr_, e->key()))
        QDialog::keyPressEvent(e);
}

bool TFmWahlU::eventFilter(QObject* watched, QEvent* e) {
    if (watched == gr_ && e->type() == QEvent::KeyPress &&
        WahlListKey(*this, *gr_, static_cast<QKeyEvent*>(e)->key()))
        return true;
    return QDialog::eventFilter(watched, e);
}

bool TFmWahlU::event(QEvent* e) {
    WahlListEvent(*this, *e);
    return QDialog::event(e);
}
