/*
 * Runs the main window of an income and expenditure accounting program: a client chooser and a
 * year chooser on the tool bar, and the menus, keys and buttons that start the dialogs for the
 * current choice. The menus are built first as named actions, which the tool bar, the pop-up and
 * the menu state then find again by name. The first activation opens the data folder and fills the
 * client list; choosing a client loads its record, asks its password, fills the years and
 * recomputes the menus. Commands run through Run, so a check that raises an AppException ends the
 * command with an error box. unlocked_, lastFNr_ and firstActivation_ carry the state between
 * these steps.
 */
#include "shell/FmMainAZU.h"

#include "bookkeeping/booking/BuchMaint.h"
#include "bookkeeping/booking/FmBuch.h"
#include "bookkeeping/exchange/FmAscii.h"
#include "bookkeeping/masterdata/FmBeleg.h"
#include "bookkeeping/masterdata/FmGlied.h"
#include "bookkeeping/masterdata/FmKonto.h"
#include "bookkeeping/masterdata/FmManSt.h"
#include "core/controls/ClrComboBox.h"
#include "core/controls/WidgetHelpers.h"
#include "core/dialogs/AboutSplash.h"
#include "core/dialogs/FmExtra.h"
#include "core/dialogs/FmPassw.h"
#include "core/dialogs/FmSearchFileY.h"
#include "core/dialogs/FmSearchR.h"
#include "core/dialogs/FmSysInfo.h"
#include "core/dialogs/FormPosition.h"
#include "core/dialogs/Help.h"
#include "core/dialogs/MessageBoxes.h"
#include "core/frames/FrameMAND.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CountTexts.h"
#include "core/model/DmAZU.h"
#include "core/model/FileUtils.h"
#include "core/model/MandInfoFile.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/VersionCheck.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/system/Clock.h"
#include "platform/system/Format.h"
#include "platform/system/Launcher.h"
#include "platform/system/PathLookup.h"
#include "platform/system/ProgramFolders.h"
#include "platform/ui/Activation.h"
#include "platform/ui/MessageService.h"
#include "reports/FmAswAZU.h"
#include "reports/rbFeldBez.h"
#include "reports/rbFilter.h"
#include "reports/rbKtoPlan.h"
#include "shell/FmInfoMan.h"
#include "vat/B_UVAAcr.h"
#include "vat/B_ZMOnl.h"
#include "vat/FUstCo.h"
#include "vat/P_Zahlsch.h"
#include "vat/X_MovUCodeAds.h"
#include "yearend/ClientInsert.h"
#include "yearend/ClientMove.h"
#include "yearend/FActY.h"
#include "yearend/FmAppend.h"
#include "yearend/FmMove.h"
#include "yearend/FmNewY.h"
#include "yearend/FmReorg.h"
#include "yearend/FmRest.h"
#include "yearend/FmSafe.h"
#include "yearend/FmUpdNum.h"
#include "yearend/FmVorY.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor kDarkBlue(21, 34, 68);
const QColor kAmber(250, 216, 68);
const QString kClockOff = QStringLiteral("Datum / Zeit     ");
const QString kHintClockOn = QStringLiteral(" mit Doppelclick Datum / Zeit ausschalten ");
const QString kHintClockOff = QStringLiteral(" mit Doppelclick Datum / Zeit einschalten ");
const QString kIni = QStringLiteral("ZARN.INI");
// Raised by the VAT return and the recapitulative statement when the chosen year is below 2006;
// 2006 itself passes. A choice without a year, which counts as 0, is refused by the same test.
const QString kTooEarly =
    QStringLiteral("Für dieses Jahr ist keine Auswertung mehr möglich.\r\n(nur ab 2006)");

// Menu texts carry '&' as the mark of the accelerator letter, which must not appear in messages:
// "&Journal..." becomes "Journal...". Every '&' goes, not only the first.
QString WithoutAmpersand(const QString& text) {
    return QString(text).remove(u'&');
}

QString RegString(const QString& name, const QString& def = {}) {
    return ReadRegValue(RegCurrentUser, GetRegKey(), name, def).toString();
}

// The client editor's view of the client chooser; an edited row renames the chooser's current item.
TManStContext ManStContextOf(TFrMANDAds& chooser) {
    TManStContext context;
    context.pathDat = DmAZU().PathDat;
    context.currentFNr = chooser.GetFNr();
    context.byName = chooser.OrdY() == QLatin1String("FIRMA");
    context.orderHint = chooser.CbMand()->toolTip().trimmed();
    // The callback holds the chooser by reference, so the context must not outlive it. Both
    // callers use the context while the window that owns the chooser is alive.
    context.afterEditPost = [&chooser](const QString& fnr, const QString& firma) {
        QComboBox* combo = chooser.CbMand();
        // Renaming the current item is not a new choice of client, so the combo's signals stay
        // blocked until the text is set.
        const QSignalBlocker quiet(combo);
        // The two-argument form of arg puts number and name in during one pass, so a '%1' inside a
        // client's name stays as it is. Number 012 and name Beispiel give " [012] Beispiel".
        combo->setItemText(combo->currentIndex(), QStringLiteral(" [%1] %2").arg(fnr, firma));
    };
    return context;
}

// The program's picture in the client area: its title in amber on the window's dark blue.
QPixmap LogoPicture() {
    QPixmap pix(460, 120);
    pix.fill(kDarkBlue);
    QPainter p(&pix);
    p.setPen(QPen(kAmber, 3));
    // The frame stands 4 pixels inside the picture because its 3 pixel pen reaches 1.5 pixels to
    // each side: the left edge covers 2.5 to 5.5, and nothing is cut off at the border.
    p.drawRoundedRect(QRectF(4, 4, 452, 112), 12, 12);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(30);
    p.setFont(font);
    // The two text boxes overlap by design of their numbers: this one spans 10 to 70 with its
    // centre at 40, the one below spans 62 to 106 with its centre at 84. Each text is centred in
    // its box, so the lines themselves stay apart.
    p.drawText(QRect(0, 10, 460, 60), Qt::AlignCenter, QStringLiteral("Einnahmen/Ausgaben"));
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 62, 460, 44), Qt::AlignCenter, QStringLiteral("Rechnung"));
    return pix;
}

} // namespace

// Returns an empty text for an acceptable file, else the message to show. The three checks all run
// and a later one overwrites an earlier one, so with several faults the last is named: a wrong
// name in a wrong folder that does not exist is reported as a file that is not there. Upper and
// lower case of the name make no difference.
QString CheckMasterFilePath(const QString& file) {
    const QFileInfo info(file);
    QString message;
    if (info.fileName().toUpper() != QLatin1String(kMandantFileName))
        message = QStringLiteral("Ungültige Datei");
    if (!info.absolutePath().toUpper().contains(GetProgramKind()))
        message = QStringLiteral("Verzeichnis '%1' fehlt").arg(GetProgramKind());
    if (!info.exists())
        message = QStringLiteral("Datei '%1' nicht vorhanden").arg(info.fileName());
    return message;
}

TFmMainAZU::TFmMainAZU(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FmMainAZU"));
    setWindowTitle(QStringLiteral("EINNAHMEN/AUSGABEN-RECHNUNG"));
    FormCreate();
    // A filter on the application sees the events of every object in the program, dialogs
    // included. That is why eventFilter compares the widget's window with this one before it acts.
    qApp->installEventFilter(this);
    // it may show before any window manager runs, as the first start's search does
    ui::TakeKeyboardWithoutWindowManager(*this);
}

TFmMainAZU::~TFmMainAZU() {
    qApp->removeEventFilter(this);
    // The year source holds functions with a plain pointer to frYEAR0_, which dies with this
    // window. It is replaced by an empty one so that the context cannot call into a deleted
    // chooser.
    if (YContextExists() && frYEAR0_)
        YContext().SetYearSource({});
    // FormHide normally gives the formats back and clears the flag. This covers a window that is
    // destroyed without that having happened, and the flag keeps the restore from running twice.
    if (dateFormatsSet_) {
        txt::UserSettings().shortDateFormat = savedShortDate_;
        txt::UserSettings().longDateFormat = savedLongDate_;
    }
}

// --- creation -------------------------------------------------------------------------------------------

void TFmMainAZU::FormCreate() {
    // Sizes designed at 96 pixels per inch.
    setMinimumSize(ScaleDpi(767), ScaleDpi(381));
    resize(ScaleDpi(960), ScaleDpi(560));
    // The date formats of the run.
    savedShortDate_ = txt::UserSettings().shortDateFormat;
    savedLongDate_ = txt::UserSettings().longDateFormat;
    // These formats are settings of the whole process, not of this window. The values of before
    // must be saved above first, because FormHide or the destructor puts them back.
    txt::UserSettings().shortDateFormat = QStringLiteral("dd.mm.yyyy");
    txt::UserSettings().longDateFormat = QStringLiteral("dddd d. mmm. yyyy");
    dateFormatsSet_ = true;
    // Takes the last four characters of the build date as the year, so the date text has to end
    // with the year. A text that is not a number there gives 0. The year is the upper end of the
    // range shown in pnYears_.
    buildYear_ = QString::fromLatin1(kBuildDate).right(4).toInt();

    // The order counts. BuildToolBar fetches actions by name that BuildMenus has to have created,
    // and the code further down uses the choosers of the tool bar, the labels of the client area
    // and the panels of the status bar.
    BuildMenus();
    BuildToolBar();
    BuildClientArea();
    BuildStatusBar();

    // Version and range of years.
    pnVersion_->setText(
        QStringLiteral("     ADS-Version %1 - %2")
            .arg(GetExeVersion(QStringLiteral("%d.%d.%d.%d")), QString::fromLatin1(kBuildDate)));
    pnYears_->setText(QStringLiteral("1990 - %1      ").arg(buildYear_));
    firstActivation_ = true;

    // The helpdesk program, when installed.
    const QString helpdesk = sys::FindPathNoCase(PathRec.ProgDir + QStringLiteral("HLPDSK3.EXE"));
    // With an empty program folder the bare file name would be looked up relative to the working
    // directory, so that case counts as not installed.
    const bool hasHelpdesk = !PathRec.ProgDir.isEmpty() && QFileInfo(helpdesk).isFile();
    Action("AcHelpdesk")->setVisible(hasHelpdesk);
    if (hasHelpdesk) {
        const QList<QAction*> items = mnHilfe_->actions();
        // Entry 3 of the help menu is the separator after "Hotline...", so the helpdesk entry
        // lands directly below the hotline. With fewer entries the null pointer makes both inserts
        // append at the end.
        QAction* before = items.size() > 3 ? items.at(3) : nullptr;
        mnHilfe_->insertAction(before, Action("AcHelpdesk"));
        mnHilfe_->insertSeparator(before);
    }
    // Status panels.
    panels_[0]->clear();
    panels_[2]->setText(kClockOff);
    statusBar()->setToolTip(kHintClockOff);

    // Window position, only with a known data folder.
    frmPos_ = AttachFormPosition(this, QStringLiteral("FrmPos"));
    frmPos_->SetActive(DmAZUExists() && !DmAZU().PathDat.isEmpty());

    // The folders where the reader of the official forms may stand.
    const QString drive =
        sys::DriveOf(PathRec.ProgramsDir.isEmpty() ? QDir::homePath() : PathRec.ProgramsDir);
    // FindPdfReader tries these folders in this order, the highest reader version first, and
    // appends the file name directly, so each entry must end with a slash.
    acroFolders_ = {drive + QStringLiteral("Program Files (x86)/Adobe/Reader 11.0/Reader/"),
                    drive + QStringLiteral("Programme/Adobe/Acrobat 10.0/Reader/"),
                    drive + QStringLiteral("Programme/Adobe/Acrobat 9.0/Reader/"),
                    drive + QStringLiteral("Programme/Adobe/Acrobat 8.0/Reader/")};

    // The year chooser shows the currency of each year, of this program's tables.
    frYEAR0_->SetWithCurrency(true);
    frYEAR0_->SetArt(u'A');
    // A client master table of an older layout: the data module's question runs the update (of this
    // window while it lives; the data module outlives it).
    if (DmAZUExists())
        DmAZU().SetMasterUpdateCommand([self = QPointer<TFmMainAZU>(this)] {
            // MandUpdate is called here without Run, so an AppException from it goes on to the
            // data module's caller and is not shown as a box by this window.
            if (self)
                self->MandUpdate();
        });
    if (YContextExists()) {
        TFrYEAR* f = frYEAR0_;
        // Hands the context four functions instead of values, so it sees the year, client and
        // paths chosen at the moment it asks. The destructor takes them back.
        YContext().SetYearSource({[f] { return f->Year(); }, [f] { return f->FNr(); },
                                  [f] { return f->PathMand(); },
                                  [f](QChar letter) {
                                      // 'R' gives the file of the booking circles and 'O' that of
                                      // the accounts; any other letter falls through to the
                                      // bookings file.
                                      return letter == u'R'   ? f->GetBelegFilePath()
                                             : letter == u'O' ? f->GetKontoFilePath()
                                                              : f->GetBuchFilePath();
                                  }});
    }
}

