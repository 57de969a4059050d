/*
 * Drives the shell's main window through its start, client and year changes, passwords, menu
 * commands and saved settings, on the two-client data folder that the fixture builds. A test
 * usually creates the window with Start(), triggers a named action or calls a handler directly,
 * then compares captions, enabled states, message boxes, files and settings. Dialogs that would
 * block are handled in one of two ways: a replaceable runner gets the dialog in place of its modal
 * loop, or a timer or WhenShown helper closes it from inside that loop. Such a runner, timer or
 * helper and the scripted answers must be in place before the command that needs them, because the
 * command does not return until its dialog is done. The data module, the settings and the year
 * context are shared state outside the window, so several tests change them between two steps.
 */
#include "bookkeeping/booking/FmBuch.h"
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameMAND.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/VersionCheck.h"
#include "core/model/YContext.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/report/ReportPreview.h"
#include "platform/system/Launcher.h"
#include "platform/system/Version.h"
#include "reports/FmAswAZU.h"
#include "reports/rbReportForm.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"
#include "vat/P_Zahlsch.h"
#include "vat/X_MovUCodeAds.h"
#include "yearend/FmReorg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

// Serves as a negative check in the chart of accounts test: the command must not answer with this
// notice.
const QString kNotYet = QString::fromUtf8("Diese Funktion ist noch nicht verfügbar.");

// Adds short readers for the window's actions and a client chooser to the fixture. Text, Enabled
// and Visible use the result of Action() without a null check, and Action() gives nullptr for an
// unknown name, so they may be called only with names that exist.
class MainWindowTest : public MainWindowFixture {
protected:
    // The window after its first activation on the fixture's data folder.
    std::unique_ptr<TFmMainAZU> Start() {
        // The activation is called directly and the window is not shown here. Child widgets of an
        // unshown window report isVisible() as false whatever their own state, which is why tests
        // built on this ask isHidden() or isEnabled() of widgets. Actions keep their own visible
        // flag and can be asked directly.
        auto fm = std::make_unique<TFmMainAZU>();
        fm->FormActivate();
        return fm;
    }
    static QString Text(const TFmMainAZU& fm, const char* name) { return fm.Action(name)->text(); }
    static bool Enabled(const TFmMainAZU& fm, const char* name) { return fm.Action(name)->isEnabled(); }
    static bool Visible(const TFmMainAZU& fm, const char* name) { return fm.Action(name)->isVisible(); }
    // Entries are compared without their outer padding; the inner spaces stay, so a year reads
    // "2024  EUR" with two blanks.
    static QStringList Items(QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i).trimmed();
        return items;
    }
    // Selects a client by its number as the user would in the combo box.
    static void ChooseClient(TFmMainAZU& fm, const QString& fnr) {
        // Matching includes the brackets, so "[002]" cannot hit digits inside a client's name. A
        // number that is not in the list leaves the choice as it is, and choosing the current
        // client again sends no change signal. The password question is asked during
        // setCurrentIndex(), so its answer must be queued before this call.
        QComboBox* box = fm.FrMAND()->CbMand();
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).contains("[" + fnr + "]"))
                box->setCurrentIndex(i);
    }
    // The commands that a locked client keeps disabled.
    static QStringList ClientCommands() {
        // One list serves both directions: each name must be enabled for an unlocked client and
        // disabled for a locked one. The Mn names must be found by Action() too, because both
        // loops look them up there. A new command that works on the chosen client belongs here if
        // the lock is to cover it.
        return {"AcBuch",     "M_StornoDel",    "AcMandEdit", "AcMandMove",       "AcSort",     "AcMandInfo",
                "AcKonto",    "M_Beleg",        "M_Glied",    "M_MandUpdate",     "M_PasswSet", "M_Safe409",
                "M_MandInfo", "MnAuswertungen", "MnJahresV",  "MnHilfsprogramme", "AcMandDel"};
    }
};

