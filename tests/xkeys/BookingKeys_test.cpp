#include "xkeys/XProgramFixture.h"

#include "bookkeeping/BookingFixture.h"
#include "bookkeeping/booking/KontoChoice.h"

#include <vector>

namespace {

using testsupport::XTyping;

// The booking form of client 001's year 2024, opened from the main window by its command; the focus is in
// the account field.
class BookingKeysTest : public XProgramFixture {
protected:
    void OpenBookingForm() {
        StartProgram();
        OpenWindow("AcBuch", "^Buchungserfassung", "EdKNR");
    }

    // The booking form is closed, so the program has written all it would.
    void CloseBookingForm() {
        ASSERT_EQ(Ask("click AcClose"), "clicked AcClose");
        ASSERT_EQ(Await("modal", "modal -"), "modal -");
    }

    // Waits until the focus is in `name`; its answer.
    QString FocusIn(const QString& name) { return Await("focus", "focus " + name); }
    // What the component `name` shows.
    QString TextOf(const QString& name) { return Ask("text " + name).section(u' ', 2); }

    // The rest of a booking typed on from the account field as a bookkeeper types it: Enter, the date,
    // Enter past the document number, the amount, the text, and Enter on to "Ok", which posts it. Waits
    // until the booking is in the table (`before` bookings were).
    void TypeOnAndPost(const QString& date, const QString& amount, const QString& text, size_t before) {
        ASSERT_TRUE(x_.Keys("Return"));
        ASSERT_TRUE(x_.Type(date));
        ASSERT_TRUE(x_.Keys("Return Return"));
        ASSERT_TRUE(x_.Type(amount));
        ASSERT_TRUE(x_.Keys("Return"));
        ASSERT_TRUE(x_.Type(text));
        ASSERT_TRUE(x_.Keys("Return Return"));
        ASSERT_TRUE(XTyping::WaitUntil([&] { return Bookings().size() > before; }))
            << "nothing posted; focus: " << Ask("focus").toStdString();
        // the form is ready for the next booking
        ASSERT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    }

    std::vector<TBuchRec> Bookings() { return StoredBookings(files_.buch); }
    // What of a booking the keys decide: "KNR|date|gross|text|direction".
    static QString Summary(const TBuchRec& r) {
        return QStringList{r.KNR, r.BDA.toString(Qt::ISODate), r.BBR.ToDecimalText(2), r.BTE, r.BMM}.join(
            '|');
    }
};

} // namespace

// The account list opens on its first row, 2700; one row down is 4000, and the booking typed on after
// Enter is posted on it.
TEST_F(BookingKeysTest, ArrowKeysInTheAccountListChooseTheRowTheyHighlight) {
    OpenBookingForm();
    WorkList("Down", "Down Return");
    EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    EXPECT_EQ(TextOf("EdKNR"), "4000");
    TypeOnAndPost("10.03.2024", "50", "Ware", 0);
    CloseBookingForm();
    const auto rows = Bookings();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Summary(rows[0]), "4000|2024-03-10|50.00|Ware|");
}

// A number of no account keeps the focus in the field, which shows the previous account selected: the
// account typed over it takes the booking, with its date.
TEST_F(BookingKeysTest, AnUnknownAccountNumberKeepsTheFocusInTheField) {
    OpenBookingForm();
    ASSERT_TRUE(x_.Type("4000"));
    TypeOnAndPost("05.02.2024", "20", "Vorher", 0);
    ASSERT_EQ(TextOf("EdKNR"), "4000") << "the next booking starts on the last one's account";
    ASSERT_TRUE(x_.Type("5555"));
    ASSERT_TRUE(x_.Keys("Return"));
    EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    EXPECT_EQ(TextOf("EdKNR"), "4000");
    ASSERT_TRUE(x_.Type("2700")); // over the selected previous account
    TypeOnAndPost("10.03.2024", "50", "Kasse", 1);
    CloseBookingForm();
    const auto rows = Bookings();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Summary(rows[0]), "4000|2024-02-05|20.00|Vorher|");
    EXPECT_EQ(Summary(rows[1]), "2700|2024-03-10|50.00|Kasse|");
    EXPECT_EQ(program_->Log(), "") << "nothing said";
}