// Creates one command as an action. The window is its parent, so Action finds it by name even when
// no menu is given. An empty `run` leaves the action unconnected, for callers that connect it
// themselves or want no command behind it. The action is returned so that callers can go on with
// shortcuts, hints or ticks.
QAction* TFmMainAZU::AddItem(QMenu* menu, const char* name, const QString& text, std::function<void()> run,
                             int tag) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    // Tag 0 means no tag and is not stored. Reading it back still gives 0, because an invalid
    // QVariant converts to 0; FormPdfClick relies on that.
    if (tag != 0)
        action->setData(tag);
    // The connection keeps its own copy of `run`, so the caller's function object may be a
    // temporary. Errors raised in it end in Run.
    if (run)
        connect(action, &QAction::triggered, this, [this, run] { Run(run); });
    if (menu)
        menu->addAction(action);
    return action;
}

void TFmMainAZU::BuildMenus() {
    // Comes first because the other builders take these actions by name and put them into their
    // menus.
    BuildSharedActions();
    BuildBookingMenu();
    BuildReportsMenu();
    BuildMasterDataMenu();
    BuildYearEndMenu();
    BuildToolsMenu();
    BuildHelpMenu();
    BuildClientPopup();
}

// Without an owner the menu goes on the menu bar, else it becomes a submenu. Menu and menu action
// get the same name: Menu looks for a QMenu and ApplyMenuState for a QAction, so a whole menu can
// be switched off like a single item.
QMenu* TFmMainAZU::AddMenu(QMenu* owner, const char* name, const QString& title) {
    QMenu* menu = owner ? owner->addMenu(title) : menuBar()->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    menu->menuAction()->setObjectName(QLatin1String(name));
    return menu;
}

void TFmMainAZU::BuildSharedActions() {
    // Actions that also stand on the tool bar or in the client pop-up.
    QAction* acBuch =
        AddItem(nullptr, "AcBuch", QStringLiteral("Buchungserfassung..."), [this] { AcBuchExecute(); });
    // No accelerator on the tool bar: Alt+B is the menu "&Buchen"'s, and a letter shared by two makes every
    // other press do nothing; F5 opens the booking form.
    acBuch->setIconText(QStringLiteral("Buchung"));
    acBuch->setShortcut(Qt::Key_F5);
    acBuch->setToolTip(QStringLiteral(" Buchungserfassung "));
    QAction* acMandInfo =
        AddItem(nullptr, "AcMandInfo", QStringLiteral("Mandanten &Info..."), [this] { AcMandInfoExecute(); });
    acMandInfo->setShortcut(Qt::Key_F10);
    acMandInfo->setIconText(QStringLiteral("Info"));
    acMandInfo->setToolTip(QStringLiteral(" Mandanten-Info "));
    QAction* acHelp = AddItem(nullptr, "AcHelp", QStringLiteral("Hilfe.."), [this] { AcHelpExecute(); });
    acHelp->setShortcut(Qt::Key_F1);
    acHelp->setToolTip(QStringLiteral(" Hilfe... "));
    acHelp->setIconText(QStringLiteral("Hilfe"));
    // Stands in no menu yet. FormCreate puts it into the help menu when the helpdesk program is
    // found and hides it otherwise, also on the tool bar.
    AddItem(nullptr, "AcHelpdesk", QStringLiteral("Helpdesk..."), [this] { AcHelpdeskExecute(); });
    QAction* acMandEdit = AddItem(nullptr, "AcMandEdit", QStringLiteral("Mandant &BEARBEITEN..."),
                                  [this] { AcMandEditExecute(); });
    acMandEdit->setToolTip(QStringLiteral(" Mandantenstamm bearbeiten "));
    QAction* acMandNew = AddItem(nullptr, "AcMandNew", QStringLiteral("Mandant &NEU anlegen..."),
                                 [this] { AcMandNewExecute(); });
    acMandNew->setToolTip(QStringLiteral(" Mandantenstamm NEU anlegen "));
    acMandNew->setIconText(QStringLiteral("Neu"));
    QAction* acMandDel =
        AddItem(nullptr, "AcMandDel", QStringLiteral("Mandant &LÖSCHEN..."), [this] { AcMandDelExecute(); });
    acMandDel->setToolTip(QStringLiteral(" Mandant löschen "));
    QAction* acSort =
        AddItem(nullptr, "AcSort", QStringLiteral("nach Namen S&ortieren..."), [this] { AcSortExecute(); });
    // A click toggles the tick before the command runs. Setting the tick in code sends no
    // triggered signal, so neither this default nor LoadOptions starts AcSortExecute and its
    // refill of the list.
    acSort->setCheckable(true);
    acSort->setChecked(true);
    AddItem(nullptr, "AcMandMove", QStringLiteral("Mandant &VERSCHIEBEN..."),
            [this] { AcMandMoveExecute(); });
    QAction* acKonto = AddItem(nullptr, "AcKonto", QStringLiteral("&Kontenstamm neu/bearbeiten..."),
                               [this] { AcKontoExecute(); });
    acKonto->setShortcut(Qt::Key_F6);
}

void TFmMainAZU::BuildBookingMenu() {
    // "&Buchen"
    QMenu* mnBuchen = AddMenu(nullptr, "MnBuchen", QStringLiteral("&Buchen"));
    mnBuchen->addAction(Action("AcBuch"));
    AddItem(mnBuchen, "M_StornoDel", QStringLiteral("Stornobuchungen &löschen..."), [this] {
        M_StornoDelClick();
    })->setToolTip(QStringLiteral("Stornobuchungen aus Buchungsdatei entfernen"));
    mnBuchen->addSeparator();
    AddItem(mnBuchen, "M_GenReorg", QStringLiteral("Generalreorganisation..."),
            [this] { M_GenReorgClick(); });
    mnBuchen->addSeparator();
    AddItem(mnBuchen, "M_StammSuchen", QStringLiteral("Stammdatei &suchen..."),
            [this] { M_StammSuchenClick(); });
    AddItem(mnBuchen, "AcPfadStamm", QStringLiteral("Pfad für Stammdatei..."),
            [this] { AcPfadStammExecute(); });
    AddItem(mnBuchen, "M_Einstellungen", QStringLiteral("Einstellungen..."),
            [this] { M_EinstellungenClick(); });
    mnBuchen->addSeparator();
    // Closing hides the window, and hideEvent then saves options, client and version through
    // FormHide. Another way to end the program has to pass there too.
    AddItem(mnBuchen, "M_Beenden", QStringLiteral("&Programm beenden"), [this] { close(); });
}

void TFmMainAZU::BuildReportsMenu() {
    // "&Auswertungen"
    QMenu* mnAusw = AddMenu(nullptr, "MnAuswertungen", QStringLiteral("&Auswertungen"));
    // One line of the reports menu. A null name stands for a separator; the tag names the report
    // to ShowAswDialog and is also kept as the data of the action.
    struct Report {
        const char* name;
        const char* text;
        int tag;
    };
    const Report reports[] = {{"M_Journal", "&Journal...", 201},
                              {"M_Ueberschuss", "&Überschussrechnung...", 203},
                              {"M_Kennzahlen", "K&ennzahlen...", 204},
                              {"M_Vorjahr", "&Vorjahresvergleich...", 205},
                              {"M_Kontodruck", "&Kontodruck...", 206},
                              {"M_Saldenliste", "S&aldenliste...", 214},
                              {"M_ListeBeleg", "&Liste Belegkreis...", 216},
                              {"M_Wareneingang", "&Wareneingangsbuch...", 218},
                              {nullptr, nullptr, 0},
                              {"M_UVA", "&Voranmeldung USt...", 208},
                              {"M_UStJahr", "&USt-Jahreserklärung...", 209},
                              {"M_ZM", "&Zusammenfassende Meldung...", 223},
                              {"M_Getraenke", "&Getränkesteuerberechnung...", 220},
                              {"M_Kammer", "Kammerumlage...", 212},
                              {nullptr, nullptr, 0},
                              {"M_PrKonten", "&Kontenstamm...", 604},
                              {"M_PrGlied", "&Gliederung...", 605},
                              {"M_PrMand", "&Mandantenstamm...", 405}};
    for (const Report& r : reports) {
        if (!r.name) {
            mnAusw->addSeparator();
            continue;
        }
        // The tag is copied because the command runs long after this loop; a reference into the
        // local table would then be dangling.
        const int tag = r.tag;
        // The titles hold umlauts in narrow string literals, so they have to be read as UTF-8 for
        // "Überschussrechnung" to come out right.
        AddItem(
            mnAusw, r.name, QString::fromUtf8(r.text), [this, tag] { ShowAuswertung(tag); }, tag);
    }
    mnAusw->addSeparator();
    AddItem(mnAusw, "M_Zahlschein", QStringLiteral("USt-Z&ahlschein..."), [this] { M_ZahlscheinClick(); });
    AddItem(mnAusw, "M_UvaAcrobat", QStringLiteral("Voranmeldung Acrobat..."), [this] { M_UvaClick(false); });
    AddItem(mnAusw, "M_UvaOnline", QStringLiteral("Voranmeldung FinanzOnline..."),
            [this] { M_UvaClick(true); });
    AddItem(mnAusw, "M_ZmOnline", QStringLiteral("Z&M FinanzOnline..."), [this] { M_ZmOnlineClick(); });
    mnAusw->addSeparator();
    AddItem(mnAusw, "M_Ascii", QStringLiteral("&Export in ASCII-Datei (für Finanz-Prüfung)..."),
            [this] { M_AsciiClick(); });
    AddItem(mnAusw, "M_ExcelSalden", QStringLiteral("Export Excel-Saldenliste..."), {})->setVisible(false);
}

void TFmMainAZU::BuildMasterDataMenu() {
    // "&Stammdaten" with the client menu "&Mandanten"
    QMenu* mnStamm = AddMenu(nullptr, "MnStammdaten", QStringLiteral("&Stammdaten"));
    mnStamm->addAction(Action("AcKonto"));
    AddItem(mnStamm, "M_Beleg", QStringLiteral("&Belegkreis neu/bearbeiten..."), [this] { M_BelegClick(); });
    AddItem(mnStamm, "M_Glied", QStringLiteral("&Gliederung neu/bearbeiten..."), [this] { M_GliedClick(); });
    mnStamm->addSeparator();
    mnStamm->addAction(Action("AcMandInfo"));
    mnStamm->addSeparator();
    QMenu* mnMand = AddMenu(mnStamm, "MnMandanten", QStringLiteral("&Mandanten"));
    mnMand->addAction(Action("AcMandEdit"));
    mnMand->addAction(Action("AcMandNew"));
    mnMand->addAction(Action("AcMandDel"));
    mnMand->addAction(Action("AcMandMove"));
    mnMand->addAction(Action("AcSort"));
    AddItem(mnMand, "M_MandInfo", QStringLiteral("Mandanten &Info..."), [this] { AcMandInfoExecute(); });
    mnMand->addSeparator();
    AddItem(mnMand, "M_MandUpdate", QStringLiteral("Mandanten &aktualisieren..."),
            [this] { M_MandUpdateClick(); });
    AddItem(mnMand, "M_MandAppend", QStringLiteral("Mandanten einfügen..."), [this] { M_MandAppendClick(); });
    mnMand->addSeparator();
    // The tag chooses the job in SafeClick: 409 backs up the client master table, 702 from the
    // tools menu the files of the chosen year, 703 those of all years. SafeClick also looks the
    // item up by tag to take its title from there.
    AddItem(
        mnMand, "M_Safe409", QStringLiteral("Sichern..."), [this] { SafeClick(409); }, 409);
    AddItem(mnMand, "M_SafeActive", QStringLiteral("Sichern (aktiver Mandant)..."), {}, 414)
        ->setEnabled(false);
    // RestClick mirrors the backups: 410 restores the client master table, 705 the chosen year and
    // 706 all years.
    AddItem(
        mnMand, "M_Rest410", QStringLiteral("&Rücksichern..."), [this] { RestClick(410); }, 410);
    mnMand->addSeparator();
    AddItem(mnMand, "M_PasswSet", QStringLiteral("&Passwort vergeben/ändern..."),
            [this] { M_PasswSetClick(); });
    QAction* sep = mnMand->addSeparator();
    // A separator is an action as well. With a name it can be shown or hidden through
    // ApplyMenuState like an entry.
    sep->setObjectName(QStringLiteral("N_Passw"));
    AddItem(mnMand, "M_PasswEnter", QStringLiteral("Passwort eingeben..."), [this] { M_PasswEnterClick(); });
}

