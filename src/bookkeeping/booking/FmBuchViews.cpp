// The booking form's journal views (account, booking type, goods), the journal filter and the footer of
// sums below the journal.

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/booking/FmBuch.h"
#include "bookkeeping/booking/FmBuchJournal.h"
#include "bookkeeping/booking/FmFilter.h"
#include "core/controls/BtnEdit.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

namespace {

// The columns of the footer's sums, in the order of footerSums_.
constexpr int kSumColumns[] = {JcBBR, JcBNE, JcBST, JcBBR_H1, JcBBR_H2};
constexpr int kHeadingHeight = 17;
// Room for the two-line heading that BelegView gives the balance column.
constexpr int kBalanceHeadingHeight = 28;

// Fields left out here, such as bmz, uid and bsa, read as null in a filtered journal. The fields
// of kSumColumns have to stay in the list, as the filter result is asked to sum them.
const char* const kCurrentYearColumns =
    "knr, bmo, bbr, bst, bne, proz,bbr_h1, bbr_h2, bart, bba, bzz, bbn, bda, "
    "bbd, bte,bte_2, bmm, bm1, bsz, rec_no";
// The current year's list plus bfwc, which the journal model does not index.
const char* const kAllYearsColumns =
    "knr, bmo, bbr, bst, bne, proz,bbr_h1, bbr_h2, bart, bba, bzz, bbn, bda, "
    "bbd, bte,bte_2, bfwc, bmm, bm1, bsz, rec_no";

// A zero sum is written out, unlike the income and expense cells of the journal, which stay blank.
QString Sum(Money m) {
    return txt::FormatCurr(QStringLiteral("#,##0.00"), m);
}

// The account and goods views show the gross amount in place of the income and expense columns, and the
// VAT identification number for a VAT code without tax.
void ShowGrossColumns(QTableView* grid, bool invoiceDate, bool uid, int textWidth) {
    // BackToJournal brings back the columns hidden here and hides the invoice date, gross and UID
    // columns again; a further column changed here has to be restored there.
    grid->setColumnHidden(JcBBD, !invoiceDate);
    grid->setColumnHidden(JcBBR, false);
    grid->setColumnHidden(JcBBR_H2, true);
    grid->setColumnHidden(JcBBR_H1, true);
    grid->setColumnHidden(JcUID, !uid);
    grid->setColumnWidth(JcBTE, textWidth);
}

void FocusFirstRow(QTableView* grid) {
    // The row is chosen before the focus moves, so FollowJournalRow ignores the change unless the
    // grid already has the focus.
    grid->setCurrentIndex(grid->model()->index(0, 0));
    grid->scrollToTop();
    grid->setFocus();
}

} // namespace

// Needs GrJournal to exist and PcJournal to be in the layout, because the caption is placed by the
// one and the footer is tied to the other.
void TFmBuch::BuildViewControls(QBoxLayout* root) {
    LbPage = new QLabel(QStringLiteral("Journal"), this);
    LbPage->setObjectName("LbPage");
    QFont bold = LbPage->font();
    bold.setBold(true);
    LbPage->setFont(bold);
    // on a line of its own above the grid: beside the tool bar and the account panel a long caption (an
    // account view with the account's name) has no room at the form's smallest size
    LbPage->setContentsMargins(4, 0, 4, 0);
    root->insertWidget(root->indexOf(PcJournal), LbPage);

    GrFooter = new QTableView(this);
    GrFooter->setObjectName("GrFooter");
    // One row with as many columns as the journal, so a sum is stored under the same column number
    // as the cells it adds up.
    GrFooter->setModel(new QStandardItemModel(1, kJournalColumns, GrFooter));
    GrFooter->horizontalHeader()->hide();
    GrFooter->verticalHeader()->hide();
    GrFooter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrFooter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrFooter->setFocusPolicy(Qt::NoFocus);
    GrFooter->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrFooter->setSelectionMode(QAbstractItemView::NoSelection);
    GrFooter->verticalHeader()->setDefaultSectionSize(20);
    GrFooter->setFixedHeight(24);
    GrFooter->hide();
    root->addWidget(GrFooter);

    // the footer follows the journal's columns: widths, order, visibility and scrolling
    QHeaderView* head = GrJournal->horizontalHeader();
    connect(head, &QHeaderView::sectionResized, this, [this] { FollowFooterColumns(); });
    connect(head, &QHeaderView::sectionMoved, this, [this] { FollowFooterColumns(); });
    // The footer's scroll bar is switched off for display but still moves its contents, which
    // keeps the sums under their columns when the journal is scrolled sideways.
    connect(GrJournal->horizontalScrollBar(), &QScrollBar::valueChanged, GrFooter->horizontalScrollBar(),
            &QScrollBar::setValue);
}

