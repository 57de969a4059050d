/*
 * Drives the password dialog through ShowPassw without a user: a scripted answer is queued first,
 * then ShowPassw runs and the script works the dialog from inside that call. The check page (index
 * 0) asks for the present password, the set page (index 1) replaces or removes it. Results are
 * judged by what ShowPassw returns, by the message boxes recorded in boxes_ and by the PASSW field
 * read back from the table. The recorded boxes add up over one test, so later counts include
 * earlier steps.
 */
#include "core/dialogs/FmPassw.h"
#include "core/model/PasswordHash.h"
#include "core/model/RegIni.h"
#include "platform/db/Table.h"
#include "shell/MainWindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PasswTest : public MainWindowFixture {
protected:
    // Reads the row anew at each call, so a test sees what was really saved and not what the
    // dialog holds.
    QString Stored(const QString& fnr) const { return ReadPasswRow(DataDir(), fnr).passw; }
    // Runs ShowPassw with one answer.
    bool Show(const QString& fnr, bool checkMode, PasswAnswer answer) {
        // The answer must be in the queue before ShowPassw starts, because the call returns only
        // after the dialog has been answered.
        passwAnswers_.push_back(std::move(answer));
        return ShowPassw(DataDir(), fnr, " [" + fnr + "] Client", checkMode);
    }
};

TEST_F(PasswTest, AClientWithoutPasswordPassesWithoutAWindow) {
    EXPECT_TRUE(ShowPassw(DataDir(), "001", " [001] Alpha GmbH", true));
    // No answer is queued here, and the counter shows that none was asked for.
    EXPECT_EQ(passwAsked_, 0);
}

TEST_F(PasswTest, CheckPage) {
    // The right password.
    EXPECT_TRUE(Show("002", true, Enter("GEHEIM")));
    EXPECT_TRUE(boxes_.asked().empty());
    // A wrong one: the box, the edit cleared, and the dialog stays open until given up.
    bool cleared = false;
    // The script goes on after the wrong entry, which works only because the dialog stays open. It
    // must end the dialog itself.
    EXPECT_FALSE(Show("002", true, [&](TFmPassw& dialog) {
        EXPECT_TRUE(dialog.CheckMode());
        EXPECT_EQ(dialog.Pages()->currentIndex(), 0);
        EXPECT_FALSE(dialog.BnOkCheck()->isEnabled()) << "OK only with an entry";
        dialog.EdPassCheck()->setText("FALSCH");
        EXPECT_TRUE(dialog.BnOkCheck()->isEnabled());
        dialog.CheckOkClick();
        cleared = dialog.EdPassCheck()->text().isEmpty();
        EXPECT_FALSE(dialog.Result());
        dialog.EdPassCheck()->setText("GEHEIM");
        dialog.BnCloseCheck()->click(); // "Schließen" after typing the right one still answers false
    }));
    EXPECT_TRUE(cleared);
    // One box for the whole test so far: neither the right password nor the closing added another.
    ASSERT_EQ(boxes_.texts(), QStringList{"Ungültiges Passwort"});
    EXPECT_EQ(boxes_.asked()[0].type, ui::MsgType::Error);
    // Cancel straight away.
    EXPECT_FALSE(Show("002", true, Cancel()));
}

TEST_F(PasswTest, TheEditsTakeOnlyTheAllowedCharacters) {
    Show("002", true, [](TFmPassw& dialog) {
        QLineEdit* edit = dialog.EdPassCheck();
        edit->setFocus();
        // Keys are sent one by one so that the filter on typing takes part. Of the nine keys '0'
        // and small 'z' are dropped, while a capital 'Z' is taken, which leaves the seven
        // characters "AB9:@ZY".
        QTest::keyClicks(edit, "ab0z9:@Zy");
        EXPECT_EQ(edit->text(), "AB9:@ZY") << "'0' and 'z' cannot be typed, small letters become capitals";
        EXPECT_EQ(edit->maxLength(), kPasswordColumnWidth);
        dialog.reject();
    });
}

