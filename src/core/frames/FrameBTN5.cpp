/*
 * Switches a dialog's output row between printing and PDF export and keeps the export path. The
 * path edit holds folder and file name together; GetExportDir takes the folder from it, and
 * SetPDFFileName and the folder choice write both parts back. ExportName must be set before
 * SetPDFFileName is called, since the file name comes from it. The output itself is left to the
 * owner, which learns the target from GetDeviceType.
 */
#include "core/frames/FrameBTN5.h"

#include "core/controls/BtnEdit.h"
#include "core/dialogs/FolderChooser.h"
#include "core/frames/FrameButtons.h"
#include "core/model/PathRec.h"
#include "core/model/TextUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kTop = 8;
constexpr int kPathTop = 41;
} // namespace

TFrBTN5::TFrBTN5(QWidget* parent) : QFrame(parent) {
    setObjectName("FrBTN5");
    bnPrev_ = frames::MakeButton(this, "BnPrev", "&Vorschau");
    bnPrnt_ = frames::MakeButton(this, "BnPrnt", "&Druck");
    bnPrnt_->setProperty("tag", 1);
    bnExport_ = frames::MakeButton(this, "BnExport", "&Export");
    bnExport_->setProperty("tag", 1);
    bnExport_->hide();
    ckbPDF_ = new QCheckBox("Druck in PDF-Datei", this);
    ckbPDF_->setObjectName("ckbPDF");
    ckbPDF_->adjustSize();
    // The signal clicked comes from the user or click(); a plain setChecked does not switch the
    // frame.
    connect(ckbPDF_, &QCheckBox::clicked, this, [this] { ckbPDFClick(); });
    bnCls_ = frames::MakeButton(this, "BnCls", "Schließen");
    frames::MakeCancelButton(bnCls_);
    frames::MakeCloseButton(bnCls_);
    lbEdit_ = new QLabel("Exportieren nach ", this);
    lbEdit_->setObjectName("LbEdit");
    lbEdit_->adjustSize();
    lbEdit_->setEnabled(false);
    edPathFile_ = new TBtnEdit(this);
    edPathFile_->setObjectName("EdPathFile");
    // Typing is off, so the text changes just through SetPDFFileName and the folder button.
    edPathFile_->setReadOnly(true);
    QFont bold = edPathFile_->font();
    bold.setBold(true);
    edPathFile_->setFont(bold);
    edPathFile_->SetStyle(TDBBtnEditStyle::stPath);
    edPathFile_->SetHintBtn("Verzeichnis auswählen");
    edPathFile_->setEnabled(false);
    connect(edPathFile_, &TBtnEdit::BtnClicked, this, [this] { EdPathFileBtnClick(); });
    lbEdit_->setBuddy(edPathFile_);
    // SelectFolder writes the choice into its argument; a cancelled dialog becomes an empty string
    // here.
    ChooseFolder = [](const QString& caption, const QString& folder) {
        QString chosen = folder;
        return SelectFolder(caption, chosen) ? chosen : QString();
    };
    resize(420, 72);
    PlaceControls();
}

QString TFrBTN5::GetDeviceType() const {
    // Depends on the focus at the moment of the call, so ask before anything moves it away from
    // the pressed button.
    if (bnPrev_->hasFocus())
        return "Screen";
    if (bnPrnt_->hasFocus())
        return "Printer";
    if (bnExport_->hasFocus())
        return "PDF";
    return {};
}

QString TFrBTN5::GetExportDir() const {
    const QString path = edPathFile_->text().trimmed();
    // "D:/Out/List.PDF" gives "D:/Out/".
    const QString folder = path.isEmpty() ? QString() : IncludeSlash(QFileInfo(path).path().trimmed());
    if (folder.isEmpty() || !QDir(folder).exists())
        return PathRec.ProgDrive;
    return folder;
}

void TFrBTN5::SetPDFFileName() {
    // Drops the last extension alone: "List.2.txt" becomes "List.2" and then "List.2.PDF".
    const QString base = QFileInfo(ExportName).completeBaseName();
    edPathFile_->setText(GetExportDir() + base + ".PDF");
}

void TFrBTN5::ckbPDFClick() {
    const bool pdf = ckbPDF_->isChecked();
    QFont font = edPathFile_->font();
    font.setBold(pdf);
    edPathFile_->setFont(font);
    bnExport_->setVisible(pdf);
    bnPrnt_->setVisible(!pdf);
    bnPrev_->setEnabled(!pdf);
    edPathFile_->setEnabled(pdf);
    lbEdit_->setEnabled(pdf);
    if (!pdf)
        bnPrev_->setFocus();
}

void TFrBTN5::EdPathFileBtnClick() {
    // Taken from the edit before the dialog opens, so ExportName follows the shown path even when
    // no folder is chosen.
    ExportName = QFileInfo(edPathFile_->text().trimmed()).fileName();
    const QString folder = GetExportDir();
    if (!ChooseFolder)
        return;
    const QString chosen = ChooseFolder("Wählen Sie das Exportverzeichnis\r\n" + folder, folder);
    if (chosen.trimmed().isEmpty())
        return;
    edPathFile_->setText(IncludeSlash(chosen.trimmed()) + ExportName);
    edPathFile_->setToolTip(edPathFile_->text());
}

void TFrBTN5::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    PlaceControls();
}

void TFrBTN5::PlaceControls() {
    bnPrev_->move(4, kTop);
    bnPrnt_->move(bnPrev_->x() + bnPrev_->width() + 2, kTop);
    // Shares the place of the print button; ckbPDFClick shows one of the two at a time.
    bnExport_->move(bnPrnt_->x(), kTop);
    ckbPDF_->move(bnPrnt_->x() + bnPrnt_->width() + 2, kTop + (bnPrnt_->height() - ckbPDF_->height()) / 2);
    bnCls_->move(width() - bnCls_->width() - 4, kTop);
    lbEdit_->move(8, kPathTop + (edPathFile_->height() - lbEdit_->height()) / 2);
    const int left = lbEdit_->x() + lbEdit_->width() + 2;
    edPathFile_->setGeometry(left, kPathTop, std::max(0, width() - 6 - left), edPathFile_->height());
}