void TFmBuch::PrintFilter() {
    // the printout reads the filter the tax context keeps
    TFilter& f = setup_.lastFilter ? *setup_.lastFilter : ownFilter_;
    // The filter's description is read back from the grid's tool tip, where FilterCommand put it.
    // CloseFilter clears both the tip and filterSql_, so printing has to come before it.
    f.FilterHint = GrJournal->toolTip();
    f.FilterSQL = filterSql_;
    if (setup_.printFilter)
        setup_.printFilter(setup_.files.buch, setup_.files.year,
                           setup_.fullClient.isEmpty() ? setup_.clientLabel : setup_.fullClient, f, this);
    GrJournal->setFocus();
}

// Runs on each change of the current row, but acts only while the grid has the focus, so that
// reloads during entry do not switch the commands. The record number counts from one: row 0 of 250
// reads "1 / 250".
void TFmBuch::FollowJournalRow(int row) {
    if (!GrJournal->hasFocus() || row < 0)
        return;
    LbStatus2->setText(QStringLiteral("Datensatz-Nr.: %1 / %2").arg(row + 1).arg(journalModel_->rowCount()));
    // The all-years filter hides these commands, so the record number is all there is to update.
    if (allYearsView_)
        return;
    const RowCommands commands = JournalRowCommands(row);
    AcKorr->setEnabled(commands.correction);
    AcStorno->setEnabled(commands.reversal);
    // A filter can be started from the full journal only, not from within a filter or a view.
    AcFilter->setEnabled(journalModel_->rowCount() > 0 && !filterResult_ && !accountView_ && !belegView_);
}

// Decides from the row's mark, the source shown and a running split entry whether the row may be
// corrected or reversed. A refused row gets the default RowCommands. For example, with no split
// running, a split head in the account view gets neither command, while an ordinary row there gets
// both.
TFmBuch::RowCommands TFmBuch::JournalRowCommands(int row) const {
    RowCommands c;
    // rows of other years are not this year's to change
    if (allYearsView_ || row < 0 || row >= journalModel_->rowCount())
        return c;
    const int bm1 = journalModel_->FieldValue(row, "BM1").toInt();
    // Reversed rows, and marks above that one, can be neither corrected nor reversed again.
    if (bm1 >= kBm1Reversed)
        return c;
    const bool fromTable = !journalModel_->ShowsFilter();
    // The account and booking type views narrow the table itself, so ShowsFilter is false for them
    // and they have to be asked for separately.
    const bool filtered = !fromTable || accountView_ || belegView_;
    // an open row of the split being entered; a filter result does not carry the mark
    const bool open = journalModel_->FieldValue(row, "BMZ").toString().trimmed() == QLatin1String("#");
    const bool split = entry_.SplitActive;
    if (bm1 == kBm1SplitPart) {
        // A part can be corrected at any time when no split is running; during one, only the open
        // parts can. Reversal is not offered for a part by itself.
        c.correction = !split || open;
    } else if (bm1 == kBm1SplitHead) {
        // During a split the head must be an open one. Otherwise head and reversal need the whole
        // journal, not a filter or view that may leave out some of the parts.
        c.correction = split ? open : !filtered;
        c.reversal = !split && !filtered;
    } else {
        c.correction = !split;
        // The account and booking type views still read the table, so an ordinary row can be
        // reversed there, but not in a filter result.
        c.reversal = !split && fromTable;
    }
    return c;
}

