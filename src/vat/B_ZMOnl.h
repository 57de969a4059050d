#pragma once

#include "vat/B_UVAAcr.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrMONTH;

// The dialog of the recapitulative statement: writes the period's customer sums by VAT identification
// number as the upload file and starts the online service. It takes the same choice as the VAT return
// dialog; of the client flags it changes FM6 only.
class TFmZMOnline : public TUploadDialog {
    Q_OBJECT
public:
    TFmZMOnline(TUvaAcrChoice choice, QWidget* parent = nullptr);

    QString GetXmlFileName() const;
    QString XmlPath() const;

    void FrMONTH1CbZeitChange();
    bool BnFileClick(); // true when the file was written
    void EdPathXMLDblClick();
    void SaveSettings() override;

    QLabel* PnFNr = nullptr;
    QDateEdit* edDatum = nullptr;
    TFrMONTH* FrMONTH1 = nullptr;
    QButtonGroup* rgZM = nullptr;
    TUploadPage* tsOnline = nullptr; // the page "FinanzOnline"
    QCheckBox* ckbCloseWin = nullptr;
    QPushButton* BnCnl = nullptr;

private:
    TUvaAcrChoice c_;
    QString xmlFolder_;
    bool saved_ = false;
};

// Opens the dialog modally; failures while opening show in the error box.
void ShowZMOnline(const TUvaAcrChoice& choice, QWidget* parent = nullptr);