// Client 001 has the years 2022 to 2024 and no password, so the start must end unlocked, on 2024,
// without a question or a message.
TEST_F(MainWindowTest, StartsOnTheDataFolderWithTheLastClientAndTheNewestYear) {
    auto fm = Start();
    EXPECT_EQ(Items(fm->FrMAND()->CbMand()), (QStringList{"[001] Alpha GmbH", "[002] Beta KG"}));
    EXPECT_EQ(fm->FNr(), "001");
    // Newest first, so index 0 is 2024 and index 2 is 2022; other tests choose years by these
    // positions.
    EXPECT_EQ(Items(fm->FrYEAR0()->CbYears()), (QStringList{"2024  EUR", "2023  EUR", "2022  EUR"}));
    EXPECT_EQ(fm->ActYear(), 2024);
    EXPECT_EQ(fm->BilMon(), 1);
    EXPECT_EQ(fm->FullMandYear(), "  [001] Alpha GmbH  [2024]");
    EXPECT_EQ(fm->DatIniFile(), ClientDir("001") + "DAT001.INI");
    EXPECT_TRUE(fm->Unlocked());
    EXPECT_EQ(passwAsked_, 0) << "no password for 001";
    EXPECT_EQ(fm->StatusPanel(0)->text(), "2 Mandanten");
    EXPECT_EQ(fm->StatusPanel(1)->text(), DataDir());
    // The text that stands in this panel while the clock is off.
    EXPECT_EQ(fm->StatusPanel(2)->text(), "Datum / Zeit     ");
    // The current choice is the data module's, and its newest year is recorded.
    EXPECT_EQ(DmAZU().FNr, "001");
    // The row is read afresh from the data folder, so LAST_YEAR shows what was written to the
    // table and not only what the data module holds in memory.
    TMandRec row;
    LoadMandRec(DataDir(), "001", true, row);
    EXPECT_EQ(row.LAST_YEAR, "2024");
    // Captions with the chosen year, the rollover with the next.
    EXPECT_EQ(Text(*fm, "M_Reorg"), "Reorganisation für 2024...");
    // The chosen year plus one: 2024 gives 2025.
    EXPECT_EQ(Text(*fm, "M_NewYear"), "Jahresübertrag nach 2025...");
    EXPECT_EQ(Text(*fm, "M_Safe702"), "&Sichern Daten 2024...");
    EXPECT_EQ(Text(*fm, "M_Rest705"), "Rücksichern Daten 2024...");
    // The next captions take the ends of the year list, not the chosen year; only at the start
    // does the newest year happen to be both.
    EXPECT_EQ(Text(*fm, "M_DelOldest"), "Ältestes Jahr 2022 löschen...");
    EXPECT_EQ(Text(*fm, "M_DelNewest"), "Neuestes Jahr 2024 löschen...");
    EXPECT_EQ(Text(*fm, "M_Safe703"), "Sichern &Daten 2022 bis 2024...");
    for (const QString& name : ClientCommands())
        EXPECT_TRUE(fm->Action(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(fm->FrYEAR0()->CbYears()->isEnabled());
    EXPECT_FALSE(Visible(*fm, "M_PasswEnter"));
    // By the client's row: form codes on, goods-receipt book and beverage tax off, no chamber levy,
    // surplus statement.
    EXPECT_TRUE(Visible(*fm, "M_Kennzahlen"));
    // The fixture's row for 001 has EIN_UEB "U", FM3 set, FM1 not set and KUM_PROZ 0.0. Client 002
    // has the opposite of each, and the password test checks the opposite menu for it.
    EXPECT_FALSE(Visible(*fm, "M_Wareneingang"));
    EXPECT_FALSE(Visible(*fm, "M_Getraenke"));
    EXPECT_FALSE(Visible(*fm, "M_Kammer"));
    EXPECT_EQ(Text(*fm, "M_Ueberschuss"), "Überschuss-Rechnung...");
    EXPECT_TRUE(Visible(*fm, "M_Zahlschein"));
    EXPECT_FALSE(Visible(*fm, "M_ExcelSalden"));
    EXPECT_TRUE(boxes_.asked().empty()) << boxes_.texts().join('|').toStdString();
}

// Checks what is built once for the window and does not depend on the chosen client: menu titles,
// shortcuts, the numbers carried by the items and the order of the tool bar.
TEST_F(MainWindowTest, MenusToolBarAndTagsAreThere) {
    auto fm = Start();
    QStringList menus;
    for (QAction* a : fm->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{"&Buchen", "&Auswertungen", "&Stammdaten", "&Jahres-V", "&Hilfsprogramme",
                                  "&Hilfe"}));
    EXPECT_EQ(fm->Action("AcBuch")->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(fm->Action("AcKonto")->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(fm->Action("AcMandInfo")->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(fm->Action("M_Reset")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    // The number travels in the action's data. For the Safe and Rest items it is the one in their
    // name, so 703 and 410 must stay in step with "M_Safe703" and "M_Rest410".
    EXPECT_EQ(fm->Action("M_Journal")->data().toInt(), 201);
    EXPECT_EQ(fm->Action("M_PrMand")->data().toInt(), 405);
    EXPECT_EQ(fm->Action("M_Safe703")->data().toInt(), 703);
    EXPECT_EQ(fm->Action("M_Rest410")->data().toInt(), 410);
    EXPECT_FALSE(fm->Action("M_SafeActive")->isEnabled());
    EXPECT_FALSE(Visible(*fm, "M_RefZahlen"));
    EXPECT_FALSE(Visible(*fm, "M_Email"));
    // The official forms: 2019's advance return is the file of 2018.
    EXPECT_EQ(fm->Action("M_2026_U30")->data().toInt(), 2026);
    // Name and data differ on purpose here: the item is named after the form file's year, 2018,
    // and carries the year of the return, 2019.
    EXPECT_EQ(fm->Action("M_2018_U30")->data().toInt(), 2019);
    EXPECT_EQ(fm->Action("M_2025_E6a_1")->text(), "Beilage zum Formular E 6a für das Jahr 2025");
    EXPECT_EQ(fm->Action("M_2020_E2"), nullptr) << "2020 has nine items";
    EXPECT_NE(fm->Action("M_2021_E2"), nullptr);
    // Tool bar: booking, client info, help, then the client chooser, new client and the year chooser.
    QToolBar* bar = fm->ToolBar();
    const QList<QAction*> tools = bar->actions();
    // An ASSERT, since the lines below index into the list and a shorter bar would read past its
    // end.
    ASSERT_GE(tools.size(), 4);
    EXPECT_EQ(tools[0], fm->Action("AcBuch"));
    EXPECT_EQ(tools[1], fm->Action("AcMandInfo"));
    EXPECT_EQ(tools[2], fm->Action("AcHelp"));
    EXPECT_FALSE(Visible(*fm, "AcHelpdesk")) << "no helpdesk program installed";
    EXPECT_NE(bar->findChild<TFrMANDAds*>("FrMAND"), nullptr);
    EXPECT_NE(bar->findChild<TFrYEAR*>("FrYEAR0"), nullptr);
    EXPECT_TRUE(tools.contains(fm->Action("AcMandNew")));
    // The trailing blanks are part of the label's text and are compared as well.
    EXPECT_EQ(fm->findChild<QLabel*>("pnYears")->text(), "1990 - 2026      ");
    // The version number comes from the build's macro, while the date is fixed text. The same date
    // is expected in the settings after FormHide(), so both expectations have to be changed
    // together.
    EXPECT_EQ(fm->findChild<QLabel*>("pnVersion")->text(),
              QString("     ADS-Version %1 - 31. Juli 2026").arg(AZU_PROJECT_VERSION));
}

// Triggers each evaluation item that client 001 is offered and compares the tab that is current
// when the dialog reaches its runner with the page the item names.
TEST_F(MainWindowTest, EveryEvaluationItemOpensThePageItNames) {
    auto fm = Start();
    QString shown;
    // The runner takes the place of showing the dialog, so it only reads the current tab and
    // returns. It writes to a local of this test and must be replaced before the test ends.
    AswDialogRunner previous = SetAswDialogRunner(
        [&](TFmAswAZU& d) { shown = d.PageControl->tabText(d.PageControl->currentIndex()); });
    // The page each item of the evaluation menu is about; client 001 makes a surplus statement.
    const std::pair<const char*, const char*> items[] = {
        {"M_Journal", "Journal"},          {"M_Ueberschuss", "Überschuss-Rechnung"},
        {"M_Kennzahlen", "Kennzahlen"},    {"M_Vorjahr", "Vorjahresvergleich"},
        {"M_Kontodruck", "Kontendruck"},   {"M_Saldenliste", "Saldenliste"},
        {"M_ListeBeleg", "Belegkreis"},    {"M_Wareneingang", "Wareneingangsbuch"},
        {"M_UVA", "Umsatzsteuer"},         {"M_UStJahr", "Umsatzsteuer"},
        {"M_ZM", "Zusammf. Meldung (ZM)"}, {"M_Getraenke", "Getränkesteuer"},
        {"M_Kammer", "Kammerumlage"},      {"M_PrKonten", "Kontostamm"},
        {"M_PrGlied", "Gliederung"},       {"M_PrMand", "Mandantenstamm"},
    };
    // The items this client is not offered are hidden: goods receipts, beverage tax, chamber levy.
    int opened = 0;
    // A missing action fails its check but does not end the test, so the remaining items are still
    // tried and the runner is still restored at the end.
    for (const auto& [name, page] : items) {
        QAction* item = fm->Action(name);
        EXPECT_NE(item, nullptr) << name;
        if (!item || !item->isVisible())
            continue;
        // Set anew on each pass, so that an item which opens nothing cannot pass on the page left
        // by the one before it. M_UVA and M_UStJahr follow each other and share the page
        // "Umsatzsteuer", where a stale value would go unnoticed.
        shown = "<nothing opened>";
        item->trigger();
        EXPECT_EQ(shown.trimmed().toStdString(), page) << name;
        ++opened;
    }
    // The table has 16 items and three are hidden for client 001, which leaves 13. The count also
    // catches an item that is wrongly hidden, since the loop passes over hidden ones in silence.
    EXPECT_EQ(opened, 13);
    SetAswDialogRunner(previous);
}

// The chosen year runs through the captions of the reorganisation, the rollover and the backup,
// while the captions about the oldest and newest year stay with the list.
TEST_F(MainWindowTest, ChangingTheYearRecomputesTheCaptions) {
    auto fm = Start();
    // Index 1 of 2024, 2023, 2022 is the year 2023.
    fm->FrYEAR0()->CbYears()->setCurrentIndex(1);
    EXPECT_EQ(fm->ActYear(), 2023);
    EXPECT_EQ(Text(*fm, "M_Reorg"), "Reorganisation für 2023...");
    EXPECT_EQ(Text(*fm, "M_NewYear"), "Jahresübertrag nach 2024...");
    EXPECT_EQ(Text(*fm, "M_Safe702"), "&Sichern Daten 2023...");
    EXPECT_EQ(Text(*fm, "M_DelOldest"), "Ältestes Jahr 2022 löschen...") << "the ends of the list stay";
    // Page Up: the next newer year; Page Down twice: the oldest, and no further.
    QTest::keyClick(fm->FrYEAR0()->CbYears(), Qt::Key_PageUp);
    EXPECT_EQ(fm->ActYear(), 2024);
    EXPECT_EQ(Text(*fm, "M_NewYear"), "Jahresübertrag nach 2025...");
    // From 2024 the two key presses lead to 2023 and then to 2022.
    QTest::keyClick(fm->FrYEAR0()->CbYears(), Qt::Key_PageDown);
    QTest::keyClick(fm->FrYEAR0()->CbYears(), Qt::Key_PageDown);
    EXPECT_EQ(fm->ActYear(), 2022);
    // The handler reports the key as used even at the end of the list, where the year can no
    // longer change.
    EXPECT_TRUE(fm->FormKeyDown(Qt::Key_PageDown, Qt::NoModifier)) << "consumed";
    EXPECT_EQ(fm->ActYear(), 2022);
    EXPECT_EQ(Text(*fm, "M_Reorg"), "Reorganisation für 2022...");
}

// Takes client 002 through a wrong password, a cancelled dialog, a second wrong password and the
// right one. The lock must hold until the last step and then open everything at once.
TEST_F(MainWindowTest, ALockedClientKeepsItsYearsAndCommandsDisabledUntilTheRightPassword) {
    auto fm = Start();
    // A wrong password.
    passwAnswers_.push_back(Enter("FALSCH"));
    // The change asks for the password while it runs. The queued answer types the wrong one, which
    // brings up the message box, and then gives up.
    ChooseClient(*fm, "002");
    EXPECT_EQ(passwAsked_, 1);
    EXPECT_EQ(boxes_.texts(), QStringList{"Ungültiges Passwort"});
    EXPECT_EQ(fm->FNr(), "002") << "the client stays selected";
    EXPECT_FALSE(fm->Unlocked());
    // The years of a locked client are loaded and the newest is chosen; only the chooser is
    // disabled.
    EXPECT_EQ(fm->ActYear(), 2024) << "its year is chosen";
    EXPECT_FALSE(fm->FrYEAR0()->CbYears()->isEnabled());
    for (const QString& name : ClientCommands())
        EXPECT_FALSE(fm->Action(name)->isEnabled()) << name.toStdString();
    // What stays usable under the lock: commands that do not depend on the chosen client, and the
    // client chooser, without which the user could not leave the locked client.
    EXPECT_TRUE(Enabled(*fm, "M_GenReorg"));
    EXPECT_TRUE(Enabled(*fm, "AcMandNew"));
    EXPECT_TRUE(fm->FrMAND()->CbMand()->isEnabled());
    EXPECT_TRUE(Visible(*fm, "M_PasswEnter"));
    // One year only.
    EXPECT_FALSE(Enabled(*fm, "M_DelOldest"));
    // With a single year, the oldest and the newest are the same, and both deletions are off. The
    // captions then name no year or range.
    EXPECT_FALSE(Enabled(*fm, "M_DelNewest"));
    EXPECT_EQ(Text(*fm, "M_DelOldest"), "Ältestes Jahr löschen...");
    EXPECT_EQ(Text(*fm, "M_Safe703"), "&Sichern Daten aller Jahre...");
    // Page Up/Down do not move the years of a locked client either.
    EXPECT_TRUE(fm->FormKeyDown(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_EQ(fm->ActYear(), 2024);

    // Cancelled at "Passwort eingeben...": still locked.
    passwAnswers_.push_back(Cancel());
    // The menu item leads to the same dialog runner as the client change, so the count rises from
    // 1 to 2.
    fm->Action("M_PasswEnter")->trigger();
    EXPECT_EQ(passwAsked_, 2);
    EXPECT_FALSE(fm->Unlocked());
    EXPECT_FALSE(Enabled(*fm, "AcBuch"));
    // Wrong again: still locked.
    passwAnswers_.push_back(Enter("GEHEIN"));
    // One letter off the real password, which must be refused like any other wrong entry.
    fm->Action("M_PasswEnter")->trigger();
    EXPECT_FALSE(fm->Unlocked());
    EXPECT_FALSE(fm->FrYEAR0()->CbYears()->isEnabled());
    // The right one unlocks.
    passwAnswers_.push_back(Enter("GEHEIM"));
    fm->Action("M_PasswEnter")->trigger();
    EXPECT_TRUE(fm->Unlocked());
    EXPECT_TRUE(fm->FrYEAR0()->CbYears()->isEnabled());
    // The same list as under the lock, so a command that stays disabled after the right password
    // is caught by name.
    for (const QString& name : ClientCommands())
        EXPECT_TRUE(fm->Action(name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(Visible(*fm, "M_PasswEnter"));
    // By this client's row: goods-receipt book, chamber levy, income/expenditure statement.
    EXPECT_TRUE(Visible(*fm, "M_Wareneingang"));
    EXPECT_TRUE(Visible(*fm, "M_Kammer"));
    // Client 001 has this item and 002 does not: the menu must follow the row of the client now
    // chosen and keep nothing from the one before.
    EXPECT_FALSE(Visible(*fm, "M_Kennzahlen"));
    EXPECT_EQ(Text(*fm, "M_Ueberschuss"), "Einnahmen/Ausgaben-Rechnung...");
}

// Changes the client through the list and through the arrow keys, and counts the password
// questions to show when a change really took place.
TEST_F(MainWindowTest, ClientChangesByComboAndKeys) {
    auto fm = Start();
    // The same client again: nothing happens.
    ChooseClient(*fm, "001");
    // Choosing the current entry sends no signal, so the handler is called by hand to run it for
    // an unchanged client.
    fm->CbMandChange();
    EXPECT_EQ(passwAsked_, 0);
    // Up moves to the next client in the list, which asks its password (cancelled here).
    QTest::keyClick(fm->FrMAND()->CbMand(), Qt::Key_Up);
    // Up goes from index 0 to index 1, the reverse of a plain QComboBox, where Up goes back in the
    // list. No answer is queued, so the fixture's runner cancels the question and 002 ends up
    // chosen but locked.
    EXPECT_EQ(fm->FNr(), "002");
    EXPECT_EQ(passwAsked_, 1);
    EXPECT_FALSE(fm->Unlocked());
    // Up on the last client changes nothing.
    QTest::keyClick(fm->FrMAND()->CbMand(), Qt::Key_Up);
    EXPECT_EQ(fm->FNr(), "002");
    // Still 1: a key at the end of the list must not ask again for the client that is already
    // chosen.
    EXPECT_EQ(passwAsked_, 1);
    // Down back to 001: no password, unlocked, three years again.
    QTest::keyClick(fm->FrMAND()->CbMand(), Qt::Key_Down);
    EXPECT_EQ(fm->FNr(), "001");
    EXPECT_TRUE(fm->Unlocked());
    // The year list is built again for each client: 002 left it with one entry, 001 brings back
    // three.
    EXPECT_EQ(fm->FrYEAR0()->CbYears()->count(), 3);
    EXPECT_EQ(Text(*fm, "M_DelOldest"), "Ältestes Jahr 2022 löschen...");
    // And to 002 with the right password.
    passwAnswers_.push_back(Enter("GEHEIM"));
    ChooseClient(*fm, "002");
    EXPECT_TRUE(fm->Unlocked());
    // One question for the Up key and one for this choice; going back to 001 asked none.
    EXPECT_EQ(passwAsked_, 2);
}

// The lock must hold in the commands themselves and not only in the disabled menu items, because a
// key or a direct call does not pass through the menu.
TEST_F(MainWindowTest, CommandsThatChangeAClientNeedItUnlocked) {
    auto fm = Start();
    ChooseClient(*fm, "002"); // cancelled: locked
    ASSERT_FALSE(fm->Unlocked());
    // Only the beginning of the message, hence the comparisons with startsWith().
    const QString locked = QString::fromUtf8("Der Mandant ist durch ein Passwort geschützt.");
    // Ctrl+X anywhere in the window.
    QTest::keyClick(fm->FrMAND()->CbMand(), Qt::Key_X, Qt::ControlModifier);
    // An ASSERT, because the next lines read the first entry.
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].type, ui::MsgType::Error);
    EXPECT_TRUE(boxes_.asked()[0].text.startsWith(locked)) << boxes_.asked()[0].text.toStdString();
    // A command run while its item is disabled (a key, a later caller) is refused the same way.
    for (auto run : {&TFmMainAZU::AcBuchExecute, &TFmMainAZU::M_NewYearClick, &TFmMainAZU::AcMandDelExecute,
                     &TFmMainAZU::M_PasswSetClick})
        EXPECT_TRUE(testsupport::ErrorOf([&] { (fm.get()->*run)(); }).startsWith(locked));
    // Unlocked, Ctrl+X reaches the VAT code change.
    passwAnswers_.push_back(Enter("GEHEIM"));
    // The menu handler asks for the password of the client already chosen, so no change of client
    // is needed to unlock it.
    fm->M_PasswEnterClick();
    ASSERT_TRUE(fm->Unlocked());
    QString shown;
    // The runner notes the heading and the client label as one string and opens nothing. For 002
    // the result is the heading for 2024 followed by "  [002] Beta KG  [2024]".
    const MovUCodeRunner previous =
        SetMovUCodeRunner([&](TFmMovUCode& dialog) { shown = dialog.Label2->text() + dialog.PnFNr->text(); });
    EXPECT_TRUE(fm->FormKeyDown(Qt::Key_X, Qt::ControlModifier));
    // The runner refers to a local string, so it must not stay installed after this test.
    SetMovUCodeRunner(previous);
    EXPECT_EQ(shown, QString::fromUtf8("Umsatzsteuer-Code für 2024 ändern") + fm->FullMandYear());
}

// Goes through the conditions that stop a command before it does its work. The order matters: the
// client record and the chosen year are changed on the way, and the later checks build on the year
// set earlier.
TEST_F(MainWindowTest, ChecksOfTheCommands) {
    CreateYContext();
    auto fm = Start();
    // Boxes are counted from here, so each later check allows for exactly the messages it causes.
    const int before = int(boxes_.asked().size());
    // The booking form of a client before its master update.
    DmAZU().Mand.BILAN_MON = "12";
    // Triggered through the action, the refusal arrives as a message box; the handlers called
    // directly further down give their text to ErrorOf instead.
    fm->Action("AcBuch")->trigger();
    ASSERT_EQ(int(boxes_.asked().size()), before + 1);
    EXPECT_EQ(boxes_.asked().back().text,
              QString::fromUtf8("Bitte zuerst den Menüpunkt\r\n\r\n'StammDaten' -> 'Mandanten aktualisieren'"
                                "\r\n\r\nausführen"));
    // The booking command switches this item off while its form is open. A refusal before the form
    // opens must not leave it off.
    EXPECT_TRUE(Enabled(*fm, "M_StornoDel"));
    DmAZU().Mand.BILAN_MON = "1";
    // One booking type and one account, so that the form has something to book on.
    SqlInsertFile(fm->FrYEAR0()->GetBelegFilePath(),
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('01','Kassa',True,True,False,'',0,0,0,0,'EUR','0',0)");
    // Both rows go straight into the tables of the chosen client and year, 001 and 2024.
    SqlInsertFile(fm->FrYEAR0()->GetKontoFilePath(),
                  "(knr,kbe,kart,kms,ksz,kvs,kea) VALUES ('4000','Wareneinkauf','A','2','V','0','2')");
    // The booking form runs modally: note what it shows and close it from inside its loop.
    QString title;
    // Starts as true, so the check below also fails if the form never appears and the timer never
    // gets to set it.
    bool stornoWhileOpen = true;
    QTimer closer;
    // trigger() returns only after the booking form has closed, so the closing has to come from a
    // timer that fires inside the form's own event loop. The timer repeats, so it does not matter
    // how long the form takes to appear.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* buch = qobject_cast<TFmBuch*>(w); buch && buch->isVisible()) {
                title = buch->windowTitle();
                // Read before close(), because the item is enabled again as the form goes away.
                stornoWhileOpen = Enabled(*fm, "M_StornoDel");
                buch->close();
            }
    });
    closer.start(20);
    fm->Action("AcBuch")->trigger();
    closer.stop();
    // Still the one message from the refusal above: the form opened without any further complaint.
    EXPECT_EQ(int(boxes_.asked().size()), before + 1) << boxes_.texts().join("|").toStdString();
    EXPECT_TRUE(title.startsWith(QString::fromUtf8("Buchungserfassung von "))) << title.toStdString();
    EXPECT_FALSE(stornoWhileOpen) << "no reversal deletion while the booking form is open";
    EXPECT_TRUE(Enabled(*fm, "M_StornoDel")) << "enabled again on the way out";
    // The value is text in the client's row. "x" is no month and raises an error, while an empty
    // value counts as 1, the first month.
    DmAZU().Mand.BILAN_MON = "x";
    EXPECT_FALSE(testsupport::ErrorOf([&] { fm->BilMon(); }).isEmpty());
    DmAZU().Mand.BILAN_MON = "";
    EXPECT_EQ(fm->BilMon(), 1);

    // The rollover from this calendar year.
    EXPECT_EQ(
        testsupport::ErrorOf([&] { fm->M_NewYearClick(); }),
        QString::fromUtf8("Es kann kein Jahresübertrag durchgeführt werden!\r\nEs kann immer nur zu "
                          "Jahresanfang eine neue Datei angelegt werden.\r\n\r\nSo kann z.B. 2024 keine "
                          "Datei für 2025 angelegt werden,\r\nsondern frühenstens am 1.1.2025"));
    // From 2022, two following years exist already.
    fm->FrYEAR0()->CbYears()->setCurrentIndex(2);
    // Index 2 is 2022, and 2023 and 2024 follow it, which already makes the two years the message
    // speaks of. The year stays on 2022 for the checks below.
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_NewYearClick(); }),
              QString::fromUtf8("Es kann kein Jahresübertrag durchgeführt werden!\r\nBereits 2 oder mehr "
                                "Folgejahre vorhanden"));
    // Bookings of a year that has a following year.
    EXPECT_EQ(
        testsupport::ErrorOf([&] { fm->M_DelBuchClick(); }),
        QString::fromUtf8("Es existiert ein Folgejahr\r\ndie Löschung der Buchungsdaten ist nicht möglich."));
    // Commands that need bookings.
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_BelegNumClick(); }), "KEINE Buchungen vorhanden");
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_ZmOnlineClick(); }), "KEINE Buchungen vorhanden");
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_UvaClick(true); }), "KEINE Buchungen vorhanden");
}

