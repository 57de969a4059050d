#include "xkeys/XProgramFixture.h"

#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "core/model/DateUtils.h"
#include "core/model/YContext.h"
#include "support/TinyDbfReader.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using testsupport::XTyping;

// The program over the fixture's folder with one booking of type "01" in 2024 and the year 2023 before it
// (whose booking types the balance dialog offers to take the opening balance from).
class FormKeysTest : public XProgramFixture {
protected:
    void SetUp() override {
        XProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(CreateYearTables(DataDir() + "001/", "001", 2023));
        PostOneBooking();
    }

    // Waits until the focus is in `name`; the answer.
    QString FocusIn(const QString& name) { return Await("focus", "focus " + name); }
    QString TextOf(const QString& name) { return Ask("text " + name).section(u' ', 2); }
    // Presses `keys` and waits for the focus in `name`.
    QString KeysTo(const QString& keys, const QString& name) {
        if (!x_.Keys(keys))
            return "xdotool failed";
        return FocusIn(name);
    }

    // Tabs to the button `name` of the dialog on top and presses Alt+Enter there: the focus goes back to the
    // control before the button, the button is not pressed (the same dialog stays on top, nothing is said).
    void AltEnterGoesBackFrom(const QString& name) {
        const QString dialog = Ask("modal");
        for (int tab = 0; tab < 60 && Ask("focus") != "focus " + name; ++tab)
            ASSERT_TRUE(x_.Keys("Tab"));
        ASSERT_EQ(FocusIn(name), "focus " + name);
        const QString said = program_->Log();
        ASSERT_TRUE(x_.Keys("alt+Return"));
        EXPECT_TRUE(XTyping::WaitUntil([&] { return Ask("focus") != "focus " + name; })) << "still on it";
        EXPECT_EQ(Ask("modal"), dialog) << "the button opened nothing";
        EXPECT_EQ(KeysTo("Tab", name), "focus " + name) << "back on the control before the button";
        EXPECT_EQ(program_->Log(), said);
    }

    void OpenBookingForm() {
        StartProgram();
        OpenWindow("AcBuch", "^Buchungserfassung", "EdKNR");
    }
    // The filter dialog of the booking form, the focus in the text of line 1.
    void OpenFilterDialog() {
        OpenBookingForm();
        OpenWindow("AcFilter", "^Filter setzen", "edtBTE");
    }
};

} // namespace

// Alt+Enter on a focused button goes back to the control before it, as on a field; Enter still presses it.
// A press of "&OK" would ask whether the bookings are to be renumbered.
TEST_F(FormKeysTest, AltEnterOnAFocusedButtonGoesBackToThePreviousControlAndPressesNothing) {
    StartProgram();
    OpenWindow("M_BelegNum", "^Neue Belegnummer");
    for (int tab = 0; tab < 12 && Ask("focus") != "focus BnOK"; ++tab)
        ASSERT_TRUE(x_.Keys("Tab"));
    ASSERT_EQ(FocusIn("BnOK"), "focus BnOK");
    const QString said = program_->Log();
    EXPECT_EQ(KeysTo("alt+Return", "edNum"), "focus edNum");
    EXPECT_EQ(Ask("modal"), "modal FmUpdNum") << "no question, the dialog stays";
    EXPECT_EQ(KeysTo("Tab", "BnOK"), "focus BnOK");
    EXPECT_EQ(KeysTo("alt+KP_Enter", "edNum"), "focus edNum") << "the keypad's Enter too";
    EXPECT_EQ(Ask("modal"), "modal FmUpdNum");
    EXPECT_EQ(program_->Log(), said) << "nothing asked";
    // Enter itself still presses the button: the question comes (and is answered No)
    EXPECT_EQ(KeysTo("Tab", "BnOK"), "focus BnOK");
    ASSERT_TRUE(x_.Keys("Return"));
    EXPECT_TRUE(XTyping::WaitUntil([&] { return program_->Log().contains("neu nummerieren?"); }))
        << program_->Log().toStdString();
}

