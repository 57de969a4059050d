/*
 * Tests the change of zero-rate turnover bookings from code "0" to another code, first by calling
 * CountMovUCode and MovUCode on table files, then by clicking through the dialog TFmMovUCode.
 * MovUCodeTest builds a bookings and an accounts table in a temporary folder. Where a table is
 * checked, its rows are read whole with Rows and compared with an earlier snapshot or with what
 * WithCode makes of it, so a field or row changed by mistake fails too. The dialog tests queue the
 * answer to a question before the click that brings it up.
 */
#include "platform/base/TempFiles.h"
#include "support/TestSupport.h"
#include "vat/VatFilesSupport.h"

#include "core/model/ClientYearTables.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "vat/X_MovUCodeAds.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every row of a table, each as its fields' texts in file order.
std::vector<QStringList> Rows(const QString& file) {
    // The connection is opened on the folder and the table is named by its file name alone, so the
    // bookings and the accounts are read the same way.
    db::Connection connection(QFileInfo(file).absolutePath() + u'/');
    db::Query q(connection, QStringLiteral("SELECT * FROM \"%1\"").arg(QFileInfo(file).fileName()));
    q.Open();
    std::vector<QStringList> rows;
    for (int r = 0; r < q.RecordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < q.FieldCount(); ++c)
            row << q.Value(r, c).toString();
        rows.push_back(row);
    }
    return rows;
}

// The index fits the lists that Rows gives, because SELECT * keeps the fields in file order.
int Column(const QString& file, const QString& name) {
    auto dbf = db::DbfFile::Open(file, db::OpenMode::Shared, true);
    return dbf->FieldIndex(name);
}

// A year 2024 of client 001: bookings of every kind around the zero-rate turnover with code "0", and
// accounts with code "0" and others beside the built-in ones.
class MovUCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path() + u'/';
        ASSERT_TRUE(CreateYearTables(folder_, "001", 2024));
        buch_ = folder_ + BuildClientYearFileName("001", 2024, u'U');
        kont_ = folder_ + BuildClientYearFileName("001", 2024, u'O');
        auto row = [](const char* knr, const char* bsz, const char* kms, int proz) {
            return QVariantHash{{"KNR", knr}, {"BSZ", bsz}, {"KMS", kms}, {"PROZ", proz}, {"BBR", 100}};
        };
        // The order matters, because the tests name these rows by place: {0, 4} are the two that
        // change. Rows 1 to 3 each miss one condition (rate, code, kind of booking), so a lost
        // condition would raise the count above 2.
        ASSERT_TRUE(vattest::WriteBookings(buch_, {
                                                      row("4000", "U", "0", 0),  // changes
                                                      row("4000", "U", "0", 20), // a rate: stays
                                                      row("4010", "U", "1", 0),  // another code: stays
                                                      row("5000", "V", "0", 0),  // input tax: stays
                                                      row("4020", "U", "0", 0),  // changes
                                                  }));
        db::Connection connection(folder_);
        // The codes do not follow the bookings: 5000 has "0" although its only booking is input
        // tax, and 4020 has "9" although its booking has "0". This tells a change by the account's
        // own code from one by its bookings.
        for (const auto& [knr, kms] : {std::pair{"4000", "0"}, {"4010", "1"}, {"5000", "0"}, {"4020", "9"}})
            connection.Execute(QStringLiteral("INSERT INTO \"%1\" (KNR, KBE, KMS) VALUES (:k, 'Konto', :m)")
                                   .arg(QFileInfo(kont_).fileName()),
                               {{"k", knr}, {"m", kms}});
    }
    // The rows with code "0" in the KMS column, by their place.
    static std::vector<int> ZeroCodeRows(const QString& file, const std::vector<QStringList>& rows) {
        // The places are looked up and not fixed, since accounts that CreateYearTables brings
        // along can have code "0" as well.
        const int kms = Column(file, "KMS");
        std::vector<int> found;
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[size_t(i)][kms] == "0")
                found.push_back(i);
        return found;
    }
    // Takes the rows by value, so the caller's snapshot stays as it was for further comparisons.
    static std::vector<QStringList> WithCode(const QString& file, std::vector<QStringList> rows,
                                             const std::vector<int>& which, const QString& code) {
        const int kms = Column(file, "KMS");
        for (const int i : which)
            rows[size_t(i)][kms] = code;
        return rows;
    }
    QTemporaryDir dir_{tmp::TempFilePattern("test")};
    QString folder_, buch_, kont_;
};

} // namespace