// With a newer program version than the recorded one, a command first asks for the general
// reorganisation. What follows a No depends on the command: client info and booking stop, the
// client editor goes on.
TEST_F(MainWindowTest, TheVersionGuardAsksForTheGeneralReorganisation) {
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    WriteRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString("3.4.0."));
    SysRec.NewVersion = true;
    CheckNewVersion();
    ASSERT_TRUE(SysRec.NewVersion);
    auto fm = Start();
    const QString question = QString::fromUtf8(
        "\r\nACHTUNG !\r\n\r\nNeue Version\r\nVor dem Weiterarbeiten \"Generalreorganisation\" "
        "durchführen\r\n\r\nJetzt durchführen ?");
    // "Mandanten &Info..." ends on No.
    boxes_.Push(ui::BtnNo);
    fm->Action("AcMandInfo")->trigger();
    // Only the question has appeared, so the command ended there.
    EXPECT_EQ(boxes_.texts(), QStringList{question});
    // "Mandant &BEARBEITEN..." goes on after No.
    boxes_.Push(ui::BtnNo);
    fm->Action("AcMandEdit")->trigger();
    // The list keeps growing over the test: the question from the info command, the one from the
    // editor, then the editor's own message as third text.
    EXPECT_EQ(boxes_.texts().mid(0, 2), (QStringList{question, question}));
    EXPECT_TRUE(boxes_.texts().value(2).endsWith("Finanz0.TXT' nicht vorhanden")) << "the editor opens";
    // "&Buchung" ends on No.
    boxes_.Push(ui::BtnNo);
    fm->Action("AcBuch")->trigger();
    // Two questions, the editor's message and this third question make four; nothing came after
    // the No.
    EXPECT_EQ(boxes_.texts().size(), 4);
    // Yes opens the general reorganisation (closed here without a run) and the command goes on: the
    // booking types editor opens (and is closed from inside its loop).
    boxes_.Push(ui::BtnYes);
    QStringList opened;
    QTimer closer;
    // Two modal windows open one after the other within a single trigger(). The repeating timer
    // closes whichever is active and notes its name, so the list also records their order. For the
    // reorganisation the title is added, which names the number of clients.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened << (w->objectName() == "FmReorg" ? w->objectName() + " " + w->windowTitle()
                                                    : w->objectName());
            w->close();
        }
    });
    closer.start(20);
    fm->Action("M_Beleg")->trigger();
    closer.stop();
    EXPECT_EQ(opened, (QStringList{"FmReorg Reorganisation von allen 2 MANDANTEN", "FmBeleg"}));
    // The first four texts belong to the steps before; after the Yes there is just one question
    // for the whole command.
    EXPECT_EQ(boxes_.texts().mid(4), (QStringList{question}));
    EXPECT_EQ(fm->FNr(), "001") << "the client is selected again";
    EXPECT_TRUE(SysRec.NewVersion) << "nothing recorded: the next command asks again";
}

