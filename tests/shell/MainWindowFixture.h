#pragma once

#include "core/dialogs/FmPassw.h"
#include "core/model/ClientYearTables.h"
#include "core/model/PasswordHash.h"
#include "support/DataFolderFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <deque>
#include <functional>

// A data folder with two clients: "001" Alpha GmbH with the years 2022 to 2024 and no password, "002"
// Beta KG with the year 2024 only and the password "GEHEIM". Today is 15 June 2024. The password dialog
// does not show: each question takes the next scripted answer, an unscripted one is cancelled.
class MainWindowFixture : public DataFolderFixture {
protected:
    using PasswAnswer = std::function<void(TFmPassw&)>;

    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        const QString master = DataDir() + "EAFSTAXY.DBF";
        AddMasterRow(master, "001",
                     {{"FIRMA", "Alpha GmbH"},
                      {"BILAN_MON", "1"},
                      {"EIN_UEB", "U"},
                      {"FM3", true},
                      {"KUM_PROZ", 0.0}});
        AddMasterRow(master, "002",
                     {{"FIRMA", "Beta KG"},
                      {"BILAN_MON", "1"},
                      {"EIN_UEB", "E"},
                      {"FM1", true},
                      {"KUM_PROZ", 1.5},
                      {"PASSW", HashPassword("GEHEIM")}});
        ASSERT_TRUE(QDir().mkpath(ClientDir("001")));
        ASSERT_TRUE(QDir().mkpath(ClientDir("002")));
        for (int year : {2022, 2023, 2024})
            ASSERT_TRUE(CreateYearTables(ClientDir("001"), "001", year));
        ASSERT_TRUE(CreateYearTables(ClientDir("002"), "002", 2024));
        SysRec.NewVersion = false;
        previousRunner_ = SetPasswDialogRunner([this](TFmPassw& dialog) {
            ++passwAsked_;
            if (passwAnswers_.empty()) {
                dialog.reject();
                return;
            }
            PasswAnswer answer = passwAnswers_.front();
            passwAnswers_.pop_front();
            answer(dialog);
        });
    }
    void TearDown() override {
        SetPasswDialogRunner(previousRunner_);
        DataFolderFixture::TearDown();
    }

    QString ClientDir(const QString& fnr) const { return DataDir() + fnr + "/"; }

    // Answers of the check page.
    static PasswAnswer Enter(const QString& password) {
        return [password](TFmPassw& dialog) {
            dialog.EdPassCheck()->setText(password);
            dialog.CheckOkClick();
            if (dialog.isVisible() || !dialog.Result())
                dialog.reject(); // a wrong password: the user gives up
        };
    }
    static PasswAnswer Cancel() {
        return [](TFmPassw& dialog) { dialog.BnCloseCheck()->click(); };
    }

    std::deque<PasswAnswer> passwAnswers_;
    int passwAsked_ = 0;
    testsupport::ScriptedMessages boxes_;

private:
    PasswDialogRunner previousRunner_;
};