TEST_F(MovUCodeTest, OnlyZeroRateTurnoverWithCodeZeroAndThenEveryAccountWithCodeZeroChange) {
    const auto buchBefore = Rows(buch_);
    const auto kontBefore = Rows(kont_);
    // Taken before the change, because afterwards these accounts can no longer be found by code
    // "0".
    const std::vector<int> zeroAccounts = ZeroCodeRows(kont_, kontBefore);
    ASSERT_GE(zeroAccounts.size(), 2u) << "4000 and 5000 at least";
    EXPECT_EQ(CountMovUCode(buch_), 2);
    EXPECT_EQ(MovUCode(buch_, "L"), 2);
    EXPECT_EQ(Rows(buch_), WithCode(buch_, buchBefore, {0, 4}, "L"));
    EXPECT_EQ(Rows(kont_), WithCode(kont_, kontBefore, zeroAccounts, "L"));
    // The two bookings now have code "L" and no longer match, so a second run finds nothing to do.
    EXPECT_EQ(CountMovUCode(buch_), 0);
}

TEST_F(MovUCodeTest, WithoutSuchBookingsTheAccountsStayAsTheyAre) {
    ASSERT_EQ(MovUCode(buch_, "9"), 2);
    const auto kontAfter = Rows(kont_);
    // The accounts that had another code than "0" before get "0" again; a second run finds no bookings.
    db::Connection(folder_).Execute(
        QStringLiteral("UPDATE \"%1\" SET kms = '0' WHERE knr = '4010'").arg(QFileInfo(kont_).fileName()));
    // Account 4010 now has code "0" and would be caught by a change of the accounts. No turnover
    // booking at rate 0 has that code any more, so the run must end without touching it.
    const auto kontWithZero = Rows(kont_);
    EXPECT_EQ(MovUCode(buch_, "N"), 0);
    EXPECT_EQ(Rows(kont_), kontWithZero);
    // Shows that the UPDATE did reach account 4010; otherwise the comparison above would prove
    // nothing.
    EXPECT_NE(kontAfter, kontWithZero);
}

TEST_F(MovUCodeTest, WhenTheAccountsCannotBeWrittenTheBookingsKeepCodeZero) {
    const auto buchBefore = Rows(buch_);
    const auto kontBefore = Rows(kont_);
    QString error;
    {
        // Holding the accounts file exclusively makes the change fail. The inner block ends the
        // hold before Rows reads the same file below.
        auto held = db::DbfFile::Open(kont_, db::OpenMode::Exclusive);
        error = testsupport::ErrorOf([&] { MovUCode(buch_, "B"); });
    }
    EXPECT_TRUE(error.startsWith(QString::fromUtf8("Der Umsatzsteuer-Code kann nicht geändert werden.\r\nDie "
                                                   "Buchungen wurden nicht umgestellt.")))
        << error.toStdString();
    // Both tables change or neither does, so bookings and accounts never end up with codes that do
    // not fit together. The count of 2 below shows that the change can be tried again.
    EXPECT_EQ(Rows(buch_), buchBefore);
    EXPECT_EQ(Rows(kont_), kontBefore);
    EXPECT_EQ(CountMovUCode(buch_), 2);
}

