#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"
#include "vat/UploadPage.h"

#include <QDialog>
#include <optional>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TFrMONTH;

// An amount typed into a form-code edit: digits in the user's format with at most two decimals, an
// optional "-" in front and thousands separators, below 100 billion. std::nullopt for anything else.
std::optional<Money> ParseKZAmount(const QString& text);

// The dialog of the VAT advance return: computes the chosen period, shows the payable and the preview,
// writes the form data file and the upload file, and starts the PDF reader and the browser.
class TFmUVAAcr : public TUploadDialog {
    Q_OBJECT
public:
    // startPage 0: the form page, 1: the online page.
    TFmUVAAcr(TUvaAcrChoice choice, int startPage, QWidget* parent = nullptr);
    ~TFmUVAAcr() override;

    // The payable shown (negative: a credit) and the computed return.
    Money Payable() const { return payable_; }
    const TKZArray& KZ() const { return kz_; }
    QString XmlPath() const;
    QString ReaderProgram() const;

    // The handlers, public so the main window's tests and this dialog's tests can drive them.
    void PgCtrlChange();
    void Recompute();
    void EdKZChange();
    void CheckStatus();
    // true when the form data file was written; the dialog closes after the reader started when
    // ckbCloseWin is ticked.
    bool BnExecClick();
    // The search for the reader program ("&Druckprogramm", the pop-up item, Ctrl+S).
    void BnSeleClick();
    bool BnFileClick(); // true when the upload file was written
    void EdPathXMLDblClick();
    // Writes the settings and the client flags; run once when the dialog closes.
    void SaveSettings() override;

    QLabel* PnFNr = nullptr;
    TFrMONTH* FrMONTH1 = nullptr;
    QLabel* PnZahllast = nullptr;
    QLineEdit* edKZ090 = nullptr;
    QLineEdit* edKZ067 = nullptr;
    QDateEdit* edDatum = nullptr;
    QCheckBox* ckbNotKZ021 = nullptr;
    QCheckBox* ckbWithBEA6 = nullptr;
    QCheckBox* ckbKZ016 = nullptr;
    QTabWidget* PgCtrl = nullptr;
    QWidget* tsForm = nullptr;
    TUploadPage* tsOnline = nullptr; // the page "FinanzOnline"
    QWidget* tsPreview = nullptr;
    QLineEdit* EdPathAcro = nullptr;
    QLineEdit* EdPathPDF = nullptr;
    QCheckBox* ckbFM9 = nullptr;
    QLineEdit* EdBank = nullptr;
    QPlainTextEdit* MmMsg = nullptr;
    QCheckBox* ckbUStArt = nullptr;
    QCheckBox* ckbU31 = nullptr;
    QPushButton* BnExec = nullptr;
    QPushButton* BnSele = nullptr;
    QPushButton* BnStNr = nullptr;
    QPushButton* BnBank = nullptr;
    QAction* M_AcroSearch = nullptr; // pop-up item "Druckprogramm (Acrobat) suchen..." (Ctrl+S)
    QPlainTextEdit* mmUSt = nullptr;
    QCheckBox* ckbCloseWin = nullptr;
    QPushButton* BnCnl = nullptr;

private:
    void BuildForm();
    void BuildFormPage();
    void BuildOnlinePage();
    void BuildPreviewPage();
    void LoadSettings();
    void ShowPayable(Money amount);
    // The entered amounts of codes 090 and 067, or a message naming the field and nothing.
    bool EnteredAmounts(Money& kz090, Money& kz067);
    bool CheckPeriodData();
    QString XmlFileName() const;
    QString PdfName() const;

    TUvaAcrChoice c_;
    int startPage_ = 0;
    TKZArray kz_{};
    Money payable_;
    QString xmlFolder_;
    QString readerFolder_;
    QString readerFile_ = QStringLiteral("AcroRd32.exe");
    bool saved_ = false;
};

// Opens the dialog modally; failures while opening show in the error box.
void ShowUvaAcr(const TUvaAcrChoice& choice, int startPage, QWidget* parent = nullptr);
