#pragma once

#include "bookkeeping/exchange/BuchExport.h"

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class TBtnEdit;
class TFrBELEG;

// What the booking form hands to the export and import forms.
struct TExportFormSetup {
    TYearFiles files;
    QString clientFolder;   // with trailing '/'
    QString clientLabel;    // the client item's text
    QString exportFileName; // the year's export file name ("A001Y24E.DBF")
};

// The remembered export folder ("Exp_Path"): a folder that does not exist gives the documents folder.
QString ReadExportFolder();
void WriteExportFolder(const QString& folder);

// Fills a list of the export layout ("Datum", "Beleg", "KtoNr", ... and the hidden BMZ); exported rows
// are drawn in aqua.
void FillExportGrid(QTableWidget* grid, const std::vector<TBuchRec>& rows);
void SetupExportGrid(QTableWidget* grid, const QString& layoutName);

// "Buchungen exportieren": the active rows of a booking type, the exported ones in aqua, and the export
// of those not yet exported into the export file.
class TFmExport : public QDialog {
    Q_OBJECT
public:
    explicit TFmExport(TExportFormSetup setup, QWidget* parent = nullptr);
    ~TFmExport() override;

    QLabel* PnFNr = nullptr;
    TFrBELEG* FrBBA = nullptr;
    QTableWidget* grdExp = nullptr;
    QLabel *PnBeleg = nullptr, *lbExportIs = nullptr, *lbExportNon = nullptr;
    TBtnEdit* BtnEdit1 = nullptr;
    QPushButton *BnExport = nullptr, *BnCancel = nullptr;

    // The commands, also for the keys.
    void Export();
    void UnmarkCurrent();
    void ClearAllMarks();

protected:
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OpenList();
    void ShowCounts();
    QString Folder() const;

    TExportFormSetup setup_;
    QString bba_;
    std::vector<TExportRow> rows_;
    TExportCounts counts_;
};

// "Buchungen importieren": the rows of the export file and their import into the year.
class TFmImport : public QDialog {
    Q_OBJECT
public:
    explicit TFmImport(TExportFormSetup setup, QWidget* parent = nullptr);
    ~TFmImport() override;

    bool Imported() const { return imported_; }
    // The booking type of the file's first row, as it was imported.
    const QString& Bba() const { return importedBba_; }

    // Picks another export file; the default shows a file dialog. Answers the chosen path, empty for none.
    std::function<QString(const QString& startFolder, const QString& expectedName)> chooseFile;

    QLabel *PnFNr = nullptr, *PnBeleg = nullptr, *LbDate = nullptr;
    QTableWidget* grdImp = nullptr;
    TBtnEdit* BtnEdit1 = nullptr;
    QPushButton *BnImport = nullptr, *BnCancel = nullptr;

    void Import();
    void ChooseFile();

private:
    void OpenFile(const QString& path);

    TExportFormSetup setup_;
    QString path_;
    TExportFileInfo info_;
    bool imported_ = false;
    QString importedBba_;
};
