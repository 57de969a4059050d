#pragma once

#include "reports/AswOptions.h"
#include "reports/AswPages.h"
#include "reports/rbReportForm.h"

#include <QDialog>
#include <QStringList>
#include <QTabWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QVBoxLayout;
class TFrBELEG;
class TFrBTN5;
class TFrMONTH;
class TFrYEAR9;
class TSpinDblEdit;

// A titled group of radio buttons, one chosen.
class TAswRadioGroup : public QWidget {
    Q_OBJECT
public:
    TAswRadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const { return int(buttons_.size()); }
    QRadioButton* Item(int index) const { return buttons_.at(size_t(index)); }
    void RemoveLast();
    // Lays `edit` on the caption of item `index`: over the blanks that follow `after` in the caption (the
    // room the caption leaves for it), or after the caption's end when `after` is empty.
    void PlaceOnCaption(int index, QWidget* edit, const QString& after = {});
    std::function<void()> OnClick;

private:
    QGroupBox* box_;
    std::vector<QRadioButton*> buttons_;
};

// The dialog's pages, each tab at the index of its page. A hidden page that no shown page follows leaves
// the tab bar: a hidden last tab keeps the bar's scroll arrows from reaching the tabs before it.
class TAswPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TAswPageControl(QWidget* parent) : QTabWidget(parent) {}
    void AddPage(QWidget* page, const QString& caption);
    void SetPageVisible(int page, bool visible);
    bool IsPageVisible(int page) const;

private:
    struct Page {
        QWidget* widget;
        QString caption;
        bool visible;
    };
    std::vector<Page> pages_;
};

// What the evaluation dialog needs of the main window's current choice.
struct TAswChoice {
    QString fnr;                // the selected client's number
    QString fullMand;           // number and name as the header shows them
    QString pathMand;           // the client's data folder
    QString datIniFile;         // the client's settings file
    int actYear = 0;            // the selected fiscal year
    int bilMon = 1;             // BILAN_MON of the client's row
    bool clientsByName = false; // the client chooser lists by name
    // Whether the main window offers a menu command; the optional pages follow it. Unset: all are offered.
    std::function<bool(const QString& action)> offers;
};

// The evaluation dialog ("Auswertungen"): chooses the year, the period and the options of one of fifteen
// reports and prints, previews or exports it. Report forms read its choices as a TAswOptions.
class TFmAswAZU : public QDialog {
    Q_OBJECT
public:
    explicit TFmAswAZU(TAswChoice choice, QWidget* parent = nullptr);
    ~TFmAswAZU() override;

    int ShowTag = 0;
    int SelYear = 0;
    int PrevYear = 0;
    QString YearCurrency;
    int BuchCount = 0;
    int GliedCount = 0;
    bool BelegWithSaldo = false;
    QStringList FirmLines;

    // Showing and the first activation: client and year, settings, the page of ShowTag.
    void Init();
    // The year chooser's change (also Page Up and Page Down).
    void YearChange();
    // Output buttons, hints, export name and period choices of the active page.
    void PageChange();
    // The period radios' enabled states and the controls that go with them.
    void UpdatePeriodControls();
    // The choices as the report forms read them.
    TAswOptions Options() const;
    TPeriodKind Period() const;
    // The output procedure for the active page; errors propagate.
    void PrintReport(TReportDevice device);
    // The VAT page's check before printing: false when the user declines the form-code 071 question.
    bool CheckVatBeforePrint();
    // Writes the options to the settings files and the client row (also done on closing).
    void SaveSettings();
    void LoadSettings();
    void SelectYearStep(bool newer);

    // Page 4: the account edits by the choice of RgKonto.
    void KontoChoiceChange();
    // Page 5: the prepayment box, shown from 2002, open for a whole past year.
    void UpdateUStVZ();
    // Page 7: balance flag, opening balance and the option boxes of the chosen booking type.
    void BelegChange();
    // Receipts less payments of the chosen balance-keeping type before the period's first month.
    Money GetBelegSaldoBefore();
    // Leaving the opening balance of a period from January stores it as the type's ASA_A.
    void StoreOpeningBalance();

    // Opens the pick list of accounts or groups below an account or group edit and puts the pick into it;
    // false when nothing was picked.
    bool PickFor(QSpinBox* edit);

    int LastBookedMonth() const { return maxMon_; }
    const TPeriodChoices& Choices() const { return choices_; }