// The reorganisation covers the locked client's data too, but must neither ask for its password
// nor leave it open afterwards.
TEST_F(MainWindowTest, TheGeneralReorganisationUnlocksNoClient) {
    auto fm = Start();
    ChooseClient(*fm, "002"); // cancelled: locked
    ASSERT_FALSE(fm->Unlocked());
    // Choosing 002 has already asked once, so the run is measured against this count and not
    // against zero.
    const int asked = passwAsked_;
    // Must exist before the command is called, since the form runs modally and the click on its
    // button has to come from inside that loop.
    testsupport::WhenShown<TFmReorg> start([](TFmReorg& form) { form.BnOk->click(); });
    fm->M_GenReorgClick();
    EXPECT_TRUE(start.shown());
    EXPECT_EQ(passwAsked_, asked) << "no password question while it runs";
    EXPECT_FALSE(fm->Unlocked());
    EXPECT_FALSE(Enabled(*fm, "AcBuch"));
    EXPECT_EQ(fm->FNr(), "002");
}

// A completed run must bring back the client and year chosen before it, cover each of the four
// client years and record the new version, which ends the question of the guard.
TEST_F(MainWindowTest, TheGeneralReorganisationReturnsTheClientAndYearAndRecordsTheVersion) {
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    // Resets the program version however the test ends; a failed ASSERT returns at once and would
    // pass over a plain call at the bottom.
    const ScopeGuard version([] { sys::SetExeVersionForTest(std::nullopt); });
    WriteRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString("3.4.0."));
    auto fm = Start();
    QComboBox* years = fm->FrYEAR0()->CbYears();
    // Chooses a year that is neither the newest nor the oldest, so that coming back to it cannot
    // be mistaken for the default choice of 2024.
    for (int i = 0; i < years->count(); ++i)
        if (years->itemText(i).trimmed().startsWith("2023"))
            years->setCurrentIndex(i);
    ASSERT_EQ(fm->ActYear(), 2023);
    SysRec.NewVersion = true; // 3.4.0. recorded, 3.5.0.1 running
    // a booking without its sort key in every year: the run has a row to put right, so the bookings of each
    // year it runs over are kept as ".OLD"
    for (const auto& [fnr, year] : {std::pair{"001", 2022}, {"001", 2023}, {"001", 2024}, {"002", 2024}}) {
        auto u = db::DbfFile::Open(ClientDir(fnr) + BuildClientYearFileName(fnr, year, u'U'));
        // One value for each field of the table, in the table's order. Fields not named below stay
        // empty, and the sort key is among them.
        std::vector<QVariant> values(u->fields().size());
        for (const auto& [field, value] : {std::pair{"KNR", "9999"},
                                           {"BBA", "AA"},
                                           {"BBN", "0001"},
                                           {"BM1", "0"},
                                           {"BBR", "1.00"},
                                           {"BBR_SPL", "1.00"}})
            values[size_t(u->FieldIndex(field))] = QString::fromLatin1(value);
        // A date inside the year of the table, so the booking belongs to the file it is put into.
        values[size_t(u->FieldIndex("BDA"))] = QDate(year, 1, 5);
        u->Append(values);
    }
    testsupport::WhenShown<TFmReorg> start([&](TFmReorg& form) {
        EXPECT_FALSE(form.ckbKill->isEnabled()) << "no deletion of reversals over every client";
        EXPECT_FALSE(form.ckbAll->isVisible());
        form.BnOk->click();
    });
    fm->M_GenReorgClick();
    ASSERT_TRUE(start.shown());
    EXPECT_EQ(fm->FNr(), "001");
    EXPECT_EQ(fm->ActYear(), 2023) << "the year chosen before";
    // chopped(4) takes the extension off the booking file's name, so "A001Y22U.DBF" becomes
    // "A001Y22U" and then "A001Y22U.OLD".
    for (int year : {2022, 2023, 2024})
        EXPECT_TRUE(
            QFile::exists(ClientDir("001") + BuildClientYearFileName("001", year, u'U').chopped(4) + ".OLD"))
            << year;
    EXPECT_TRUE(QFile::exists(ClientDir("002") + "A002Y24U.OLD"));
    // The old entry 3.4.0. is replaced by the short form of the running version.
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString()).toString(),
              GetShortVersion());
    EXPECT_FALSE(SysRec.NewVersion) << "the guard asks no more";
}