// The same in the evaluation dialog, whose "Einstellungen" would open the settings; and its period's dates
// take one Tab each, as the filter dialog's below.
TEST_F(FormKeysTest, TheEvaluationDialogsDatesTakeOneTabAndAltEnterLeavesItsSettingsButton) {
    StartProgram();
    OpenWindow("M_Journal", "^Auswertungen");
    ASSERT_EQ(Ask("click RbDatum"), "clicked RbDatum");
    ASSERT_EQ(Await("state edVON", "state edVON enabled visible"), "state edVON enabled visible");
    for (int tab = 0; tab < 40 && Ask("focus") != "focus edVON"; ++tab)
        ASSERT_TRUE(x_.Keys("Tab"));
    ASSERT_EQ(FocusIn("edVON"), "focus edVON");
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type("01.02.2024"));
    EXPECT_EQ(KeysTo("Tab", "edBIS"), "focus edBIS");
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type("29.02.2024"));
    ASSERT_TRUE(x_.Keys("Tab"));
    EXPECT_EQ(KeysTo("shift+Tab", "edBIS"), "focus edBIS");
    EXPECT_EQ(KeysTo("shift+Tab", "edVON"), "focus edVON");
    EXPECT_EQ(TextOf("edVON"), "01.02.2024");
    EXPECT_EQ(TextOf("edBIS"), "29.02.2024");

    AltEnterGoesBackFrom("BitBtn1");
}

// And in the VAT return dialog, whose "&Druckprogramm" would open the search for a PDF viewer.
TEST_F(FormKeysTest, AltEnterLeavesTheVatReturnDialogsViewerButton) {
    SqlUpdateFile(DataDir() + "EAFSTAXY.DBF", "FI_NR = '12', STNR = '345/6782'", "(fnr = '001')");
    StartProgram();
    OpenWindow("M_UvaAcrobat", "^UVA-Daten für Formular");
    ASSERT_EQ(Await("state BnSele", "state BnSele enabled visible"), "state BnSele enabled visible")
        << "no viewer set: the button to search one shows";
    AltEnterGoesBackFrom("BnSele");
}

// "&Buchen" of the menu bar and "Buchung" of the tool bar no longer share Alt+B: every press opens the menu.
TEST_F(FormKeysTest, AltBOpensTheBookingMenuOnEveryPress) {
    StartProgram();
    ASSERT_EQ(Ask("state AcBuch"), "state AcBuch enabled visible") << "the tool button can be pressed";
    for (int press = 1; press <= 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(x_.Keys("alt+b"));
        EXPECT_EQ(Await("popup", "popup MnBuchen"), "popup MnBuchen");
        ASSERT_TRUE(x_.Keys("Escape Escape"));
        EXPECT_EQ(Await("popup", "popup -"), "popup -");
        EXPECT_EQ(Ask("modal"), "modal -") << "the booking form did not open";
    }
}

// Tab into a radio group lands on its checked button, where Space leaves the choice as it is; Shift+Tab
// from the control after the group too.
TEST_F(FormKeysTest, TabIntoTheFilterDialogsAndOrGroupLandsOnTheCheckedButton) {
    OpenFilterDialog();
    ASSERT_EQ(TextOf("rgAndOr_1"), "checked") << "\"Oder\" preselected";
    EXPECT_EQ(KeysTo("Tab Tab", "rgAndOr_1"), "focus rgAndOr_1");
    ASSERT_TRUE(x_.Keys("space"));
    EXPECT_EQ(TextOf("rgAndOr_1"), "checked");
    EXPECT_EQ(TextOf("rgAndOr_0"), "unchecked");
    // the arrow chooses "Und"; Tab leaves the group and Shift+Tab comes back to "Und"
    EXPECT_EQ(KeysTo("Up", "rgAndOr_0"), "focus rgAndOr_0");
    EXPECT_EQ(TextOf("rgAndOr_0"), "checked");
    EXPECT_EQ(KeysTo("Tab", "edtBtrVon"), "focus edtBtrVon");
    EXPECT_EQ(KeysTo("shift+Tab", "rgAndOr_0"), "focus rgAndOr_0");
    ASSERT_TRUE(x_.Keys("space"));
    EXPECT_EQ(TextOf("rgAndOr_0"), "checked");
}