// Each column gets the larger of two widths: the designed one scaled to the screen, and the one
// its sample text or bold heading needs plus 12 pixels. At 120 dots per inch the scale is 1.25, so
// the date column's 68 becomes 85 unless the font asks for more.
void TFmBuch::SetupJournalColumns() {
    const double scale = (screen() ? screen()->logicalDotsPerInch() : 96.0) / 96.0;
    // Lowered so that the style's own minimum does not widen the narrow columns, designed at 20
    // and 22 pixels.
    GrJournal->horizontalHeader()->setMinimumSectionSize(8);
    // the designed widths, widened where the grid's font needs more for a typical cell
    const auto sample = [](int c) -> QString {
        switch (c) {
        case JcBDA:
            return QStringLiteral("00.00.0000*");
        case JcBBD:
            return QStringLiteral("00.00.0000");
        case JcBMO:
            return QStringLiteral("00");
        case JcBeleg:
            return QStringLiteral("WW-0000");
        case JcKNR:
            return QStringLiteral("0000");
        case JcBBR:
        case JcBBR_H1:
        case JcBBR_H2:
        case JcBNE:
        case JcBST:
        case JcBSA:
            return QStringLiteral("-999.999,99");
        case JcPROZ:
            return QStringLiteral("20,00");
        case JcUID:
            return QStringLiteral("ATU12345678");
        // Columns without a sample are measured by their heading alone.
        default:
            return {};
        }
    };
    // headings are drawn bold
    QFont headFont = GrJournal->horizontalHeader()->font();
    headFont.setBold(true);
    const QFontMetrics headMetrics(headFont);
    for (int c = 0; c < kJournalColumns; ++c) {
        const int needed =
            std::max(sample(c).isEmpty() ? 0 : GrJournal->fontMetrics().horizontalAdvance(sample(c)) + 12,
                     headMetrics.horizontalAdvance(QString::fromUtf8(JournalColumnAt(c).head)) + 12);
        GrJournal->setColumnWidth(c, std::max(int(JournalColumnAt(c).width * scale), needed));
        GrJournal->setColumnHidden(c, !JournalColumnAt(c).shown);
    }
    GrJournal->horizontalHeader()->setFixedHeight(int(kHeadingHeight * scale) + 4);
    // alternate rows in the button face; the selection in the shadow colour while the grid has no focus
    QPalette palette = GrJournal->palette();
    palette.setColor(QPalette::AlternateBase, palette.color(QPalette::Button));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Dark));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    GrJournal->setPalette(palette);
    // The selection model belongs to the model the grid has now, so this must run after setModel;
    // giving the grid another model would lose the connection.
    connect(GrJournal->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { FollowJournalRow(current.row()); });
}

void TFmBuch::FollowFooterColumns() {
    if (!GrFooter)
        return;
    QHeaderView* from = GrJournal->horizontalHeader();
    QHeaderView* to = GrFooter->horizontalHeader();
    // Goes from left to right, so positions already passed stay settled. If the user drags column
    // 4 to the front, position 0 asks for column 4, the footer finds it at 4 and moves it to 0,
    // and the columns before it shift right by one.
    for (int visual = 0; visual < kJournalColumns; ++visual) {
        const int logical = from->logicalIndex(visual);
        const int at = to->visualIndex(logical);
        if (at != visual)
            to->moveSection(at, visual);
    }
    for (int c = 0; c < kJournalColumns; ++c) {
        GrFooter->setColumnHidden(c, GrJournal->isColumnHidden(c));
        GrFooter->setColumnWidth(c, GrJournal->columnWidth(c));
    }
}

void TFmBuch::SetPageCaption(const QString& text) {
    LbPage->setText(text);
}

// The footer is made visible first because RefreshFooter does nothing while it is hidden.
void TFmBuch::ShowFooter(bool on) {
    GrFooter->setVisible(on);
    if (on) {
        FollowFooterColumns();
        RefreshFooter();
    }
}

void TFmBuch::RefreshFooter() {
    // Sums changed while the footer is hidden are written when ShowFooter shows it again.
    if (!GrFooter->isVisible())
        return;
    auto* model = static_cast<QStandardItemModel*>(GrFooter->model());
    // The model owns its items, and setItem deletes the one it replaces, so new items can be set
    // at each refresh.
    model->setItem(0, JcBDA, new QStandardItem(QStringLiteral("Summen")));
    model->setItem(0, JcBTE, new QStandardItem(footerText_));
    for (int i = 0; i < int(std::size(kSumColumns)); ++i) {
        // The sums pair with kSumColumns by position: entry 0 is gross, 1 net, 2 tax, 3 income and
        // 4 expense. Changing that order means changing AccountFooter too.
        auto* item = new QStandardItem(Sum(footerSums_[i]));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        model->setItem(0, kSumColumns[i], item);
    }
}