// Follows the command from no reader, through a reader that is gone and a form that is missing, to
// a successful start. Each step repairs only the fault reported before it.
TEST_F(MainWindowTest, OfficialFormsStartTheReaderWithTheFormAsOneArgument) {
    auto fm = Start();
    std::vector<sys::LaunchRequest> started;
    // Notes the request and reports success, so no program is started. The requests can then be
    // compared field by field.
    const auto previous = sys::SetProgramStarter([&](const sys::LaunchRequest& r) {
        started.push_back(r);
        return true;
    });
    QAction* item = fm->Action("M_2025_U30");
    // No reader registered and none in the candidate folders: the setting and the readers searched for
    // are named, no program of another platform and no empty path.
    const QString searched =
        "\"Hilfsprogramme / Druckprogramm (Acrobat) suchen...\" sucht nach evince, okular, "
        "atril, xreader, qpdfview, zathura, mupdf, xpdf, xdg-open, acroread und stellt das "
        "gewählte ein.";
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->FormPdfClick(item); }),
              "Kein Programm für die PDF-Formulare eingestellt (Einstellung \"Path_Acro\" leer). " +
                  searched);
    // A registered reader that is gone.
    const QString reader = Root() + "reader dir/AcroRd32.exe";
    WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Acro", reader);
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->FormPdfClick(item); }),
              "Das Programm '" + reader + "' (Einstellung \"Path_Acro\") nicht gefunden. " + searched);
    // The failed attempts so far must not have reached the program starter.
    EXPECT_TRUE(started.empty());
    // A registered reader, but no form file.
    testsupport::WriteFile(reader, "#!/bin/sh\n");
    // Written again, so that this step does not depend on what the failed attempt left in the
    // setting.
    WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Acro", reader);
    // Forms lie in a folder for each year below the form folder, and the file name begins with the
    // year as well.
    const QString form = PathRec.AcroDir + "2025/2025_U30.PDF";
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->FormPdfClick(item); }),
              QString("Das Formular \"UVA (U30) 2025\" in (%1) nicht gefunden").arg(form));
    testsupport::WriteFile(form, "%PDF-1.4\n");
    fm->FormPdfClick(item);
    ASSERT_EQ(started.size(), 1u);
    // The reader's path contains a blank in "reader dir". Program and arguments are separate
    // fields, so the path arrives whole and without quotes.
    EXPECT_EQ(started[0].program, reader);
    EXPECT_EQ(started[0].arguments, QStringList{form});
    // The news file lies in the form folder itself.
    const QString news = PathRec.AcroDir + "Neues_AZUw_2025.PDF";
    testsupport::WriteFile(news, "%PDF-1.4\n");
    fm->Action("M_Neues_AZUw_2025")->trigger();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1].arguments, QStringList{news});
    // The starter refers to the local list of requests and must not outlive it.
    sys::SetProgramStarter(previous);
}