void TFmMainAZU::BuildYearEndMenu() {
    // "&Jahres-V"
    QMenu* mnJahr = AddMenu(nullptr, "MnJahresV", QStringLiteral("&Jahres-V"));
    AddItem(mnJahr, "M_Reorg", QStringLiteral("&Reorganisation..."), [this] { M_ReorgClick(); });
    AddItem(mnJahr, "M_ReorgAll", QStringLiteral("R&eorganisation alle Jahre..."),
            [this] { M_ReorgAllClick(); });
    mnJahr->addSeparator();
    AddItem(mnJahr, "M_NewYear", QStringLiteral("Jahresübertrag..."), [this] { M_NewYearClick(); });
    AddItem(mnJahr, "M_PrevYear", QStringLiteral("Vorjahr erstellen..."), [this] { M_PrevYearClick(); });
    AddItem(mnJahr, "M_RefZahlen", QStringLiteral("Referenzzahlen auf Folgejahr übertragen"), {})
        ->setVisible(false);
    mnJahr->addSeparator();
    AddItem(mnJahr, "M_BelegNum", QStringLiteral("Belegnummer neu..."), [this] { M_BelegNumClick(); });
    mnJahr->addSeparator();
    AddItem(mnJahr, "M_DelOldest", QStringLiteral("Ältestes Jahr löschen..."),
            [this] { M_DelOldestClick(); });
    AddItem(mnJahr, "M_DelNewest", QStringLiteral("Neuestes Jahr löschen..."),
            [this] { M_DelNewestClick(); });
    AddItem(mnJahr, "M_DelBuch", QStringLiteral("Buchungen löschen..."), [this] { M_DelBuchClick(); });
}

void TFmMainAZU::BuildToolsMenu() {
    // "&Hilfsprogramme"
    QMenu* mnHilfs = AddMenu(nullptr, "MnHilfsprogramme", QStringLiteral("&Hilfsprogramme"));
    AddItem(
        mnHilfs, "M_Safe702", QStringLiteral("&Sichern Daten..."), [this] { SafeClick(702); }, 702);
    AddItem(
        mnHilfs, "M_Safe703", QStringLiteral("Sichern &Daten aller Jahre..."), [this] { SafeClick(703); },
        703);
    mnHilfs->addSeparator();
    AddItem(
        mnHilfs, "M_Rest705", QStringLiteral("Rücksichern Daten..."), [this] { RestClick(705); }, 705);
    AddItem(
        mnHilfs, "M_Rest706", QStringLiteral("Rüc&ksichern Daten aller Jahre..."), [this] { RestClick(706); },
        706);
    mnHilfs->addSeparator();
    mnFormulare_ = AddMenu(mnHilfs, "MnFormulare", QStringLiteral("Formulare zum Ausfüllen"));
    AddFormItems();
    // The entry is connected separately because FormPdfClick needs the action itself. It has no
    // tag, so no year folder is put in front: the name leads to "Neues_AZUw_2025.PDF" directly in
    // the forms folder.
    AddItem(mnHilfs, "M_Neues_AZUw_2025", QStringLiteral("Letzte Neuheiten 2025"), {});
    connect(Action("M_Neues_AZUw_2025"), &QAction::triggered, this,
            [this] { Run([this] { FormPdfClick(Action("M_Neues_AZUw_2025")); }); });
    mnHilfs->addSeparator();
    AddItem(mnHilfs, "M_KtoPlan", QStringLiteral("&Ausdruck Einheitskontenrahmen"),
            [this] { M_KtoPlanClick(); });
    AddItem(mnHilfs, "M_AcroSearch", QStringLiteral("Druckprogramm (Acrobat) &suchen..."),
            [this] { M_AcroSearchClick(); });
    mnHilfs->addSeparator();
    AddItem(mnHilfs, "M_UstCode", QStringLiteral("&Umsatz- / Getränkesteuer-Code..."),
            [this] { M_UstCodeClick(); });
    AddItem(mnHilfs, "M_UstCodeUpdate", QStringLiteral("Umsatzsteuer-Code aktualisieren"),
            [this] { M_UstCodeUpdateClick(); });
    mnHilfs->addSeparator();
    AddItem(mnHilfs, "M_Reset", QStringLiteral("Grundeinstellungen wiederherstellen"), [this] {
        M_ResetClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    AddItem(mnHilfs, "M_Email", QStringLiteral("Dateien mit &Email versenden..."), {})->setVisible(false);
}

void TFmMainAZU::BuildHelpMenu() {
    // "&Hilfe"
    mnHilfe_ = AddMenu(nullptr, "MnHilfe", QStringLiteral("&Hilfe"));
    mnHilfe_->addAction(Action("AcHelp"));
    mnHilfe_->addAction(Action("AcMandInfo"));
    QAction* acHotline =
        AddItem(mnHilfe_, "AcHotline", QStringLiteral("Hotline..."), [this] { AcHotlineExecute(); });
    acHotline->setShortcut(Qt::Key_F2);
    // Must stay the fourth entry, index 3, because FormCreate inserts the helpdesk in front of
    // that position. An entry added above it moves the helpdesk too.
    mnHilfe_->addSeparator();
    // The tag is the year of the update; UpdateClick refuses while the current year is below it.
    AddItem(
        mnHilfe_, "M_Update2026", QStringLiteral("Update 2026 suchen..."), [this] { UpdateClick(2026); },
        2026);
    AddItem(
        mnHilfe_, "M_Update2027", QStringLiteral("Bestellung Update 2027..."), [this] { UpdateClick(2027); },
        2027);
    mnHilfe_->addSeparator();
    AddItem(mnHilfe_, "M_SysInfo", QStringLiteral("&Systeminformation..."), [this] { M_SysInfoClick(); });
    AddItem(mnHilfe_, "M_SysTime", QStringLiteral("Systemdatum/Zeit setzen..."),
            [this] { M_SysTimeClick(); });
    mnHilfe_->addSeparator();
    QAction* tips = AddItem(mnHilfe_, "M_ToolsTip", QStringLiteral("Quick&infos anzeigen"),
                            [this] { M_ToolsTipClick(); });
    tips->setCheckable(true);
    tips->setChecked(true);
}

// Holds the same action objects as the client menu and not copies, so enabling, hiding and ticking
// them shows here without further work. BuildToolBar opens it at the place of the right click.
void TFmMainAZU::BuildClientPopup() {
    // The pop-up of the client combo.
    clientPopup_ = new QMenu(this);
    clientPopup_->setObjectName(QStringLiteral("PmMand"));
    clientPopup_->addAction(Action("AcMandEdit"));
    clientPopup_->addAction(Action("AcMandNew"));
    clientPopup_->addSeparator();
    clientPopup_->addAction(Action("AcMandDel"));
    clientPopup_->addSeparator();
    clientPopup_->addAction(Action("AcSort"));
    clientPopup_->addSeparator();
    clientPopup_->addAction(Action("AcMandMove"));
    clientPopup_->addAction(Action("AcMandInfo"));
}

void TFmMainAZU::AddFormItems() {
    // Adds one form to a menu. FormPdfClick finds the file through the action alone: the object
    // name without "M_" is the file name and the tag the year folder, so both must match the files
    // on the disk.
    auto addForm = [this](QMenu* menu, const QString& name, const QString& text, int tag) {
        // The temporary byte array lives until the end of this statement, and AddItem copies the
        // name before it returns.
        QAction* item = AddItem(menu, name.toLatin1().constData(), text, {}, tag);
        connect(item, &QAction::triggered, this, [this, item] { Run([this, item] { FormPdfClick(item); }); });
    };
    // Leads to "2026/2026_U30.PDF" below the forms folder: tag 2026 is the folder, the rest of the
    // object name the file.
    addForm(mnFormulare_, QStringLiteral("M_2026_U30"), QStringLiteral("UVA (U30) ab 2026"), 2026);
    for (int year = 2025; year >= 2019; --year) {
        QMenu* menu = mnFormulare_->addMenu(QStringLiteral("für %1").arg(year));
        menu->setObjectName(QStringLiteral("MnForm%1").arg(year));
        const QString y = QString::number(year);
        // The position in this list carries meaning: entry 0 has a special case for 2019, and the
        // last entry is left out for the years before 2021. A new form belongs between the two,
        // with the counts below raised.
        const QList<std::pair<QString, QString>> items = {
            {QStringLiteral("U30"), QStringLiteral("UVA (U30) %1").arg(y)},
            {QStringLiteral("U1"), QStringLiteral("Umsatzsteuer (U1) %1").arg(y)},
            {QStringLiteral("E1"), QStringLiteral("Einkommensteuer (E1) %1").arg(y)},
            {QStringLiteral("E1a"), QStringLiteral("Beilage Einkommensteuer (E 1a - gewerblich) %1").arg(y)},
            {QStringLiteral("E1b"), QStringLiteral("Beilage Einkommensteuer (E 1b - Vermietung) %1").arg(y)},
            {QStringLiteral("E6"), QStringLiteral("Personengesellschaften / Gemeinschaften (E6) %1").arg(y)},
            {QStringLiteral("E6a"),
             QStringLiteral("Beilage Personengesellschaft (E 6a - gewerblich) %1").arg(y)},
            {QStringLiteral("E6b"),
             QStringLiteral("Beilage Personengesellschaft (E 6b - Vermietung) %1").arg(y)},
            {QStringLiteral("E6a_1"), QStringLiteral("Beilage zum Formular E 6a für das Jahr %1").arg(y)},
            {QStringLiteral("E2"),
             QStringLiteral("Ausfüllhilfe zur Einkommensteuererklärung (E 1) für %1").arg(y)}};
        // Ten forms from 2021 on, nine before: for 2019 and 2020 the guide "E2" at index 9 is not
        // offered.
        const int count = year >= 2021 ? 10 : 9;
        for (int i = 0; i < count; ++i) {
            // The 2019 form of the advance return is the file of 2018, kept in the folder of 2019.
            const QString fileYear = (year == 2019 && i == 0) ? QStringLiteral("2018") : y;
            // For 2019 the first entry becomes "M_2018_U30" with tag 2019, which FormPdfClick
            // turns into "2019/2018_U30.PDF", while its title still says 2019. The other entries
            // use the same year for folder and file.
            addForm(menu, QStringLiteral("M_%1_%2").arg(fileYear, items[i].first), items[i].second, year);
        }
    }
}

void TFmMainAZU::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Werkzeuge"));
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->addAction(Action("AcBuch"));
    toolBar_->addAction(Action("AcMandInfo"));
    toolBar_->addAction(Action("AcHelp"));
    toolBar_->addAction(Action("AcHelpdesk"));
    tbnDefault_ = new QToolButton(toolBar_);
    tbnDefault_->setObjectName(QStringLiteral("tbnDefault"));
    tbnDefault_->setText(QStringLiteral("Standard"));
    tbnDefault_->setToolTip(QStringLiteral("Löscht Fenstereinstellungen"));
    // The button is no action, so it has to go through Run itself to get its errors shown.
    connect(tbnDefault_, &QToolButton::clicked, this, [this] { Run([this] { TbnDefaultClick(); }); });
    toolBar_->addWidget(tbnDefault_)->setVisible(true);
    toolBar_->addSeparator();

    frMAND_ = new TFrMANDAds(toolBar_);
    frMAND_->setObjectName(QStringLiteral("FrMAND"));
    frMAND_->setMinimumWidth(ScaleDpi(250));
    // Yellow client names on the window's dark blue, in every state of the box and in its opened list (a
    // style sheet would leave the list's background light).
    TClrComboBox* clients = frMAND_->CbMand();
    clients->SetColor(kDarkBlue);
    clients->SetActiveColor(kDarkBlue);
    clients->SetTabStopColor(kDarkBlue);
    clients->SetDisableColor(kDarkBlue);
    SetFontColor(clients, Qt::yellow);
    frMAND_->CbMand()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(frMAND_->CbMand(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { clientPopup_->popup(frMAND_->CbMand()->mapToGlobal(pos)); });
    // A change made in the chooser goes through Run, so an error while a client is loaded appears
    // as a box. Reorganise calls CbMandChange directly instead, to receive such errors itself.
    frMAND_->SetOnChange([this](QObject*) { Run([this] { CbMandChange(); }); });
    // The tool bar returns an action for an embedded widget, and that action decides whether the
    // widget shows. It is kept for ShowChoosers.
    frMANDItem_ = toolBar_->addWidget(frMAND_);
    toolBar_->addAction(Action("AcMandNew"));
    toolBar_->addSeparator();
    frYEAR0_ = new TFrYEAR(toolBar_);
    frYEAR0_->setObjectName(QStringLiteral("FrYEAR0"));
    frYEAR0_->SetOnChange([this](QObject*) { Run([this] { CbYearsChange(); }); });
    frYEAR0Item_ = toolBar_->addWidget(frYEAR0_);
}

void TFmMainAZU::ShowChoosers(bool visible) {
    // The tool bar shows its widgets by their actions; the widgets follow at once.
    frMANDItem_->setVisible(visible);
    frYEAR0Item_->setVisible(visible);
    frMAND_->setVisible(visible);
    frYEAR0_->setVisible(visible);
}

void TFmMainAZU::BuildClientArea() {
    clientArea_ = new QWidget(this);
    clientArea_->setObjectName(QStringLiteral("PnClient"));
    // Without this the widget would not paint its own background, and the dark blue of the palette
    // set below would not appear.
    clientArea_->setAutoFillBackground(true);
    QPalette pal = clientArea_->palette();
    pal.setColor(QPalette::Window, kDarkBlue);
    pal.setColor(QPalette::WindowText, kAmber);
    clientArea_->setPalette(pal);
    auto* layout = new QVBoxLayout(clientArea_);
    layout->addStretch();
    imLogo_ = new QLabel(clientArea_);
    imLogo_->setObjectName(QStringLiteral("ImLogo"));
    imLogo_->setPixmap(LogoPicture());
    imLogo_->setAlignment(Qt::AlignCenter);
    layout->addWidget(imLogo_);
    layout->addStretch();
    auto* bottom = new QHBoxLayout;
    pnYears_ = new QLabel(clientArea_);
    pnYears_->setObjectName(QStringLiteral("pnYears"));
    // A label takes no focus by default. This one does, because FormActivate and RefreshMenus set
    // the focus here, away from the choosers.
    pnYears_->setFocusPolicy(Qt::StrongFocus);
    pnVersion_ = new QLabel(clientArea_);
    pnVersion_->setObjectName(QStringLiteral("pnVersion"));
    bottom->addWidget(pnYears_);
    bottom->addStretch();
    bottom->addWidget(pnVersion_);
    layout->addLayout(bottom);
    setCentralWidget(clientArea_);
}

void TFmMainAZU::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StBar"));
    const int widths[3] = {100, 450, 110};
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("StBarPanel%1").arg(i));
        panels_[i]->setMinimumWidth(ScaleDpi(widths[i]));
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        panels_[i]->setAlignment(i == 2 ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignCenter);
        // Only the middle panel, which shows the data folder, has a stretch factor and takes the
        // extra width; the outer two keep to their minimum and their content.
        bar->addPermanentWidget(panels_[i], i == 1 ? 1 : 0);
    }
    bar->installEventFilter(this);
    // The timer is only prepared here and does not run. SetClock starts it when the clock is
    // switched on.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TFmMainAZU::TimerTimer);
}

