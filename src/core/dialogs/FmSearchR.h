#pragma once

#include "core/dialogs/FileSearch.h"

class QCheckBox;

// The PDF viewers of this platform the search for the print program looks for, in the order of preference:
// the desktops' own viewers, other common ones, and the desktop's opener of any file last.
const QStringList& PdfReaderPrograms();
// The reader of the maker of the official forms, for the search with "Reader-Version ab 2021 (Acrobat)".
const QStringList& AcrobatReaderPrograms();
// What a command that opens a PDF form answers when no viewer is there: the setting "Path_Acro" (its value
// `registered`, empty or naming a missing program) and the viewers the search looks for.
QString PdfReaderMissingText(const QString& registered);

// The search for the program that opens the official PDF forms: lists the viewer programs found on the
// home folder's drive ("nur Laufwerk C") or on every drive, and answers the chosen program's full path.
class TFmSearchR : public TFmSearch {
    Q_OBJECT
public:
    explicit TFmSearchR(QWidget* parent = nullptr);

    // The chosen program's full path; empty when none was chosen.
    QString Result() const { return result_; }
    // The program names searched as the check boxes stand.
    QStringList SearchNames() const override;

    QToolBar* TbOptions = nullptr;
    QCheckBox* ckbDriveC = nullptr;  // "nur Laufwerk C"
    QCheckBox* ckbAcrobat = nullptr; // "Reader-Version ab 2021 (Acrobat)"

    // "&Datei übernehmen".
    void AcTakeExecute();

protected:
    QStringList Drives() const override;
    bool ProgramsOnly() const override { return true; }
    void AfterFolder() override;
    void FindClicked(QListWidgetItem*) override {}

private:
    void ShowCaption();

    QString result_;
};

// Opens the search modally; answers the chosen program's full path, empty when none was chosen.
QString SearchPdfReader(QWidget* parent = nullptr);