// Called when ViewJournal found no rows. It reports this, then lifts the condition and returns to
// the entry row.
void TFmBuch::ShowEmptyView() {
    accountView_ = false;
    GrJournal->hide();
    ui::ShowInfoBox(QStringLiteral("Keine Daten vorhanden"), QStringLiteral("Ansicht"));
    // The condition is lifted before the records are counted; otherwise the count would still be
    // that of the empty view and the grid would stay hidden.
    journal_->SetFilterSql({});
    journal_->SetIndexField({});
    GrJournal->setVisible(journal_->RecordCount() > 0);
    ReloadJournal(true);
    EnableEntry(true);
    FocusInput(lastInputControl_ ? lastInputControl_ : EdKNR, false);
}

// Narrows the bookings table to the condition, in the order of the CHRON index, and tells whether
// rows are left. The condition stays set even when none are, so the caller has to lift it, as
// ShowEmptyView and BackToJournal do.
bool TFmBuch::ViewJournal(const QString& condition) {
    // While a filter result is set, the model would go on showing it instead of the narrowed
    // table.
    if (filterResult_)
        CloseFilter();
    journal_->SetFilterSql(condition);
    journal_->SetIndexField(QStringLiteral("CHRON"));
    journalModel_->Reload();
    return journal_->RecordCount() > 0;
}

void TFmBuch::AccountView() {
    if (!journal_)
        return;
    // the account as typed, also before the field is left
    const QString knr = KnrFromText(EdKNR->text());
    if (knr.isEmpty()) {
        FocusInput(lastInputControl_ ? lastInputControl_ : EdKNR, false);
        return;
    }
    if (!ViewJournal(QStringLiteral("(knr = %1)").arg(SqlQuote(knr)))) {
        ShowEmptyView();
        return;
    }
    accountView_ = true;
    viewKnr_ = knr;
    AcFilter->setEnabled(false);
    // Fills footerText_ with the account's name, which the caption on the next line needs.
    AccountFooter();
    SetPageCaption(QStringLiteral("Ansicht Konto [%1 %2]").arg(knr.trimmed(), footerText_));
    PnKontoInfo->hide();
    const bool fm1 = setup_.mand && setup_.mand->FM1;
    // The invoice date is shown only for a client with FM1 whose entry row has "2" in BEA.
    ShowGrossColumns(GrJournal, fm1 && entry_.row.BEA.trimmed() == "2", IsNoTaxVatCode(entry_.VatCode), 190);
    ShowFooter(true);
    FocusFirstRow(GrJournal);
    UpdateStatus();
}

void TFmBuch::AccountFooter() {
    db::Table konto(sys::FindPathNoCase(setup_.files.konto));
    konto.Open(db::OpenMode::Shared, true);
    if (!konto.Locate(QStringLiteral("KNR"), viewKnr_)) {
        footerText_.clear();
        return;
    }
    footerText_ = konto.AsString(QStringLiteral("KBE")).trimmed();
    // The sums are the totals kept in the account's record, not an addition of the rows shown.
    footerSums_[0] = konto.AsMoney(QStringLiteral("KBR"));
    footerSums_[1] = konto.AsMoney(QStringLiteral("KNE"));
    footerSums_[2] = konto.AsMoney(QStringLiteral("KST"));
    // Income and expense are hidden in the account view, so their sums are set to zero.
    footerSums_[3] = footerSums_[4] = Money();
}

// Recalculates the running balances of the shown booking type from its opening balance ASA_A.
// Without AART there are none to keep and nothing is done.
void TFmBuch::RecalcViewBalances() {
    TBelegRec beleg;
    LoadBelegRec(setup_.files.beleg, viewBba_, beleg);
    if (!beleg.AART)
        return;
    RecalcBelegRunningBalance(setup_.files, viewBba_, true, beleg.ASA_A);
    // The table is refreshed before the model reloads, so that the model's emptied cache fills
    // with the new balances.
    journal_->Refresh();
    journalModel_->Reload();
}