// --- lookup ---------------------------------------------------------------------------------------------

QAction* TFmMainAZU::Action(const QString& name) const {
    // Searches all descendants of the window by object name and returns null for an unknown name.
    // Callers with a fixed name use the result unchecked, so renaming an action means changing its
    // callers too.
    return findChild<QAction*>(name);
}

QMenu* TFmMainAZU::Menu(const QString& name) const {
    // The menu's own action has the same name; the type asked for decides which of the two is
    // found.
    return findChild<QMenu*>(name);
}

QLabel* TFmMainAZU::StatusPanel(int index) const {
    return index >= 0 && index < 3 ? panels_[index] : nullptr;
}

// --- the current choice ---------------------------------------------------------------------------------

QString TFmMainAZU::FNr() const {
    // Empty when no client is chosen; RequireClient and the menu state test for that.
    return frMAND_->GetFNr();
}

int TFmMainAZU::ActYear() const {
    // A value of 0 stands for no chosen year, which VatCodeChange tests before it changes
    // anything.
    return frYEAR0_->Year();
}

// Reads the balance month from the text field of the loaded client record. Blanks around it are
// dropped, so " 7 " gives 7. An empty field counts as month 1, and a text that is no number raises
// an error instead of being replaced by a default.
int TFmMainAZU::BilMon() const {
    const QString text = DmAZU().Mand.BILAN_MON.trimmed();
    if (text.isEmpty())
        return 1;
    bool ok = false;
    const int month = text.toInt(&ok);
    if (!ok)
        RaiseError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
    return month;
}

QString TFmMainAZU::DatIniFile() const {
    return frMAND_->GetDatIniFile();
}

QString TFmMainAZU::ClientItemText() const {
    return frMAND_->CbMand()->currentText();
}

QString TFmMainAZU::FullMandYear() const {
    // Client entry " [012] Beispiel" and year 2024 give "  [012] Beispiel  [2024]", which the
    // dialogs show as their header.
    return QStringLiteral(" %1  [%2]").arg(ClientItemText()).arg(ActYear());
}

// --- state ----------------------------------------------------------------------------------------------

void TFmMainAZU::Run(const std::function<void()>& command) {
    // The one place where errors of the commands become a box. Commands can simply raise at any
    // depth, and their scope guards have restored the state before the box opens. Only
    // AppException is caught; other exceptions pass through.
    try {
        command();
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
}

void TFmMainAZU::LoadOptions() {
    // Without stored values the list is sorted by name, hints are on and the clock is off.
    // FormHide writes the same three keys. Only the tick changes here; the order takes effect when
    // FillMandList reads it.
    Action("AcSort")->setChecked(ReadParamIni(QStringLiteral("_SortFNr"), true, kIni).toBool());
    Action("M_ToolsTip")->setChecked(ReadParamIni(QStringLiteral("_ToolTip"), true, kIni).toBool());
    SetClock(ReadParamIni(QStringLiteral("_TimeDisp"), false, kIni).toBool());
}

void TFmMainAZU::SetClock(bool on) {
    if (on) {
        timer_->start();
        // The first tick would come only after a second, so the time is written once at once.
        TimerTimer();
        statusBar()->setToolTip(kHintClockOn);
    } else {
        timer_->stop();
        panels_[2]->setText(kClockOff);
        statusBar()->setToolTip(kHintClockOff);
    }
}

void TFmMainAZU::TimerTimer() {
    panels_[2]->setText(txt::FormatDateTime(QStringLiteral("dddd d. mmm. yyyy - hh:nn:ss     "), sys::Now()));
}

void TFmMainAZU::StBarDblClick() {
    // The running timer is the only record of whether the clock is on; FormHide saves that same
    // state.
    SetClock(!timer_->isActive());
}

bool TFmMainAZU::HintsShown() const {
    return Action("M_ToolsTip")->isChecked();
}

// Does the work of the start on the first activation and afterwards only sets the focus and
// repaints. It is reached from changeEvent and, for a window that is never activated, from the
// timer in showEvent. CbMandChange clears firstActivation_ once a client is loaded, so a start
// without clients is repeated at the next activation.
void TFmMainAZU::FormActivate() {
    // Without a data module (tools, tests of single pieces) there is nothing to choose.
    if (!DmAZUExists())
        return;
    // The search and password dialogs opened here may hand the activation back to the window.
    if (activating_)
        return;
    activating_ = true;
    // Clears the flag on every way out, the early returns and raised errors included. If it stayed
    // set, no later activation would do anything.
    const ScopeGuard done([this] { activating_ = false; });
    if (firstActivation_) {
        if (frmPos_->GetIsMaxiMized())
            showMaximized();
        TDmAZU& dm = DmAZU();
        if (!dm.PathDat.isEmpty()) {
            frMAND_->SetPathDat(dm.PathDat);
        } else {
            // There is nothing to choose while the data folder is unknown, so the choosers are
            // hidden and no client can be created until the search is over.
            ShowChoosers(false);
            Action("AcMandNew")->setEnabled(false);
            M_StammSuchenClick();
            Action("M_StammSuchen")->setEnabled(true);
            // The search reports nothing back. Whether it succeeded shows only in PathDat, which
            // OpenDataFolder has filled in that case.
            const bool known = !dm.PathDat.isEmpty();
            ShowChoosers(known);
            if (!known) {
                // Without a data folder there is nothing to work on: the start ends here.
                RefreshMenus();
                ui::ShowErrorBox(QStringLiteral("Kein Pfad vorhanden"));
                close();
                return;
            }
        }
        // Empty folders are removed only when the master table really stands in the data folder,
        // so a wrong path has nothing deleted below it.
        if (QFileInfo::exists(sys::FindPathNoCase(dm.PathDat + QLatin1String(kMandantFileName)))) {
            RemoveEmptyFolders(dm.PathDat, ProgramFolders());
            panels_[1]->setText(dm.PathDat);
        }
        if (dm.GetMandCount() < 1) {
            // The empty list says that there is no client, as after the search made the folder.
            frMAND_->SetPathDat(dm.PathDat);
            if (QFileInfo::exists(sys::FindPathNoCase(dm.PathDat + QLatin1String(kMandantFileName)))) {
                frMAND_->Fill();
            } else {
                frMAND_->CbMand()->clear();
                frMAND_->CbMand()->setVisible(false);
            }
            frYEAR0_->CbYears()->clear();
            frYEAR0_->CbYears()->setVisible(false);
            RefreshMenus();
            return; // the flag stays: the next activation looks again
        }
        // Must run before the list is filled, because FillMandList takes the order from the tick
        // that this sets.
        LoadOptions();
        FillMandList();
    }
    if (pnYears_->isVisible())
        pnYears_->setFocus();
    update();
}

void TFmMainAZU::FillMandList() {
    frMAND_->SetArt(u'A');
    // The tick of AcSort decides the order, by name (FIRMA) or by number (FNR). Order, default
    // client and path all have to be set before Fill reads the list.
    frMAND_->SetOrdY(Action("AcSort")->isChecked() ? QStringLiteral("FIRMA") : QStringLiteral("FNR"));
    // The client of the last session, which FormHide stored under the same name. "0" is used when
    // nothing is stored.
    frMAND_->SetDefFNr(RegString(QStringLiteral("use_Fnr"), QStringLiteral("0")));
    frMAND_->SetPathDat(DmAZU().PathDat);
    // An error here is shown and the list is filled all the same, so an interrupted move does not
    // keep the user from the other clients.
    try {
        // a client move cut short ends under its new number first
        for (const auto& [oldFnr, newFnr] : RollForwardMoves(DmAZU().PathDat))
            ui::ShowInfoBox(
                QStringLiteral("Der Mandant %1 wurde fertig verschoben, er hat jetzt die Nummer %2.")
                    .arg(oldFnr, newFnr));
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message()); // the move stays journalled for the next look
    }
    frMAND_->Fill();
    if (frMAND_->OnChange() && frMAND_->CbMand()->count() > 0)
        CbYearsChange();
}