    // --- controls ---
    QLabel* PnFNr = nullptr;
    TFrYEAR9* FrYEAR1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLabel* PnBuch = nullptr;
    QRadioButton *RbAllYear = nullptr, *RbMinMax = nullptr, *RbSinMon = nullptr, *RbSinQua = nullptr,
                 *RbDatum = nullptr;
    QSpinBox *EdMinMon = nullptr, *EdMaxMon = nullptr;
    TFrMONTH *FrMonth = nullptr, *FrQuart = nullptr;
    QDateEdit *edVON = nullptr, *edBIS = nullptr;
    TAswPageControl* PageControl = nullptr;
    TFrBTN5* FrBTN5 = nullptr;
    QLabel* PnVergl = nullptr;
    // page 0
    QCheckBox *ckbEingJour = nullptr, *ckbSumm = nullptr, *ckbWithBMO = nullptr;
    TFrBELEG* FrBELEG1 = nullptr;
    // page 1
    QCheckBox *ckbBttoAZU = nullptr, *ckbWithKNR = nullptr, *ckbVorSpal = nullptr, *ckbWithDeck = nullptr,
              *ckbEuroAZU = nullptr, *ckbWithGNR = nullptr;
    QSpinBox *EdMinGNR = nullptr, *EdMaxGNR = nullptr;
    TAswRadioGroup* RgEinAus = nullptr;
    QLabel* LbBELEG2 = nullptr; // the label of FrBELEG2: "OHNE den Belegkreis" while a type is chosen
    TFrBELEG* FrBELEG2 = nullptr;
    // page 2, 3
    QCheckBox *ckbBttoKKZ = nullptr, *ckbBttoVOR = nullptr, *ckbEuroVor = nullptr;
    QSpinBox *EdKzMinGNR = nullptr, *EdKzMaxGNR = nullptr;
    QLineEdit* edZusatz = nullptr;
    // page 4
    TAswRadioGroup* RgKonto = nullptr;
    QSpinBox *EdMinKNR = nullptr, *EdMaxKNR = nullptr, *EdSinKNR = nullptr;
    QComboBox* cbxArt = nullptr;
    QCheckBox* cbxSingle = nullptr;
    // page 5
    TAswRadioGroup* RgSOLL_IST = nullptr;
    QCheckBox *ckbNotKZ021 = nullptr, *ckbWithBEA6 = nullptr, *ckbKZ016 = nullptr;
    QGroupBox* PnUStVZ = nullptr;
    TSpinDblEdit* EdUStVZ = nullptr;
    QPushButton* BnUStVZ = nullptr;
    // page 7
    TFrBELEG* FrBELEG0 = nullptr;
    TSpinDblEdit* edtASA_H = nullptr;
    QLabel* LbSaldo = nullptr;
    QCheckBox *ckbWithBelSum = nullptr, *ckbWithSum = nullptr;
    // page 6
    QCheckBox *ckbGrupSal = nullptr, *ckbWith0Saldo = nullptr, *ckbEuroSal = nullptr;
    TAswRadioGroup* RgKtoArt = nullptr;
    // page 8
    QSpinBox *EdMinWKNR = nullptr, *EdMaxWKNR = nullptr, *EdWBNum = nullptr;
    // page 10
    TAswRadioGroup* rgZM = nullptr;
    QCheckBox* ckbZMGroup = nullptr;
    // page 11, 12, 13
    TAswRadioGroup* rgManList = nullptr;
    QLabel *PnMand = nullptr, *PnKonto = nullptr, *PnGlied = nullptr;
    TAswRadioGroup* rgKtoSort = nullptr;

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Stored {
        QString suffix;   // "_" + control name
        bool programFile; // "ZARN.INI", else the client settings file
        QVariant defaultValue;
        std::function<QVariant()> get;
        std::function<void(const QVariant&)> set;
    };
    void BuildControls();
    void BuildHeader(QVBoxLayout* top);
    void BuildPeriodPanel(QVBoxLayout* top);
    void BuildJournalAndStatementPages();
    void BuildAccountPage();
    void BuildVatPage();
    void BuildListPages();
    void ConnectPageEdits();
    QWidget* AddPage(int index);
    void BuildStored();
    void ReadCounts();
    void SetPeriod(TPeriodKind kind);
    TPeriodRuleInput RuleInput() const;
    void Run(const std::function<void()>& action);
    void SaveClientRow();

    bool Offers(const char* action) const;

    TAswChoice choice_;
    QString datIniFile_;
    TReportAppearance appearance_;
    bool ustVonBis_ = false;
    int maxMon_ = 12;
    int maxGnr_ = 0;
    int accountCount_ = 0;
    bool userGroups_ = false;
    bool zmQuarter_ = true;
    QString pathMand_;
    TPeriodChoices choices_;
    std::vector<Stored> stored_;
    std::vector<QWidget*> pages_;
    std::vector<QSpinBox*> pickEdits_;
};

// Opens the dialog on the page of a menu Tag and runs it modally. Tests may replace how it is run.
using AswDialogRunner = std::function<void(TFmAswAZU& dialog)>;
AswDialogRunner SetAswDialogRunner(AswDialogRunner runner);
void ShowAswDialog(QWidget* parent, TAswChoice choice, int tag);