// Brings the open view up to date after the bookings changed, each kind in its own way: balances
// recalculated, rows added up, or totals read again from the account.
void TFmBuch::RefreshView() {
    if (!journal_ || filterResult_)
        return; // a filter result is found and summed again with the journal
    if (belegView_) {
        RecalcViewBalances();
    } else if (accountView_) {
        // The goods view also sets accountView_; an empty viewKnr_ tells it from an account's
        // view.
        if (viewKnr_.isEmpty())
            SumShownRows(); // the goods view sums its rows
        else
            AccountFooter();
        RefreshFooter();
    }
}

void TFmBuch::BelegView() {
    if (!journal_)
        return;
    const QString code = entry_.row.BBA.trimmed();
    // Rows with neither income nor expense are left out, as they do not move the balance.
    if (!ViewJournal(QStringLiteral("(bba = %1) and ((bbr_h1 <> 0) or (bbr_h2 <> 0))").arg(SqlQuote(code)))) {
        // The journal is restored before the message, which lifts the condition that matched
        // nothing.
        BackToJournal();
        ui::ShowErrorBox(QStringLiteral("Keine Daten vorhanden"));
        return;
    }
    belegView_ = true;
    // Must be set before RecalcViewBalances, which reads the booking type from here and not from
    // the entry row.
    viewBba_ = code;
    AcFilter->setEnabled(false);
    SetPageCaption(QStringLiteral("Ansicht Belegkreis"));
    for (int c : {JcBBR, JcBNE, JcPROZ, JcBSZ, JcBST, JcUID})
        GrJournal->setColumnHidden(c, true);
    TBelegRec beleg;
    LoadBelegRec(setup_.files.beleg, code, beleg);
    // Only a booking type with AART has a running balance; for others the balance column stays
    // hidden.
    if (beleg.AART) {
        RecalcViewBalances();
        GrJournal->setColumnHidden(JcBSA, false);
        // Measured for the first heading line, so that a narrow balance column does not cut it
        // off.
        const int headWidth =
            GrJournal->horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Saldo zum 1.1.")) +
            16;
        GrJournal->setColumnWidth(JcBSA, std::max(GrJournal->columnWidth(JcBSA), headWidth));
        GrJournal->horizontalHeader()->setFixedHeight(kBalanceHeadingHeight + 4);
        // The second line carries the opening balance from which the column's running values
        // start. BackToJournal gives the column its own heading again.
        journalModel_->SetHeading(JcBSA, QStringLiteral("Saldo zum 1.1.\n") +
                                             txt::Format("%10.2n", {beleg.ASA_A.ToVariant()}));
    }
    GrJournal->show();
    GrJournal->setEnabled(true);
    FocusFirstRow(GrJournal);
    // Entry stays off in this view until BackToJournal turns it on.
    EnableEntry(false);
    UpdateStatus();
}

void TFmBuch::WarenView() {
    if (!journal_ || !(setup_.mand && setup_.mand->FM1))
        return;
    // Takes rows with an invoice date after 01.01.1900 and leaves out those marked 98 or higher,
    // which the journal paints grey as reversals.
    if (!ViewJournal(QStringLiteral("(bbd > '01.01.1900') AND (bm1 < 98)"))) {
        ShowEmptyView();
        return;
    }
    accountView_ = true;
    // An empty account number marks the goods view for RefreshView, which then adds up the rows
    // instead of looking for an account.
    viewKnr_.clear();
    AcWarenView->setEnabled(false);
    AcFilter->setEnabled(false);
    SetPageCaption(QStringLiteral("Wareneingangsbuch"));
    ShowGrossColumns(GrJournal, true, IsNoTaxVatCode(entry_.VatCode), 173);
    // Adds up what the model shows, so it has to follow ViewJournal, which loads the rows.
    SumShownRows();
    ShowFooter(true);
    FocusFirstRow(GrJournal);
    UpdateStatus();
}

std::unique_ptr<TFilterResult> TFmBuch::FindFilterRows(const QString& file, const QString& columns,
                                                       const QString& condition) {
    QStringList sumFields;
    // The fields are passed in the order of kSumColumns, so Sums()[i] of the result belongs to
    // footerSums_[i].
    for (const int c : kSumColumns)
        sumFields << QString::fromLatin1(JournalColumnAt(c).field);
    return std::make_unique<TFilterResult>(file, columns, condition, sumFields);
}

