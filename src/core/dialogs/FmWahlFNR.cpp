/*
 * Runs a query for client numbers and names and lets the user pick one row in a modal dialog.
 * ShowWahlFNR drives it all: it builds the dialog on a connection to the folder, opens the query,
 * answers directly for no row or a single one, and otherwise shows the result in the grid through
 * a proxy that supplies headings and alignment. The Ok button, a double click and Return all end
 * in accept(), after which the grid's current row is read back through the same query. The query
 * must therefore stay open until that row has been taken.
 */
#include "core/dialogs/FmWahlFNR.h"

#include "core/model/SqlHelpers.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"
#include "platform/system/Format.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Centred client numbers, names to the left.
class FnrModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Upper-case field names in the order of the SELECT, so that a column number indexes them.
    // They are set before the view gets the model; columns beyond the list fall through to the
    // base class.
    QStringList fields;

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::TextAlignmentRole && index.column() < fields.size())
            return QVariant::fromValue(Alignment(fields[index.column()]));
        return QIdentityProxyModel::data(index, role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section < fields.size()) {
            // A field other than FNR and FIRMA gets an empty heading here, not the source model's.
            if (role == Qt::DisplayRole)
                return fields[section] == "FNR"     ? QString("MNr")
                       : fields[section] == "FIRMA" ? QString("Mandantenbezeichnung")
                                                    : QString();
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Alignment(fields[section]));
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    static Qt::Alignment Alignment(const QString& field) {
        return (field == "FNR" ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    }
};

} // namespace

TFmWahlFNR::TFmWahlFNR(const QString& folder) : QDialog(nullptr) {
    setObjectName("FmWahlFNR");
    setWindowTitle("Test");
    adsCo_ = std::make_unique<db::Connection>(folder);
    q_ = CreateAdsQuery(*adsCo_);
    gr_ = new QTableView(this);
    gr_->setObjectName("Gr");
    gr_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gr_->setSelectionMode(QAbstractItemView::SingleSelection);
    gr_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gr_->verticalHeader()->hide();
    // Lets eventFilter see the grid's keys before the grid does, so that Return confirms the
    // current row.
    gr_->installEventFilter(this);
    bnOk_ = new QPushButton("&Ok", this);
    bnOk_->setObjectName("BnOk");
    bnOk_->setDefault(true);
    bnCancel_ = new QPushButton("Abbrechen", this);
    bnCancel_->setObjectName("BnCancel");
    connect(bnOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(gr_, &QTableView::doubleClicked, this, &QDialog::accept);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(bnOk_);
    bottom->addWidget(bnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gr_);
    layout->addLayout(bottom);
}

TFmWahlFNR::~TFmWahlFNR() {
    // The view lets go of the model before the query beneath it closes, so it cannot ask a closed
    // query for data. The grid is still there: child widgets are deleted only by the base class,
    // after this body.
    gr_->setModel(nullptr);
    q_->Close();
}

bool TFmWahlFNR::eventFilter(QObject* watched, QEvent* e) {
    if (watched == gr_ && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            // The key ends here; otherwise it would travel on to the grid and the dialog's own
            // handling of Return.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TFmWahlFNR::ShowWahlFNR(const QString& folder, const QString& tableName, const QString& fields,
                             const QString& okCaption, const QString& caption, const QString& condition,
                             QString& fnr, QString& firma) {
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<TFmWahlFNR> fm(new TFmWahlFNR(folder));
    QStringList split;
    for (const QString& f : fields.split(',', Qt::SkipEmptyParts))
        split << f.trimmed().toUpper();
    // The first field sorts the list: "firma, fnr" becomes FIRMA and FNR, and the order is FIRMA.
    const QString order = split.value(0);
    fm->setWindowTitle(caption);
    fm->bnOk_->setText(okCaption);
    const QString sql = condition.trimmed().isEmpty()
                            ? txt::Format("SELECT %s FROM \"%s\" ORDER BY %s;", {fields, tableName, order},
                                          txt::SqlSettings())
                            : txt::Format("SELECT %s FROM \"%s\" WHERE %s ORDER BY %s;",
                                          {fields, tableName, condition, order}, txt::SqlSettings());
    fm->q_->SetSql(sql);
    fm->q_->Open(); // errors reach the caller; the dialog goes with fm
    // The only place that writes the two results, so the caller's texts stay untouched whenever
    // the answer is false.
    auto take = [&](int row) {
        fm->q_->MoveTo(row);
        fnr = fm->q_->AsString("FNR").trimmed();
        firma = fm->q_->AsString("FIRMA").trimmed();
    };
    if (fm->q_->RecordCount() == 0)
        return false;
    if (fm->q_->RecordCount() == 1) {
        take(0);
        return true;
    }

    auto* model = new db::DataSetModel(*fm->q_, fm.get());
    auto* proxy = new FnrModel(fm.get());
    proxy->fields = split;
    proxy->setSourceModel(model);
    fm->gr_->setModel(proxy);
    int total = 0;
    for (int c = 0; c < proxy->columnCount() && c < 2; ++c) {
        // Up to 96 dpi the two columns take 35 + 262 = 297 pixels. Above that, 35 * 1.26 = 44.1 is
        // cut to 44 and 262 * 1.26 = 330.12 to 330, together 374; the factor does not grow further
        // with the resolution.
        int width = split.value(c) == "FNR" ? 35 : 262;
        if (fm->logicalDpiX() > 96)
            width = int(width * 1.26);
        fm->gr_->setColumnWidth(c, width);
        total += width;
    }
    if (fm->logicalDpiX() > 96)
        fm->gr_->verticalHeader()->setDefaultSectionSize(27);
    // Makes the first row current, so that Return or Ok works at once without selecting anything.
    fm->gr_->setCurrentIndex(proxy->index(0, 0));
    // Room for the vertical scroll bar is kept even when few rows need none, so the columns are
    // not covered once it appears.
    fm->setFixedWidth(total + fm->gr_->verticalScrollBar()->sizeHint().width() + 8 +
                      fm->layout()->contentsMargins().left() + fm->layout()->contentsMargins().right());
    if (fm->exec() != QDialog::Accepted)
        return false;
    const QModelIndex current = fm->gr_->currentIndex();
    if (!current.isValid())
        return false;
    // An identity proxy keeps the source's row order, so the row of the view can serve as the
    // position for MoveTo. A proxy that sorts or filters would need mapToSource first.
    take(current.row());
    return true;
}