// Changes the clock, the sort order and the client in one window, saves them with FormHide() and
// expects a second window to start with them.
TEST_F(MainWindowTest, ClockSortAndOptionsAreSavedAtTheEnd) {
    auto fm = Start();
    EXPECT_FALSE(fm->ClockTimer()->isActive());
    // A double click switches the clock on; the tool tip then offers to switch it off.
    fm->StBarDblClick();
    EXPECT_TRUE(fm->ClockTimer()->isActive());
    EXPECT_TRUE(fm->StatusPanel(2)->text().endsWith("     "));
    EXPECT_NE(fm->StatusPanel(2)->text(), "Datum / Zeit     ");
    EXPECT_EQ(fm->statusBar()->toolTip(), " mit Doppelclick Datum / Zeit ausschalten ");
    // Ordered by number now: the selected client stays selected.
    passwAnswers_.push_back(Enter("GEHEIM"));
    ChooseClient(*fm, "002");
    fm->Action("AcSort")->trigger();
    EXPECT_EQ(fm->FrMAND()->OrdY(), "FNR");
    EXPECT_EQ(fm->FNr(), "002");
    // Called directly, because the window was not shown. This is the step that writes the options
    // and the client.
    fm->FormHide();
    // Each default passed here is the opposite of the expected value, so a missing entry fails the
    // check and cannot pass as a saved one.
    EXPECT_EQ(ReadParamIni("_TimeDisp", false, "ZARN.INI").toBool(), true);
    // False goes together with OrdY() "FNR" above and with the unchecked AcSort in the next
    // window.
    EXPECT_EQ(ReadParamIni("_SortFNr", true, "ZARN.INI").toBool(), false);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "use_Fnr", QString()).toString(), "002");
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "AZUw_Datum", QString()).toString(), "31. Juli 2026");
    // The next start takes the options and the last client.
    passwAnswers_.push_back(Enter("GEHEIM"));
    // Client 002 is chosen during the start and asks for its password again, as an unlocked client
    // is not remembered from one window to the next. Its answer therefore has to be queued first.
    auto next = Start();
    EXPECT_EQ(next->FNr(), "002");
    EXPECT_TRUE(next->Unlocked());
    EXPECT_TRUE(next->ClockTimer()->isActive());
    EXPECT_FALSE(next->Action("AcSort")->isChecked());
}

// An empty client table still allows a new client, while commands that need a client or work on
// all of them are off.
TEST_F(MainWindowTest, ADataFolderWithoutClients) {
    QFile::remove(DataDir() + "EAFSTAXY.DBF");
    CreateDmAZUOn(DataDir()); // makes an empty client master table
    auto fm = Start();
    EXPECT_TRUE(fm->FNr().isEmpty());
    EXPECT_TRUE(fm->FrMAND()->CbMand()->isHidden());
    EXPECT_TRUE(Enabled(*fm, "AcMandNew"));
    EXPECT_FALSE(Enabled(*fm, "AcBuch"));
    EXPECT_FALSE(Enabled(*fm, "M_GenReorg"));
    // The menu itself stays usable here; without a data folder, in the next test, it is disabled
    // as well.
    EXPECT_TRUE(fm->Menu("MnStammdaten")->menuAction()->isEnabled());
    EXPECT_EQ(fm->StatusPanel(0)->text(), "");
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_ReorgClick(); }), "Kein Mandant gewählt");
}

// Tries both results of the search for a data folder: nothing found, which closes the window, and
// a folder found, which starts the window as usual.
TEST_F(MainWindowTest, NoDataFolderAfterTheSearch) {
    // The recorded data folder is gone: the data module starts without one.
    WriteRegValue(RegCurrentUser, GetRegKey(), "Path_Dat", Root() + "gone/AZU/");
    // The data module is created anew after the setting was changed, so that it starts from the
    // missing folder and ends up with an empty path.
    CreateDmAZU();
    ASSERT_TRUE(DmAZU().PathDat.isEmpty());
    {
        // The first window lives only in this block and is gone before the second one starts.
        TFmMainAZU fm;
        // Shown for once, since otherwise the later check that it is no longer visible would prove
        // nothing.
        fm.show();
        int searched = 0;
        // Takes the place of the real search. An empty string means that no folder was found, and
        // the counter shows that the search ran once.
        fm.SetDataFolderSearch([&] {
            ++searched;
            return QString();
        });
        // Without a data folder the start says so and ends: the window closes.
        EXPECT_EQ(testsupport::ErrorOf([&] { fm.FormActivate(); }), "");
        EXPECT_EQ(searched, 1);
        EXPECT_EQ(boxes_.texts(), QStringList{"Kein Pfad vorhanden"});
        EXPECT_FALSE(fm.isVisible());
        EXPECT_TRUE(fm.FrMAND()->isHidden());
        EXPECT_TRUE(fm.FrYEAR0()->isHidden());
        EXPECT_EQ(fm.StatusPanel(1)->text(), "Kein Pfad vorhanden");
        EXPECT_FALSE(Enabled(fm, "AcMandNew"));
        EXPECT_FALSE(fm.Menu("MnStammdaten")->menuAction()->isEnabled());
    }
    // At the next start the search finds a folder.
    TFmMainAZU fm;
    int searched = 0;
    fm.SetDataFolderSearch([&] {
        ++searched;
        return DataDir();
    });
    fm.FormActivate();
    EXPECT_EQ(searched, 1);
    EXPECT_EQ(fm.FNr(), "001");
    EXPECT_FALSE(fm.FrMAND()->isHidden());
    EXPECT_EQ(fm.StatusPanel(1)->text(), DataDir());
    EXPECT_TRUE(fm.Action("AcBuch")->isEnabled());
    // The folder that was found is recorded in place of the one that is gone.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, GetRegKey(), "Path_dat", QString()).toString(), DataDir());
}

