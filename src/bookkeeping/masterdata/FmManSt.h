#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class TClrDBEdit;
class TDBBtnEdit;
class TDBCheckBox;
class TDBRadioGroup;
class TDBSpinDblEdit;
class TFrMANDAds;
namespace db {
class Table;
}
namespace ui {
class FieldBinding;
}

// What the client master editor needs of the main window's current choice.
struct TManStContext {
    QString pathDat;     // data folder with trailing '/'
    QString currentFNr;  // the current client; empty without one
    bool byName = false; // the client chooser is ordered by name
    QString orderHint;   // the chooser's hint, naming the order
    // After an edited row of the current client was posted: its number and name.
    std::function<void(const QString& fnr, const QString& firma)> afterEditPost;
};

// The client master editor: a new client (mode 0, which also creates the client's folder and first year),
// the current client's row (mode 1, with a navigator over all clients), or its "&Zusatz" (2) or
// "Zusatz-&Daten" (3) page on their own.
class TFmManSt : public QDialog {
    Q_OBJECT
public:
    TFmManSt(int mode, TManStContext context, QWidget* parent = nullptr);
    ~TFmManSt() override;

    // The steps of showing: opens the client master table and starts the row of the mode. Raises when
    // the table cannot be opened.
    void Prepare();

    int Mode() const { return mode_; }
    // The number of the row posted when the form closed with OK; empty otherwise.
    const QString& ResultFNr() const { return resultFNr_; }
    db::Table& TbY() const { return *tbY_; }

    // The checks of the client number field: a number other than "001".."999" and, for a new row, a number
    // that another row holds raise their messages.
    void ValidateFNr() const;
    // OK: enabled for a three-character number other than "000" and a non-empty name.
    void AcMaOkUpdate();
    // The navigator's moves in mode 1: 0 first, 1 prior, 2 next, 3 last.
    void Navigate(int move);

    QLabel* PnTop = nullptr;
    QLabel* LbFNR = nullptr;
    TDBBtnEdit* EdFNR = nullptr;
    QLabel* LbLAST_YEAR = nullptr;
    QComboBox* CbLAST_YEAR = nullptr;
    QTabWidget* PgCtrl = nullptr;
    QWidget* tsGrund = nullptr;
    QWidget* tsZusatz = nullptr;
    QWidget* tsDaten = nullptr;
    TClrDBEdit *EdFIRMA = nullptr, *EdFIRMA_2 = nullptr, *EdFIRMA_3 = nullptr;
    TClrDBEdit *EdSTRASSE = nullptr, *EdPLZ = nullptr, *EdORT = nullptr;
    TDBRadioGroup *RgSOLL_IST = nullptr, *RgEIN_UEB = nullptr, *RgCURR = nullptr, *RgBRU_NET = nullptr;
    TDBCheckBox* ckbM_GAST = nullptr;
    QLabel *LbBED_PROZ = nullptr, *LbKUM_PROZ = nullptr;
    TDBSpinDblEdit *EdBED_PROZ = nullptr, *EdKUM_PROZ = nullptr;
    TClrDBEdit* EdFI_NR = nullptr;
    QComboBox* ckbFI_NR = nullptr;
    QPushButton* BtnIBAN = nullptr;
    QLineEdit* EdIBAN = nullptr;
    TClrDBEdit *EdSTNR = nullptr, *EdREF = nullptr, *EdUID_NR = nullptr;
    TDBCheckBox *ckbFM3 = nullptr, *ckbM_KONTO = nullptr, *ckbFM1 = nullptr, *ckbFM2 = nullptr,
                *ckbFM0 = nullptr, *ckbFM5 = nullptr;
    TClrDBEdit *EdE_IBAN = nullptr, *EdE_BIC = nullptr, *EdE_BEZEICH = nullptr;
    TClrDBEdit *EdF_IBAN = nullptr, *EdF_BIC = nullptr, *EdF_BEZEICH = nullptr;
    TClrDBEdit *EdTELEFON = nullptr, *EdFAX = nullptr, *EdEMAIL = nullptr;
    QWidget* DBNav = nullptr;
    std::vector<QToolButton*> NavButtons; // first, prior, next, last
    QAction* AcMaOk = nullptr;
    QPushButton* BnOK = nullptr;
    QPushButton* BnCls = nullptr;
    QStatusBar* StBar = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void done(int r) override;

private:
    void BuildForm();
    // The parts of the form, top to bottom, in the order their controls are made: the focus chain follows
    // that order.
    QHBoxLayout* BuildHeader();
    void BuildPages();
    void BuildGrundPage();  // "&Grunddaten"
    void BuildZusatzPage(); // "&Zusatz"
    void BuildDatenPage();  // "Zusatz-&Daten"
    QHBoxLayout* BuildNavigatorAndButtons();
    void ConnectControls();
    // A control bound to the field of the client row, its binding kept with the others.
    TClrDBEdit* AddEdit(QWidget* page, const QString& field, const QString& hint = {});
    // `name` is the control's prefix ("Rg", "ckb") and its field.
    TDBRadioGroup* AddRadio(QWidget* page, const QString& name, const QString& title,
                            const QStringList& captions, const QStringList& values);
    TDBCheckBox* AddCheck(QWidget* page, const QString& name, const QString& text);
    TDBSpinDblEdit* AddPercent(QWidget* page, const QString& field);
    void FillTaxOffices();
    void InsertNewClient();
    void EditRow();
    void UpdateHeader();
    void RgEIN_UEBChange();
    void ckbM_GASTClick();
    void ShowTaxOffice();
    void PgCtrlChange();
    void FocusFirst();
    // Writes what the controls hold into the record; false after showing the error.
    bool WriteControls();
    // The close step of OK; true when the form may close.
    bool PostOk();
    void BeforePost();
    void AfterPost(bool wasInsert);
    void OfferChartCopy();

    int mode_;
    TManStContext context_;
    QString resultFNr_;
    double bedProz_ = -1;                     // remembered service percentage; -1: none
    bool firstEdit_ = true;                   // the first edit of this showing is still to come
    bool posting_ = false;                    // a post runs: the navigator does not move
    QStringList navFNrs_;                     // mode 1: the clients in the chooser's order
    std::unique_ptr<db::Table> tbY_;          // the client master table
    std::vector<ui::FieldBinding*> bindings_; // every bound control's binding
};

// Shows the editor modally (the data module's client table closed meanwhile) and answers the number of the
// row posted with OK, empty otherwise.
QString ShowManSt(int mode, const TManStContext& context);

// How ShowManSt shows the form; tests install one that answers instead of a person (it gets the form
// before it would show). An empty runner restores the modal showing. Answers the runner before.
using ManStDialogRunner = std::function<void(TFmManSt& form)>;
ManStDialogRunner SetManStDialogRunner(ManStDialogRunner runner);

// Lets the user choose a client other than the current one and deletes it with its folder, after its
// password (when it has one) and two questions. True when a client was deleted. A number other than
// "001".."999" is refused before anything is deleted.
bool ChooseAndDeleteMand(TFrMANDAds& chooser);