// "A" and Page Down: one list, of the accounts of kind A (7000, 7600, ...), not first a list of the
// names holding an "A" (2700 Kassa, 4000 Warenverkauf, 7600 ...).
TEST_F(BookingKeysTest, PageDownWithAKindLetterOpensOneListOfTheKindsAccounts) {
    OpenBookingForm();
    ASSERT_TRUE(x_.Type("A"));
    WorkList("Page_Down", "Down Return");
    EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    EXPECT_EQ(TextOf("EdKNR"), "7600");
    EXPECT_EQ(TextOf("LbKBE"), "Bueromaterial");
    // Escape in the list takes nothing: a new booking's field is empty again
    ASSERT_TRUE(x_.Type("A"));
    WorkList("Page_Down", "Escape");
    EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    EXPECT_EQ(TextOf("EdKNR"), "");
    EXPECT_EQ(program_->Log(), "") << "nothing said";
}

// The direction field of a transfer account (9999): Space toggles AUSGABEN and EINNAHMEN without opening
// its list, and the booking takes the direction shown.
TEST_F(BookingKeysTest, SpaceTogglesTheDirection) {
    OpenBookingForm();
    ASSERT_TRUE(x_.Type("9999"));
    ASSERT_TRUE(x_.Keys("Return"));
    ASSERT_TRUE(x_.Type("12.04.2024"));
    ASSERT_TRUE(x_.Keys("Return Return"));
    ASSERT_EQ(FocusIn("CbBMM"), "focus CbBMM");
    ASSERT_EQ(TextOf("CbBMM"), "AUSGABEN") << "the account's last direction";
    ASSERT_TRUE(x_.Keys("space"));
    EXPECT_EQ(Ask("popup"), "popup -");
    EXPECT_EQ(TextOf("CbBMM"), "EINNAHMEN");
    ASSERT_TRUE(x_.Keys("space"));
    EXPECT_EQ(TextOf("CbBMM"), "AUSGABEN");
    ASSERT_TRUE(x_.Keys("space"));
    EXPECT_EQ(Ask("popup"), "popup -");
    EXPECT_EQ(TextOf("CbBMM"), "EINNAHMEN");
    EXPECT_EQ(FocusIn("CbBMM"), "focus CbBMM");
    ASSERT_TRUE(x_.Keys("Return"));
    ASSERT_EQ(FocusIn("EdBBR"), "focus EdBBR");
    ASSERT_TRUE(x_.Type("30"));
    ASSERT_TRUE(x_.Keys("Return"));
    ASSERT_TRUE(x_.Type("Einlage"));
    ASSERT_TRUE(x_.Keys("Return Return"));
    ASSERT_TRUE(XTyping::WaitUntil([&] { return !Bookings().empty(); })) << Ask("focus").toStdString();
    CloseBookingForm();
    const auto rows = Bookings();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Summary(rows[0]), "9999|2024-04-12|30.00|Einlage|E");
}

// Escape on the open list of the direction field closes the list only: the field keeps the focus and its
// value, the booking being entered stays.
TEST_F(BookingKeysTest, EscapeOnAnOpenDropDownClosesOnlyTheList) {
    OpenBookingForm();
    ASSERT_TRUE(x_.Type("9999"));
    ASSERT_TRUE(x_.Keys("Return Return Return"));
    ASSERT_EQ(FocusIn("CbBMM"), "focus CbBMM");
    ASSERT_EQ(TextOf("CbBMM"), "AUSGABEN");
    WorkList("alt+Down", "Up Escape", "CbBMM"); // EINNAHMEN highlighted, not taken
    x_.Settle(500);                             // what the key would run after the list closed
    EXPECT_EQ(Ask("focus"), "focus CbBMM");
    EXPECT_EQ(TextOf("CbBMM"), "AUSGABEN");
    EXPECT_EQ(TextOf("EdKNR"), "9999");
    EXPECT_EQ(Ask("modal"), "modal FmBuch");
    // a second Escape, on the closed field, is the form's cancel again: back to the account field
    ASSERT_TRUE(x_.Keys("Escape"));
    EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
}