void TFmBuch::SumShownRows() {
    // each row's value in 1/10000, as the footer's sums
    for (Money& m : footerSums_)
        m = Money();
    // A filter result brings its own sums, which spares reading all its rows through the model.
    if (filterResult_) {
        for (size_t i = 0; i < std::size(kSumColumns); ++i)
            footerSums_[i] = filterResult_->Sums()[i];
        return;
    }
    // Rows form the outer loop so that the five fields of a row come from one read. Every value
    // becomes Money before it is added, so binary remainders do not build up over many rows.
    for (int r = 0; r < journalModel_->rowCount(); ++r)
        for (int i = 0; i < int(std::size(kSumColumns)); ++i)
            footerSums_[i] += Money::FromDouble(
                journalModel_->FieldValue(r, QString::fromLatin1(JournalColumnAt(kSumColumns[i]).field))
                    .toDouble());
    footerText_.clear();
}

void TFmBuch::FilterCommand() {
    if (!journal_)
        return;
    // The last search is kept in the shared record if there is one, otherwise in the form's own,
    // and fills the dialog the next time.
    TFindRec& last = setup_.lastFind ? *setup_.lastFind : ownFind_;
    TFilterSetup fs;
    fs.clientText = setup_.clientLabel;
    fs.buchFile = sys::FindPathNoCase(setup_.files.buch);
    fs.belegFile = sys::FindPathNoCase(setup_.files.beleg);
    fs.fnr = setup_.mand ? setup_.mand->FNR : QString();
    fs.year = setup_.files.year;
    // A missing limit, given as 0, falls back to the current year, so with neither limit set the
    // range is that one year.
    fs.minYear = setup_.minYear ? setup_.minYear : setup_.files.year;
    fs.maxYear = setup_.maxYear ? setup_.maxYear : setup_.files.year;
    fs.yearFirst = setup_.files.firstDay;
    fs.yearLast = setup_.files.lastDay;
    fs.showHints = setup_.showHints;
    fs.lastFind = &last;
    TFmFilter dialog(fs, this);
    if (dialog.exec() != QDialog::Accepted) {
        EnableEntry(true);
        FocusInput(lastInputControl_ ? lastInputControl_ : EdKNR, false);
        return;
    }
    // Saved before the search runs, so the input is kept even when no booking matches.
    last = dialog.Input();
    last.FilterSet = true;
    const QString condition = dialog.SqlText();
    const QString tmp = AllYearsFile(QFileInfo(fs.buchFile).path());
    // Without an all-years file the current year is searched, even if all years were chosen.
    if (dialog.AllYears() && QFileInfo::exists(tmp)) {
        AllYearsFilter(condition);
    } else if (CurrentYearFilter(condition)) {
        // Set after the filter is open, because opening one may close the previous filter and that
        // clears the tool tip.
        GrJournal->setToolTip(dialog.HintText());
    }
}

// Searches the file and, if bookings match, makes them the model's source. It returns false for an
// empty condition or no match. A filter already open is closed before the search, so after no
// match the unfiltered table is shown.
bool TFmBuch::OpenFilter(const QString& file, const QString& columns, const QString& condition) {
    if (condition.isEmpty())
        return false;
    ui::WaitCursor wait;
    if (filterResult_)
        CloseFilter();
    auto result = FindFilterRows(file, columns, condition);
    if (result->IsEmpty())
        return false;
    // The form takes ownership before the model gets the plain pointer; the result must stay alive
    // as long as the model shows it.
    filterResult_ = std::move(result);
    filterSql_ = condition;
    filterFile_ = file;
    filterColumns_ = columns;
    journalModel_->ShowFilter(filterResult_.get());
    SumShownRows();
    FocusFirstRow(GrJournal);
    // Comes after FocusFirstRow, whose row change may write the record number into the same label.
    LbStatus2->setText(txt::Format("%.0n Buchung(en)", {double(filterResult_->RowCount())}));
    return true;
}

