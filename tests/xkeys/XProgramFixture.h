#pragma once

#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/DmAZU.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/settings/RegistryStore.h"
#include "platform/system/ScopedEnv.h"
#include "support/DataFolderFixture.h"
#include "support/TestSupport.h"
#include "support/TestWorker.h"
#include "support/XTyping.h"

#include <QDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Texts in the failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The built program on a virtual X display with a window manager, over a data folder of its own: clients
// 001 "Erste GmbH", 002 "Zweite KG" and 003 "Dritte OG" in the client master table, the year 2024 of client
// 001 with the booking type "01" and a small chart; today is 15 June 2024 for the test and the program.
// Keys go to it through the X server (x_), its state comes back through its commands (Ask, Await).
//
// Chart of the year (KNR, name, kind letter, kind digit):
//   2700 Kassa E 1, 4000 Warenverkauf E 1, 7000 Miete A 2, 7600 Bueromaterial A 2,
//   and the system accounts 9991 Splittbuchung, 9997, 9998 (A 5) and 9999 Verrechnung Kassa/Bank (P 5).
class XProgramFixture : public DataFolderFixture {
protected:
    static constexpr const char* kMainTitle = "^EINNAHMEN/AUSGABEN-RECHNUNG";

    // On a display without a window manager when `withWindowManager` is false (x_ starts one later).
    explicit XProgramFixture(bool withWindowManager = true) : x_(withWindowManager) {}

    void SetUp() override {
        DataFolderFixture::SetUp();
        if (!x_.Ok()) {
            GTEST_SKIP() << x_.Missing().toStdString();
        }
        MakeDmAZU();
        const QString master = DataDir() + "EAFSTAXY.DBF";
        AddMasterRow(master, "001", {{"FIRMA", "Erste GmbH"}, {"BILAN_MON", "1"}});
        AddMasterRow(master, "002", {{"FIRMA", "Zweite KG"}, {"BILAN_MON", "1"}});
        AddMasterRow(master, "003", {{"FIRMA", "Dritte OG"}, {"BILAN_MON", "1"}});
        const QString client = DataDir() + "001/";
        ASSERT_TRUE(QDir().mkpath(client));
        ASSERT_TRUE(CreateYearTables(client, "001", 2024));
        files_ = ClientYear2024(client);
        SqlInsertFile(files_.beleg,
                      "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                      "VALUES ('01','Kassa',True,True,False,'',0.00,0.00,0.00,0.00,'EUR','0',0)");
        AddAccount("2700", "Kassa", "E", "0", "1");
        AddAccount("4000", "Warenverkauf", "E", "0", "1");
        AddAccount("7000", "Miete", "A", "0", "2");
        AddAccount("7600", "Bueromaterial", "A", "0", "2");
        FreeDmAZU(); // the program opens the folder itself
    }

    // An account without VAT in group 1 (income) or 2 (expenses) by its kind digit.
    void AddAccount(const char* knr, const char* name, const char* kart, const char* kms, const char* kea) {
        SqlInsertFile(
            files_.konto,
            QString("(knr,kbe,kart,kms,ksz,kvs,kea,gnr,kkz,kbr,kne,kst,kbr_vor,km2,kl1,kl2,kl3,sdel,srec)"
                    " VALUES ('%1','%2','%3','%4','%5','0','%6','  %6','',0,0,0,0,'',False,False,False,"
                    "False,0)")
                .arg(knr, name, kart, kms, QString(kea) == "2" ? "V" : "U", kea));
    }

    // Posts one booking of type "01" in 2024: 50.00 on 4000 "Erlös" on 10 March.
    void PostOneBooking() {
        const TY tax; // built-in rates
        TBuchEntry entry(Money::FromDouble(tax.MaxRate),
                         [&tax](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); });
        TEntryDefaults defaults;
        GetEntryDefaults(files_, false, defaults);
        TBuchRec row = NewEntryRow(files_, defaults, false);
        row.BBA = "01";
        row.BDA = QDate(2024, 3, 10);
        row.BMO = MakeBmo(3);
        entry.StartNew(row);
        entry.ChangeAccount("4000", LoadKontoRec(files_.konto, "4000"));
        entry.row.BTE = "Erlös";
        entry.SetGross(Money::FromDecimalText("50.00"), true);
        TBuchPoster(files_, Money::FromDouble(tax.MaxRate)).PostNew(entry.RowToPost());
    }