// The program's file is put in place before the window is created, and the helpdesk item is then
// visible. Whether the program can be started is decided only when the command runs.
TEST_F(MainWindowTest, TheHelpdeskProgramWhenInstalled) {
    const QString program = PathRec.ProgDir + "HLPDSK3.EXE";
    testsupport::WriteFile(program, "#!/bin/sh\n");
    auto fm = Start();
    ASSERT_TRUE(fm->Action("AcHelpdesk")->isVisible());
    const QList<QAction*> help = fm->Menu("MnHilfe")->actions();
    // Five entries at least, because index 4 is read below.
    ASSERT_GE(help.size(), 5);
    EXPECT_EQ(help[3], fm->Action("AcHelpdesk"));
    EXPECT_TRUE(help[4]->isSeparator());
    std::vector<sys::LaunchRequest> started;
    const auto previous = sys::SetProgramStarter([&](const sys::LaunchRequest& r) {
        started.push_back(r);
        return true;
    });
    // The maker's helpdesk program is a Windows program: the command says that it does not run here.
    fm->Action("AcHelpdesk")->trigger();
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(boxes_.texts().size(), 1);
    EXPECT_EQ(boxes_.texts()[0],
              QString("Das Helpdesk-Programm \"%1\" ist ein Windows-Programm und läuft unter "
                      "Linux nicht.\r\nHilfe gibt es über \"Hotline...\" (F2).")
                  .arg(program));
    // One that runs here is started.
    QFile(program).setPermissions(QFile::permissions(program) | QFileDevice::ExeOwner);
    // The same file as before, now with the permission to execute. That bit alone makes the
    // difference between the notice and the start; the name still ends in .EXE.
    fm->Action("AcHelpdesk")->trigger();
    // Restored before the ASSERT below, which may leave the test early.
    sys::SetProgramStarter(previous);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program);
    EXPECT_TRUE(started[0].arguments.isEmpty());
}

// The command only points to the system's own settings, and must do so with a message of its own
// and not with the general notice for unfinished functions.
TEST_F(MainWindowTest, SettingTheSystemClockIsLeftToTheSystem) {
    auto fm = Start();
    fm->Action("M_SysTime")->trigger();
    ASSERT_EQ(boxes_.texts().size(), 1);
    EXPECT_TRUE(boxes_.texts()[0].contains("Systemverwaltung")) << boxes_.texts()[0].toStdString();
    EXPECT_FALSE(boxes_.texts()[0].contains("noch nicht verfügbar"));
}

// The menu command and the tool button differ in reach: the first removes named grid layouts and
// resets the window's position, the second clears the remaining layout files too.
TEST_F(MainWindowTest, WindowSettingsAreReset) {
    CreateYContext();
    auto fm = Start();
    for (const char* name : {"grdJou.glf", "grdKto.glf", "other.glf"})
        testsupport::WriteFile(PathRec.ParamDir + name, "layout");
    // Any position other than 0 serves, so that the reset can be seen.
    WriteRegValue(RegCurrentUser, "\\Software\\zarnWERK\\AZUw\\Form_FmMainAZU", "XPos", 333);
    const int before = int(boxes_.asked().size());
    fm->Action("M_Reset")->trigger();
    EXPECT_EQ(boxes_.texts().mid(before), QStringList{"Grundeinstellungen wurden zurückgesetzt"});
    EXPECT_FALSE(QFileInfo::exists(PathRec.ParamDir + "grdJou.glf"));
    EXPECT_FALSE(QFileInfo::exists(PathRec.ParamDir + "grdKto.glf"));
    EXPECT_TRUE(QFileInfo::exists(PathRec.ParamDir + "other.glf")) << "only the four grid layouts";
    // The default of -1 tells the two cases apart: 0 means that a zero was written, -1 would mean
    // that the value was removed.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, "\\Software\\zarnWERK\\AZUw\\Form_FmMainAZU", "XPos", -1).toInt(),
              0);
    // The tool button deletes every layout file.
    fm->findChild<QToolButton*>("tbnDefault")->click();
    EXPECT_FALSE(QFileInfo::exists(PathRec.ParamDir + "other.glf"));
}

// While the window lives, the year context answers with the window's chosen year and client;
// afterwards it falls back to its own year.
TEST_F(MainWindowTest, TheYearChooserIsTheContextsYearUntilTheWindowCloses) {
    CreateYContext();
    // A year that neither client has, so the context's own value cannot be confused with one from
    // the chooser.
    YContext().ActYear = 2019;
    {
        auto fm = Start();
        EXPECT_EQ(YContext().FiscalYear(), 2024);
        QComboBox* years = fm->FrYEAR0()->CbYears();
        years->setCurrentIndex(Items(years).indexOf("2022  EUR"));
        EXPECT_EQ(YContext().FiscalYear(), 2022);
        EXPECT_EQ(YContext().GetFilePrefix(), "A001");
        // The password question is cancelled here, yet the prefix follows: the context goes by the
        // chosen client, whether locked or not.
        ChooseClient(*fm, "002");
        EXPECT_EQ(YContext().GetFilePrefix(), "A002");
    }
    // Without the window the context keeps its own year and no dangling chooser.
    EXPECT_EQ(YContext().FiscalYear(), 2019);
}

// An empty result means that the path is accepted. The cases fail one check each at first, then
// all of them together.
TEST_F(MainWindowTest, ChecksOfAChosenClientMasterTable) {
    // Root() holds no "AZU"; the data folder does.
    const QString good = DataDir() + "EAFSTAXY.DBF";
    ASSERT_TRUE(QFileInfo::exists(good));
    EXPECT_EQ(CheckMasterFilePath(good), "");
    testsupport::WriteFile(DataDir() + "OTHER.DBF", "x");
    EXPECT_EQ(CheckMasterFilePath(DataDir() + "OTHER.DBF"), QString::fromUtf8("Ungültige Datei"));
    // The right file name this time, in a path without the folder "AZU", so only the folder check
    // can fail.
    testsupport::WriteFile(Root() + "other/EAFSTAXY.DBF", "x");
    EXPECT_EQ(CheckMasterFilePath(Root() + "other/EAFSTAXY.DBF"), "Verzeichnis 'AZU' fehlt");
    // All three fail: the last check's message wins.
    EXPECT_EQ(CheckMasterFilePath(Root() + "other/MISSING.DBF"), "Datei 'MISSING.DBF' nicht vorhanden");
}

} // namespace

