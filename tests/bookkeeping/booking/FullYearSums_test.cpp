// A full year: 99 998 generated bookings and the 99 999th posted through the booking engine, then every
// account's and booking type's sums recomputed as corrections and deletions recompute them. The written sums
// must equal, to the 1/10000, the stored amounts of the bookings file added as integers.

#include "../BookingFixture.h"
#include "BookGenerator.h"
#include "platform/base/TempFiles.h"
#include "platform/db/DbfFile.h"

#include <QHash>
#include <QTemporaryDir>

namespace {

// Sums of one account or booking type, added from the stored decimal texts.
struct RawSums {
    Money gross, net, tax, receipts, payments;
    int count = 0;
};

// A numeric field's stored text as money, exactly; blank is 0.
Money Stored(const db::DbfFile& file, const char* rec, int field) {
    const QByteArrayView text = file.RawView(rec, field);
    return text.isEmpty() ? Money() : Money::FromDecimalText(QString::fromLatin1(text));
}

// A field's stored text, trailing blanks cut.
QString Text(const db::DbfFile& file, const char* rec, const char* field) {
    return QString::fromLatin1(file.RawView(rec, file.FieldIndex(QLatin1String(field))));
}

// Every live record of a table, in batches.
template <typename Fn> void ForEachLive(const QString& path, Fn&& fn) {
    auto file = db::DbfFile::Open(path);
    const uint32_t count = file->RecordCount();
    QByteArray buffer;
    for (uint32_t first = 1; first <= count; first += 1000) {
        const uint32_t n = file->ReadRecords(first, std::min<uint32_t>(1000, count - first + 1), buffer);
        for (uint32_t i = 0; i < n; ++i) {
            const char* rec = buffer.constData() + qsizetype(i) * file->recordLength();
            if (!db::DbfFile::IsDeleted(rec))
                fn(*file, rec);
        }
    }
}

struct YearSums {
    QHash<QString, RawSums> accounts, types;
};

YearSums AddStoredBookings(const QString& bookings) {
    YearSums sums;
    int knr = -1, bba = -1, bbr = -1, bne = -1, bst = -1, h1 = -1, h2 = -1;
    ForEachLive(bookings, [&](const db::DbfFile& f, const char* rec) {
        if (knr < 0) {
            knr = f.FieldIndex("KNR"), bba = f.FieldIndex("BBA"), bbr = f.FieldIndex("BBR");
            bne = f.FieldIndex("BNE"), bst = f.FieldIndex("BST");
            h1 = f.FieldIndex("BBR_H1"), h2 = f.FieldIndex("BBR_H2");
        }
        RawSums& a = sums.accounts[QString::fromLatin1(f.RawView(rec, knr))];
        a.gross += Stored(f, rec, bbr);
        a.net += Stored(f, rec, bne);
        a.tax += Stored(f, rec, bst);
        ++a.count;
        RawSums& t = sums.types[QString::fromLatin1(f.RawView(rec, bba))];
        t.receipts += Stored(f, rec, h1);
        t.payments += Stored(f, rec, h2);
        ++t.count;
    });
    return sums;
}

class FullYearSums : public ::testing::Test {
protected:
    void SetUp() override {
        InstallIndexTags();
        bench::YearPlan plan;
        plan.bookings = 99998;
        plan.year = 2024;
        year = bench::GenerateYear(dir.filePath("year"), plan);
        files = bench::YearFilesOf(year);
        for (auto it = year.bookingsPerAccount.cbegin(); it != year.bookingsPerAccount.cend(); ++it)
            if (account.isEmpty() || it.value() > year.bookingsPerAccount.value(account))
                account = it.key();
        for (auto it = year.bookingsPerType.cbegin(); it != year.bookingsPerType.cend(); ++it)
            if (type.isEmpty() || it.value() > year.bookingsPerType.value(type))
                type = it.key();
    }

