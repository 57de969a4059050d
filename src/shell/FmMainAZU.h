#pragma once

#include "reports/FmAswAZU.h"
#include "shell/MainMenuState.h"

#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TFrMANDAds;
class TFrYEAR;
class TFormPosition;

// The main window: holds the current choice of the whole program (client in FrMAND, fiscal year in
// FrYEAR0), asks a client's password when the client becomes current, keeps the menu items and actions in
// the state the choice allows and starts every command. Other forms read the current choice here.
class TFmMainAZU : public QMainWindow {
    Q_OBJECT
public:
    explicit TFmMainAZU(QWidget* parent = nullptr);
    ~TFmMainAZU() override;

    // --- the current choice ---
    QString FNr() const;          // the selected client's number, empty without one
    int ActYear() const;          // the selected fiscal year, 0 without one
    int BilMon() const;           // BILAN_MON of the current client's row; 1 when empty
    QString DatIniFile() const;   // the selected client's settings file
    QString FullMandYear() const; // " <client item>  [<year>]"
    TFrMANDAds* FrMAND() const { return frMAND_; }
    TFrYEAR* FrYEAR0() const { return frYEAR0_; }
    // Whether the current client may be worked on (no password, or the right one given).
    bool Unlocked() const { return unlocked_; }

    // --- state ---
    void RefreshMenus();
    void FillMandList();
    void FillYearList(int defYear);
    void LoadOptions();
    void FormActivate();
    // The step keys and Ctrl+X; true when the key was consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void CbMandChange();
    void CbYearsChange();
    void TimerTimer();
    void StBarDblClick();
    // What the window saves when it closes.
    void FormHide();

    // True when the calling command may go on. After a program update (SysRec.NewVersion) asks whether to run
    // the general reorganisation now: Yes runs it and answers true, No answers false.
    bool NewVersionGuard();
    // Where the guard's question stands: 20 pixels right of the window's left edge, 30 below its tool bar.
    QPoint GuardQuestionPos() const;

    // What the guard runs on Yes; without one the command "Generalreorganisation...".
    void SetGeneralReorganisation(std::function<void()> run) { generalReorganisation_ = std::move(run); }
    // The client-master search ("Stammdatei &suchen..."): answers the chosen data folder, empty when
    // cancelled. Without one the search dialog for the client master table asks.
    void SetDataFolderSearch(std::function<QString()> search) { dataFolderSearch_ = std::move(search); }

    // Items of the menus and actions by object name; nullptr for an unknown name.
    QAction* Action(const QString& name) const;
    // The current choice as the evaluation dialog takes it.
    TAswChoice AswChoice() const;
    QMenu* Menu(const QString& name) const;
    QToolBar* ToolBar() const { return toolBar_; }
    QLabel* StatusPanel(int index) const;
    QTimer* ClockTimer() const { return timer_; }

    // --- the commands (one each; the text of the item in the comment) ---
    void AcBuchExecute();         // "Buchungserfassung..." (F5)
    void M_StornoDelClick();      // "Stornobuchungen &löschen..."
    void M_GenReorgClick();       // "Generalreorganisation..."
    void M_StammSuchenClick();    // "Stammdatei &suchen..."
    void AcPfadStammExecute();    // "Pfad für Stammdatei..."
    void M_EinstellungenClick();  // "Einstellungen..."
    void ShowAuswertung(int tag); // the report items of "&Auswertungen" and the master prints
    void M_ZahlscheinClick();     // "USt-Z&ahlschein..."
    void M_UvaClick(bool online); // "Voranmeldung Acrobat...", "Voranmeldung FinanzOnline..."
    void M_ZmOnlineClick();       // "Z&M FinanzOnline..."
    void M_AsciiClick();          // "&Export in ASCII-Datei (für Finanz-Prüfung)..."
    void AcKontoExecute();        // "&Kontenstamm neu/bearbeiten..." (F6)
    void M_BelegClick();          // "&Belegkreis neu/bearbeiten..."
    void M_GliedClick();          // "&Gliederung neu/bearbeiten..."
    void AcMandEditExecute();     // "Mandant &BEARBEITEN..."
    void AcMandNewExecute();      // "Mandant &NEU anlegen..."
    void AcSortExecute();         // "nach Namen S&ortieren..."
    void M_PasswSetClick();       // "&Passwort vergeben/ändern..."
    void
    SafeClick(int tag); // "Sichern..." 409, "&Sichern Daten %d..." 702, "Sichern &Daten %d bis %d..." 703
    void RestClick(int tag); // "&Rücksichern..." 410, "Rücksichern Daten %d..." 705, "... aller Jahre..." 706
    void AcMandMoveExecute();         // "Mandant &VERSCHIEBEN..."
    void AcMandDelExecute();          // "Mandant &LÖSCHEN..."
    void AcMandInfoExecute();         // "Mandanten &Info..." (F10)
    void M_MandUpdateClick();         // "Mandanten &aktualisieren..."
    void M_MandAppendClick();         // "Mandanten einfügen..."
    void M_PasswEnterClick();         // "Passwort eingeben..."
    void M_ReorgClick();              // "Reorganisation für %d..."
    void M_ReorgAllClick();           // "R&eorganisation alle Jahre..."
    void M_NewYearClick();            // "Jahresübertrag nach %d..."
    void M_PrevYearClick();           // "Vorjahr erstellen..."
    void M_BelegNumClick();           // "Belegnummer neu..."
    void M_DelOldestClick();          // "Ältestes Jahr löschen..."
    void M_DelNewestClick();          // "Neuestes Jahr löschen..."
    void M_DelBuchClick();            // "Buchungen löschen..."
    void M_KtoPlanClick();            // "&Ausdruck Einheitskontenrahmen"
    void M_AcroSearchClick();         // "Druckprogramm (Acrobat) &suchen..."
    void M_UstCodeClick();            // "&Umsatz- / Getränkesteuer-Code..."
    void M_UstCodeUpdateClick();      // "Umsatzsteuer-Code aktualisieren"
    void FormPdfClick(QAction* item); // "Formulare zum Ausfüllen" items and "Letzte Neuheiten 2025"
    void M_ResetClick();              // "Grundeinstellungen wiederherstellen" (Ctrl+Del)
    void AcHotlineExecute();          // "Hotline..." (F2)
    void UpdateClick(int tag);        // "Update 2026 suchen...", "Bestellung Update 2027..."
    void M_SysInfoClick();            // "&Systeminformation..."
    void M_SysTimeClick();            // "Systemdatum/Zeit setzen..."
    void M_ToolsTipClick();           // "Quick&infos anzeigen"
    void AcHelpdeskExecute();         // "Helpdesk..."
    void AcHelpExecute();             // "Hilfe.." (F1)
    void TbnDefaultClick();           // tool button "Löscht Fenstereinstellungen"
    void VatCodeChange();             // Ctrl+X