// Opens the report through the menu and lets the runner count its pages and close the preview.
TEST_F(MainWindowTest, TheStandardChartOfAccountsOpensInThePreview) {
    CreateYContext();
    auto fm = Start();
    // Stays 0 if no preview opens, which then fails the check for at least two pages.
    int pages = 0;
    const PreviewRunner previous = SetPreviewRunner([&pages](rpt::TReportPreview& preview) {
        pages = preview.PageCount();
        preview.findChild<QToolButton*>("BnClose")->click();
    });
    const int before = int(boxes_.asked().size());
    fm->Action("M_KtoPlan")->trigger();
    SetPreviewRunner(previous);
    EXPECT_GE(pages, 2);
    EXPECT_FALSE(boxes_.texts().mid(before).contains(kNotYet));
}

// Size and position are saved on closing and restored by show(), while the maximised state is only
// applied by the first activation.
TEST_F(MainWindowTest, TheWindowKeepsItsPlaceAndComesBackMaximised) {
    CreateYContext();
    const QString key = "\\Software\\zarnWERK\\AZUw\\Form_FmMainAZU";
    {
        auto fm = Start();
        fm->show();
        fm->setGeometry(10, 60, 780, 500); // within the test screen of 800 x 600: it comes back unshrunk
        fm->close();
    }
    // The default of -1 would show a value that was not written; this matters most for XYMax,
    // where 0 is itself the expected entry.
    EXPECT_EQ(ReadRegValue(RegCurrentUser, key, "XSize", -1).toInt(), 780);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, key, "YSize", -1).toInt(), 500);
    EXPECT_EQ(ReadRegValue(RegCurrentUser, key, "XYMax", -1).toInt(), 0);

    {
        TFmMainAZU again;
        again.show();
        // Compared before FormActivate(), so the size must already come from show().
        EXPECT_EQ(again.size(), QSize(780, 500));
        again.FormActivate();
        EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    }

    // With 2 stored, the window is to come back maximised; the 0 saved above left it at its normal
    // size.
    WriteRegValue(RegCurrentUser, key, "XYMax", 2);
    // Built by hand because Start() activates at once, and the state between show() and the
    // activation is what is checked here.
    auto fm = std::make_unique<TFmMainAZU>();
    fm->show();
    EXPECT_FALSE(fm->windowState() & Qt::WindowMaximized);
    fm->FormActivate();
    EXPECT_TRUE(fm->windowState() & Qt::WindowMaximized) << "maximised on its first activation";
}

TEST_F(MainWindowTest, TheMasterFileDialogStartsInTheDataFolder) {
    auto fm = Start();
    QString shownFolder;
    testsupport::WhenShown<QFileDialog> answer([&](QFileDialog& dialog) {
        // absolutePath() gives no trailing slash, so one is added here and on the expected side.
        shownFolder = dialog.directory().absolutePath() + '/';
        dialog.reject();
    });
    fm->Action("AcPfadStamm")->trigger();
    ASSERT_TRUE(answer.shown());
    EXPECT_EQ(shownFolder, QDir(DataDir()).absolutePath() + '/');
}

TEST_F(MainWindowTest, ThePaymentSlipOpensForTheClientAndYearWithATaxOffice) {
    // One booking of March 2024 with 100 net, 20 per cent tax and 120 gross. The dialog is
    // expected to show the tax of 20 as "20,00".
    db::Connection(ClientDir("001"))
        .Execute("INSERT INTO \"A001Y24U.DBF\" (KNR, BSZ, BMO, BDA, BBR, BST, BNE, PROZ, KMS, BEA, BM1, BM2) "
                 "VALUES "
                 "('4000', 'U', ' 3', :d, 120, 20, 100, 20, '1', '1', 0, 0)",
                 {{"d", QDate(2024, 3, 15)}});
    auto fm = Start();
    ASSERT_EQ(fm->ActYear(), 2024);
    QStringList shown;
    const ZahlschDialogRunner previous = SetZahlschDialogRunner([&](TFmZahlsch& dialog) {
        shown << dialog.PnFNr->text() << dialog.PnUST2->text().trimmed();
        dialog.reject();
    });
    // Changes only the client record in memory, which is where the command looks for the tax
    // office.
    DmAZU().Mand.FI_AMT.clear();
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->M_ZahlscheinClick(); }), "Kein Finanzamt angegeben");
    DmAZU().Mand.FI_AMT = "Wien 1/23";
    fm->M_ZahlscheinClick();
    SetZahlschDialogRunner(previous);
    // Exactly one pair of texts: the refused call before it opened no dialog.
    EXPECT_EQ(shown, (QStringList{" 001   Alpha GmbH  [2024]", "20,00"}));
}

// Without a chosen year the command must stop before its dialog opens; the counter shows that it
// did.
TEST_F(MainWindowTest, TheVatCodeChangeNeedsAYear) {
    auto fm = Start();
    // A client always gets a year; a year list left without a choice stands for the case.
    fm->FrYEAR0()->CbYears()->setCurrentIndex(-1);
    ASSERT_EQ(fm->ActYear(), 0);
    int shown = 0;
    const MovUCodeRunner previous = SetMovUCodeRunner([&](TFmMovUCode&) { ++shown; });
    EXPECT_EQ(testsupport::ErrorOf([&] { fm->VatCodeChange(); }), QString::fromUtf8("Kein Jahr gewählt"));
    SetMovUCodeRunner(previous);
    EXPECT_EQ(shown, 0);
}

// The VAT return and recapitulative statement commands open their dialogs on the chosen client year.
TEST_F(MainWindowTest, TheVatReturnCommandsOpenTheirDialogs) {
    CreateYContext();
    auto fm = Start();
    // One booking has to exist, since these commands otherwise stop with the message that there
    // are no bookings.
    SqlInsertFile(fm->FrYEAR0()->GetBuchFilePath(),
                  "(jahr,knr,bba,bbr,bte,uid) VALUES ('2024','4000','01',120.00,'Verkauf','DE123456789')");
    // Two commands share one dialog class, so the class name alone does not tell them apart; the
    // trace below names the command that failed.
    const struct {
        const char* action;
        const char* dialog;
    } cases[] = {{"M_UvaOnline", "TFmUVAAcr"}, {"M_UvaAcrobat", "TFmUVAAcr"}, {"M_ZmOnline", "TFmZMOnline"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QString shown;
        // Created anew on each pass and before the trigger. It accepts any dialog, notes its class
        // and closes it, so a wrong dialog shows up as a wrong name and does not block the test.
        testsupport::WhenShown<QDialog> close([&](QDialog& dialog) {
            shown = QString::fromLatin1(dialog.metaObject()->className());
            dialog.reject();
        });
        // the client row is read again when a dialog closes: its tax office is set before each command
        DmAZU().Mand.FI_NR = "12";
        DmAZU().Mand.STNR = "345/6782";
        const int before = int(boxes_.asked().size());
        fm->Action(c.action)->trigger();
        EXPECT_TRUE(close.shown());
        EXPECT_EQ(shown, c.dialog);
        // last() needs a list that is not empty. The text is only built when the check fails, and
        // then at least one box has been asked.
        EXPECT_EQ(int(boxes_.asked().size()), before) << boxes_.texts().last().toStdString();
    }
}
