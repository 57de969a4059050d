#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchFilter.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "core/model/FindRec.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QBoxLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QStatusBar;
class QTableView;
class QToolBar;
class TBtnEdit;
class TClrEdit;
class TFrBTN2;
class TFrYEAR;
class TJournalModel;
class TSpinDblEdit;
class TY;
struct TMandRec;
namespace db {
class Connection;
class Query;
class Table;
} // namespace db

// What the booking form works on: the year's tables, the current client and the tax context.
struct TBuchFormSetup {
    TYearFiles files;
    QString prevBelegFile;    // the previous year's booking types (for the opening balance)
    QString clientLabel;      // the client's number and name
    QString fnr;              // the client's number
    QString dataFolder;       // the data folder (where the sibling depreciation program's folder is found)
    QString currency;         // of the year
    TMandRec* mand = nullptr; // the current client row; the tab-stop option goes into it
    QString mandFile;         // the client master table; empty: the option is kept in memory only
    const TY* tax = nullptr;
    bool showHints = true;
    // The journal filter: the client's years for the search in all of them, and the tax context's
    // records of the last filter (the form keeps its own without them).
    int minYear = 0, maxYear = 0;
    TFindRec* lastFind = nullptr;
    TFilter* lastFilter = nullptr;
    QString fullClient; // the main window's full client text, for the printed filter
    // "Drucken" of the filtered journal: previews the bookings under the filter. The printout belongs to
    // the reports, which the caller hands in; without it the command is off.
    std::function<void(const QString& buchFile, int year, const QString& clientCaption, const TFilter& filter,
                       QWidget* parent)>
        printFilter;
};

// The booking form: the year's journal above, the entry panel of one booking below. A new booking is
// entered in the entry model, posted by the poster and shown at once in the journal; a journal row can be
// put into correction and posted back over itself.
class TFmBuch : public QDialog {
    Q_OBJECT
public:
    explicit TFmBuch(TBuchFormSetup setup, QWidget* parent = nullptr);
    ~TFmBuch() override;

    // All tables opened; false after a refusal (already reported).
    bool TablesOpened() const { return tablesOpened_; }

    const TBuchEntry& Entry() const { return entry_; }
    bool InCorrection() const { return entry_.mode == TBuchEntry::Mode::Edit; }
    TJournalModel* Journal() const { return journalModel_; }

    // The commands, also for the menu and the keys.
    void PostBooking();
    void StartCorrection();
    // Puts the journal table on the booking the grid shows in `row`; false for a row of another year.
    bool SeekJournalRow(int row);
    // "Storno": asks and reverses the journal's current booking (a split with its group).
    void ReverseCurrent();
    void CancelEntry();
    QString StatusText(int panel) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildControls();
    // The parts of the form, top to bottom and left to right, in the order their controls are made: the
    // focus chain follows that order.
    void BuildToolbar(QBoxLayout* root);
    void BuildJournal(QBoxLayout* root);
    void BuildEntryPanel(QBoxLayout* root);
    void BuildBelegGroup();    // " B&elegkreis "
    void BuildKontoGroup();    // " &Konto "
    void BuildBelegDatGroup(); // " Beleg "
    void BuildBuchungGroup();  // " Buchung "
    void BuildStatusBar(QBoxLayout* root);
    void ChainEntryControls();
    void ConnectEntryFields();
    void BuildActions();
    bool OpenTables();
    void CloseTables();
    void UpdateStatus();
    void EnableEntry(bool on);
    void FocusInput(QWidget* control, bool next);
    void ApplyTabStopOption();
    void ToggleTabStopOption();
    void ShowDirection(const QString& bmm);
    void ShowAccountInfo(bool on);

    void NewEntryRow();
    // The entry model into the controls; the field being typed in keeps its text unless `all`.
    void ShowEntry(bool all = false);
    void ShowBelegType(); // the booking type's name, balance and currency
    // The open amount of a split in place of the booking type's name and balance.
    void ShowSplitPanel();
    // "Splittbuchung abbrechen": deletes the open rows of the split being entered.
    void CancelSplitEntry();
    void UpdateOkEnabled();
    // The journal shown again; `reread` lists the table's rows anew first (changes since it was read).
    void ReloadJournal(bool toLast, bool reread = true);
    void LoadLookups();
    // Where the journal's column order and widths are kept between sessions; empty without a folder.
    static QString GridLayoutFile();

