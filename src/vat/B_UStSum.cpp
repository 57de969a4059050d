/*
 * Gathers a client's bookings on account 9998 from several year tables into one temporary table,
 * lists them in a grid and adds up the net amounts of the rows the user marks. The constructor
 * builds the widgets and then fills the grid; from there on each change of the selection
 * recomputes sum and count. PickUStSum runs the dialog through a replaceable runner and hands the
 * sum to its caller after OK. Connection, query and model all rest on the temporary file, so they
 * must be let go in order before it is deleted.
 */
#include "vat/B_UStSum.h"

#include "core/model/ClientYearTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kNoneMarked = QStringLiteral("    Keine Buchungen  markiert");

} // namespace

QStringList UStSumYearFiles(const QString& folder, const QString& fnr, int firstYear) {
    QStringList files;
    // A first year after the current one gives an empty list; the picker then opens without rows.
    for (int year = firstYear; year <= GetSystemYear(); ++year) {
        const QString file = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, u'U'));
        // Gaps between the years are skipped, so the INSERT statements in Fill don't name a table
        // that isn't there.
        if (QFileInfo(file).isFile())
            files << file;
    }
    return files;
}

TFUstSum::TFUstSum(const QString& folder, int firstYear, const QString& fnr, const QString& fullMandYear,
                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FUstSum"));
    setWindowTitle(QStringLiteral("USt-Betrag errechnen"));
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    PnFNr = new QLabel(fullMandYear, this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Sunken);
    layout->addWidget(PnFNr);
    auto* stack = new QStackedLayout;
    // In StackAll mode the layout leaves both widgets visible, so Fill must hide either the grid
    // or the empty notice.
    stack->setStackingMode(QStackedLayout::StackAll);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->verticalHeader()->hide();
    PnEmpty = new QLabel(QStringLiteral("Keine Buchungen vorhanden"), this);
    PnEmpty->setObjectName(QStringLiteral("PnEmpty"));
    PnEmpty->setAlignment(Qt::AlignCenter);
    stack->addWidget(DBGrid1);
    stack->addWidget(PnEmpty);
    layout->addLayout(stack, 1);
    auto* bottom = new QHBoxLayout;
    PnBottom = new QLabel(this);
    PnBottom->setObjectName(QStringLiteral("PnBottom"));
    bottom->addWidget(PnBottom, 1);
    BnOk = new QPushButton(QString::fromUtf8("&Betrag übernehmen"), this);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setEnabled(false);
    BnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BnCancel->setObjectName(QStringLiteral("BnCancel"));
    bottom->addWidget(BnOk);
    bottom->addWidget(BnCancel);
    layout->addLayout(bottom);
    StBar = new QStatusBar(this);
    StBar->setObjectName(QStringLiteral("StBar"));
    StBar->setSizeGripEnabled(false);
    StBar->showMessage(QStringLiteral(" Buchungen markieren"));
    layout->addWidget(StBar);
    connect(BnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must stay last: Fill sets the model, visibility and text of widgets created above.
    Fill(folder, firstYear, fnr);
}

TFUstSum::~TFUstSum() {
    // The model is a child of the dialog and outlives query_, which it reads from. Detaching it
    // first keeps the grid from asking a destroyed query for rows. The query goes before the
    // connection it was built on, and the file goes last.
    DBGrid1->setModel(nullptr);
    query_.reset();
    connection_.reset();
    if (!tmpFile_.isEmpty())
        QFile::remove(tmpFile_);
}

void TFUstSum::Fill(const QString& folder, int firstYear, const QString& fnr) {
    const QStringList years = UStSumYearFiles(folder, fnr, firstYear);
    connection_ = std::make_unique<db::Connection>(folder);
    std::unique_ptr<db::Table> table;
    {
        ui::WaitCursor wait;
        CreateTempTable(*connection_, kCreateBuchungen, table);
        // The path has to be read before the table object is released; the SQL below and the
        // destructor both need it.
        tmpFile_ = table->path();
        table.reset();
        const QString tmp = QFileInfo(tmpFile_).fileName();
        // Emptied first, so that the grid shows rows of the year tables and nothing else.
        connection_->Execute(QStringLiteral("DELETE FROM \"%1\";").arg(tmp));
        // SELECT * matches columns by position, so the year tables must have the same column
        // layout as the temporary table.
        for (const QString& year : years)
            connection_->Execute(
                QStringLiteral("INSERT INTO \"%1\" SELECT * FROM \"%2\" WHERE (knr = '9998')")
                    .arg(tmp, year));
    }
    query_ = std::make_unique<db::Query>(
        *connection_,
        QStringLiteral("SELECT JAHR, BBA || BZZ || BBN AS BELEG, BDA, BBA, BZZ, BBN, BTE, BTE_2, "
                       "BNE, BBR_H1, BBR_H2 FROM \"%1\"")
            .arg(QFileInfo(tmpFile_).fileName()));
    query_->Open();
    bneColumn_ = query_->FieldIndex(QStringLiteral("BNE"));
    model_ = new db::DataSetModel(*query_, this);
    // Formats go by position in the SELECT list, counted from 0: BNE is 8, BBR_H1 is 9 and BBR_H2
    // is 10. A column added before them shifts these numbers, while bneColumn_ is looked up by
    // name.
    model_->SetDisplayFormat(8, QStringLiteral("##,###,##0.00"));
    for (const int c : {9, 10})
        model_->SetDisplayFormat(c, QStringLiteral("###,###,##0.00 ;-###,###,##0.00 ;''"));
    DBGrid1->setModel(model_);
    DBGrid1->resizeColumnsToContents();
    // The selection model comes into being with setModel, so this connection can't be made
    // earlier.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFUstSum::SelectionChanged);
    const bool rows = RowCount() > 0;
    DBGrid1->setVisible(rows);
    PnEmpty->setVisible(!rows);
    PnBottom->setText(rows ? kNoneMarked : QString());
}

int TFUstSum::RowCount() const {
    return query_ ? query_->RecordCount() : 0;
}

void TFUstSum::SelectionChanged() {
    // Added up afresh on each change instead of adjusted by the difference, so sum and count
    // always fit the current marks. Grid rows serve directly as query rows; a sorting proxy in
    // between would break that.
    sum_ = Money();
    count_ = 0;
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows()) {
        sum_ += Money::FromDouble(query_->Value(index.row(), bneColumn_).toDouble());
        ++count_;
    }
    if (count_ == 0) {
        // No row was added, so sum_ is zero here and the button goes off.
        BnOk->setEnabled(sum_ != Money());
        PnBottom->setText(kNoneMarked);
        return;
    }
    // Marked rows that cancel out to zero can still be accepted.
    BnOk->setEnabled(true);
    // The sum is displayed with its sign turned: rows of -100.00 and -50.00 show as 150.00, while
    // Result() answers -150.00.
    PnBottom->setText(txt::Format(QStringLiteral("    %d Buchung(en) markiert - Summe: %.2n"),
                                  {count_, QVariant::fromValue(-sum_)}));
}

namespace {

UStSumRunner& CurrentRunner() {
    static UStSumRunner runner = [](TFUstSum& dialog) { return dialog.exec(); };
    return runner;
}

} // namespace

UStSumRunner SetUStSumRunner(UStSumRunner runner) {
    UStSumRunner previous = CurrentRunner();
    // An empty runner puts the modal default back, so PickUStSum doesn't call an empty function.
    // The previous runner is returned for the caller to restore.
    CurrentRunner() = runner ? std::move(runner) : UStSumRunner([](TFUstSum& d) { return d.exec(); });
    return previous;
}

std::optional<Money> PickUStSum(QWidget* parent, const QString& folder, int firstYear, const QString& fnr,
                                const QString& fullMandYear) {
    TFUstSum fm(folder, firstYear, fnr, fullMandYear, parent);
    // Cancelling gives nullopt, which callers can tell apart from an accepted sum of zero.
    if (CurrentRunner()(fm) != QDialog::Accepted)
        return std::nullopt;
    return fm.Result();
}