TEST_F(PasswTest, SetPageSavesANewPasswordInTheSaltedForm) {
    bool saved = Show("002", false, [](TFmPassw& dialog) {
        EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
        dialog.EdPassOld()->setText("GEHEIM");
        EXPECT_TRUE(dialog.CheckOldPassword());
        dialog.EdPassNew0()->setText("NEU123");
        dialog.EdPassNew1()->setText("NEU123");
        dialog.SetOkClick();
    });
    EXPECT_TRUE(saved);
    const QString stored = Stored("002");
    // The marker stands in the first of the 12 characters. The rest is not compared with a fixed
    // text; PasswordMatches decides whether an entry fits it.
    EXPECT_EQ(stored.size(), 12);
    EXPECT_EQ(stored[0], kPasswordMarker);
    EXPECT_TRUE(PasswordMatches(stored, "NEU123"));
    EXPECT_FALSE(PasswordMatches(stored, "GEHEIM"));
}

TEST_F(PasswTest, SetPageRefusals) {
    // Taken once and compared after both refusals, so neither may touch the stored password.
    const QString before = Stored("002");
    // A wrong old password: cleared, the box, nothing saved even when OK is pressed.
    EXPECT_FALSE(Show("002", false, [](TFmPassw& dialog) {
        dialog.EdPassOld()->setText("FALSCH");
        EXPECT_FALSE(dialog.CheckOldPassword());
        EXPECT_TRUE(dialog.EdPassOld()->text().isEmpty());
        // The failed check has emptied the edit, so the wrong password is entered again.
        // SetOkClick then has to find the mistake by itself.
        dialog.EdPassOld()->setText("FALSCH");
        dialog.EdPassNew0()->setText("X1");
        dialog.EdPassNew1()->setText("X1");
        dialog.SetOkClick();
        dialog.BnCancelSet()->click();
    }));
    EXPECT_EQ(Stored("002"), before);
    // One box comes from CheckOldPassword and the second from SetOkClick, which repeats the check.
    EXPECT_EQ(boxes_.texts(), (QStringList{"Ungültiges Passwort", "Ungültiges Passwort"}));
    // Two different new entries: both cleared, no message, nothing saved.
    EXPECT_FALSE(Show("002", false, [](TFmPassw& dialog) {
        dialog.EdPassOld()->setText("GEHEIM");
        dialog.EdPassNew0()->setText("EINS");
        dialog.EdPassNew1()->setText("ZWEI");
        dialog.SetOkClick();
        EXPECT_TRUE(dialog.EdPassNew0()->text().isEmpty());
        EXPECT_TRUE(dialog.EdPassNew1()->text().isEmpty());
        dialog.BnCancelSet()->click();
    }));
    EXPECT_EQ(Stored("002"), before);
    // Still the two boxes from the first half: unequal new entries are refused silently.
    EXPECT_EQ(boxes_.asked().size(), 2u);
}

TEST_F(PasswTest, CancelOnTheSetPageIsNoSuccess) {
    EXPECT_FALSE(Show("002", false, [](TFmPassw& dialog) { dialog.BnCancelSet()->click(); }));
}

TEST_F(PasswTest, TwoEmptyNewEntriesRemoveThePassword) {
    EXPECT_TRUE(Show("002", false, [](TFmPassw& dialog) {
        dialog.EdPassOld()->setText("GEHEIM");
        // Both new edits were left untouched. Being equal they pass the comparison, and being
        // empty they clear the field.
        dialog.SetOkClick();
    }));
    EXPECT_TRUE(Stored("002").isEmpty());
    EXPECT_TRUE(ShowPassw(DataDir(), "002", "", true)) << "no password now";
    // Without a password an empty "Bisheriges Passwort" is accepted.
    EXPECT_TRUE(Show("001", false, [](TFmPassw& dialog) {
        EXPECT_TRUE(dialog.CheckOldPassword());
        dialog.EdPassNew0()->setText("ALPHA");
        dialog.EdPassNew1()->setText("ALPHA");
        dialog.SetOkClick();
    }));
    EXPECT_TRUE(PasswordMatches(Stored("001"), "ALPHA"));
}

