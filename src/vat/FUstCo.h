#pragma once

#include "vat/UstCodes.h"

#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;
class TSpinDblEdit;

// The editor of the VAT code table: the rates of VAT codes 1 to 7 and beverage-tax codes 1 to 6. It
// creates the table when it is missing; without a table only "Abbruch" remains.
class TFUstCo : public QDialog {
    Q_OBJECT
public:
    explicit TFUstCo(QWidget* parent = nullptr);
    ~TFUstCo() override;

    // The table's full path in the data folder.
    QString TableFile() const { return file_; }
    bool TableExists() const;
    // The rates the edits hold.
    TUStCodeRates EditedRates() const;
    // Writes the edits' rates into the table and reloads the tax context.
    void SaveUStCodes();
    // True when an edit holds another rate than it was loaded with.
    bool IsRateModified() const;

    QLabel* PnTop = nullptr;
    QStatusBar* StBar = nullptr;
    QTabWidget* PgCtrl = nullptr;
    QWidget* tsUst = nullptr;
    QWidget* tsGetr = nullptr;
    std::array<TSpinDblEdit*, 9> EdUSt{}; // EdUSt0 .. EdUSt8
    std::array<TSpinDblEdit*, 7> EdGet{}; // EdGet0 .. EdGet6
    QPushButton* BnOK = nullptr;
    QPushButton* BnClose = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TSpinDblEdit* MakeRateEdit(const QString& name, QWidget* page);
    void LoadRates();
    // Saves and answers true; a database error shows in the error box and answers false.
    bool TrySave();

    QString file_;         // AZUSTZ.DBF of the data folder
    TUStCodeRates loaded_; // the rates as loaded into the edits
};

// Shows the editor modally.
void ShowUstCo();