    // Starts the program on the display and waits until its main window is up and has opened the data
    // folder, client 001 chosen; whether the window has the keyboard is left to the caller.
    void LaunchProgram() {
        // client 001 chosen, as the program keeps the last client of a session
        settings::RegistryStore(Root() + "config/registry.ini")
            .WriteValue("HKEY_CURRENT_USER\\Software\\zarnWERK\\AZUW", "use_Fnr",
                        {settings::RegKind::Text, 0, QStringLiteral("001"), 0, {}});
        program_ = std::make_unique<testsupport::StartedProgram>(AZU_EXE_PATH, Root(), "program", true,
                                                                 x_.Display());
        ASSERT_TRUE(program_->Ready()) << program_->Log().toStdString();
    }

    // Starts the program on the display and waits until its main window is up and active.
    void StartProgram() {
        LaunchProgram();
        if (HasFatalFailure())
            return;
        // On a loaded machine the window manager may map the main window without activating it; a user
        // clicks it then. The keys under test begin after this.
        if (!x_.WaitActive(kMainTitle, 20000))
            x_.Activate(kMainTitle);
        ASSERT_TRUE(x_.WaitActive(kMainTitle))
            << "active: " << x_.ActiveTitle().toStdString() << "; window manager answers: "
            << x_.Xdotool({"get_num_desktops"}).value_or("nothing").toStdString();
    }

    // One command to the program and its answer (app/ScriptedInput.h).
    QString Ask(const QString& command) { return program_->Command(command); }
    // Asks until the answer is `expected` (or the time is up); the last answer.
    QString Await(const QString& command, const QString& expected) {
        return testsupport::AwaitAnswer(*program_, command, expected);
    }
    // Drops a list down with `openKeys`, waits until it is there, works it with `listKeys` and waits until
    // it is closed again.
    void WorkList(const QString& openKeys, const QString& listKeys, const QString& list = "FmWahl") {
        ASSERT_TRUE(x_.Keys(openKeys));
        ASSERT_EQ(Await("popup", "popup " + list), "popup " + list);
        ASSERT_TRUE(x_.Keys(listKeys));
        ASSERT_EQ(Await("popup", "popup -"), "popup -") << "a list is still open";
    }
    // Runs the main window's command `action` and waits until the window titled `title` is active and the
    // focus is in `focus` (a component's name; empty: anywhere).
    void OpenWindow(const QString& action, const QString& title, const QString& focus = {}) {
        ASSERT_EQ(Ask("click " + action), "clicked " + action);
        ASSERT_TRUE(x_.WaitActive(title))
            << "active: " << x_.ActiveTitle().toStdString() << "; " << Ask("modal").toStdString() << "; "
            << Ask("text CbMand").toStdString() << "; " << Ask("text CbYears").toStdString() << "; "
            << program_->Log().toStdString();
        if (!focus.isEmpty()) {
            ASSERT_EQ(Await("focus", "focus " + focus), "focus " + focus);
        }
    }

    // Ends the program as a user does, by closing its main window, so that it leaves its tables as it
    // would; killed when it does not end.
    void EndProgram() {
        if (!program_)
            return;
        program_->Command("click M_Beenden");
        if (!program_->process().waitForFinished(testsupport::XTyping::kWaitMs))
            ADD_FAILURE() << "the program did not end";
        program_.reset();
    }

    void TearDown() override {
        program_.reset();
        DataFolderFixture::TearDown();
    }

    ScopedEnv today_{"AZU_TODAY", QStringLiteral("2024-06-15")};
    testsupport::XTyping x_;
    std::unique_ptr<testsupport::StartedProgram> program_;
    TYearFiles files_;
};
