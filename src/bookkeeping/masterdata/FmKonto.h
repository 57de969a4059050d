#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/masterdata/FmListEditor.h"
#include "bookkeeping/masterdata/KontoRules.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QToolButton;
class TFrYEAR;
class TY;

// What the chart of accounts editor works on: the year's accounts, groups and bookings and the client's
// options that decide which rows the input shows.
struct TKontoSetup : TListEditorSetup {
    QString gliedFile;                // the groups, for the group list
    QString buchFile;                 // the bookings, whose account numbers follow a renamed account
    int year = 0;                     // fiscal year (the input-tax kind shows before 2014)
    bool fromBooking = false;         // the booking form asks for a new account
    bool userGroups = false;          // the groups table holds user groups
    bool beverageTax = false;         // the client's M_GAST
    bool formCodes = false;           // the client's FM3: income-tax form codes
    bool goodsReceipt = false;        // the client's FM1: tab stop on the invoice date
    double servicePercent = 0;        // the client's BED_PROZ
    bool incomeStatement = true;      // the client's EIN_UEB is "E" (form E 1a, else E 1b)
    const TY* tax = nullptr;          // the VAT code texts
    std::function<void()> editGroups; // opens the groups editor
};

// The chart of accounts editor: the accounts of a client year with their kind, from which the letter,
// group, tax kind, VAT code, form code and beverage-tax category follow. An account with bookings keeps its
// kind and cannot be deleted; a new number is carried into its bookings.
class TFmKonto : public TFmListEditor {
    Q_OBJECT
public:
    explicit TFmKonto(TKontoSetup setup, QWidget* parent = nullptr);

    // The number of the account created last in this showing (for the booking form); empty when none.
    const QString& CreatedKonto() const { return created_; }
    // Sets every account's proposal amount to 0 after the question.
    void ClearProposals();

    QComboBox* CbKEA = nullptr;
    QLineEdit* edtKNR = nullptr;
    QLineEdit* edtKBE = nullptr;
    QLabel* LbKMS = nullptr;
    QComboBox* cbKMS_E = nullptr;
    QComboBox* cbKMS_A = nullptr;
    QLabel* LbGNR = nullptr;
    QComboBox* CbGNR = nullptr;
    QLabel* PnGBE = nullptr;
    QLabel* PnGART = nullptr;
    QToolButton* BnGlied = nullptr;
    QLabel* LbKKZ = nullptr;
    QComboBox* CbKKZ = nullptr;
    QGroupBox* GbKM1 = nullptr;
    QComboBox* CbKM1 = nullptr;
    QCheckBox* ckbKKU = nullptr;
    QGroupBox* GbSteuer = nullptr;
    QComboBox* cbKSZ = nullptr;
    QCheckBox* ckbKL1 = nullptr;
    QCheckBox* ckbKL2 = nullptr;
    QCheckBox* ckbKL3 = nullptr;
    QComboBox* cbKVS = nullptr;
    QAction* AcVorBetrag = nullptr;

protected:
    QString KeyField() const override { return QStringLiteral("KNR"); }
    QString PlaceholderKey() const override { return QStringLiteral("xxxx"); }
    QString DependentFile() const override { return setup_.buchFile; }
    QLineEdit* KeyInput() override { return edtKNR; }
    // The typed number as stored, after the range and duplicate checks; empty for an empty input.
    QString CheckedKey() override;
    void ShowRow(const db::Table& t) override;
    void WriteRow(db::Table& t) override;
    void InitNewRow(db::Table& t) override;
    bool InputComplete() const override;
    QString DeleteRefusal() override;
    QStringList DeleteNameFields() const override { return {"KNR", "KBE"}; }
    QWidget* FirstInput() override;
    void ApplyRules() override;
    void AfterPost(bool inserted, const QString& key) override;
    bool AskOnClose() override;
    void LeaveToGrid() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildInput();
    // The parts of the input, top to bottom, in the order their controls are made: the focus chain follows
    // that order.
    void BuildAccountRows(QGridLayout* grid);
    void BuildCodeRows(QGridLayout* grid);
    void BuildBeverageGroup(QGridLayout* grid); // " G&etränkesteuercode "
    void BuildTaxGroup(QGridLayout* grid);      // " &Steuerelemente "
    void ConnectInput();
    void BuildCommands();
    void LoadGroups();
    void LoadFormCodes();
    // The kind list changed: the kind table, then the group of a changed letter.
    void KindChosen();
    // The controls show the row again, keeping the number and name the user typed.
    void ShowTyped();
    // A list's choice goes into the row being edited.
    void ListChosen(QComboBox* box, const QString& field);
    TKontoKind KindFields(const db::Table& t) const;
    void PutKindFields(db::Table& t, const TKontoKind& k);
    static void Select(QComboBox* box, const QString& code);
    void Repeat(QComboBox* box, const QString& value);

    TKontoSetup setup_;
    QString lowestIncome_, lowestExpense_; // lowest user groups of each kind
    bool formCodesLoaded_ = false;
    QString created_;
    QString proposalGroup_, proposalForm_; // of the account saved last
};

// Opens the chart of accounts editor of the client and year chosen in the year frame. With an edit (from
// the booking form) a created account's number goes into it, selected.
void ShowKonto(QWidget* parent, TFrYEAR& yearFrame, const QString& clientYear, bool userGroups,
               QLineEdit* edit = nullptr);
// The same on the booking form's year tables, with the current client's options: the booking form's entry
// for a new account passes its account field.
QString ShowKonto(QWidget* parent, const TYearFiles& files, const QString& clientYear, QLineEdit* edit);
// The same on a prepared setup; answers the number of the account created, empty when none.
QString ShowKonto(QWidget* parent, const TKontoSetup& setup, QLineEdit* edit = nullptr);