TEST_F(PasswTest, AnOldStoredFormUnlocksOnceAndMustBeSetAgain) {
    // Builds the old form: "ALT" is filled with nine blanks to 12 characters, scrambled and cut to
    // the 12 that are stored.
    const QString old = ScramblePassword(QString("ALT").leftJustified(12, u' ')).left(12);
    {
        // The block ends the table's life before the dialog and Stored read the same file.
        db::Table t(DataDir() + "EAFSTAXY.DBF");
        t.Open();
        ASSERT_TRUE(t.Locate("FNR", "002"));
        t.Edit();
        t.SetFieldValue("PASSW", old);
        t.Post();
    }
    // Makes sure the field took the text unchanged; otherwise the steps below would not be testing
    // the old form.
    ASSERT_EQ(Stored("002"), old);
    bool onSetPage = false;
    EXPECT_TRUE(Show("002", true, [&](TFmPassw& dialog) {
        dialog.EdPassCheck()->setText("ALT");
        dialog.CheckOkClick();
        // The right entry does not close the dialog: it turns to the set page, with the entry
        // carried over as the old password.
        onSetPage = dialog.Pages()->currentIndex() == 1;
        EXPECT_EQ(dialog.EdPassOld()->text(), "ALT");
        dialog.EdPassNew0()->setText("NEU");
        dialog.EdPassNew1()->setText("NEU");
        dialog.SetOkClick();
    }));
    EXPECT_TRUE(onSetPage);
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].type, ui::MsgType::Information);
    EXPECT_TRUE(boxes_.asked()[0].text.contains("alten Form")) << boxes_.asked()[0].text.toStdString();
    EXPECT_TRUE(boxes_.asked()[0].text.contains("neu vergeben"));
    EXPECT_FALSE(IsOldPasswordForm(Stored("002")));
    EXPECT_TRUE(PasswordMatches(Stored("002"), "NEU"));

    // Given up on the set page, the right old password still counts, and the old form stays for next time.
    {
        // The first half replaced the old form, so it is written back for the case of giving up.
        db::Table t(DataDir() + "EAFSTAXY.DBF");
        t.Open();
        ASSERT_TRUE(t.Locate("FNR", "002"));
        t.Edit();
        t.SetFieldValue("PASSW", old);
        t.Post();
    }
    // Cancel on the set page gives true here, unlike in a dialog opened for setting, because the
    // check was already passed.
    EXPECT_TRUE(Show("002", true, [](TFmPassw& dialog) {
        dialog.EdPassCheck()->setText("ALT");
        dialog.CheckOkClick();
        dialog.BnCancelSet()->click();
    }));
    EXPECT_EQ(Stored("002"), old);
    // A wrong entry against the old form unlocks nothing.
    EXPECT_FALSE(Show("002", true, Enter("FALSCH")));
}

TEST_F(PasswTest, TheHiddenEntrySettingIsKeptPerClient) {
    const QString ini = ClientDir("002") + "DAT002.INI";
    Show("002", false, [](TFmPassw& dialog) {
        EXPECT_FALSE(dialog.CkbPassChar()->isChecked());
        EXPECT_EQ(dialog.EdPassNew0()->echoMode(), QLineEdit::Normal);
        dialog.CkbPassChar()->setChecked(true);
        EXPECT_EQ(dialog.EdPassNew0()->echoMode(), QLineEdit::Password);
        dialog.BnCancelSet()->click();
    });
    // The dialog was cancelled, so the setting is kept independently of whether a password is
    // saved.
    EXPECT_TRUE(ReadIniValue(ini, "FmPassw_ckbPassChar", false).toBool());
    Show("002", false, [](TFmPassw& dialog) {
        EXPECT_TRUE(dialog.CkbPassChar()->isChecked());
        // The first showing looked at a new-password edit, this one at the old-password edit: the
        // one box governs both.
        EXPECT_EQ(dialog.EdPassOld()->echoMode(), QLineEdit::Password);
        dialog.reject();
    });
}

} // namespace