TEST(KontFileOfBuchFile, ReplacesTheTableLetter) {
    // The letter keeps its case, and a name with another table letter than U, here R, is refused
    // with an error instead of giving a wrong path.
    EXPECT_EQ(KontFileOfBuchFile("/d/001/A001Y24U.DBF"), "/d/001/A001Y24O.DBF");
    EXPECT_EQ(KontFileOfBuchFile("/d/001/a001y24u.dbf"), "/d/001/a001y24o.dbf");
    EXPECT_FALSE(testsupport::ErrorOf([] { KontFileOfBuchFile("/d/001/A001Y24R.DBF"); }).isEmpty());
}

namespace {

// Adds scripted message boxes: a pushed button answers the next question, and what was shown is
// kept for the checks.
class FmMovUCodeTest : public MovUCodeTest {
protected:
    testsupport::ScriptedMessages messages_;
};

} // namespace

TEST_F(FmMovUCodeTest, AsksWithTheCountAndChangesToTheChosenCode) {
    TFmMovUCode fm(buch_, 2024, " 001 Muster  [2024]");
    EXPECT_EQ(fm.windowTitle(), "Verschieben");
    EXPECT_EQ(fm.Label2->text(), QString::fromUtf8("Umsatzsteuer-Code für 2024 ändern"));
    EXPECT_EQ(fm.PnFNrOld->text(), "0");
    ASSERT_EQ(fm.CbNewUCode->count(), 6);
    EXPECT_EQ(fm.CbNewUCode->currentText(), "9 = Innergem.Lief. [KZ-017]");
    // The dialog has to be shown, because the isVisible() checks below tell open from closed only
    // then.
    fm.show();
    testsupport::SavePicture(fm, "FmMovUCode");
    fm.CbNewUCode->setCurrentIndex(4);
    // NewCode() gives the bare code, not the whole entry as in "9 = Innergem.Lief. [KZ-017]".
    EXPECT_EQ(fm.NewCode(), "F");
    const auto buchBefore = Rows(buch_);
    // The answer has to be queued first, since click() runs the handler before it returns.
    messages_.Push(ui::BtnNo);
    fm.BnOk->click();
    EXPECT_EQ(messages_.texts().last(), "Sollen die 2 Buchungen umgestellt werden");
    EXPECT_EQ(Rows(buch_), buchBefore) << "No leaves everything";
    EXPECT_TRUE(fm.isVisible());
    messages_.Push(ui::BtnYes);
    fm.BnOk->click();
    // The snapshot from before the No still serves here, since that answer changed nothing.
    EXPECT_EQ(Rows(buch_), WithCode(buch_, buchBefore, {0, 4}, "F"));
    EXPECT_TRUE(fm.isVisible()) << "the dialog stays open";
    // Nothing left: the message, and the dialog closes.
    fm.BnOk->click();
    // No answer was pushed for this click: with a count of 0 the message comes in place of the
    // question.
    EXPECT_EQ(messages_.texts().last(), "Keine Buchungen im Jahr 2024 mit USt-Code '0' vorhanden");
    EXPECT_FALSE(fm.isVisible());
}

TEST_F(FmMovUCodeTest, AFailureIsShownInTheErrorBox) {
    TFmMovUCode fm(buch_, 2024, " 001 Muster  [2024]");
    // Held to the end of the test, so the count at the end is also taken while the accounts are
    // locked.
    auto held = db::DbfFile::Open(kont_, db::OpenMode::Exclusive);
    messages_.Push(ui::BtnYes);
    fm.BnOk->click();
    // The first entry is the question answered with Yes, the second the error box: the failure
    // becomes a message and does not leave the click handler.
    ASSERT_EQ(messages_.asked().size(), 2u);
    EXPECT_EQ(messages_.asked()[1].type, ui::MsgType::Error);
    EXPECT_TRUE(messages_.asked()[1].text.startsWith("Der Umsatzsteuer-Code kann nicht"));
    EXPECT_EQ(CountMovUCode(buch_), 2);
}