    // Field events.
    // False when the account typed was not taken (the field keeps the focus).
    bool AccountTyped(const QString& text, bool leaving);
    void AccountList(bool kindLetters);
    // The chart of accounts editor from the account field; a created account becomes the entry's account.
    void NewAccount();
    void StepAccount(int direction);
    void BelegTypeChosen(int index);
    // Row `row` of the booking-type choice: its code, name and balance.
    void SetBelegItem(int row, const QString& code, const QString& name, Money balance);
    void FitBelegList(); // after its items changed
    void AmountEdited(QWidget* field);
    void LeaveField(QWidget* field);
    void TextList(TClrEdit* field, bool secondLine, bool previousYear);
    void CustomerTakeOver(QWidget* field, bool bySecondLine);
    void OpenSaldo();
    // "Belegkreis importieren", "Belegkreis exportieren", "Import OBV-Betrag".
    void ImportCommand();
    void ExportCommand();
    void DepreciationCommand();

    // Views and the journal filter (FmBuchViews.cpp).
    void BuildViewControls(QBoxLayout* root);
    void SetupJournalColumns();
    void SetPageCaption(const QString& text);
    // The journal table filtered and in CHRON order for a view; false when that leaves no row.
    bool ViewJournal(const QString& condition);
    void AccountView();
    void BelegView();
    void WarenView();
    void FilterCommand();
    // "Drucken": the filtered journal as the grid shows it, in the preview; the focus goes back to the grid.
    void PrintFilter();
    bool CurrentYearFilter(const QString& condition);
    bool AllYearsFilter(const QString& condition);
    bool OpenFilter(const QString& file, const QString& columns, const QString& condition);
    // The filter result of `condition` over `file` with the footer's sums.
    static std::unique_ptr<TFilterResult> FindFilterRows(const QString& file, const QString& columns,
                                                         const QString& condition);
    void CloseFilter();
    void BackToJournal();
    void ShowFooter(bool on);
    void SumShownRows(); // the footer's sums over the rows the journal shows
    void RefreshFooter();
    void FollowFooterColumns();
    void ShowEmptyView();
    // The footer of the account view: the name and totals of its account.
    void AccountFooter();
    // The running balances of the booking-type view's type (when it keeps a balance), and the rows again.
    void RecalcViewBalances();
    // After a reversal or a correction: the view's running balances and footer follow what was written.
    void RefreshView();
    bool GridKey(QKeyEvent* k);
    // The per-row panel ("Datensatz-Nr."), correction, reversal and the filter command while the grid has
    // the focus.
    void FollowJournalRow(int row);
    // Whether the journal's row `row` may be corrected and reversed.
    struct RowCommands {
        bool correction = false;
        bool reversal = false;
    };
    RowCommands JournalRowCommands(int row) const;

    bool IsFocused(const QWidget* w) const;
    bool KeyInAccount(QKeyEvent* k);
    bool KeyInNumber(QKeyEvent* k);
    bool KeyInDate(QKeyEvent* k);
    bool KeyInText(TClrEdit* field, QKeyEvent* k);
    // Whether a key with Ctrl is the shortcut of one of the form's enabled commands.
    bool IsCommandKey(const QKeyEvent* k) const;

    TBuchFormSetup setup_;
    TBuchEntry entry_;
    TEntryDefaults defaults_;
    std::unique_ptr<db::Table> journal_;
    TJournalModel* journalModel_ = nullptr;
    QStringList belegCodes_;
    QHash<QString, QString> accountNames_;
    bool tablesOpened_ = false;
    bool syncing_ = false;
    bool closing_ = false;
    QWidget* lastInputControl_ = nullptr;
    QString lastCorrectedKnr_;
    qint32 splitGroup_ = 0; // REC of the split being entered
    QString filterCondition_;
    std::unique_ptr<TFilterResult> filterResult_; // the filter result shown
    bool accountView_ = false;
    bool belegView_ = false;
    bool allYearsView_ = false;
    QString viewKnr_; // the account of the account view; empty in the goods view
    QString viewBba_; // the booking type of the booking-type view
    QString footerText_;
    Money footerSums_[5]; // BBR, BNE, BST, BBR_H1, BBR_H2
    TFindRec ownFind_;
    TFilter ownFilter_;
    QString filterSql_;     // the condition of the filter result shown
    QString filterFile_;    // its table
    QString filterColumns_; // its columns
    QString openNote_;

public:
    // Components, by the names the tests and the layout code use.
    QToolBar* TbTools = nullptr;
    QLabel* PnKontoInfo = nullptr;
    QLabel* PnKorr = nullptr;
    QStackedWidget* PcJournal = nullptr;
    QTableView* GrJournal = nullptr;
    QLabel* PnNoBookings = nullptr;
    QLabel* LbPage = nullptr;       // the journal page's caption ("Journal", "Ansicht Konto [...]")
    QTableView* GrFooter = nullptr; // the sums below the journal in the account, goods and filter views