    // The reorganisation in mode 1 (current year), 2 (all years of the client) or 3 (all clients).
    void Reorganise(int mode, bool autoStart);

    // The reader of the official forms: the registry's "Path_Acro" when that file exists, else the first
    // candidate folder holding "AcroRd32.exe"; empty when none.
    QString FindPdfReader() const;
    const QStringList& AcroFolders() const { return acroFolders_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The client master update with what the main window does around it; the data module's question on
    // an old client master table runs it too.
    void MandUpdate();
    void FormCreate();
    void BuildMenus();
    // A menu in the bar, or in `owner`, its action named as the menu.
    QMenu* AddMenu(QMenu* owner, const char* name, const QString& title);
    void BuildSharedActions();
    void BuildBookingMenu();
    void BuildReportsMenu();
    void BuildMasterDataMenu();
    void BuildYearEndMenu();
    void BuildToolsMenu();
    void BuildHelpMenu();
    void BuildClientPopup();
    void BuildToolBar();
    void BuildClientArea();
    void BuildStatusBar();
    QAction* AddItem(QMenu* menu, const char* name, const QString& text, std::function<void()> run,
                     int tag = 0);
    void Run(const std::function<void()>& command);
    TMenuStateInput MenuStateInput() const;
    void ApplyMenuState(const TMenuState& state);
    void RequireClient() const;
    void RequireUnlocked() const;
    void RequireBookings() const;
    void SetClock(bool on);
    bool HintsShown() const;
    QString ClientItemText() const;
    void OpenDataFolder(const QString& folder);
    // Shows or hides the client and the year chooser on the tool bar.
    void ShowChoosers(bool visible);
    void AddFormItems();

    TFrMANDAds* frMAND_ = nullptr;
    TFrYEAR* frYEAR0_ = nullptr;
    QAction* frMANDItem_ = nullptr;   // the client chooser's place on the tool bar
    QAction* frYEAR0Item_ = nullptr;  // the year chooser's place on the tool bar
    TFormPosition* frmPos_ = nullptr; // position, size and maximised state between runs
    QToolBar* toolBar_ = nullptr;
    QToolButton* tbnDefault_ = nullptr;
    QWidget* clientArea_ = nullptr;
    QLabel* imLogo_ = nullptr;
    QLabel* pnYears_ = nullptr;
    QLabel* pnVersion_ = nullptr;
    QLabel* panels_[3] = {nullptr, nullptr, nullptr};
    QTimer* timer_ = nullptr;
    QMenu* mnHilfe_ = nullptr;
    QMenu* mnFormulare_ = nullptr;
    QMenu* clientPopup_ = nullptr;

    bool firstActivation_ = true;      // set at creation and by the client-master search
    bool activating_ = false;          // FormActivate runs (its dialogs may activate the window again)
    bool shownOnce_ = false;           // the window has been shown
    bool generalReorganising_ = false; // "Generalreorganisation..." runs
    bool unlocked_ = false;            // the current client may be worked on
    QString lastFNr_;                  // the last handled client number
    int lastMandIndex_ = -1;           // the client combo's index after the last year fill
    QString savedShortDate_, savedLongDate_;
    bool dateFormatsSet_ = false;
    int buildYear_ = 0;
    QStringList acroFolders_;
    std::function<void()> generalReorganisation_;
    std::function<QString()> dataFolderSearch_;
};

// The checks of a chosen client master table, in this order, the last failing one's message winning:
// the file name "EAFSTAXY.DBF", the program kind in the folder's name, the file's existence. Empty when
// all pass.
QString CheckMasterFilePath(const QString& file);

// The build date the window shows and records at exit.
inline constexpr char kBuildDate[] = "31. Juli 2026";