// Makes the chosen client the current one: record, password, balance month, years and, through
// FillYearList, the menus. It comes from the chooser's change signal and directly from Reorganise.
void TFmMainAZU::CbMandChange() {
    if (frMAND_->CbMand()->count() == 0)
        return;
    const QString number = FNr().left(3);
    // The same number again is ignored, so a refilled list does not ask the password anew.
    // firstActivation_ overrides this, for the same number in another data folder is another
    // client; Reorganise clears lastFNr_ to the same end.
    if (number == lastFNr_ && !firstActivation_)
        return;
    TDmAZU& dm = DmAZU();
    // Loads the client's record into the data module. The password and the balance month used
    // below come from there, so nothing that reads Mand may stand above this line.
    dm.SelectMand(number);
    frMAND_->SetConnectFolder(frMAND_->GetPathMand());
    // Evaluated from left to right: a client without a password is open, a general reorganisation
    // asks nothing, and only otherwise the password dialog appears. Leaving it without the right
    // password keeps the client chosen but locked.
    unlocked_ = dm.Mand.PASSW.trimmed().isEmpty() || generalReorganising_ ||
                ShowPassw(dm.PathDat, number, ClientItemText(), true);
    frYEAR0_->SetBilMon(dm.Mand.BilanMonth);
    FillYearList(0);
    // Both are set only after everything above has succeeded. If a step raises, the next call for
    // the same number is not taken for a repetition and loads the client again.
    firstActivation_ = false;
    lastFNr_ = number;
}

// Refills the year chooser for the current client. A defYear other than 0 is handed to it as the
// year to preset; 0 leaves its own setting alone.
void TFmMainAZU::FillYearList(int defYear) {
    frYEAR0_->SetPathMand(frMAND_->GetPathMand());
    frYEAR0_->SetFNr(FNr());
    if (defYear != 0) {
        frYEAR0_->SetDefYear(defYear);
        frYEAR0_->SetBilMon(DmAZU().Mand.BilanMonth);
    }
    frYEAR0_->Fill();
    if (frYEAR0_->OnChange())
        RefreshMenus();
    // Without years MaxYear is 0 and the field keeps its value. Otherwise the number is written at
    // least four characters wide, as in LAST_YEAR = '2024'.
    if (frYEAR0_->MaxYear() > 0)
        DmAZU().UpdateMand(QStringLiteral("LAST_YEAR = '%1'").arg(frYEAR0_->MaxYear(), 4));
    lastMandIndex_ = frMAND_->CbMand()->currentIndex();
}

void TFmMainAZU::CbYearsChange() {
    RefreshMenus();
}

// Gathers everything the menu state depends on into plain values, so that ComputeMenuState decides
// without touching a widget. A new condition for a menu item needs its value added here.
TMenuStateInput TFmMainAZU::MenuStateInput() const {
    TMenuStateInput in;
    const bool dm = DmAZUExists();
    in.dataFolderKnown = dm && !DmAZU().PathDat.isEmpty();
    in.dataFolder = frMAND_->PathDat();
    in.client = frMAND_->CbMand()->currentIndex() >= 0 && !FNr().isEmpty();
    in.unlocked = unlocked_;
    in.clientCount = frMAND_->CbMand()->count();
    // The entries can hold the currency after the year, as FormCreate switches that on, so only
    // the first four characters are read: "2024 EUR" gives 2024.
    for (int i = 0; i < frYEAR0_->CbYears()->count(); ++i)
        in.years << frYEAR0_->CbYears()->itemText(i).trimmed().left(4).toInt();
    in.selectedYear = ActYear();
    // The record fields are taken only with a client chosen; otherwise Mand could still hold the
    // data of an earlier one and the defaults stay.
    if (dm && in.client) {
        const TMandRec& m = DmAZU().Mand;
        in.fm1 = m.FM1;
        in.fm3 = m.FM3;
        in.mGast = m.M_GAST;
        in.kumProz = m.KUM_PROZ;
        in.einUeb = m.EIN_UEB;
    }
    return in;
}

// Carries out a computed state. Text, enabled and visible are optional: a value that is not given
// leaves the widget as it is. Names are object names, apart from the two status panels and the two
// choosers, which are handled first.
void TFmMainAZU::ApplyMenuState(const TMenuState& state) {
    for (const auto& [name, st] : state) {
        if (name == QLatin1String("StBar0") || name == QLatin1String("StBar1")) {
            if (st.text)
                panels_[name == QLatin1String("StBar0") ? 0 : 1]->setText(*st.text);
            continue;
        }
        if (name == QLatin1String("CbMand") || name == QLatin1String("CbYears")) {
            // Both branches are cast because the two combo pointers may differ in type, and the
            // conditional operator needs a common one.
            QWidget* box = name == QLatin1String("CbMand") ? static_cast<QWidget*>(frMAND_->CbMand())
                                                           : static_cast<QWidget*>(frYEAR0_->CbYears());
            if (st.enabled)
                box->setEnabled(*st.enabled);
            if (st.visible)
                box->setVisible(*st.visible);
            continue;
        }
        QAction* action = Action(name);
        // A name without an action in this window is skipped, so the state may name more items
        // than the menus hold.
        if (!action)
            continue;
        if (st.enabled)
            action->setEnabled(*st.enabled);
        if (st.visible)
            action->setVisible(*st.visible);
        if (st.text)
            action->setText(*st.text);
    }
}

void TFmMainAZU::RefreshMenus() {
    // Collects, computes and applies in one step. Code that changes client, year, lock or record
    // fields with the signals blocked has to call this itself.
    ApplyMenuState(ComputeMenuState(MenuStateInput()));
    if (pnYears_->isVisible() && pnYears_->isEnabled())
        pnYears_->setFocus();
    // The master table does not stay open after a refresh. A command that needs it open has to
    // open it after this call, not before.
    if (DmAZUExists() && DmAZU().MasterTableOpen())
        DmAZU().CloseMasterTable();
}

// Handles the window's own keys and returns true when the key is used up. eventFilter calls it
// before the focused widget sees the key, so the arrow keys move the client chooser wherever the
// focus is.
bool TFmMainAZU::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_X && (modifiers & Qt::ControlModifier)) {
        Run([this] { VatCodeChange(); });
        return true;
    }
    // Other combinations with Ctrl or Alt are left to shortcuts and accelerators; Ctrl+X has been
    // dealt with above.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    QComboBox* years = frYEAR0_->CbYears();
    QComboBox* clients = frMAND_->CbMand();
    // A chooser that the window keeps disabled (the years of a locked client) is not moved by keys either.
    switch (key) {
    // Page up goes to the previous entry of the year list and page down to the next. At either end
    // nothing moves, yet the key still counts as used and does not reach the focused widget.
    case Qt::Key_PageUp:
        if (years->isEnabled() && years->currentIndex() > 0)
            years->setCurrentIndex(years->currentIndex() - 1);
        return true;
    case Qt::Key_PageDown:
        if (years->isEnabled() && years->currentIndex() < years->count() - 1)
            years->setCurrentIndex(years->currentIndex() + 1);
        return true;
    // Up goes forward in the client list and Down goes back: with five clients, Up moves from
    // index 3 to 4 and stops there, and Down stops at 0.
    case Qt::Key_Up:
        if (clients->isEnabled() && clients->currentIndex() < clients->count() - 1)
            clients->setCurrentIndex(clients->currentIndex() + 1);
        return true;
    case Qt::Key_Down:
        if (clients->isEnabled() && clients->currentIndex() > 0)
            clients->setCurrentIndex(clients->currentIndex() - 1);
        return true;
    default:
        return false;
    }
}

void TFmMainAZU::FormHide() {
    if (dateFormatsSet_) {
        txt::UserSettings().shortDateFormat = savedShortDate_;
        txt::UserSettings().longDateFormat = savedLongDate_;
        dateFormatsSet_ = false;
    }
    // Without a data folder nothing is stored, so a start that was given up leaves the saved
    // client and options as they were.
    if (!DmAZUExists() || DmAZU().PathDat.isEmpty())
        return;
    WriteParamIni(QStringLiteral("_SortFNr"), Action("AcSort")->isChecked(), kIni);
    WriteParamIni(QStringLiteral("_ToolTip"), HintsShown(), kIni);
    WriteParamIni(QStringLiteral("_TimeDisp"), timer_->isActive(), kIni);
    WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("use_Fnr"), FNr());
    WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("AZUw_Version"),
                  GetExeVersion(QStringLiteral("%d.%d.%d.%d")));
    WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("AZUw_Datum"), QString::fromLatin1(kBuildDate));
}

bool TFmMainAZU::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // Key events also reach objects that are no widgets, for which the cast gives null. The
    // comparison of windows leaves the keys of the dialogs alone, and an open pop-up keeps the
    // keys for its own list.
    case QEvent::KeyPress: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && !QApplication::activePopupWidget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (FormKeyDown(key->key(), key->modifiers()))
                return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Returning true swallows the event, so no hint opens. This is how the "Quickinfos" tick
        // works for all widgets of the window at once.
        if (widget && widget->window() == this && !HintsShown())
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The panels are children of the status bar and receive the click themselves, so a click
        // on them counts like one on the bar.
        if (watched == statusBar() || (watched->parent() == statusBar() && watched->isWidgetType())) {
            StBarDblClick();
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFmMainAZU::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes when the window gains the activation and also when it loses it; only gaining
    // it matters.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Run([this] { FormActivate(); });
}

void TFmMainAZU::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first start opens the data folder once the window shows: without a window manager, or with one
    // that starts later, the window may never be activated.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A timer of 0 runs after the show event has been finished. If the normal activation has
    // loaded a client by then, firstActivation_ is cleared and nothing is done twice.
    QTimer::singleShot(0, this, [this] {
        if (firstActivation_ && isVisible())
            Run([this] { FormActivate(); });
    });
}

void TFmMainAZU::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    frMAND_->update();
    frYEAR0_->update();
}

void TFmMainAZU::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // A spontaneous hide comes from the window system, for example on minimising. The program goes
    // on then, so the session is not saved and the date formats stay.
    if (!event->spontaneous())
        Run([this] { FormHide(); });
}

// --- guard ----------------------------------------------------------------------------------------------

QPoint TFmMainAZU::GuardQuestionPos() const {
    // Places the question in the upper left of the client area. With the frame at (100, 50), the
    // panel 60 below and a visible tool bar 30 high, the result is x = 120 and y = 50 + 60 + 30 +
    // 30 = 170.
    const QWidget* panel = centralWidget();
    const int panelTop = panel ? panel->y() : 0;
    const int toolBarHeight = toolBar_ && toolBar_->isVisible() ? toolBar_->height() : 0;
    return {frameGeometry().left() + 20, frameGeometry().top() + panelTop + toolBarHeight + 30};
}

// Returns true when the command may go on: either no new version is pending or the user has agreed
// and the reorganisation was run. A "no" returns false. Editing, moving and backing up a client
// ignore the result, so for them the question is only a reminder.
bool TFmMainAZU::NewVersionGuard() {
    if (!SysRec.NewVersion)
        return true;
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.text = QStringLiteral(
        "\r\nACHTUNG !\r\n\r\nNeue Version\r\nVor dem Weiterarbeiten \"Generalreorganisation\" "
        "durchführen\r\n\r\nJetzt durchführen ?");
    ask.buttons = ui::BtnYes | ui::BtnNo;
    ask.defaultButton = ui::BtnYes;
    ask.pos = GuardQuestionPos();
    if (ui::ShowMessage(ask) != ui::BtnYes)
        return false;
    // A function set from outside takes the place of the built-in general reorganisation.
    if (generalReorganisation_)
        generalReorganisation_();
    else
        M_GenReorgClick();
    return true;
}

// --- checks of the commands -----------------------------------------------------------------------------

void TFmMainAZU::RequireClient() const {
    if (FNr().isEmpty())
        RaiseError(QStringLiteral("Kein Mandant gewählt"));
}

void TFmMainAZU::RequireUnlocked() const {
    // Checked first, so that an empty choice is reported as such and not as a locked client.
    RequireClient();
    if (!unlocked_)
        RaiseError(
            QStringLiteral("Der Mandant ist durch ein Passwort geschützt.\r\nBitte zuerst das Passwort "
                           "eingeben (Stammdaten -> Mandanten -> Passwort eingeben...)."));
}