// The booking pick list of the customer bookings (arrow down in the document number) opens on its first
// row; one row down is the second, and Enter takes its amount and text.
TEST_F(BookingKeysTest, ArrowKeysInTheBookingListChooseTheRowTheyHighlight) {
    AddAccount("4500", "Kunde Huber", "K", "0", "1");
    const TY tax;
    const Money maxRate = Money::FromDouble(tax.MaxRate);
    TBuchPoster poster(files_, maxRate);
    for (const auto& [text, gross] : {std::pair{"Rechnung 1", "100.00"}, std::pair{"Rechnung 2", "200.00"}}) {
        TBuchRec row;
        row.JAHR = "2024";
        row.BBA = "01";
        row.BDA = QDate(2024, 1, 20);
        row.BMO = MakeBmo(1);
        TBuchEntry entry(maxRate,
                         [&tax](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); });
        entry.StartNew(row);
        entry.ChangeAccount("4500", LoadKontoRec(files_.konto, "4500"));
        entry.row.BTE = text;
        entry.SetGross(M(gross), true);
        poster.PostNew(entry.RowToPost());
    }
    ASSERT_EQ(Bookings().size(), 2u);
    OpenBookingForm();
    ASSERT_TRUE(x_.Type("4000"));
    ASSERT_TRUE(x_.Keys("Return Return"));
    ASSERT_EQ(FocusIn("EdBBN"), "focus EdBBN");
    WorkList("Down", "Down Return", "FmWahlU");
    EXPECT_EQ(FocusIn("EdBBR"), "focus EdBBR");
    EXPECT_EQ(TextOf("EdBBR"), "200,00");
    EXPECT_EQ(TextOf("EdBTE"), "Rechnung 2");
    // the question whether to remove the customer booking (answered No in the log) names the second one
    EXPECT_TRUE(program_->Log().contains("Rechnung 2")) << program_->Log().toStdString();
    EXPECT_FALSE(program_->Log().contains("Rechnung 1")) << program_->Log().toStdString();
}

// Ctrl+arrow up and down step through the chart from the number typed into the field, not from the account
// taken before it (9999): from an account to its neighbour, from a number the chart lacks to the account
// beside it.
TEST_F(BookingKeysTest, CtrlArrowKeysStepFromTheNumberTyped) {
    struct Case {
        const char* typed;
        const char* key;
        const char* shown;
    };
    const Case cases[] = {{"4000", "ctrl+Up", "2700"},
                          {"4000", "ctrl+Down", "7000"},
                          {"5000", "ctrl+Up", "4000"},
                          {"5000", "ctrl+Down", "7000"},
                          {"7600", "ctrl+Down", "9998"}}; // past the split account 9991
    OpenBookingForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.key);
        // 9999 taken: Enter leaves the field with it, Escape comes back to it, selected
        ASSERT_TRUE(x_.Type("9999"));
        ASSERT_TRUE(x_.Keys("Return"));
        ASSERT_TRUE(XTyping::WaitUntil([&] { return Ask("focus") != "focus EdKNR"; })) << "9999 not taken";
        ASSERT_TRUE(x_.Keys("Escape"));
        ASSERT_EQ(FocusIn("EdKNR"), "focus EdKNR");
        ASSERT_EQ(TextOf("EdKNR"), "9999");
        ASSERT_TRUE(x_.Type(c.typed));
        ASSERT_TRUE(x_.Keys(c.key));
        EXPECT_EQ(TextOf("EdKNR"), c.shown);
        EXPECT_EQ(FocusIn("EdKNR"), "focus EdKNR");
    }
    EXPECT_EQ(program_->Log(), "") << "nothing said";
}
