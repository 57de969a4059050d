/*
 * Exercises the booking-type chooser TFrBELEG with two DBF tables of client 001 for 2024, one with
 * bookings and one with the names of the types. Fill finds the booked types, adds their names,
 * fills the combo box, preselects an item and then calls the change handler. The code of the
 * current item yields the SQL conditions. Path, table names, DefBBA and WithAll are plain settings
 * that the tests assign before they call Fill.
 */
#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameBELEG.h"
#include "core/model/ClientYearTables.h"
#include "platform/db/Connection.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class FrameBELEGTest : public ::testing::Test {
protected:
    testsupport::TempFolder tmp_;
    QString buch_ = BuildClientYearFileName("001", 2024, 'U');
    QString beleg_ = BuildClientYearFileName("001", 2024, 'R');
    TFrBELEG frame_;
    // The senders of the handler calls in order. They tell a fill, which reports the frame, from a
    // choice by the user, which reports the combo box.
    std::vector<QObject*> senders_;

    void SetUp() override {
        ASSERT_TRUE(CreateTableFmt(tmp_.file(buch_), kCreateBuchungen, true));
        ASSERT_TRUE(CreateTableFmt(tmp_.file(beleg_), kCreateBelegart, true));
        Define("KA", "Kassa");
        Define("BK", "Bank");
        Define("ER", "Eingangsrechnungen"); // defined, never booked
        frame_.SetConnectPath(tmp_.path());
        frame_.BuchTable = buch_;
        frame_.BelegTable = beleg_;
        frame_.SetOnChange([this](QObject* sender) { senders_.push_back(sender); });
    }
    void Define(const QString& bba, const QString& name) {
        db::Connection conn(tmp_.path());
        conn.Execute(QStringLiteral("INSERT INTO \"%1\" (bba, abe_lang) VALUES (:b, :n)").arg(beleg_),
                     {{"b", bba}, {"n", name}});
    }
    // The value goes into both bbr and bbr_spl, so a 0 here leaves both amounts at zero.
    void Book(const QString& bba, double splitSum) {
        db::Connection conn(tmp_.path());
        conn.Execute(QStringLiteral("INSERT INTO \"%1\" (bba, knr, bbr, bbr_spl) VALUES (:b, '4000', :s, :s)")
                         .arg(buch_),
                     {{"b", bba}, {"s", splitSum}});
    }
    QStringList Items() const {
        QStringList items;
        for (int i = 0; i < frame_.cbxBBA->count(); ++i)
            items << frame_.cbxBBA->itemText(i);
        return items;
    }
};

} // namespace

TEST_F(FrameBELEGTest, ListsOnlyBookedTypesWithTheirNames) {
    Book("KA", 10);
    Book("KA", 20);
    Book("BK", 5);
    Book("ZZ", 7); // no row in the booking-type table: empty name
    Book("ER", 0); // only split parts (sum 0): not listed
    frame_.Fill();
    // The two KA bookings give one item, and the items are ordered by code, not by the order of
    // booking.
    EXPECT_EQ(Items(), (QStringList{" [BK] Bank", " [KA] Kassa", " [ZZ] "}));
    EXPECT_TRUE(frame_.cbxBBA->isEnabled());
    EXPECT_EQ(frame_.BelegArt(), "BK");
    ASSERT_EQ(senders_.size(), 1u); // once after the fill, with the frame as sender
    EXPECT_EQ(senders_[0], &frame_);
    frame_.cbxBBA->setCurrentIndex(1); // the user's choice reports the combo
    ASSERT_EQ(senders_.size(), 2u);
    EXPECT_EQ(senders_[1], frame_.cbxBBA);
    EXPECT_EQ(frame_.BelegArt(), "KA");
    EXPECT_EQ(frame_.BelegSQL(), "(bba = 'KA')");
    // This condition carries the alias u, so a query that uses it must name its bookings table u;
    // the positive one has no alias.
    EXPECT_EQ(frame_.NOTBelegSQL(), "(u.bba <> 'KA')");
    EXPECT_EQ(frame_.BelegTxt(), "Kassa");
    EXPECT_EQ(frame_.GetItemCount(), 3);
}