void TFmMainAZU::RequireBookings() const {
    if (frYEAR0_->GetBuchCount() == 0)
        RaiseError(QStringLiteral("KEINE Buchungen vorhanden"));
}

// Runs the reorganisation window with a set of functions through which it walks over clients and
// years in this window's own choosers. Mode and autoStart are handed on. The functions hold copies
// and pointers to members and no references to locals, because they are stored in `choice` and
// called later.
void TFmMainAZU::Reorganise(int mode, bool autoStart) {
    QComboBox* clients = frMAND_->CbMand();
    QComboBox* years = frYEAR0_->CbYears();
    // Client and year of before are noted here, since the run moves both choosers; `restore` goes
    // back to them.
    const int clientIndex = clients->currentIndex();
    const int year = ActYear();
    const auto yearsOfList = [years] {
        QList<int> list;
        for (int i = 0; i < years->count(); ++i)
            list << years->itemText(i).trimmed().left(4).toInt();
        return list;
    };
    const auto selectYear = [years, yearsOfList](int wanted) {
        const qsizetype i = yearsOfList().indexOf(wanted);
        // A year that the list no longer holds leaves the selection as it is.
        if (i < 0)
            return;
        const QSignalBlocker quiet(years); // the run opens the year itself
        years->setCurrentIndex(int(i));
    };
    TReorgChoice choice;
    TReorgSelector& s = choice.selector;
    s.dataFolder = DmAZU().PathDat;
    s.tempFolder = PathRec.TempDir;
    s.clientCount = clients->count();
    // Evaluated at each call, so it describes the client and year the run has reached and not
    // those of the start.
    s.current = [this, yearsOfList] {
        TReorgClient c;
        c.fnr = FNr();
        c.folder = frMAND_->GetPathMand();
        c.years = yearsOfList();
        c.year = ActYear();
        return c;
    };
    s.selectClient = [this, clients](int index) {
        {
            // With the signals blocked the client is loaded exactly once, by the direct call
            // below. That call does not pass through Run, so an error reaches the reorganisation
            // and does not vanish in a box here.
            const QSignalBlocker quiet(clients);
            clients->setCurrentIndex(index);
        }
        CbMandChange();
    };
    s.selectYear = selectYear;
    s.updateMaster = [] {
        TDmAZU& dm = DmAZU();
        const bool wasOpen = dm.MasterTableOpen();
        // The table is closed while its file is worked on. The guard opens it again even when the
        // update raises, but only if it was open before.
        dm.CloseMasterTable();
        const ScopeGuard reopen([&dm, wasOpen] {
            if (wasOpen)
                dm.OpenMasterTable();
        });
        UpdateMandMaster(dm.PathDat, QString());
        dm.UpdateUStCodeFile();
    };
    choice.headerText = [this] { return FullMandYear(); };
    choice.oldestYear = frYEAR0_->MinYear();
    choice.newestYear = frYEAR0_->MaxYear();
    choice.showHints = HintsShown();
    choice.restore = [this, clients, clientIndex, year, selectYear] {
        if (clients->currentIndex() != clientIndex && clientIndex >= 0) {
            {
                const QSignalBlocker quiet(clients);
                clients->setCurrentIndex(clientIndex);
            }
            // Without this CbMandChange could take the client for the one already loaded and skip
            // it. Clearing it makes the record, the lock and the years load again.
            lastFNr_.clear();
            CbMandChange();
        }
        selectYear(year);
        // selectYear works with blocked signals, so the menus have to be recomputed by hand for
        // the restored year.
        RefreshMenus();
    };
    ShowReorg(this, mode, autoStart, choice);
}

// Switches the data module and the client chooser to a folder but fills no list; callers follow
// with FillMandList. An error while finishing a client insert is shown and does not stop the
// opening.
void TFmMainAZU::OpenDataFolder(const QString& folder) {
    DmAZU().OpenDataFolder(folder);
    // A client insert killed on the way is finished or undone before the client list is read.
    try {
        FinishClientInserts(DmAZU().PathDat);
    } catch (const AppException& e) {
        ui::ShowErrorBox(e.message());
    }
    frMAND_->SetPathDat(DmAZU().PathDat);
}

// --- menu "&Buchen" -------------------------------------------------------------------------------------

void TFmMainAZU::AcBuchExecute() {
    RequireUnlocked();
    if (BilMon() == 12) {
        ui::ShowErrorBox(QStringLiteral("Bitte zuerst den Menüpunkt\r\n\r\n'StammDaten' -> 'Mandanten "
                                        "aktualisieren'\r\n\r\nausführen"));
        return;
    }
    QAction* storno = Action("M_StornoDel");
    storno->setEnabled(false);
    // The removal of reversals is off while the booking form is open. The guard switches it on
    // again on each of the returns below.
    const ScopeGuard reenable([storno] { storno->setEnabled(true); });
    const QPoint questionAt =
        geometry().topLeft() + QPoint(20, 30 + frMAND_->geometry().top() + toolBar_->height());
    bool reorganise = false;
    // Two answers come back: whether booking must stop and whether a reorganisation is wanted. The
    // reorganisation is done first, also when the command then ends.
    const bool stop = CheckOpenSplitBookings(frYEAR0_->GetBuchFilePath(), questionAt, &reorganise);
    if (reorganise)
        Reorganise(1, true);
    if (stop)
        return;
    if (!NewVersionGuard())
        return;
    ShowBuch(this, *FrYEAR0(), FrMAND()->FullMand(), ShowFilterReport);
}

void TFmMainAZU::M_StornoDelClick() {
    RequireUnlocked();
    // the reversal rows go in the reorganisation, with its removal of reversals preset
    if (DeleteReversalBookings(frYEAR0_->GetBuchFilePath()))
        Reorganise(0, false);
}

void TFmMainAZU::M_GenReorgClick() {
    RequireClient();
    const bool unlockedBefore = unlocked_;
    // While this is set CbMandChange asks no password, so the run can go through protected
    // clients. It also marks each of them as unlocked, which is why the earlier lock state is kept
    // and put back.
    generalReorganising_ = true;
    // Covers the way out through a raised error; the normal way restores the same values itself
    // below.
    const ScopeGuard restore([this, unlockedBefore] {
        // The reorganisation unlocks no client.
        unlocked_ = unlockedBefore;
        generalReorganising_ = false;
    });
    // gives the client and year of before back, the client loaded again
    Reorganise(3, false);
    // Done here and not left to the guard, which acts only at the end of the function:
    // RefreshMenus below would otherwise compute the menus with the client of a protected record
    // shown as unlocked.
    unlocked_ = unlockedBefore;
    generalReorganising_ = false;
    CheckNewVersion();
    RefreshMenus();
}

void TFmMainAZU::M_StammSuchenClick() {
    const QString folder = dataFolderSearch_
                               ? dataFolderSearch_()
                               : SearchMasterFolder(QStringLiteral("Stammdatei AZU suchen [EAFSTAXY.DBF]"),
                                                    QStringLiteral("AZU"), true, true, this);
    // An empty answer means that the search was given up; folder and list stay as they are.
    if (folder.isEmpty())
        return;
    WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("Path_dat"), folder);
    OpenDataFolder(folder);
    // Makes CbMandChange load the client even if its number equals the last one, since the same
    // number in the new folder is a different client.
    firstActivation_ = true;
    FillMandList();
}

