#pragma once

#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class TBtnEdit;

// The output frame of the evaluation dialog: preview, print, PDF export with its target path, close. The
// check box switches between printing and the PDF export; the report output asks GetDeviceType which
// button was pressed.
class TFrBTN5 : public QFrame {
    Q_OBJECT
public:
    explicit TFrBTN5(QWidget* parent = nullptr);

    // The bare file name of the export; the folder comes from the path edit.
    QString ExportName;

    // "Screen", "Printer" or "PDF" by the button that has the focus; empty otherwise.
    QString GetDeviceType() const;
    // The folder of the current path with trailing separator; the program drive when it does not exist.
    QString GetExportDir() const;
    // The path becomes the current folder and ExportName with the extension ".PDF".
    void SetPDFFileName();
    // The check box was clicked: swaps printing and export.
    void ckbPDFClick();
    // The path edit's button: chooses the export folder, keeping the file name.
    void EdPathFileBtnClick();

    // Asks for a folder (caption, preselected folder); empty when none was chosen. Tests replace it.
    std::function<QString(const QString& caption, const QString& folder)> ChooseFolder;

    QPushButton* BnPrev() const { return bnPrev_; }
    QPushButton* BnPrnt() const { return bnPrnt_; }
    QPushButton* BnExport() const { return bnExport_; }
    QCheckBox* CkbPDF() const { return ckbPDF_; }
    QPushButton* BnCls() const { return bnCls_; }
    QLabel* LbEdit() const { return lbEdit_; }
    TBtnEdit* EdPathFile() const { return edPathFile_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceControls();

    QPushButton* bnPrev_;
    QPushButton* bnPrnt_;
    QPushButton* bnExport_;
    QCheckBox* ckbPDF_;
    QPushButton* bnCls_;
    QLabel* lbEdit_;
    TBtnEdit* edPathFile_;
};