TEST_F(FrameBELEGTest, DefaultChoice) {
    Book("BK", 1);
    Book("KA", 1);
    Book("SP", 1);
    // BK, KA and SP take the places 0 to 2, and the entry for all types, if wanted, takes 3. A
    // code selects its own item, "0" the first and "1" the last, which is 2 without the entry for
    // all and 3 with it. "*" selects the entry for all, and the unknown "XX" falls back to the
    // first.
    const std::vector<std::tuple<QString, bool, int, QString>> cases = {
        {"", false, 0, "BK"}, {"KA", false, 1, "KA"}, {"0", true, 0, "BK"},  {"1", false, 2, "SP"},
        {"1", true, 3, ""},   {"*", true, 3, ""},     {"XX", true, 0, "BK"},
    };
    for (const auto& [def, withAll, index, code] : cases) {
        frame_.DefBBA = def;
        frame_.WithAll = withAll;
        frame_.Fill();
        EXPECT_EQ(frame_.cbxBBA->currentIndex(), index) << def.toStdString();
        EXPECT_EQ(frame_.BelegArt(), code) << def.toStdString();
        // The entry for all types has an empty code and sets no condition. The negated form is
        // empty too: it does not exclude all bookings.
        if (code.isEmpty()) {
            EXPECT_EQ(frame_.cbxBBA->currentText(), " Alle Belegkreise (*)");
            EXPECT_EQ(frame_.BelegSQL(), "");
            EXPECT_EQ(frame_.NOTBelegSQL(), "");
            EXPECT_EQ(frame_.BelegTxt(), "");
        }
    }
}

TEST_F(FrameBELEGTest, EmptyYearAndSingleType) {
    frame_.Fill();
    EXPECT_EQ(frame_.GetItemCount(), 0);
    EXPECT_FALSE(frame_.cbxBBA->isEnabled());
    EXPECT_EQ(frame_.BelegArt(), "");
    EXPECT_EQ(frame_.BelegSQL(), "");
    EXPECT_EQ(frame_.BelegTxt(), "");
    EXPECT_TRUE(senders_.empty()); // no item, no call
    // The entry for all types is now the sole item, and with nothing to choose between the combo
    // box stays disabled.
    frame_.WithAll = true;
    frame_.Fill();
    EXPECT_EQ(Items(), QStringList{" Alle Belegkreise (*)"});
    EXPECT_FALSE(frame_.cbxBBA->isEnabled());

    Book("KA", 3);
    frame_.WithAll = false;
    frame_.Fill();
    EXPECT_EQ(frame_.GetItemCount(), 1);
    // A single type cannot be changed either, but its condition still applies.
    EXPECT_FALSE(frame_.cbxBBA->isEnabled());
    EXPECT_EQ(frame_.BelegSQL(), "(bba = 'KA')");
}

TEST_F(FrameBELEGTest, MissingBookingsFileRaisesAndKeepsTheList) {
    Book("KA", 1);
    // The first fill gives the list something to lose. The second one must fail before it clears
    // the combo box, unlike the client and month choosers, which are left empty after an error.
    frame_.Fill();
    frame_.BuchTable = "A001Y23U.DBF";
    EXPECT_EQ(testsupport::ErrorOf([&] { frame_.Fill(); }),
              QStringLiteral("Datei '%1A001Y23U.DBF' nicht vorhanden").arg(tmp_.path()));
    EXPECT_EQ(Items(), QStringList{" [KA] Kassa"});
}

TEST_F(FrameBELEGTest, HiddenLabelGivesTheComboItsRoomOnce) {
    Book("KA", 1);
    frame_.Fill();
    const QRect withLabel = frame_.cbxBBA->geometry();
    frame_.LbBBA->hide();
    // The fill after hiding moves the left edge into the label's place and keeps the right edge.
    // Repeating that step would push the combo box further left each time, hence the third fill.
    frame_.Fill();
    const QRect without = frame_.cbxBBA->geometry();
    frame_.Fill();
    EXPECT_EQ(frame_.cbxBBA->geometry(), without); // a second fill does not move it again
    EXPECT_LT(without.left(), withLabel.left());
    EXPECT_EQ(without.right(), withLabel.right());
    EXPECT_EQ(frame_.LbBBA->buddy(), frame_.cbxBBA);
}

// A chooser placed by a layout (as in a group box of a form) gets its room: the combo shows whole.
TEST(FrameBELEGLayout, ALayoutGivesTheChooserItsDesignedHeight) {
    QWidget owner;
    auto* column = new QVBoxLayout(&owner);
    auto* frame = new TFrBELEG(&owner);
    column->addWidget(frame);
    // The stretch takes up the spare height of the 200 pixels, so the chooser is not simply blown
    // up to a sufficient size.
    column->addStretch(1);
    owner.resize(300, 200);
    owner.show();
    EXPECT_GE(frame->height(), 28);
    EXPECT_GE(frame->cbxBBA->geometry().bottom(), 24);
    EXPECT_LE(frame->cbxBBA->geometry().bottom(), frame->height());
    // The layout must leave room for the label and the smallest usable combo box side by side.
    EXPECT_GE(frame->width(), frame->LbBBA->geometry().right() + frame->cbxBBA->minimumSizeHint().width());
}