void TFmMainAZU::AcPfadStammExecute() {
    // Starts where the data are now, else where the user keeps files.
    const QString start = DmAZU().PathDat.isEmpty() ? PathRec.ProgDrive : DmAZU().PathDat;
    QFileDialog dialog(this, QStringLiteral("Stammdatei wählen"), start,
                       QStringLiteral("Stammdatei (EAFSTAXY.DBF)"));
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setDefaultSuffix(QStringLiteral("DBF"));
    dialog.selectFile(QStringLiteral("EAFSTAXY.DBF"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QString file;
    // A wrong file is named and the dialog comes again.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        // A file that fails the check is reported and the loop opens the dialog again; only a good
        // file or cancelling ends it.
        const QString error = CheckMasterFilePath(dialog.selectedFiles().constFirst());
        if (error.isEmpty()) {
            file = dialog.selectedFiles().constFirst();
            break;
        }
        ui::ShowErrorBox(error);
    }
    if (file.isEmpty())
        return;
    // absolutePath comes without a closing slash, while the code elsewhere appends file names
    // directly to PathDat, so one is added.
    OpenDataFolder(QFileInfo(file).absolutePath() + u'/');
    FillMandList();
    RefreshMenus();
}

void TFmMainAZU::M_EinstellungenClick() {
    ShowExtra(this, true, true, DatIniFile());
}

// --- menu "&Auswertungen" -------------------------------------------------------------------------------

void TFmMainAZU::ShowAuswertung(int tag) {
    RequireUnlocked();
    ShowAswDialog(this, AswChoice(), tag);
}

TAswChoice TFmMainAZU::AswChoice() const {
    TAswChoice c;
    c.fnr = FNr();
    c.fullMand = FrMAND()->FullMand();
    c.pathMand = FrYEAR0()->PathMand();
    c.datIniFile = DatIniFile();
    c.actYear = ActYear();
    c.bilMon = BilMon();
    c.clientsByName = FrMAND()->OrdY() == QLatin1String("FIRMA");
    // Tells the report dialog whether a report is on offer, by the visibility of its menu item. A
    // name without an item counts as offered. The function uses this window and must not outlive
    // it.
    c.offers = [this](const QString& name) {
        const QAction* a = Action(name);
        return !a || a->isVisible();
    };
    return c;
}

void TFmMainAZU::M_ZahlscheinClick() {
    RequireUnlocked();
    RequireBookings();
    // A field with nothing but blanks counts as not given. Together with the checks above this
    // ends the command before the payment slip dialog opens.
    if (DmAZU().Mand.FI_AMT.trimmed().isEmpty())
        RaiseError(QStringLiteral("Kein Finanzamt angegeben"));
    const TMandRec& m = DmAZU().Mand;
    TZahlschChoice c;
    c.fnr = FNr();
    c.firma = m.FIRMA;
    c.fiAmt = m.FI_AMT;
    c.fiNr = m.FI_NR;
    c.stNr = m.STNR;
    c.eIban = m.E_IBAN;
    c.sollIst = m.SOLL_IST;
    c.kumProz = m.KUM_PROZ;
    c.year = ActYear();
    c.bilMon = BilMon();
    c.pathMand = frYEAR0_->PathMand();
    c.buchTable = frYEAR0_->GetBuchTableName();
    c.datIniFile = DatIniFile();
    ShowZahlsch(this, c);
}

// What the VAT return and recapitulative statement dialogs get of the current choice.
static TUvaAcrChoice UvaChoiceOf(int year, int bilMon, const QString& bookingsPath, const QString& clientYear,
                                 const QString& datIniFile, const QStringList& readerFolders,
                                 TFrMANDAds& chooser) {
    TUvaAcrChoice c;
    c.mand = DmAZU().Mand;
    c.year = year;
    c.bilMon = bilMon;
    // Folder and table name are taken apart from the one path: "/d/x/b.dbf" gives "/d/x/" and
    // "b.dbf". The folder gets its closing slash back.
    const QFileInfo bookings(bookingsPath);
    c.pathMand = bookings.absolutePath() + u'/';
    c.buchTable = bookings.fileName();
    c.clientYear = clientYear;
    c.datIniFile = datIniFile;
    c.finanzOnlineDir = PathRec.FinanzOnlineDir;
    c.formFolder = PathRec.AcroDir;
    c.readerFolders = readerFolders;
    c.onlineStartPage =
        ReadParamIni(QStringLiteral("FinanzOnline_URL"),
                     QStringLiteral("https://finanzonline.bmf.gv.at/fon/"), QStringLiteral("ZARN.INI"))
            .toString();
    c.authorityAddress = QStringLiteral("Finanzamt Österreich\r\nPostfach 260, 1000 Wien");
    // Writes the three flags as one assignment list, for example "FM6 = True,FM9 = False,FM7 =
    // True", and reads the record again so that Mand in the data module matches the table.
    c.saveFlags = [](bool fm6, bool fm9, bool fm7) {
        auto flag = [](const char* name, bool on) {
            return QStringLiteral("%1 = %2").arg(QLatin1String(name),
                                                 on ? QStringLiteral("True") : QStringLiteral("False"));
        };
        DmAZU().UpdateMand(flag("FM6", fm6) + u',' + flag("FM9", fm9) + u',' + flag("FM7", fm7));
        DmAZU().LoadCurrentMand();
    };
    // The dialog works on its own copy of the record, c.mand, so the function returns the freshly
    // loaded one after editing. It holds the chooser by reference and is valid only as long as the
    // main window.
    c.editClient = [&chooser](int mode) -> std::optional<TMandRec> {
        ShowManSt(mode, ManStContextOf(chooser));
        DmAZU().LoadCurrentMand();
        return DmAZU().Mand;
    };
    return c;
}

void TFmMainAZU::M_UvaClick(bool online) {
    RequireUnlocked();
    // The year is tested before the bookings, so an old year is reported as too early even when it
    // is empty.
    if (ActYear() < 2006)
        RaiseError(kTooEarly);
    RequireBookings();
    ShowUvaAcr(UvaChoiceOf(ActYear(), BilMon(), frYEAR0_->GetBuchFilePath(), FullMandYear(), DatIniFile(),
                           AcroFolders(), *frMAND_),
               online ? 1 : 0, this);
}

void TFmMainAZU::M_ZmOnlineClick() {
    RequireUnlocked();
    // Counts only bookings that carry a UID, since the statement is made from these. A year full
    // of other bookings is therefore refused with the same message as an empty one.
    if (SqlCountFile(frYEAR0_->GetBuchFilePath(), QStringLiteral("(NOT EMPTY(UID))")) == 0)
        RaiseError(QStringLiteral("KEINE Buchungen vorhanden"));
    if (ActYear() < 2006)
        RaiseError(kTooEarly);
    ShowZMOnline(UvaChoiceOf(ActYear(), BilMon(), frYEAR0_->GetBuchFilePath(), FullMandYear(), DatIniFile(),
                             AcroFolders(), *frMAND_),
                 this);
}

void TFmMainAZU::M_AsciiClick() {
    RequireUnlocked();
    TAsciiSetup setup;
    setup.fnr = FNr();
    setup.clientFolder = frMAND_->GetPathMand();
    setup.panelText = QStringLiteral(" ") + ClientItemText();
    setup.year = ActYear();
    setup.bilMon = BilMon();
    setup.printFieldList = ShowFeldBez;
    TFmAscii fm(setup, this);
    fm.exec();
}

// --- menu "&Stammdaten" ---------------------------------------------------------------------------------

void TFmMainAZU::AcKontoExecute() {
    RequireUnlocked();
    const bool userGroups = frYEAR0_->GetGliedCount() > 0;
    // The guard stands directly before the form: declining the reorganisation ends the command
    // here without opening it. The two commands below work the same way.
    if (!NewVersionGuard())
        return;
    ShowKonto(this, *FrYEAR0(), FullMandYear(), userGroups);
}

void TFmMainAZU::M_BelegClick() {
    RequireUnlocked();
    if (!NewVersionGuard())
        return;
    ShowBeleg(this, *FrYEAR0(), FullMandYear());
}

void TFmMainAZU::M_GliedClick() {
    RequireUnlocked();
    if (!NewVersionGuard())
        return;
    ShowGlied(this, *FrYEAR0(), FullMandYear());
}

void TFmMainAZU::AcMandEditExecute() {
    RequireUnlocked();
    NewVersionGuard();
    // The signature tells the layout of the master table. Editing is refused until it is the
    // current one, and the user is sent to the update.
    if (DmAZU().GetMasterSignature() != kSignatureMandant)
        RaiseError(QStringLiteral("Zuerst Menüpunkt 'Stammdaten -> Mandanten aktualisieren' wählen"));
    const int index = frMAND_->CbMand()->currentIndex();
    // Mode 1 edits the current client and mode 0 creates one. An empty number back means that
    // nothing was saved. After an edit the chooser's text has already been renamed by the
    // context's callback, so the list needs no refill.
    if (!ShowManSt(1, ManStContextOf(*frMAND_)).isEmpty()) {
        frMAND_->CbMand()->setCurrentIndex(index);
        RefreshMenus();
    }
}

void TFmMainAZU::AcMandNewExecute() {
    // Needs a data folder but no client and no unlocked one, because this is also how the first
    // client of an empty folder is made.
    if (DmAZU().PathDat.isEmpty())
        return;
    if (DmAZU().GetMasterSignature() != kSignatureMandant)
        RaiseError(QStringLiteral("Zuerst Menüpunkt 'Stammdaten -> Mandanten aktualisieren' wählen"));
    const QString fnr = ShowManSt(0, ManStContextOf(*frMAND_));
    if (fnr.isEmpty())
        return;
    // the first clients of an empty data folder get the list in the ticked order too
    frMAND_->SetOrdY(Action("AcSort")->isChecked() ? QStringLiteral("FIRMA") : QStringLiteral("FNR"));
    frMAND_->SetPathDat(DmAZU().PathDat);
    // The new number must be the default before Fill, so that the refilled list opens on the new
    // client.
    frMAND_->SetDefFNr(fnr);
    frMAND_->Fill();
    FillYearList(0);
    RefreshMenus();
}

void TFmMainAZU::AcSortExecute() {
    // The action has toggled its check mark already.
    frMAND_->SetOrdY(Action("AcSort")->isChecked() ? QStringLiteral("FIRMA") : QStringLiteral("FNR"));
    // The current client is handed over as the default, so the list changes its order but not its
    // choice.
    frMAND_->SetDefFNr(FNr());
    frMAND_->Fill();
    RefreshMenus();
}

void TFmMainAZU::M_PasswSetClick() {
    RequireUnlocked();
    // The last argument separates the two uses of the dialog: false sets or changes the password,
    // true asks for it to unlock the client.
    ShowPassw(DmAZU().PathDat, FNr(), ClientItemText(), false);
}

void TFmMainAZU::M_PasswEnterClick() {
    RequireClient();
    // Only the right password unlocks; leaving the dialog otherwise keeps the client locked.
    unlocked_ = ShowPassw(DmAZU().PathDat, FNr(), ClientItemText(), true);
    RefreshMenus();
}

void TFmMainAZU::SafeClick(int tag) {
    RequireUnlocked();
    NewVersionGuard();
    // The menu item gives the job its title, so window title and menu entry cannot differ.
    const QAction* item = findChild<QAction*>(tag == 409   ? QStringLiteral("M_Safe409")
                                              : tag == 702 ? QStringLiteral("M_Safe702")
                                                           : QStringLiteral("M_Safe703"));
    TSafeJob job;
    job.caption = QString(item->text()).remove(u'&');
    job.clientText = QStringLiteral("%1 %2").arg(FNr(), DmAZU().Mand.FIRMA.trimmed());
    job.panelText = ClientItemText();
    job.dataFolder = DmAZU().PathDat;
    if (tag == 409) {
        job.sourceFolder = DmAZU().PathDat;
        job.mask = QLatin1String(kMandantFileName);
    } else {
        job.sourceFolder = frMAND_->GetPathMand();
        // The client's information file is written anew before the backup window opens.
        WriteMandInfoFile(DmAZU().PathDat, FNr());
        // All years use the client's general mask, and so does a client with a single year.
        // Otherwise the mask is built for the chosen year, with '?' in the place of the file
        // letter so that it covers the different kinds of files.
        if (tag == 703 || frYEAR0_->IsSingleYear())
            job.mask = frMAND_->GetMaskAll();
        else
            job.mask = BuildClientYearFileName(FNr(), frYEAR0_->Year(), u'?');
        if (tag == 703)
            job.panelText = QStringLiteral("%1  [ALLE Jahre]").arg(ClientItemText());
    }
    ShowSafe(this, job);
}

void TFmMainAZU::RestClick(int tag) {
    // The restore of the client master table also serves without a client.
    if (tag != 410 || !FNr().isEmpty())
        RequireUnlocked();
    const QAction* item = findChild<QAction*>(tag == 410   ? QStringLiteral("M_Rest410")
                                              : tag == 705 ? QStringLiteral("M_Rest705")
                                                           : QStringLiteral("M_Rest706"));
    TRestJob job;
    job.caption = QString(item->text()).remove(u'&');
    job.panelText = ClientItemText();
    const QString fnr = FNr();
    if (tag == 410) {
        if (fnr.isEmpty())
            job.panelText = QStringLiteral("KEIN Mandant gewählt");
        job.targetFolder = DmAZU().PathDat;
        job.mask = QLatin1String(kMandantFileName);
        job.filter = QStringLiteral("Mandantenstamm|%1").arg(job.mask);
        const bool wasOpen = DmAZU().MasterTableOpen();
        // The table has to be closed while its file is replaced, and is opened again only if it
        // was open.
        DmAZU().CloseMasterTable();
        const int result = ShowRest(this, job);
        if (wasOpen)
            DmAZU().OpenMasterTable();
        if (result == 9999) {
            frMAND_->SetDefFNr(fnr);
            frMAND_->Fill();
        }
        return;
    }
    job.targetFolder = frMAND_->GetPathMand();
    job.exclude = QStringLiteral("AZUW");
    if (tag == 705) {
        job.mask = BuildClientYearFileName(fnr, frYEAR0_->Year(), u'?');
        // Title and file mask are joined by '|', with the year in the title; the year is
        // preselected too.
        job.filter = QStringLiteral(" Jahr %1 |%2").arg(frYEAR0_->Year()).arg(job.mask);
        job.preselectYear = frYEAR0_->Year();
    } else {
        job.panelText = QStringLiteral("%1  [ALLE Jahre]").arg(ClientItemText());
        job.mask = frMAND_->GetMaskAll();
        job.filter = QStringLiteral("  Alle Jahre |%1").arg(job.mask);
    }
    // The years put back are reorganised at once.
    const QString folder = job.targetFolder;
    // Folder and number are copied into the function, so the years restored belong to this client
    // whatever the choosers show later.
    job.reorganise = [folder, fnr](const QList<int>& years) { ReorganiseRestoredYears(folder, fnr, years); };
    const int result = ShowRest(this, job);
    // A result of 0 means that nothing was restored. 9999 refills the list without presetting a
    // year; any other result is the year to select.
    if (result != 0)
        FillYearList(result == 9999 ? 0 : result);
}

void TFmMainAZU::AcMandMoveExecute() {
    RequireUnlocked();
    NewVersionGuard();
    const QString oldFnr = FNr();
    // The form changes the client's row itself, once every file has moved.
    const QString newFnr = ShowMove(this, DmAZU().PathDat, oldFnr, ClientItemText());
    if (newFnr.isEmpty() || newFnr == oldFnr)
        return;
    // The order counts: the list has to select the new number first, because the reorganisation
    // works on the client chosen in the window. The information file is written last, under the
    // new number.
    frMAND_->SetDefFNr(newFnr);
    frMAND_->Fill();
    Reorganise(2, true);
    WriteMandInfoFile(DmAZU().PathDat, newFnr);
}

void TFmMainAZU::AcMandDelExecute() {
    RequireUnlocked();
    if (!ChooseAndDeleteMand(*frMAND_))
        return;
    // The table is packed before the list is read again, and only after a deletion that was really
    // done.
    PackTableFile(frMAND_->PathDat() + QLatin1String(kMandantFileName));
    frMAND_->SetDefFNr(FNr());
    frMAND_->Fill();
}

void TFmMainAZU::AcMandInfoExecute() {
    RequireUnlocked();
    if (!NewVersionGuard())
        return;
    const TMandRec& mand = DmAZU().Mand;
    // Only "B" counts as gross; any other content, also a blank field, is shown as net. The number
    // of bookings goes along so that an empty year gets its message and no window.
    ShowInfoMan(this, mand.FnrFirma, mand.BRU_NET.trimmed() == QLatin1String("B"), frYEAR0_->PathMand(),
                FNr(), ActYear(), frYEAR0_->GetBuchCount(), frYEAR0_->GetBuchFilePath());
}

void TFmMainAZU::M_MandUpdateClick() {
    // The update also works without a client, but a chosen one must be unlocked. The data module's
    // command calls MandUpdate directly and skips this test.
    if (!FNr().isEmpty())
        RequireUnlocked();
    MandUpdate();
}

void TFmMainAZU::MandUpdate() {
    const QString folder = frMAND_->PathDat().isEmpty() ? DmAZU().PathDat : frMAND_->PathDat();
    if (folder.isEmpty())
        return;
    TDmAZU& dm = DmAZU();
    const bool wasOpen = dm.MasterTableOpen();
    dm.CloseMasterTable();
    int count = 0;
    // Runs after success and after an error alike, so the table and the year list are usable again
    // in both cases. On an error `count` is still 0 and the message about edited records does not
    // appear.
    const auto afterwards = [&] {
        if (count > 0)
            ui::ShowInfoBox(
                txt::Format(QStringLiteral("Es wurden %s bearbeitet"), {CountRecordsText(count)}));
        dm.OpenMasterTable();
        if (!wasOpen)
            dm.CloseMasterTable();
        frYEAR0_->SetBilMon(BilMon());
        FillYearList(0);
    };
    try {
        count = ShowActY(this, folder, QStringLiteral("A"));
    } catch (const AppException&) {
        afterwards();
        // Passed on after the clean-up, so that Run or the data module's caller still learns of
        // the error.
        throw;
    }
    afterwards();
}

void TFmMainAZU::M_MandAppendClick() {
    if (DmAZU().PathDat.isEmpty())
        return;
    const QString fnr = ShowAppend(this, DmAZU().PathDat);
    if (fnr.isEmpty())
        return;
    frMAND_->SetDefFNr(fnr);
    frMAND_->Fill();
    Reorganise(2, false);
    RefreshMenus();
}

// --- menu "&Jahres-V" -----------------------------------------------------------------------------------

void TFmMainAZU::M_ReorgClick() {
    RequireUnlocked();
    Reorganise(1, false);
}

void TFmMainAZU::M_ReorgAllClick() {
    RequireUnlocked();
    Reorganise(2, false);
    WriteMandInfoFile(DmAZU().PathDat, FNr());
}

void TFmMainAZU::M_NewYearClick() {
    RequireUnlocked();
    const int year = ActYear();
    frYEAR0_->SetDefYear(year);
    const QString refused = QStringLiteral("Es kann kein Jahresübertrag durchgeführt werden!");
    // The following year's file cannot be made while the chosen year is still running: in 2025
    // with 2025 chosen the message names 1.1.2026 as the earliest day.
    if (year == sys::Today().year())
        RaiseError(
            QStringLiteral("%1\r\nEs kann immer nur zu Jahresanfang eine neue Datei angelegt werden.\r\n\r\n"
                           "So kann z.B. %2 keine Datei für %3 angelegt werden,\r\nsondern frühenstens am "
                           "1.1.%4")
                .arg(refused)
                .arg(year)
                .arg(year + 1)
                .arg(year + 1));
    // One following year may exist already, two may not. For 2022 with 2023 as the newest, 2023 <
    // 2023 is false and the transfer goes on; with 2024 as the newest, 2023 < 2024 refuses it.
    if (year + 1 < frYEAR0_->MaxYear())
        RaiseError(QStringLiteral("%1\r\nBereits 2 oder mehr Folgejahre vorhanden").arg(refused));
    TNewYearJob job;
    job.clientFolder = frYEAR0_->PathMand();
    job.fnr = FNr();
    job.year = year;
    job.currency = frYEAR0_->GetYearCurrency();
    job.mandCurrency = DmAZU().Mand.CURR;
    job.updateMand = [](const QString& setText) { DmAZU().UpdateMand(setText); };
    if (ShowNewY(this, job, FullMandYear()))
        FillYearList(-1);
}

void TFmMainAZU::M_PrevYearClick() {
    RequireUnlocked();
    // Starts from the oldest year of the client, not from the chosen one. The title comes from the
    // menu entry without its '&'.
    const TPrevYearJob job{frYEAR0_->PathMand(), FNr(), frYEAR0_->MinYear(),
                           QString(Action("M_PrevYear")->text()).remove(QLatin1Char('&'))};
    if (ShowVorY(this, job, FullMandYear()))
        FillYearList(0);
}

void TFmMainAZU::M_BelegNumClick() {
    RequireUnlocked();
    RequireBookings();
    ShowUpdNum(this, YearFilesOf(*frYEAR0_), frYEAR0_->PathMand(), FullMandYear());
}

void TFmMainAZU::M_DelOldestClick() {
    RequireUnlocked();
    const int year = ActYear();
    // Gets oldest, newest and chosen year. Only after a deletion is the list refilled, with the
    // year chosen before as the preset.
    if (DeleteOldestYear(YContext(), {frYEAR0_->MinYear(), frYEAR0_->MaxYear(), year})) {
        FillYearList(year);
        RefreshMenus();
    }
}

void TFmMainAZU::M_DelNewestClick() {
    RequireUnlocked();
    const int year = ActYear();
    if (DeleteNewestYear(YContext(), {frYEAR0_->MinYear(), frYEAR0_->MaxYear(), year}, frMAND_->GetPathMand(),
                         FNr())) {
        FillYearList(year);
        RefreshMenus();
    }
}

void TFmMainAZU::M_DelBuchClick() {
    RequireUnlocked();
    // Only the newest year can be emptied: with 2023 chosen and 2024 present the command is
    // refused. After the deletion a reorganisation of the year starts by itself.
    if (ActYear() < frYEAR0_->MaxYear())
        RaiseError(QStringLiteral(
            "Es existiert ein Folgejahr\r\ndie Löschung der Buchungsdaten ist nicht möglich."));
    if (DeleteAllBookings(YearFilesOf(*frYEAR0_)))
        Reorganise(1, true);
}

// --- menu "&Hilfsprogramme" -----------------------------------------------------------------------------

void TFmMainAZU::M_KtoPlanClick() {
    PrintKtoPlan(this);
}

void TFmMainAZU::M_AcroSearchClick() {
    const QString reader = SearchPdfReader(this);
    // Stored only when the answer is an existing file, so a cancelled search leaves the known path
    // alone. FindPdfReader looks at this value first.
    if (!reader.isEmpty() && QFileInfo(reader).isFile())
        WriteRegValue(RegCurrentUser, GetRegKey(), QStringLiteral("Path_Acro"), reader);
}

void TFmMainAZU::M_UstCodeClick() {
    ShowUstCo();
}

void TFmMainAZU::M_UstCodeUpdateClick() {
    DmAZU().UpdateUStCodeFile();
}

// Prefers the registered reader and falls back to the known folders; a registered path whose file
// is gone is passed over. An empty result means no reader was found, which FormPdfClick reports.
QString TFmMainAZU::FindPdfReader() const {
    const QString registered = RegString(QStringLiteral("Path_Acro"));
    if (!registered.isEmpty() && QFileInfo(sys::FindPathNoCase(registered)).isFile())
        return sys::FindPathNoCase(registered);
    for (const QString& folder : acroFolders_) {
        const QString reader = sys::FindPathNoCase(folder + QStringLiteral("AcroRd32.exe"));
        if (QFileInfo(reader).isFile())
            return reader;
    }
    return {};
}

void TFmMainAZU::FormPdfClick(QAction* item) {
    if (!item)
        return;
    const int tag = item->data().toInt();
    const QString yearText = tag != 0 ? QString::number(tag) : QString();
    // Builds the path from the item alone: "M_2024_U30" with tag 2024 gives "2024/2024_U30.PDF"
    // below the forms folder, and without a tag the year folder is left out.
    const QString file = QString(item->objectName()).remove(QStringLiteral("M_")) + QStringLiteral(".PDF");
    const QString formPath =
        sys::FindPathNoCase(PathRec.AcroDir + (yearText.isEmpty() ? QString() : yearText + u'/') + file);
    const QString reader = FindPdfReader();
    // The reader is tested before the form, so with both absent the user is first told about the
    // reader.
    if (reader.isEmpty() || !QFileInfo(reader).isFile())
        RaiseError(ErrorKind::NotFound, PdfReaderMissingText(RegString(QStringLiteral("Path_Acro"))));
    if (!QFileInfo(formPath).isFile())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Das Formular \"%1\" in (%2) nicht gefunden")
                                            .arg(WithoutAmpersand(item->text()), formPath));
    // The form is one argument of the reader, whatever its path holds.
    if (!sys::StartProgram({reader, {formPath}, {}}))
        RaiseError(QStringLiteral("Das Programm '%1' kann nicht gestartet werden").arg(reader));
}