    QGroupBox *GbBeleg = nullptr, *GbKonto = nullptr, *GbBelegDat = nullptr, *GbBuchung = nullptr;
    QComboBox* CbBBA = nullptr;
    QLabel* LbABE = nullptr;
    QLabel* PnSplit = nullptr;
    QLineEdit* EdSaldo = nullptr;
    QLabel* LbSaldo = nullptr;

    TBtnEdit* EdKNR = nullptr; // its button opens the account list
    QLabel* LbKBE = nullptr;
    QLabel* LbKSumCap = nullptr;
    QLabel* LbKSum = nullptr;
    QLabel* LbKMS = nullptr;
    QLabel* LbBSZ = nullptr;
    QComboBox* CbBSZ = nullptr;

    QDateEdit* EdBDA = nullptr;
    QLabel* LbWeekday = nullptr;
    QLabel* LbBBN = nullptr;
    TClrEdit* EdBBN = nullptr;
    QCheckBox* CkbACO = nullptr;
    QLabel* LbBBD = nullptr;
    QDateEdit* EdBBD = nullptr;

    QLabel* LbBMO = nullptr;
    QSpinBox* EdBMO = nullptr;
    QLabel* LbBMM = nullptr;
    QComboBox* CbBMM = nullptr;
    QLabel *LbPROZ = nullptr, *LbBNE = nullptr, *LbBST = nullptr, *LbBBR = nullptr, *LbBST_1 = nullptr,
           *LbUID = nullptr;
    TSpinDblEdit *EdPROZ = nullptr, *EdBNE = nullptr, *EdBST = nullptr, *EdBBR = nullptr, *EdBST_1 = nullptr;
    TClrEdit* EdUID = nullptr;
    TClrEdit* EdBTE = nullptr;
    TClrEdit* EdBTE_2 = nullptr;
    QLabel* PnEIN = nullptr;
    QLabel* PnAUS = nullptr;
    TFrBTN2* FrBTN = nullptr;
    QStatusBar* SbStatus = nullptr;
    QLabel *LbStatus1 = nullptr, *LbStatus2 = nullptr, *LbStatus3 = nullptr;

    QAction *AcOK = nullptr, *AcCancel = nullptr, *AcClose = nullptr, *AcJournal = nullptr,
            *AcKontoView = nullptr, *AcBelegView = nullptr, *AcWarenView = nullptr, *AcFilter = nullptr,
            *AcPrint = nullptr, *AcKorr = nullptr, *AcStorno = nullptr, *AcBack = nullptr,
            *AcBetragUeb = nullptr, *AcVorBetrag = nullptr, *AcVorText = nullptr, *AcNewKonto = nullptr,
            *AcSplitCancel = nullptr, *AcImport = nullptr, *AcExport = nullptr, *AcOBV = nullptr,
            *AcSaldo = nullptr, *AcTabStop = nullptr;
};

// The tables and fiscal year of the year chosen in a year frame.
TYearFiles YearFilesOf(const TFrYEAR& yearFrame);
// Opens the booking form of the client and year chosen in the main window's year frame, modally; the
// form is not shown when its tables cannot be opened (reported to the user). `fullClient` is the main
// window's client text, which the printed filter shows; `printFilter` prints it (TBuchFormSetup).
void ShowBuch(QWidget* parent, TFrYEAR& yearFrame, const QString& fullClient = {},
              decltype(TBuchFormSetup::printFilter) printFilter = {});
// The same on a prepared setup (tools and tests).
void ShowBuch(QWidget* parent, const TBuchFormSetup& setup);