    // The 99 999th booking, as the booking form hands it to the engine: an expense with cents.
    TBuchRec PostLast() {
        TY tax;
        TBuchEntry e(Money::FromDouble(tax.MaxRate),
                     [&](const QString& code) { return Money::FromDouble(tax.GetUStRate(code)); });
        TBuchRec row;
        row.JAHR = QString::number(year.year);
        row.BBA = type;
        row.BBN = "   1";
        row.BDA = QDate(year.year, 6, 15);
        row.BMO = MakeBmo(6);
        row.BFWC = "EUR";
        e.StartNew(row);
        e.ChangeAccount(account, LoadKontoRec(files.konto, account));
        e.row.BTE = "Buchung 99 999";
        e.row.UID = "ATU12345678";
        e.SetDirection(kBmmExpense);
        e.SetGross(Money::FromDecimalText("1234.57"), true);
        return TBuchPoster(files, Money::FromDouble(tax.MaxRate)).PostNew(e.RowToPost());
    }

    // The sums written into the chart of accounts and the booking types against the stored bookings;
    // with `onlyPosted` just those of the posted booking's account and type.
    void ExpectWrittenSums(bool onlyPosted) {
        const YearSums raw = AddStoredBookings(files.buch);
        QStringList accounts, types;
        ForEachLive(files.konto, [&](const db::DbfFile& f, const char* rec) {
            const QString knr = Text(f, rec, "KNR");
            accounts << knr;
            if (onlyPosted && knr != account)
                return;
            const RawSums s = raw.accounts.value(knr);
            SCOPED_TRACE(knr.toStdString());
            EXPECT_EQ(Stored(f, rec, f.FieldIndex("KBR")), s.gross);
            EXPECT_EQ(Stored(f, rec, f.FieldIndex("KNE")), s.net);
            EXPECT_EQ(Stored(f, rec, f.FieldIndex("KST")), s.tax);
            EXPECT_EQ(Text(f, rec, "SREC").toInt(), s.count);
        });
        ForEachLive(files.beleg, [&](const db::DbfFile& f, const char* rec) {
            const QString bba = Text(f, rec, "BBA");
            types << bba;
            if (onlyPosted && bba != type)
                return;
            const RawSums s = raw.types.value(bba);
            SCOPED_TRACE(bba.toStdString());
            EXPECT_EQ(Stored(f, rec, f.FieldIndex("ABR")),
                      Stored(f, rec, f.FieldIndex("ASA_A")) + s.receipts - s.payments);
            EXPECT_EQ(Text(f, rec, "SREC").toInt(), s.count);
        });
        // every booked account and booking type has its row
        for (auto it = raw.accounts.cbegin(); it != raw.accounts.cend(); ++it)
            EXPECT_TRUE(accounts.contains(it.key())) << it.key().toStdString();
        for (auto it = raw.types.cbegin(); it != raw.types.cend(); ++it)
            EXPECT_TRUE(types.contains(it.key())) << it.key().toStdString();
    }

    // Recomputes the sums of every account and booking type of the year, one by one.
    void RecomputeYear() {
        QStringList accounts;
        ForEachLive(files.konto,
                    [&](const db::DbfFile& f, const char* rec) { accounts << Text(f, rec, "KNR"); });
        for (const QString& knr : accounts)
            TY::UpdateKontoSaldo(files.konto, files.buch, knr);
        for (const QString& bba : year.typeCodes)
            TY::UpdateBelegSaldo(files.beleg, files.buch, bba);
    }

    QTemporaryDir dir{tmp::TempFilePattern("test")};
    bench::GeneratedYear year;
    TYearFiles files;
    QString account; // the account with the most bookings
    QString type;    // the booking type with the most bookings
};

} // namespace

TEST_F(FullYearSums, PostingAndRecomputationAddEveryStoredAmountExactly) {
    const TBuchRec posted = PostLast();
    ASSERT_EQ(posted.REC_NO, 99999);
    // the posting's own sums, taken in its one read of the year
    ExpectWrittenSums(true);

    // every account and booking type recomputed by the engine's SQL sums, as a correction does
    RecomputeYear();
    ExpectWrittenSums(false);
}