void TFmMainAZU::M_ResetClick() {
    YContext().ResetFormPositions();
    // Removes the four named grid layouts only. The tool bar button goes further and deletes every
    // *.glf file of the same folder.
    for (const char* name : {"grdJou.glf", "grdKto.glf", "grdBel.glf", "grdGld.glf"}) {
        const QString path = sys::FindPathNoCase(PathRec.ParamDir + QLatin1String(name));
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }
    ui::ShowInfoBox(QStringLiteral("Grundeinstellungen wurden zurückgesetzt"));
}

// --- menu "&Hilfe" and further commands -----------------------------------------------------------------

void TFmMainAZU::AcHotlineExecute() {
    ShowAboutBox(QString::fromLatin1(kBuildDate), this);
}

void TFmMainAZU::UpdateClick(int tag) {
    // The update for a year can be fetched only once that year has begun: tag 2027 is refused
    // through all of 2026.
    if (sys::Today().year() < tag)
        RaiseError(QStringLiteral("Es ist noch nicht das Jahr %1\r\nsomit kann kein Update bestellt werden")
                       .arg(tag));
    // The address of the maker's page is a setting of the installation.
    const QString address = ReadParamIni(QStringLiteral("Update_URL"), QString(), kIni).toString();
    if (address.isEmpty())
        RaiseError(QStringLiteral("Keine Adresse für Updates eingestellt (\"Update_URL\" in \"ZARN.INI\")"));
    if (!sys::OpenUrl(QUrl(address)))
        RaiseError(QStringLiteral("Die Adresse '%1' kann nicht geöffnet werden").arg(address));
}

void TFmMainAZU::M_SysInfoClick() {
    TFmSysInfo dialog(this);
    dialog.exec();
}

void TFmMainAZU::M_SysTimeClick() {
    // Only the system's administrator sets the clock of a Linux machine.
    ShowInfo(QStringLiteral("Datum und Uhrzeit des Rechners stellt unter Linux die Systemverwaltung ein "
                            "(Einstellungen der Arbeitsoberfläche oder \"timedatectl\"), nicht dieses "
                            "Programm."));
}

void TFmMainAZU::M_ToolsTipClick() {
    // The action has toggled its check mark already; the event filter drops hints while it is off.
    if (!HintsShown())
        QToolTip::hideText();
}

void TFmMainAZU::AcHelpdeskExecute() {
    const QString program = sys::FindPathNoCase(PathRec.ProgDir + QStringLiteral("HLPDSK3.Exe"));
    // The helpdesk program of the maker is a Windows program; one that runs here is started.
    if (!QFileInfo(program).isExecutable()) {
        ShowInfo(QStringLiteral("Das Helpdesk-Programm \"%1\" ist ein Windows-Programm und läuft unter Linux "
                                "nicht.\r\nHilfe gibt es über \"Hotline...\" (F2).")
                     .arg(program));
        return;
    }
    // A second copy is not started; the user is told that the program is running already.
    if (IsProgramRunning(program)) {
        ui::ShowErrorBox(QStringLiteral("Programm \"%1\" läuft bereits").arg(program));
        return;
    }
    if (!sys::StartProgram({program, {}, {}}))
        RaiseError(QStringLiteral("Das Programm '%1' kann nicht gestartet werden").arg(program));
}

void TFmMainAZU::AcHelpExecute() {
    ShowHelpContext(kHelpOverview);
}

void TFmMainAZU::TbnDefaultClick() {
    DeleteFiles(PathRec.ParamDir + QStringLiteral("*.glf"));
}

void TFmMainAZU::VatCodeChange() {
    // Changes the client's bookings: only for a client that may be worked on.
    RequireUnlocked();
    // Without this check the change could start with year 0. The command is reached with Ctrl+X
    // through FormKeyDown and works on the bookings file of the chosen year.
    if (ActYear() == 0)
        RaiseError(QStringLiteral("Kein Jahr gewählt"));
    ShowMovUCode(this, frYEAR0_->GetBuchFilePath(), ActYear(), FullMandYear());
}
