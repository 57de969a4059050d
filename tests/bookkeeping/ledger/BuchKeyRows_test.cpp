#include "../BookingFixture.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/DbfFile.h"

#include <QFile>
#include <functional>

using testsupport::ScriptedMessages;

namespace {

class BuchKeyRowsTest : public BookingFixture {
protected:
    // A copy of a table under a name the program keeps no index for: written through SQL only.
    QString PlainCopy(const QString& file, const char* name) {
        const QString copy = folder_.file(QString::fromLatin1(name));
        EXPECT_TRUE(QFile::copy(file, copy));
        db::DbfFile::Open(copy)->SetTableFlags(0);
        return copy;
    }
    // The records of a table as stored, one text each (the header, with its date of the last change,
    // left out).
    std::vector<std::string> Records(const QString& file) {
        auto table = db::DbfFile::Open(file, db::OpenMode::Shared, true);
        std::vector<std::string> records;
        QByteArray rec;
        for (uint32_t r = 1; r <= table->RecordCount(); ++r)
            if (table->ReadRecord(r, rec))
                records.push_back(rec.toStdString());
        return records;
    }
    bool HasKeyPath(const QString& file, const char* column) {
        auto table = db::DbfFile::Open(file);
        return ForEachKeyRow(*table, QString::fromLatin1(column), QStringLiteral("x"),
                             [](uint32_t, const char*) {});
    }
};

// The sums written by record number through the key tags are byte for byte what the SQL updates write
// into a copy without index: rounding, signs, texts in the table's code page, a blank opening balance, a
// key held by two rows, keys that SQL does not find.
TEST_F(BuchKeyRowsTest, SumsWrittenByRecordNumberAreThoseOfTheSqlUpdate) {
    ScriptedMessages quiet;
    SqlInsertFile(files_.beleg, "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                                "VALUES ('02','Bank',True,False,False,'',0.00,0.00,NULL,0.00,'EUR','0',0)");
    SqlInsertFile(files_.beleg,
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('03','Kasse 2',True,False,False,'',0.00,0.00,-250.55,0.00,'EUR','0',0)");
    AddAccount("4000", "Zweite Zeile", "A", "2", "V", "0", "2", "", false); // the same key twice
    const QString plainKonto = PlainCopy(files_.konto, "PLAINK.DBF");
    const QString plainBeleg = PlainCopy(files_.beleg, "PLAINB.DBF");
    ASSERT_TRUE(HasKeyPath(files_.konto, "KNR"));
    ASSERT_TRUE(HasKeyPath(files_.beleg, "BBA"));
    ASSERT_FALSE(HasKeyPath(plainKonto, "KNR"));
    ASSERT_FALSE(HasKeyPath(plainBeleg, "BBA"));

    const struct {
        const char* knr;
        const char* bbr;
        const char* bne;
        const char* bst;
        int recs;
        QString kte;
        const char* km2; // nullptr: not written
        const char* bba;
        const char* net;
    } cases[] = {
        {"1000", "1234.56", "1028.80", "205.76", 3, "Miete", nullptr, "01", "1234.56"},
        {"4000", "-99.99", "-83.33", "-16.6667", 2, QString::fromUtf8("Büro – Größe"), nullptr, "02",
         "-0.005"},
        {"5000", "0.005", "0.0049", "0.0001", 1, "Privat", "A", "03", "99999999.995"},
        {"1100", "-0.015", "0", "0", 0, "", nullptr, "01", "-1000.00"},
        {"9999", "1.00", "1.00", "0", 1, "kein Konto", nullptr, "99", "1.00"},
        {"1000 ", "2.00", "2.00", "0", 1, "mit Leerzeichen", nullptr, "01 ", "2.00"},
        {"10000", "3.00", "3.00", "0", 1, "zu lang", nullptr, "aa", "3.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knr) + "/" + c.bba);
        TKto kto;
        kto.KNR = QString::fromLatin1(c.knr);
        kto.BBR = M(c.bbr);
        kto.BNE = M(c.bne);
        kto.BST = M(c.bst);
        kto.RECS = c.recs;
        TFieldValues more{{QStringLiteral("KTE"), c.kte}};
        if (c.km2)
            more.emplace_back(QStringLiteral("KM2"), QString::fromLatin1(c.km2));
        WriteKontoSums(files_.konto, kto, more);
        WriteKontoSums(plainKonto, kto, more);
        EXPECT_EQ(Records(files_.konto), Records(plainKonto));
        WriteBelegSums(files_.beleg, QString::fromLatin1(c.bba), M(c.net), c.recs);
        WriteBelegSums(plainBeleg, QString::fromLatin1(c.bba), M(c.net), c.recs);
        EXPECT_EQ(Records(files_.beleg), Records(plainBeleg));
    }
    // The updates did write (the copies could agree by writing nothing).
    EXPECT_EQ(Sums("1000").kbr, M("2.00")); // "1000 " written last
    EXPECT_EQ(Balance("01"), M("1002.00")); // opening balance 1000.00, "01 " written last
    EXPECT_EQ(quiet.texts(), QStringList());
}

// An account is loaded by its key as the statement loads it: every column, the first of two rows with
// the key, nothing for a key that SQL does not find.
TEST_F(BuchKeyRowsTest, AnAccountLoadedByKeyIsTheOneTheStatementFinds) {
    AddAccount("4000", "Zweite Zeile", "A", "9", "W", "1", "3", "B", true);
    const QString plainKonto = PlainCopy(files_.konto, "PLAINK.DBF");
    SqlUpdateFile(files_.konto, "kbr_vor = 12.34, kl1 = True", "(knr = '5000')");
    SqlUpdateFile(plainKonto, "kbr_vor = 12.34, kl1 = True", "(knr = '5000')");
    for (const char* knr : {"1000", "4000", "5000", "4110", "9999", "4000 ", " 400", "40000", "400"}) {
        SCOPED_TRACE(knr);
        const auto byKey = LoadKontoRec(files_.konto, QString::fromLatin1(knr));
        const auto bySql = LoadKontoRec(plainKonto, QString::fromLatin1(knr));
        ASSERT_EQ(byKey.has_value(), bySql.has_value());
        if (!byKey)
            continue;
        const auto fields = [](const TKontoRec& k) {
            return QStringList{k.KNR,
                               k.KBE,
                               k.KART,
                               k.KMS,
                               k.KSZ,
                               k.KVS,
                               k.KEA,
                               k.KTE,
                               k.KM2,
                               k.KBR_VOR.ToDecimalText(4),
                               QString::number(k.KL1),
                               QString::number(k.KL2),
                               QString::number(k.KL3)};
        };
        EXPECT_EQ(fields(*byKey), fields(*bySql));
    }
    EXPECT_EQ(LoadKontoRec(files_.konto, "4000")->KBE, QStringLiteral("Wareneinkauf"));
    EXPECT_EQ(LoadKontoRec(files_.konto, "5000")->KBR_VOR, M("12.34"));
}

// Between two postings another writer changes the bookings and their index file. The second posting
// checks the index again and never trusts it blindly: its running number follows every row, and its sums
// are those of the aggregate queries over every row, the other writer's included.
TEST_F(BuchKeyRowsTest, APostingAfterAnotherWritersChangeSeesEveryRow) {
    const QString cdx = db::cdx::PathFor(files_.buch);
    const auto bytesOf = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Another writer's row on the same account and booking type, appended through its own table object
    // and kept in the index as every append is (an import, another workstation's program).
    const auto appendByOther = [&] {
        auto other = db::DbfFile::Open(files_.buch);
        QByteArray last;
        ASSERT_TRUE(other->ReadRecord(other->RecordCount(), last));
        TBuchRec row;
        ReadBuchRecFromRecord(*other, last.constData(), row);
        row.REC_NO += 1;
        row.REC = qint32(other->RecordCount()) + 1;
        row.BBR = row.BBR_H2 = row.BBR_SPL = M("77.70");
        row.BNE = M("64.75");
        row.BST = M("12.95");
        other->Append(BuchRecValues(*other, row));
    };
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"row appended through the index", appendByOther},
        {"index rebuilt by another table object",
         [&] {
             appendByOther();
             db::DbfFile::Open(files_.buch)->RebuildIndex();
         }},
        {"old index file put back after an append",
         [&] {
             const QByteArray before = bytesOf(cdx);
             appendByOther();
             put(cdx, before);
         }},
        {"index file truncated",
         [&] {
             appendByOther();
             put(cdx, bytesOf(cdx).left(1024 + 512));
         }},
        {"stamp of changes raised",
         [&] {
             appendByOther();
             QByteArray bytes = bytesOf(cdx);
             bytes[56] = char(bytes[56] + 1);
             put(cdx, bytes);
         }},
        {"index marked out of date",
         [&] {
             appendByOther();
             QByteArray bytes = bytesOf(cdx);
             bytes.replace(44, 4, QByteArray(4, '\xff'));
             put(cdx, bytes);
         }},
    };
    int day = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages quiet;
        auto first = Start("4000", QDate(2024, 3, day++), "erste");
        first.SetGross(M("10.00"), true);
        const TBuchRec a = TBuchPoster(files_, first.MaxRate()).PostNew(first.RowToPost());
        c.change();
        auto second = Start("4000", QDate(2024, 3, day++), "zweite");
        second.SetGross(M("20.00"), true);
        const TBuchRec b = TBuchPoster(files_, second.MaxRate()).PostNew(second.RowToPost());
        EXPECT_EQ(b.REC_NO, a.REC_NO + 2); // after the other writer's row
        const auto byPosting = Sums("4000");
        int countByPosting = 0;
        const Money balanceByPosting = Balance("01", &countByPosting);
        TY::UpdateKontoSaldo(files_.konto, files_.buch, "4000");
        TY::UpdateBelegSaldo(files_.beleg, files_.buch, "01");
        const auto byQueries = Sums("4000");
        EXPECT_EQ(byPosting.kbr, byQueries.kbr);
        EXPECT_EQ(byPosting.kne, byQueries.kne);
        EXPECT_EQ(byPosting.kst, byQueries.kst);
        EXPECT_EQ(byPosting.srec, byQueries.srec);
        int countByQueries = 0;
        EXPECT_EQ(balanceByPosting, Balance("01", &countByQueries));
        EXPECT_EQ(countByPosting, countByQueries);
        EXPECT_EQ(countByPosting, int(StoredRows().size()));
    }
}

} // namespace