// A new group starts as "Ausgaben": Tab from its name lands there, and Space keeps it.
TEST_F(FormKeysTest, TabIntoTheGroupKindLandsOnTheCheckedKind) {
    StartProgram();
    OpenWindow("M_Glied", "^Gruppe neu/bearbeiten", "edtGNR");
    ASSERT_EQ(TextOf("rbA"), "checked");
    ASSERT_TRUE(x_.Type("10"));
    EXPECT_EQ(KeysTo("Tab", "edtGBE"), "focus edtGBE");
    ASSERT_TRUE(x_.Type("Werbung"));
    EXPECT_EQ(KeysTo("Tab", "rbA"), "focus rbA");
    ASSERT_TRUE(x_.Keys("space F12"));
    ASSERT_EQ(Await("focus", "focus Grid"), "focus Grid") << "posted";
    const QString groups = DataDir() + "001/" + BuildClientYearFileName("001", 2024, 'P');
    QStringList kinds;
    for (const QJsonValue& r : tinydbf::Read(groups, false).value("records").toArray())
        if (r.toObject().value("GNR").toString().trimmed() == "10")
            kinds << r.toObject().value("GBE").toString().trimmed() + " " +
                         r.toObject().value("GART").toString();
    EXPECT_EQ(kinds, QStringList{"Werbung A"});
}

// One Tab leaves a date field, after taking the date typed; Shift+Tab goes back the same way.
TEST_F(FormKeysTest, OneTabLeavesEachDateOfTheFilterDialog) {
    OpenFilterDialog();
    EXPECT_EQ(KeysTo("alt+r", "edtDatVon"), "focus edtDatVon");
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type("15.03.2024"));
    EXPECT_EQ(KeysTo("Tab", "edtDatBis"), "focus edtDatBis");
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type("20.04.2024"));
    EXPECT_EQ(KeysTo("Tab", "rgDatum_0"), "focus rgDatum_0");
    EXPECT_EQ(TextOf("edtDatVon").trimmed(), "15.03.2024");
    EXPECT_EQ(TextOf("edtDatBis").trimmed(), "20.04.2024");
    EXPECT_EQ(KeysTo("shift+Tab", "edtDatBis"), "focus edtDatBis");
    EXPECT_EQ(KeysTo("shift+Tab", "edtDatVon"), "focus edtDatVon");
    EXPECT_EQ(TextOf("edtDatVon").trimmed(), "15.03.2024") << "nothing typed over";
}

// Ctrl+S in the booking form: the balance dialog opens in its opening balance, not on the button that takes
// the previous year's balance; what is typed lands there.
TEST_F(FormKeysTest, TheBalanceDialogOpensInTheOpeningBalance) {
    OpenBookingForm();
    ASSERT_TRUE(x_.Keys("ctrl+s"));
    ASSERT_TRUE(x_.WaitActive("^Saldo berechnen")) << "active: " << x_.ActiveTitle().toStdString();
    ASSERT_EQ(Ask("state BnVorj"), "state BnVorj enabled visible") << "the previous year's button shows";
    EXPECT_EQ(FocusIn("EdASA_A"), "focus EdASA_A");
    ASSERT_TRUE(x_.Type("250"));
    EXPECT_EQ(TextOf("EdASA_A"), "250");
    EXPECT_EQ(TextOf("EdABR"), "300,00") << "250 and the receipts of 50";
}

// The VAT-code editor opens in the first rate of its page: the VAT rates, or for a client with beverage tax
// the beverage-tax rates.
TEST_F(FormKeysTest, TheVatCodeEditorOpensInTheFirstRateOfItsPage) {
    const struct {
        bool beverageTax;
        const char* first;
    } cases[] = {{false, "EdUSt1"}, {true, "EdGet1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SqlUpdateFile(DataDir() + "EAFSTAXY.DBF", c.beverageTax ? "M_GAST = True" : "M_GAST = False",
                      "(fnr = '001')");
        StartProgram();
        ASSERT_EQ(Ask("click M_UstCode"), "clicked M_UstCode");
        ASSERT_TRUE(x_.WaitActive("^Umsatz- / Getränkesteuer-Code"))
            << "active: " << x_.ActiveTitle().toStdString();
        EXPECT_EQ(FocusIn(c.first), QStringLiteral("focus ") + c.first);
        ASSERT_TRUE(x_.Type("15"));
        EXPECT_EQ(TextOf(c.first), "15");
        program_.reset();
    }
}
