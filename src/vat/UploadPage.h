#pragma once

#include "core/dialogs/MessageBoxes.h" // ShowingErrors
#include "core/model/MandRec.h"
#include "vat/UvaUpload.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;

// What the VAT return dialog and the recapitulative statement dialog need of the current choice.
struct TUvaAcrChoice {
    TMandRec mand;             // the current client's row
    int year = 0;              // fiscal year
    int bilMon = 1;            // first month of the fiscal year
    QString pathMand;          // folder of the year's tables, with trailing "/"
    QString buchTable;         // bare file name of the bookings table
    QString clientYear;        // client name with year, for the top panel
    QString datIniFile;        // the client settings file
    QString finanzOnlineDir;   // default folder of the upload files
    QString formFolder;        // folder of the official form PDFs and the form data file
    QStringList readerFolders; // candidate folders of the PDF reader, in order
    QString onlineStartPage;   // address of the online service's start page
    QString authorityAddress;  // the authority's postal address on the forms from 2021
    // Stores the client flags FM6, FM9 and FM7 in the client row and reloads it.
    std::function<void(bool fm6, bool fm9, bool fm7)> saveFlags;
    // Opens the client editor (mode 2: tax number, mode 3: bank) and answers the reloaded row.
    std::function<std::optional<TMandRec>(int mode)> editClient;
};

// The standard identification: the tax office number padded with "0" to 2 and the tax number without "/"
// padded to 7. Raises "Keine oder ungültige Finanzamt-Nummer" for an invalid office number.
QString StandardKennung(const TMandRec& mand);
// The folder of the upload files: the client settings file's "Path_XML" when the client keeps it (FM6),
// else the program's folder for them; the client folder when that does not exist. Ends with "/".
QString UploadFolder(bool fm6, const QString& datIniFile, const QString& finanzOnlineDir,
                     const QString& clientFolder);
// Stores the advisor code in "ZARN.INI" only when it is a valid tax number (else empty), and "ckbKenn" in
// the client settings file only when it is on and the code valid.
void SaveAdvisorCode(const QString& code, bool kennOn, const QString& datIniFile);

// The page "FinanzOnline" both dialogs share: the identifications, the path of the upload file and the
// buttons that write it and start the online service. The owner connects BnFile, BnInternet and BnParser.
class TUploadPage : public QWidget {
    Q_OBJECT
public:
    // pathCaption names the path field ("Pfad und Datei für die Internet-UVA").
    TUploadPage(const QString& pathCaption, QWidget* parent = nullptr);

    // Fills the identifications, the flags and the advisor code from the settings; answers the folder of
    // the upload files. Raises "Keine oder ungültige Finanzamt-Nummer".
    QString Load(const TUvaAcrChoice& choice);
    // Stores the advisor code and ckbKenn.
    void SaveAdvisor(const QString& datIniFile) const;
    bool UseAdvisorCode() const;
    QString AdvisorCode() const;
    // Who sends which months of the choice's year, to the path given, with the identification chosen here.
    UploadInput Input(const TUvaAcrChoice& choice, int fromMonth, int toMonth, const QString& path) const;
    // Starts the online service in the browser, an address as the one argument.
    void StartOnline(const QString& startPage) const;
    // After a file is written: its path goes to the clipboard, and the online service starts when asked.
    void AfterWritten(const QString& path, const QString& startPage) const;
    // Enables BnInternet and BnParser when the upload file exists.
    void ShowFileState(const QString& path);
    // Asked by the folder button: the chosen folder (with "/") goes to the owner, who answers the new path.
    std::function<QString(const QString& folder)> onFolderChosen;
    QString folder; // the folder the chooser starts in
    // A double click on the path field, as a click on BnParser.
    std::function<void()> onOpenFile;

    QLineEdit* edtKenn0 = nullptr;
    QLineEdit* edtKenn1 = nullptr;
    QCheckBox* ckbKenn = nullptr;
    QCheckBox* ckbFM6 = nullptr;
    QLineEdit* EdPathXML = nullptr;
    QPushButton* BnPath = nullptr;
    QPushButton* BnParser = nullptr;
    QPushButton* BnFile = nullptr;
    QCheckBox* ckbInternet = nullptr;
    QPushButton* BnInternet = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Sets the period frame to the choice's year, bookings table and fiscal start; monthly when the client
// files monthly ("SOLL_IST" "0"), else quarterly.
class TFrMONTH;
void SetUpPeriodFrame(TFrMONTH& frame, const TUvaAcrChoice& choice);

// The VAT dialogs' common behaviour: Enter moves to the next control (Alt+Enter to the previous one), and
// the settings are written once when the dialog closes.
class TUploadDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    virtual void SaveSettings() = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;
};