bool TFmBuch::CurrentYearFilter(const QString& condition) {
    if (!OpenFilter(sys::FindPathNoCase(setup_.files.buch), QString::fromLatin1(kCurrentYearColumns),
                    condition))
        return false;
    ShowFooter(true);
    SetPageCaption(QStringLiteral("Ansicht Journal gefiltert"));
    // Printing takes the place of the filter command while the filter is open; CloseFilter swaps
    // them back.
    AcPrint->setVisible(true);
    AcFilter->setVisible(false);
    return true;
}

bool TFmBuch::AllYearsFilter(const QString& condition) {
    const QString tmp = AllYearsFile(QFileInfo(sys::FindPathNoCase(setup_.files.buch)).path());
    if (!OpenFilter(tmp, QString::fromLatin1(kAllYearsColumns), condition))
        return false;
    // From here on JournalRowCommands refuses every row, as they may belong to other years. No
    // footer is shown for this filter.
    allYearsView_ = true;
    SetPageCaption(QStringLiteral("Ansicht Journal alle Jahre gefiltert"));
    AcPrint->setVisible(false);
    for (QAction* a : {AcFilter, AcKorr, AcStorno})
        a->setVisible(false);
    return true;
}

void TFmBuch::CloseFilter() {
    // The model must let go of the result before it is destroyed on the next line; the other way
    // round it would hold a dangling pointer.
    journalModel_->ShowFilter(nullptr);
    filterResult_.reset();
    GrJournal->setToolTip({});
    GrFooter->hide();
    AcFilter->setEnabled(true);
    for (QAction* a : {AcKorr, AcStorno, AcFilter})
        a->setVisible(true);
    AcPrint->setVisible(false);
    allYearsView_ = false;
    filterSql_.clear();
}

// The common way back from any view or filter to the full journal and the entry row. What a view
// hides, renames or disables has to be undone here.
void TFmBuch::BackToJournal() {
    if (!journal_)
        return;
    if (filterResult_)
        CloseFilter();
    AcFilter->setEnabled(journal_->RecordCount() > 0);
    // off the grid, so that the entry row takes the focus below and the grid's commands go off with it
    if (QWidget* back = TbTools->widgetForAction(AcBack); back && back->isVisible() && back->isEnabled())
        back->setFocus();
    GrFooter->hide();
    PnKontoInfo->show();
    SetPageCaption(QStringLiteral("Journal"));
    GrJournal->horizontalHeader()->setFixedHeight(kHeadingHeight + 4);
    journalModel_->SetHeading(JcBSA, {});
    for (int c : {JcBBD, JcBBR, JcUID, JcBSA})
        GrJournal->setColumnHidden(c, true);
    // Relies on the order of JournalColumn: from BBR_H2 to BST lie the six columns that the views
    // hide, all of them shown in the plain journal.
    for (int c = JcBBR_H2; c <= JcBST; ++c)
        GrJournal->setColumnHidden(c, false);
    // The condition and index are lifted before ReloadJournal, so that it finds the whole year in
    // the table's own order.
    journal_->SetFilterSql({});
    journal_->SetIndexField({});
    accountView_ = false;
    belegView_ = false;
    LbStatus2->clear();
    ReloadJournal(true);
    EnableEntry(true);
    FocusInput(lastInputControl_ ? lastInputControl_ : EdKNR, false);
}

// Handles the grid's own keys and returns true when a key is used up; other keys get false and are
// left to the caller.
bool TFmBuch::GridKey(QKeyEvent* k) {
    const int rows = journalModel_ ? journalModel_->rowCount() : 0;
    switch (k->key()) {
    case Qt::Key_Escape:
        BackToJournal();
        return true;
    case Qt::Key_End:
        // End goes to the last row in the same column, where a table view by itself would move
        // along the row. With Ctrl it is used up without moving.
        if (!(k->modifiers() & Qt::ControlModifier) && rows > 0) {
            GrJournal->setCurrentIndex(journalModel_->index(rows - 1, GrJournal->currentIndex().column()));
            GrJournal->scrollToBottom();
        }
        return true;
    case Qt::Key_Home:
        if (rows > 0) {
            GrJournal->setCurrentIndex(journalModel_->index(0, GrJournal->currentIndex().column()));
            GrJournal->scrollToTop();
        }
        return true;
    default:
        return false;
    }
}
