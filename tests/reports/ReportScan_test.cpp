// The reports that read a year by the record scan against the SQL statements they replaced: the same rows,
// values and order on a year full of edge cases.
#include "bookkeeping/ledger/BuchScan.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/Parts.h"
#include "platform/base/ScopeGuard.h"
#include "platform/base/SpillFile.h"
#include "platform/base/TempFiles.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/RecordScan.h"
#include "platform/db/Table.h"
#include "platform/report/ScanDataSource.h"
#include "platform/system/Clock.h"
#include "reports/JournalFixture.h"
#include "reports/rbKonto.h"
#include "reports/rbSalden.h"
#include "reports/rbWaren.h"
#include "support/ProgramFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace {

// Appends a booking to the open bookings table `t` with only its account, type 01, number, date (none when
// invalid) and booking order set; the caller sets more fields and posts it.
void AppendKeyOnly(db::Table& t, const char* knr, const char* bbn, QDate bda) {
    t.Append();
    t.SetFieldValue("KNR", QString::fromLatin1(knr));
    t.SetFieldValue("BBA", "01");
    t.SetFieldValue("BBN", QString::fromLatin1(bbn));
    if (bda.isValid())
        t.SetFieldValue("BDA", bda);
    t.SetFieldValue("CHRON", (bda.isValid() ? bda.toString("yyyyMMdd") : QString("        ")) + bbn);
}

// Client 001, year 2024, today 15 June 2024.
class ReportScanTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        sys::SetToday(QDate(2024, 6, 15));
        dir_ = tmp_.path() + "daten/001/";
        ASSERT_TRUE(QDir().mkpath(dir_));
        ASSERT_TRUE(CreateYearTables(dir_, "001", 2024));
        // 4000 twice alike (a join doubles its bookings), 7600 in two rows, account numbers whose text order
        // is not their numeric one, one with an umlaut, and a deleted row.
        for (const char* values :
             {"('4000','Erlöse','1','E')", "('4000','Erlöse','1','E')", "('7600','Büro neu','2','A')",
              "('7600','Büro alt','2','A')", "('10','Zehn','0','E')", "('9','Neun','3','I')",
              "('Ü1','Umlaut','5','P')", "('5000','Gelöscht','2','A')"})
            SqlInsertFile(Table('O'),
                          QStringLiteral("(knr,kbe,kea,kart) VALUES %1").arg(QString::fromUtf8(values)));
        ASSERT_EQ(SqlDeleteFile(Table('O'), "knr = '5000'"), 1);

        auto row = [](const char* knr, const char* bba, const char* bbn, QDate bda, double bbr, double bst,
                      double bst1, double spl) {
            JournalRow r{knr, bba, bbn, bda, "01", "Text", bbr, "V", bst, bst1};
            r.bne = bbr - bst;
            r.bbrSpl = spl;
            r.h1 = bbr > 0 ? bbr : 0;
            r.h2 = bbr < 0 ? -bbr : 0;
            r.bbd = bda.addDays(-40); // the invoice dates of January's bookings lie in the year before
            return r;
        };
        AppendBookings(dir_, "001", 2024,
                       {
                           row("4000", "01", "0002", QDate(2024, 1, 15), 120.00, 20.00, 0, 120),
                           row("4000", "01", "0001", QDate(2024, 1, 15), 240.10, 40.02, 0, 240.1),
                           row("7600", "Ä1", "0003", QDate(2024, 3, 20), -60.00, -10.00, 0, -60),
                           row("12", "é1", "0004", QDate(2024, 2, 1), 50.00, 0, 0, 50),
                           row("77", "Z1", "0005", QDate(2024, 2, 2), 0.0001, 0, 0, 0),
                           row("Ü1", "a1", "0006", QDate(2024, 2, 3), 33.33, 3.03, 1.01, 33.33),
                           row("8888", "01", "0007", QDate(2024, 4, 4), 10.00, 1.00, 0, 10),
                           row("4000", "01", "0008", QDate(2024, 7, 1), 99.00, 9.00, 0, 99), // after today
                           row("5000", "01", "0009", QDate(2024, 5, 5), 70.00, 0, 0, 70),
                           row("7600", "01", "0010", QDate(2024, 5, 6), 80.00, 0, 0, 80), // deleted below
                       });
        ASSERT_EQ(SqlDeleteFile(Table('U'), "bbn = '0010'"), 1);
        // Blank fields: 9 without BST_1 (its tax is NULL), 10 without amounts, one without a date.
        db::Table t(Table('U'));
        t.Open();
        auto blank = [&](const char* knr, const char* bbn, QDate bda, std::optional<double> bbr) {
            AppendKeyOnly(t, knr, bbn, bda);
            if (bbr) {
                t.SetFieldValue("BBR", *bbr);
                t.SetFieldValue("BST", 1.5);
                t.SetFieldValue("BBR_SPL", *bbr);
            }
            t.Post();
        };
        blank("9", "0011", QDate(2024, 2, 9), 12.5);
        blank("10", "0012", QDate(2024, 2, 10), std::nullopt);
        blank("4000", "0013", {}, 5.0);
        blank("9", "0014", QDate(2024, 1, 15), -7.25);
        t.Close();
    }
    void TearDown() override {
        sys::SetToday(std::nullopt);
        ProgramFixture::TearDown();
    }

    QString Table(char letter) const { return dir_ + BuildClientYearFileName("001", 2024, letter); }

    TAswOptions Options() const {
        TAswOptions o;
        o.pathMand = dir_;
        o.fnr = "001";
        o.selYear = 2024;
        return o;
    }

    QString dir_;
};

// SQL's NULL as an empty optional.
std::optional<Money> MoneyOf(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<Money>(Money::FromDouble(v.toDouble()));
}
std::optional<QString> TextOf(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

} // namespace

// The balance list against the grouped join, the year read in `parts` parts at once; answers the rows.
static std::vector<TSaldoRow> CompareBalanceList(const TAswOptions& o, int parts) {
    const par::ForcedParts forced(parts);
    std::vector<TSaldoRow> all;
    for (const bool byKind : {false, true}) {
        SCOPED_TRACE(std::string(byKind ? "by kind" : "by account") + ", parts: " + std::to_string(parts));
        db::Connection co(o.pathMand);
        db::Query q(co);
        q.SetSql(txt::Format(
            QStringLiteral("SELECT u.knr, o.kbe, o.kart, o.kea, COUNT(u.knr) AS anzahl, SUM(u.bbr) AS "
                           "brutto, SUM(u.bne) AS netto, SUM(u.bst)-SUM(u.bst_1) AS steuer FROM \"%s\" u "
                           "LEFT OUTER JOIN \"%s\" o ON (u.knr = o.knr) WHERE (u.bda >= :MinDate) AND "
                           "(u.bda <= :MaxDate) GROUP BY u.knr, o.kart, o.kbe, o.kea ORDER BY %s"),
            {o.BuchTable(), BuildClientYearFileName("001", 2024, 'O'),
             byKind ? QStringLiteral("o.kea, u.knr") : QStringLiteral("u.knr")}));
        q.SetParam("MinDate", o.PeriodFirstDay());
        q.SetParam("MaxDate", o.GetDateTo().date());
        q.Open();
        const std::vector<TSaldoRow> rows = ReadSaldoRows(o, byKind);
        EXPECT_EQ(int(rows.size()), q.RecordCount());
        if (int(rows.size()) != q.RecordCount())
            return {};
        // 4000 counted twice (two equal chart rows), 7600 in two lines, 8888 without chart row.
        EXPECT_GE(rows.size(), 8u);
        for (int i = 0; i < q.RecordCount(); ++i) {
            const TSaldoRow& r = rows[size_t(i)];
            SCOPED_TRACE(r.knr.toStdString());
            EXPECT_EQ(r.knr, q.Value(i, 0).toString());
            EXPECT_EQ(r.kbe, TextOf(q.Value(i, 1)));
            EXPECT_EQ(r.kart, TextOf(q.Value(i, 2)));
            EXPECT_EQ(r.kea, TextOf(q.Value(i, 3)));
            EXPECT_EQ(r.anzahl, q.Value(i, 4).toInt());
            EXPECT_EQ(r.brutto, MoneyOf(q.Value(i, 5)));
            EXPECT_EQ(r.netto, MoneyOf(q.Value(i, 6)));
            EXPECT_EQ(r.steuer, MoneyOf(q.Value(i, 7)));
        }
        if (!byKind)
            all = rows;
    }
    return all;
}

TEST_F(ReportScanTest, BalanceListEqualsTheGroupedJoin) {
    const TAswOptions o = Options();
    // Three parts: 4000 and 9 are booked in more than one of them.
    for (const int parts : {1, 3, 16})
        CompareBalanceList(o, parts);
    // The hand arithmetic of three lines: 4000 (120.00 + 240.10) twice, 9 without BST_1 has no tax, 10
    // without amounts has no sums.
    const std::vector<TSaldoRow> rows = ReadSaldoRows(o, false);
    auto find = [&](const QString& knr) {
        return std::find_if(rows.begin(), rows.end(), [&](const TSaldoRow& r) { return r.knr == knr; });
    };
    ASSERT_NE(find("4000"), rows.end());
    EXPECT_EQ(find("4000")->anzahl, 4);
    EXPECT_EQ(find("4000")->brutto, Money::FromScaled(2 * 3'601'000));
    EXPECT_EQ(find("9")->steuer, std::nullopt);
    EXPECT_EQ(find("10")->brutto, std::nullopt);
    EXPECT_EQ(find("Ü1")->steuer, Money::FromScaled(20'200));
}

TEST_F(ReportScanTest, BalanceListOfManyAccounts) {
    // 1 500 accounts booked, most of them twice in parts apart, with and without chart rows: the table of
    // accounts grows while the year is read.
    std::vector<JournalRow> more;
    std::vector<QByteArray> knrs;
    for (int i = 0; i < 3000; ++i)
        knrs.push_back(QByteArray::number(1000 + (i * 7) % 1500));
    for (int i = 0; i < 3000; ++i)
        more.push_back({knrs[size_t(i)].constData(), "01", "0100", QDate(2024, 1 + i % 5, 1 + i % 28), "01",
                        "Text", (i % 13 - 6) * 0.5, "V", i % 9 * 0.25});
    AppendBookings(dir_, "001", 2024, more);
    for (const int parts : {1, 4})
        EXPECT_GT(CompareBalanceList(Options(), parts).size(), 1500u);
}

TEST_F(ReportScanTest, ScanSourceEqualsTheOrderedStatement) {
    struct Case {
        const char* name;
        QStringList order;    // ORDER BY ..., rowid
        const char* bookType; // a booking type's rows, else all
        bool dates;           // the period of the options
        int blockRows;
    };
    const QStringList fields{"KNR",     "BDA", "BBN", "BTE", "BTE_2", "BBR_H1", "BBR_H2",
                             "BBR_SPL", "BSA", "BBA", "REC", "BM1",   "BBD"};
    const Case cases[] = {
        {"booking order, one type", {"CHRON"}, "01", true, 1024},
        {"booking order, small blocks", {"CHRON"}, "01", true, 2},
        {"types with umlauts, amounts with blanks", {"BBA", "BBR_SPL", "BDA"}, nullptr, false, 3},
        {"date with blanks, then account", {"BDA", "KNR"}, nullptr, false, 1},
        {"file order", {}, nullptr, true, 4},
    };
    const TAswOptions o = Options();
    // The pick in one part, in three, and in one part per record or none (a seam between every two rows:
    // the rows 0002 and 0001 of one day each alone, in order within their parts but not across them).
    for (const int parts : {1, 3, 16})
        for (const Case& c : cases) {
            const par::ForcedParts forced(parts);
            SCOPED_TRACE(std::string(c.name) + ", parts: " + std::to_string(parts));
            QStringList where;
            if (c.dates)
                where << "(bda >= :von) AND (bda <= :bis)";
            if (c.bookType)
                where << QStringLiteral("(bbr_spl <> 0) AND (bba = '%1')").arg(c.bookType);
            db::Connection co(dir_);
            db::Query q(co);
            q.SetSql(QStringLiteral("SELECT %1 FROM \"%2\" %3 ORDER BY %4")
                         .arg(fields.join(", "), o.BuchTable(),
                              where.isEmpty() ? QString() : "WHERE " + where.join(" AND "),
                              (c.order + QStringList{"rowid"}).join(", ")));
            if (c.dates) {
                q.SetParam("von", o.PeriodFirstDay());
                q.SetParam("bis", o.PeriodLastDay());
            }
            q.Open();

            rpt::ScanDataSource source(dir_ + o.BuchTable().toLower(), fields);
            source.orderBy = c.order;
            source.SetBlockRows(c.blockRows);
            if (c.dates)
                source.KeepDatesBetween("BDA", o.PeriodFirstDay(), o.PeriodLastDay());
            if (c.bookType)
                source.where = [code = QString::fromUtf8(c.bookType)](db::RecordScan& scan) {
                    scan.WhereAmount(scan.Field("BBR_SPL"), db::RecordScan::Op::Ne, Money());
                    scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, code);
                };
            source.Open();
            ASSERT_EQ(source.RecordCount(), q.RecordCount());
            ASSERT_GT(source.RecordCount(), 2);
            // Forward, then backward: the blocks are read again as the rows are asked for.
            for (int pass = 0; pass < 2; ++pass)
                for (int n = 0; n < q.RecordCount(); ++n) {
                    const int i = pass == 0 ? n : q.RecordCount() - 1 - n;
                    for (int col = 0; col < int(fields.size()); ++col) {
                        const QVariant want = q.Value(i, col), got = source.Value(i, col);
                        EXPECT_EQ(got.typeId(), want.typeId())
                            << "row " << i << " " << fields[col].toStdString();
                        EXPECT_EQ(got, want) << "row " << i << " " << fields[col].toStdString();
                    }
                }
            EXPECT_EQ(source.FieldIndex("bte_2"), fields.indexOf("BTE_2"));
            EXPECT_EQ(source.FieldIndex("NONE"), -1);
            source.Close();
            EXPECT_EQ(source.RecordCount(), 0);
        }
}

TEST_F(ReportScanTest, ScanSourceRefusesMissingFieldsAndNumbersThatAreNone) {
    rpt::ScanDataSource missing(dir_ + Options().BuchTable(), {"KNR", "NOPE"});
    EXPECT_THROW(missing.Open(), AppException);

    // A damaged amount in a sort field stops the pick, naming the record.
    {
        db::Table t(Table('U'));
        t.Open();
        t.First();
        t.Edit();
        t.SetFieldValue("BBR_SPL", 1.0);
        t.Post();
        t.Close();
    }
    db::FieldDef f;
    {
        auto file = db::DbfFile::Open(Table('U'));
        f = file->fields()[size_t(file->FieldIndex("BBR_SPL"))];
    }
    QFile raw(Table('U'));
    ASSERT_TRUE(raw.open(QIODevice::ReadWrite));
    const QByteArray head = raw.read(12);
    const int headerLength = uchar(head[8]) | uchar(head[9]) << 8;
    const int recordLength = uchar(head[10]) | uchar(head[11]) << 8;
    // records 1 and 12: in three parts the first and the last part fail, and the first record is named
    for (const int recno : {1, 12}) {
        ASSERT_TRUE(raw.seek(headerLength + qint64(recno - 1) * recordLength + f.offset));
        raw.write(QByteArray(f.width - 3, ' ') + "x.x");
    }
    raw.close();
    for (const int parts : {1, 3}) {
        const par::ForcedParts forced(parts);
        rpt::ScanDataSource source(dir_ + Options().BuchTable(), {"KNR", "BBR_SPL"});
        source.orderBy = {"BBR_SPL"};
        try {
            source.Open();
            ADD_FAILURE() << "no error, parts: " << parts;
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains("Satz 1 im")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("BBR_SPL")) << e.message().toStdString();
        }
    }
}

namespace {

// The goods-receipt book of accounts "  10" to "7600": its rows and values against the statement it replaced.
void ExpectGoodsBookEqualsTheStatement(const QString& dir, TAswOptions o, int atLeast) {
    o.minWKnr = 10;
    o.maxWKnr = 7600;
    db::Connection co(dir);
    db::Query q(co);
    q.SetSql(QStringLiteral("SELECT * FROM \"%1\" WHERE (bbd >= :von) AND (bbd <= :bis) AND (knr BETWEEN "
                            ":kvon AND :kbis) ORDER BY bbd, rowid")
                 .arg(o.BuchTable()));
    q.SetParam("von", o.PeriodFirstDay());
    q.SetParam("bis", o.PeriodLastDay());
    q.SetParam("kvon", QStringLiteral("%1").arg(o.minWKnr, 4));
    q.SetParam("kbis", QStringLiteral("%1").arg(o.maxWKnr, 4));
    q.Open();
    ASSERT_GE(q.RecordCount(), atLeast);

    TPWaren form(o);
    rpt::DataSource& data = *form.GetReport().main().dataSource();
    data.Open();
    ASSERT_EQ(data.RecordCount(), q.RecordCount());
    for (int i = 0; i < q.RecordCount(); ++i)
        for (int col = 0; col < q.FieldCount(); ++col) {
            const QString name = q.FieldName(col);
            const int own = data.FieldIndex(name);
            ASSERT_GE(own, 0) << name.toStdString();
            EXPECT_EQ(data.Value(i, own), q.Value(i, col)) << "row " << i << " " << name.toStdString();
        }
    data.Close();
}

// The goods-receipt book's rows by their first text line, in the book's order.
QStringList GoodsBookTexts(const TAswOptions& o) {
    TPWaren form(o);
    rpt::DataSource& data = *form.GetReport().main().dataSource();
    data.Open();
    QStringList got;
    for (int i = 0; i < data.RecordCount(); ++i)
        got << data.Value(i, data.FieldIndex("BTE")).toString();
    data.Close();
    return got;
}

} // namespace

TEST_F(ReportScanTest, GoodsBookGathersWhatTheStatementGathered) {
    // Invoice dates of the period (those of January's bookings lie in the year before), accounts "  10" to
    // "7600" as text: 7600, 4000 and 12, but not 9, 77, 8888 or Ü1 by their text, nor 10 (no invoice date).
    ExpectGoodsBookEqualsTheStatement(dir_, Options(), 3);
}

TEST_F(ReportScanTest, GoodsBookKeepsTheRecordOrderOfEqualInvoiceDates) {
    // Invoices of equal dates entered apart and out of date order; the file's order decides between equals.
    std::vector<JournalRow> more;
    for (int i = 0; i < 24; ++i) {
        JournalRow r{
            i % 2 ? "4000" : "7600", "01", "0200", QDate(2024, 6, 1 + i % 4), "06", "Lieferant", 10.0 + i};
        r.bbd = QDate(2024, 5, 1 + (i * 5) % 3);
        r.bte2 = i % 3 ? "" : "Zweite Zeile";
        more.push_back(r);
    }
    AppendBookings(dir_, "001", 2024, more);
    ExpectGoodsBookEqualsTheStatement(dir_, Options(), 24);
}

TEST_F(ReportScanTest, GoodsBookOrdersEqualInvoiceDatesByYearThenEntry) {
    // Invoices of May 2024 booked in 2024 and in 2025, equal dates in both: by date, then year, then the
    // order of entry. Account 3300 holds only these.
    ASSERT_TRUE(CreateYearTables(dir_, "001", 2025));
    auto invoices = [&](int year, const char* prefix, int count) {
        std::vector<JournalRow> rows;
        for (int i = 0; i < count; ++i) {
            JournalRow r{"3300", "01", "0300", QDate(year, 1 + i % 5, 2), "01", "", 5.0 + i};
            r.bbd = QDate(2024, 5, 3 - (i * 2) % 3);
            rows.push_back(r);
        }
        AppendBookings(dir_, "001", year, rows);
        db::Table t(dir_ + BuildClientYearFileName("001", year, 'U'));
        t.Open();
        int i = 0;
        for (t.First(); !t.Eof(); t.Next())
            if (t.AsString("KNR") == QLatin1String("3300")) {
                t.Edit();
                t.SetFieldValue(
                    "BTE", QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i++, 2, 10, QChar('0')));
                t.Post();
            }
        t.Close();
    };
    invoices(2024, "A", 12);
    invoices(2025, "B", 8);
    QStringList want;
    for (int day = 1; day <= 3; ++day)
        for (const auto& [prefix, count] : {std::pair{"A", 12}, {"B", 8}})
            for (int i = 0; i < count; ++i)
                if (3 - (i * 2) % 3 == day)
                    want << QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 2, 10, QChar('0'));

    TAswOptions o = Options();
    o.minWKnr = o.maxWKnr = 3300;
    EXPECT_EQ(GoodsBookTexts(o), want);
}

namespace {

// `count` invoices of May 2024 on accounts `knrs`, labelled "<prefix><i>" in BTE, on three invoice
// dates that take turns all over the file, so that every seam between parts lies among equal dates; those
// with `i % 11 == 5` on booking number 0777, deleted afterwards where wanted.
std::vector<JournalRow> SpreadInvoices(int year, const char* prefix, int count,
                                       std::vector<QByteArray>& texts,
                                       std::pair<const char*, const char*> knrs = {"4000", "7600"}) {
    texts.clear();
    texts.reserve(size_t(count));
    std::vector<JournalRow> rows;
    for (int i = 0; i < count; ++i) {
        texts.push_back(
            QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 4, 10, QChar('0')).toLatin1());
        JournalRow r{i % 3 ? knrs.first : knrs.second,
                     "01",
                     i % 11 == 5 ? "0777" : "0200",
                     QDate(year, 1 + i % 12, 1 + i % 28),
                     "06",
                     texts.back().constData(),
                     1.0 + i};
        r.bbd = QDate(2024, 5, 1 + (i * 7) % 3);
        r.bte2 = i % 4 ? "" : "Zweite Zeile";
        rows.push_back(r);
    }
    return rows;
}

} // namespace

TEST_F(ReportScanTest, GoodsBookGatheredInPartsEqualsTheStatement) {
    // Enough invoices that each of up to three parts appends in several turns, deleted ones among them: the
    // rows, their values and the order of equal invoice dates as the statement gives them, in 1 to 5 parts.
    std::vector<QByteArray> texts;
    AppendBookings(dir_, "001", 2024, SpreadInvoices(2024, "A", 3300, texts));
    ASSERT_GE(SqlDeleteFile(Table('U'), "bbn = '0777'"), 300);
    for (const int parts : {1, 2, 3, 5}) {
        const par::ForcedParts forced(parts);
        SCOPED_TRACE("parts: " + std::to_string(parts));
        ExpectGoodsBookEqualsTheStatement(dir_, Options(), 2900);
    }
}

TEST_F(ReportScanTest, GoodsBookOrdersInvoicesOfEveryDayOfTheYear) {
    // Every day of 2024 an invoice date, twice, entered out of date order: far more dates than a pass can
    // keep apart without telling them by their bytes.
    std::vector<JournalRow> more;
    for (int i = 0; i < 2 * 366; ++i) {
        JournalRow r{i % 2 ? "4000" : "7600", "01", "0400", QDate(2024, 12, 31), "12", "Lieferant", 2.0 + i};
        r.bbd = QDate(2024, 1, 1).addDays((i * 7919) % 366);
        more.push_back(r);
    }
    AppendBookings(dir_, "001", 2024, more);
    for (const int parts : {1, 3}) {
        const par::ForcedParts forced(parts);
        SCOPED_TRACE("parts: " + std::to_string(parts));
        ExpectGoodsBookEqualsTheStatement(dir_, Options(), 2 * 366);
    }
}

TEST_F(ReportScanTest, GoodsBookInPartsBesideAYearGatheredBySql) {
    // Invoices of May 2024 booked in 2024 (its file scanned, in parts that append in several turns each) and
    // in 2025, whose file has another layout (a wider second text line: SQL gathers it): by invoice date,
    // then year, then entry, deleted ones left out, with and without the year of the other layout.
    std::vector<QByteArray> texts2024, texts2025;
    // accounts 3300 and 3400 hold only these
    const std::vector<JournalRow> rows2024 = SpreadInvoices(2024, "A", 3300, texts2024, {"3300", "3400"});
    const std::vector<JournalRow> rows2025 = SpreadInvoices(2025, "B", 60, texts2025, {"3300", "3400"});
    AppendBookings(dir_, "001", 2024, rows2024);
    ASSERT_GE(SqlDeleteFile(Table('U'), "bbn = '0777'"), 300);
    auto expected = [&](bool with2025) {
        QStringList want;
        for (int day = 1; day <= 3; ++day)
            for (const auto* rows : {&rows2024, &rows2025}) {
                if (rows == &rows2025 && !with2025)
                    continue;
                for (const JournalRow& r : *rows)
                    if (r.bbd.day() == day && std::strcmp(r.bbn, "0777") != 0)
                        want << QString::fromLatin1(r.bte);
            }
        return want;
    };
    auto gathered = [&] {
        TAswOptions o = Options();
        o.minWKnr = 3300;
        o.maxWKnr = 3400;
        return GoodsBookTexts(o);
    };
    // the first row out of place
    auto compare = [](const QStringList& got, const QStringList& want) {
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "row " << i << ": " << got[i].toStdString() << " instead of "
                              << want[i].toStdString();
                return;
            }
    };
    for (const int parts : {1, 3}) {
        const par::ForcedParts forced(parts);
        SCOPED_TRACE("parts: " + std::to_string(parts));
        compare(gathered(), expected(false));
    }

    const QString file2025 = dir_ + BuildClientYearFileName("001", 2025, 'U');
    QString layout = QString::fromLatin1(kCreateBuchungen);
    const QString bte2 = QStringLiteral("BTE_2         char(30)");
    ASSERT_TRUE(layout.contains(bte2));
    layout.replace(bte2, QStringLiteral("BTE_2         char(40)"));
    ASSERT_TRUE(RecreateTableFmt(file2025, layout));
    AppendBookings(dir_, "001", 2025, rows2025);
    ASSERT_GE(SqlDeleteFile(file2025, "bbn = '0777'"), 5);
    // parts that append out of turn would show in some of these runs
    for (const int parts : {1, 2, 3, 5, 3, 5, 3, 5}) {
        const par::ForcedParts forced(parts);
        SCOPED_TRACE("with 2025, parts: " + std::to_string(parts));
        compare(gathered(), expected(true));
    }
}

namespace {

// The account statements' selection of the options' period, all accounts and kinds.
TKontoRecords::Selection PeriodSelection(const TAswOptions& o) {
    TKontoRecords::Selection selection;
    selection.from = o.PeriodFirstDay();
    selection.to = o.PeriodLastDay();
    return selection;
}

} // namespace

TEST_F(ReportScanTest, AccountStatementsEqualTheOrderedStatement) {
    // More bookings, spread over the file: texts with inner and trailing blanks and umlauts, a second line,
    // negative and tiny amounts, equal booking orders (the file's order decides).
    std::vector<JournalRow> more;
    const char* const knrs[] = {"4000", "12", "7600", "9", "77"};
    // texts: empty, inner blanks, bytes above 127 in the code page, a leading blank, trailing blanks, and
    // the field's full width (30) with umlauts at its end
    const char* const texts[] = {"",
                                 "Text  mit  Lücken",
                                 "Umlaut ÄÖÜß",
                                 " eingerückt",
                                 "x",
                                 "Ende   ",
                                 "Dreißig Zeichen breit, bis ÄÖÜ"};
    for (int i = 0; i < 70; ++i) {
        JournalRow r{knrs[i % 5],
                     "01",
                     i % 7 == 0 ? "0001" : "0100",
                     QDate(2024, 1 + i % 5, 1 + i % 3),
                     "02",
                     texts[i % 7],
                     (i - 30) * 1.25};
        r.bte2 = i % 3 == 0 ? "Zweite Zeile" : i % 7 == 5 ? "ÄÖÜäöüß Zweite Zeile, volle Br." : "";
        r.bst = i * 0.0125;
        r.proz = i % 2 ? 20 : 0;
        r.bm1 = i % 10;
        r.uid = i % 4 == 0 ? "ATU12345678" : i % 9 == 0 ? "DE123456789012" : "";
        r.bsz = i % 6 == 0 ? "W" : "V";
        more.push_back(r);
    }
    AppendBookings(dir_, "001", 2024, more);
    {
        // bookings with blank amounts, a blank date and the largest amounts the fields hold, negative too
        db::Table t(Table('U'));
        t.Open();
        auto add = [&](const char* knr, const char* bbn, QDate bda, std::optional<double> bbr) {
            AppendKeyOnly(t, knr, bbn, bda);
            if (bbr) {
                t.SetFieldValue("BBR", *bbr);
                t.SetFieldValue("BNE", *bbr / -20);
                t.SetFieldValue("BST", *bbr / 100);
            }
            t.SetFieldValue("BTE", QString::fromUtf8("    "));
            t.Post();
        };
        add("12", "0201", QDate(2024, 3, 3), std::nullopt);
        add("7600", "0202", QDate(2024, 3, 4), -99999999999.99);
        add("7600", "0203", QDate(2024, 3, 4), 999999999999.99);
        add("12", "0204", {}, -0.01);
        add("9", "0205", QDate(2024, 1, 1), std::nullopt);
        t.Close();
    }

    const TAswOptions o = Options();
    const QStringList fields{"KNR",   "BDA", "BBN", "BMO", "PROZ", "BM1",     "BTE", "BTE_2",
                             "BST_1", "BBR", "BST", "BNE", "UID",  "BBR_SPL", "BSZ"};
    // The statements against the statement, their fields held a block of `blockRows` rows at a time (0: as
    // many as the default holds, here all), the fields of at most `firstRows` first rows kept by the pick
    // (-1: as many as a block holds), the bookings picked and the blocks read in `parts` parts at once;
    // spilled in chunks of `spillRows` rows (-1: not spilled) into `spillFolder`, `spilled` telling whether
    // all blocks must come from the spill file.
    auto compare = [&](int blockRows, const char* what, int parts, int firstRows = -1, int spillRows = -1,
                       const QString& spillFolder = {}, bool spilled = false) {
        const par::ForcedParts forced(parts);
        SCOPED_TRACE(std::string(what) + ", rows at a time: " + std::to_string(blockRows) +
                     ", first rows: " + std::to_string(firstRows) + ", parts: " + std::to_string(parts) +
                     ", spill chunk rows: " + std::to_string(spillRows));
        db::Connection co(dir_);
        db::Query q(co);
        q.SetSql(QStringLiteral("SELECT %1, COALESCE(bba, '') || COALESCE(bzz, '') || COALESCE(bbn, '') FROM "
                                "\"%2\" WHERE (bda >= :von) AND (bda <= :bis) "
                                "AND CAST(knr AS INTEGER) BETWEEN 1 AND 9999 ORDER BY CAST(knr AS INTEGER), "
                                "chron, rowid")
                     .arg(fields.join(", "), o.BuchTable()));
        q.SetParam("von", o.PeriodFirstDay());
        q.SetParam("bis", o.PeriodLastDay());
        q.Open();
        ASSERT_GT(q.RecordCount(), 60);

        TKontoRecords records(dir_ + o.BuchTable(), Table('O'), PeriodSelection(o));
        records.SetBlockRows(blockRows, firstRows);
        records.SetSpill(spillRows, spillFolder);
        records.Open();
        ASSERT_EQ(records.RecordCount(), q.RecordCount());
        EXPECT_EQ(records.Spilled(), spilled);
        // Forward, the row before each row again (a group's footer), then backward: the blocks of records
        // are read again as the rows are asked for.
        for (int pass = 0; pass < 2; ++pass)
            for (int n = 0; n < q.RecordCount(); ++n) {
                const int i = pass == 0 ? n : q.RecordCount() - 1 - n;
                for (const int row : {i, std::max(0, i - 1)})
                    for (int col = 0; col <= int(fields.size()); ++col) {
                        const QVariant want = q.Value(row, col);
                        const QVariant got =
                            records.Value(row, col < int(fields.size()) ? records.FieldIndex(fields[col])
                                                                        : records.FieldIndex("BELEG"));
                        EXPECT_EQ(got.isNull(), want.isNull()) << "row " << row << " column " << col;
                        EXPECT_EQ(got.toString(), want.toString()) << "row " << row << " column " << col;
                    }
            }
        // every block from the spill file: a load that falls back to the year lets the file go
        EXPECT_EQ(records.Spilled(), spilled);
        if (spilled) {
            EXPECT_GT(records.SpillLoads(), 0);
        }
        records.Close();
        EXPECT_EQ(records.RecordCount(), 0);
    };
    for (const int parts : {1, 3, 16})
        for (const int rows : {0, 1, 7, 64})
            for (const int firstRows : {-1, 0, 30})
                compare(rows, "booking orders of digits", parts, firstRows);
    // Spilled in chunks of a few rows, so that accounts cross the chunks' and the blocks' seams.
    for (const int parts : {1, 3, 16})
        for (const int rows : {0, 1, 7, 64})
            for (const int chunkRows : {1, 5, 13})
                compare(rows, "spilled", parts, -1, chunkRows, {}, true);
    // The spill file not made (no such folder), its first write failing, a later one failing: the blocks
    // are read from the year.
    for (const int parts : {1, 3}) {
        compare(7, "spill folder missing", parts, -1, 5, dir_ + "no such folder/");
        for (const int writes : {0, 2}) {
            const SpillFile::ForcedFailure failing(writes);
            compare(7, writes == 0 ? "first spill write failing" : "third spill write failing", parts, -1, 5);
        }
    }

    // Booking orders as other programs leave them, set on the bookings of account 9 of 2 April: a
    // shorter one after a longer one it begins (a blank before every digit), a blank inside; then one
    // with a letter and one with an umlaut, which make all compare as text.
    auto setChron = [&](const std::vector<QString>& chrons) {
        auto file = db::DbfFile::Open(Table('U'));
        const int knr = file->FieldIndex("KNR"), bda = file->FieldIndex("BDA"),
                  chron = file->FieldIndex("CHRON");
        size_t next = 0;
        QByteArray rec;
        for (uint32_t recno = 1; recno <= file->RecordCount() && next < chrons.size(); ++recno) {
            ASSERT_TRUE(file->ReadRecord(recno, rec));
            if (file->Value(rec.constData(), knr).toString() == "9" &&
                file->Value(rec.constData(), bda).toDate() == QDate(2024, 4, 2))
                file->Update(recno, {{chron, chrons[next++]}});
        }
        ASSERT_EQ(next, chrons.size());
    };
    setChron({"2024040210", "202404021", "20240402 01", "2024040200"});
    for (const int rows : {0, 3})
        compare(rows, "booking orders with blanks", rows == 0 ? 1 : 3);
    setChron({"2024040210", "2024040A", "20240402Ä1", "2024040200"});
    for (const int rows : {0, 3})
        compare(rows, "booking orders with a letter", rows == 0 ? 1 : 3);
}

TEST_F(ReportScanTest, AccountStatementsNameTheFirstBookingGoneFromTheFile) {
    // The file cut short while the statements read it: the rows' fields, read in parts at once, name the
    // block's first booking that is gone, whichever part meets it.
    std::vector<JournalRow> more;
    for (int i = 0; i < 30; ++i)
        more.push_back(
            {i % 2 ? "4000" : "7600", "01", "0100", QDate(2024, 2, 1 + i % 9), "02", "Text", 1.0 + i});
    AppendBookings(dir_, "001", 2024, more);
    auto file = db::DbfFile::Open(Table('U'));
    const uint32_t count = file->RecordCount();
    const qint64 headerLength = file->headerLength(), recordLength = file->recordLength();
    file.reset();
    const TAswOptions o = Options();
    // the record numbers in the statements' order
    std::vector<uint32_t> recnos;
    {
        db::Connection co(dir_);
        db::Query q(co);
        q.SetSql(
            QStringLiteral("SELECT rowid FROM \"%1\" WHERE (bda >= :von) AND (bda <= :bis) AND CAST(knr AS "
                           "INTEGER) BETWEEN 1 AND 9999 ORDER BY CAST(knr AS INTEGER), chron, rowid")
                .arg(o.BuchTable()));
        q.SetParam("von", o.PeriodFirstDay());
        q.SetParam("bis", o.PeriodLastDay());
        q.Open();
        for (int i = 0; i < q.RecordCount(); ++i)
            recnos.push_back(q.Value(i, 0).toUInt());
    }
    const int half = int(recnos.size() / 2);
    // cut to half the records (the parts of the middle and the end miss bookings), then to all but the last
    for (const uint32_t kept : {count / 2, count - 1})
        for (const int parts : {1, 3}) {
            SCOPED_TRACE("records kept: " + std::to_string(kept) + ", parts: " + std::to_string(parts));
            const par::ForcedParts forced(parts);
            TKontoRecords records(dir_ + o.BuchTable(), Table('O'), PeriodSelection(o));
            records.SetBlockRows(half, 0); // two blocks (and a row), none kept by the pick
            records.SetSpill(-1);          // each block read from the file
            records.Open();
            ASSERT_EQ(records.RecordCount(), int(recnos.size()));
            records.Value(half, 0); // the second block read: each part has opened the table
            uint32_t gone = 0;      // the first block's first booking past the cut
            for (int row = 0; row < half; ++row)
                if (recnos[size_t(row)] > kept && (gone == 0 || recnos[size_t(row)] < gone))
                    gone = recnos[size_t(row)];
            ASSERT_GT(gone, 0u);
            const QString path = Table('U');
            QFile whole(path);
            ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
            const QByteArray before = whole.readAll();
            whole.close();
            ASSERT_TRUE(QFile::resize(path, headerLength + qint64(kept) * recordLength));
            try {
                records.Value(0, 0);
                ADD_FAILURE() << "no error";
            } catch (const AppException& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("den Satz %1 nicht mehr").arg(gone)))
                    << e.message().toStdString();
            }
            records.Close();
            ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
            whole.write(before);
            whole.close();
        }

    // Spilled, the rows' fields are those the pass read: a booking gone from the file since is no longer
    // looked for, and the statements show the year as it was when they were opened.
    for (const int parts : {1, 3}) {
        SCOPED_TRACE("spilled, parts: " + std::to_string(parts));
        const par::ForcedParts forced(parts);
        TKontoRecords records(dir_ + o.BuchTable(), Table('O'), PeriodSelection(o));
        records.SetBlockRows(half, 0);
        records.SetSpill(4);
        records.Open();
        ASSERT_TRUE(records.Spilled());
        auto all = [&] {
            QStringList values;
            for (int row = 0; row < records.RecordCount(); ++row)
                for (const char* field : {"KNR", "BBN", "BTE", "BBR"})
                    values << records.Value(row, records.FieldIndex(field)).toString();
            return values;
        };
        const QStringList read = all();
        const QString path = Table('U');
        QFile whole(path);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray before = whole.readAll();
        whole.close();
        ASSERT_TRUE(QFile::resize(path, headerLength + qint64(count / 2) * recordLength));
        EXPECT_EQ(all(), read);
        EXPECT_TRUE(records.Spilled());
        records.Close();
        ASSERT_TRUE(whole.open(QIODevice::WriteOnly));
        whole.write(before);
        whole.close();
    }
}

TEST_F(ReportScanTest, AccountStatementsSpillFileIsPrivateAndGoneAfterClose) {
    const TAswOptions o = Options();
    QTemporaryDir folder{tmp::TempFilePattern("test")};
    ASSERT_TRUE(folder.isValid());
    // the open files of the process in the folder, and their modes
    auto spillFiles = [&] {
        std::vector<mode_t> modes;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
            const QString target = QFile::symLinkTarget(fd.absoluteFilePath());
            struct stat st {};
            if (target.startsWith(folder.path() + '/') &&
                ::stat(QFile::encodeName(fd.absoluteFilePath()), &st) == 0)
                modes.push_back(st.st_mode & 0777);
        }
        return modes;
    };
    auto named = [&] {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    for (const int parts : {1, 3}) {
        SCOPED_TRACE("parts: " + std::to_string(parts));
        const par::ForcedParts forced(parts);
        TKontoRecords records(dir_ + o.BuchTable(), Table('O'), PeriodSelection(o));
        records.SetBlockRows(3);
        records.SetSpill(2, folder.path());
        records.Open();
        ASSERT_TRUE(records.Spilled());
        ASSERT_GT(records.RecordCount(), 6);
        records.Value(records.RecordCount() - 1, 0);
        EXPECT_EQ(records.SpillLoads(), 1);
        EXPECT_EQ(spillFiles(), std::vector<mode_t>(size_t(parts), 0600)); // one a part
        EXPECT_TRUE(named().isEmpty()) << named().join(", ").toStdString();
        records.Close();
        EXPECT_TRUE(spillFiles().empty());
        EXPECT_FALSE(records.Spilled());
        // opened again, and let go by the destructor
        records.Open();
        EXPECT_EQ(spillFiles().size(), size_t(parts));
    }
    EXPECT_TRUE(spillFiles().empty());
    EXPECT_TRUE(named().isEmpty());
}

namespace {

// More bookings of types 01 and 07 for the orders: equal CHRONs (the file's order decides) with amounts
// whose order changes the running balance, CHRONs entered out of order, split parts.
void AppendOrderRows(const QString& dir) {
    std::vector<JournalRow> more;
    for (int i = 0; i < 40; ++i) {
        // 07 in CHRON order with runs of equal CHRONs; 01 in steps back and forth
        const bool seven = i % 2 == 0;
        const int day = seven ? 1 + i / 6 : 1 + (i * 7) % 5;
        JournalRow r{"4000",
                     seven ? "07" : "01",
                     seven ? "0070" : (i % 3 ? "0050" : "0051"),
                     QDate(2024, 3, day),
                     "03",
                     "Ordnung",
                     0};
        const double amount = 10.0 + i * 1.5;
        r.h1 = i % 4 < 2 ? amount : 0;
        r.h2 = i % 4 < 2 ? 0 : amount;
        r.bbr = r.h1 - r.h2;
        r.bbrSpl = i % 9 == 4 ? 0 : r.bbr; // now and then a split part
        more.push_back(r);
    }
    AppendBookings(dir, "001", 2024, more);
}

Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// BSA by record number.
std::map<qint64, Money> StoredBalances(const QString& dir, const QString& table) {
    db::Connection co(dir);
    db::Query q(co);
    q.SetSql(QStringLiteral("SELECT rowid, bsa FROM \"%1\"").arg(table));
    q.Open();
    std::map<qint64, Money> out;
    for (int i = 0; i < q.RecordCount(); ++i)
        out[q.Value(i, 0).toLongLong()] = Money::FromDouble(q.Value(i, 1).toDouble());
    return out;
}

int g_failAtWrite = 0; // the update of a record batch that fails; 0 none

void FailingUpdate(db::ChangeStep step, const QString&) {
    if (step == db::ChangeStep::UpdateRowWritten && g_failAtWrite > 0 && --g_failAtWrite == 0)
        RaiseError(QStringLiteral("Schreibfehler"));
}

} // namespace

TEST_F(ReportScanTest, RunningBalancesInBatchesEqualTheOrderedStatement) {
    AppendOrderRows(dir_);
    SqlUpdateFile(Table('U'), "bsa = 5.00", "(bba = '01') OR (bba = '07')"); // an earlier run's values
    const TAswOptions o = Options();
    struct Case {
        const char* name;
        const char* type;
        bool period; // March without split parts, else every row of the type
        int batchRows;
    };
    const Case cases[] = {
        {"out of order, the whole year, one batch", "01", false, 4096},
        {"out of order, March, batches of one", "01", true, 1},
        {"in order with equal keys, batches of three", "07", false, 3},
        {"in order, March, batches of two", "07", true, 2},
    };
    const int batchRows = TBelegBalanceWrite::batchRows;
    const ScopeGuard restore([&] {
        TBelegBalanceWrite::batchRows = batchRows;
        db::SetChangeStepHook(nullptr);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBelegBalanceScope scope =
            c.period ? TBelegBalanceScope{QDate(2024, 3, 1), QDate(2024, 3, 31), true} : TBelegBalanceScope{};
        // The balances as the statement orders the rows.
        db::Connection co(dir_);
        db::Query q(co);
        q.SetSql(
            QStringLiteral("SELECT rowid, bbr_h1, bbr_h2 FROM \"%1\" WHERE (bba = '%2') %3 ORDER BY chron, "
                           "rowid")
                .arg(o.BuchTable(), c.type,
                     c.period ? "AND (bda >= '2024-03-01') AND (bda <= '2024-03-31') AND (bbr_spl <> 0)"
                              : ""));
        q.Open();
        ASSERT_GT(q.RecordCount(), 8);
        const std::map<qint64, Money> before = StoredBalances(dir_, o.BuchTable());
        std::map<qint64, Money> want = before;
        Money balance = M("100.00");
        const int rows = q.RecordCount();
        for (int i = 0; i < rows; ++i) {
            balance +=
                Money::FromDouble(q.Value(i, 1).toDouble()) - Money::FromDouble(q.Value(i, 2).toDouble());
            want[q.Value(i, 0).toLongLong()] = balance;
        }
        q.Close();

        TBelegBalanceWrite::batchRows = c.batchRows;
        auto file = db::DbfFile::Open(Table('U'));
        TBelegBalanceWrite write(*file, c.type, M("100.00"), scope);
        EXPECT_EQ(write.rows(), rows);
        ASSERT_GT(write.changed(), 2 * c.batchRows > 4096 ? 2 : 2 * c.batchRows);
        write.Write();
        EXPECT_EQ(StoredBalances(dir_, o.BuchTable()), want);
        // The change list computes the same: nothing left to change.
        EXPECT_TRUE(BelegRunningBalanceChanges(*file, c.type, false, M("100.00"), scope).empty());

        // Taken back: the old balances again.
        write.TakeBack();
        EXPECT_EQ(StoredBalances(dir_, o.BuchTable()), before);

        // A write failing in the second batch takes the first back and is raised.
        if (c.batchRows < write.changed()) {
            g_failAtWrite = 2;
            db::SetChangeStepHook(FailingUpdate);
            EXPECT_THROW(write.Write(), AppException);
            db::SetChangeStepHook(nullptr);
            EXPECT_EQ(StoredBalances(dir_, o.BuchTable()), before);
        }
        // Written for the next case to start from.
        write.Write();
    }
}

TEST_F(ReportScanTest, RecordsReadThroughTheWindowOrInBlocksAlike) {
    AppendOrderRows(dir_);
    const TAswOptions o = Options();
    const QStringList fields{"KNR", "BDA", "BBN", "BBR_H1", "BBR_H2", "BSA", "BBA", "CHRON"};
    struct Case {
        const char* name;
        QStringList order;
        const char* bookType;
        rpt::ScanDataSource::ReadBack readBack;
        int pieceRecords;
        bool window; // read through the window
    };
    using RB = rpt::ScanDataSource::ReadBack;
    const Case cases[] = {
        {"booking order, in order with equal keys, window of pieces of 2",
         {"CHRON"},
         "07",
         RB::Window,
         2,
         true},
        {"booking order, out of order, window of pieces of 1", {"CHRON"}, "01", RB::Window, 1, true},
        {"booking order, out of order, window of pieces of 3", {"CHRON"}, "01", RB::Window, 3, true},
        {"booking order, out of order, blocks", {"CHRON"}, "01", RB::Blocks, 0, false},
        {"accounts and dates, window of pieces of 2", {"KNR", "BDA"}, nullptr, RB::Window, 2, true},
        {"file order, chosen", {}, nullptr, RB::ByOrder, 2, true},
        {"booking order, nearly in order, chosen", {"CHRON"}, "07", RB::ByOrder, 4, true},
        {"few rows in large pieces, chosen", {"CHRON"}, "07", RB::ByOrder, 1000, false},
    };
    // The pick in one part and in parts of about 18 and 8 records: runs of equal CHRONs across the seams.
    for (const int parts : {1, 3, 7})
        for (const Case& c : cases) {
            const par::ForcedParts forced(parts);
            SCOPED_TRACE(std::string(c.name) + ", parts: " + std::to_string(parts));
            db::Connection co(dir_);
            db::Query q(co);
            q.SetSql(QStringLiteral("SELECT %1 FROM \"%2\" %3 ORDER BY %4")
                         .arg(fields.join(", "), o.BuchTable(),
                              c.bookType ? QStringLiteral("WHERE (bba = '%1')").arg(c.bookType) : QString(),
                              (c.order + QStringList{"rowid"}).join(", ")));
            q.Open();
            rpt::ScanDataSource source(dir_ + o.BuchTable(), fields);
            source.orderBy = c.order;
            source.readBack = c.readBack;
            source.SetPieceRecords(c.pieceRecords);
            source.SetBlockRows(3);
            if (c.bookType)
                source.where = [code = QString::fromLatin1(c.bookType)](db::RecordScan& scan) {
                    scan.WhereText(scan.Field("BBA"), db::RecordScan::Op::Eq, code);
                };
            source.Open();
            EXPECT_EQ(source.readsThroughWindow(), c.window);
            ASSERT_EQ(source.RecordCount(), q.RecordCount());
            ASSERT_GT(source.RecordCount(), 10);
            // Forward, then every row with the one before (a group's footer), then backward.
            for (int pass = 0; pass < 3; ++pass)
                for (int n = 0; n < q.RecordCount(); ++n) {
                    const int i = pass == 2 ? q.RecordCount() - 1 - n : n;
                    for (const int row :
                         pass == 1 ? std::vector<int>{i, std::max(0, i - 1)} : std::vector<int>{i})
                        for (int col = 0; col < int(fields.size()); ++col)
                            EXPECT_EQ(source.Value(row, col), q.Value(row, col))
                                << "row " << row << " " << fields[col].toStdString();
                }
            source.Close();
        }
}

TEST(RecordWindow, ReadsEachPieceOnceForRowsNearlyInRecordOrder) {
    struct Case {
        const char* name;
        std::vector<uint32_t> recnos;
        uint32_t perPiece;
        size_t loads, pieces;
    };
    std::vector<uint32_t> ascending, nearly, spread;
    for (uint32_t r = 1; r <= 100; ++r)
        ascending.push_back(r);
    for (uint32_t r = 1; r <= 100; r += 2) { // pairs swapped, now and then one back by 25
        nearly.push_back(r + 1);
        nearly.push_back(r > 30 && r % 10 == 1 ? r - 25 : r);
    }
    for (uint32_t i = 0; i < 10; ++i) // ten streams far apart in turn, as accounts would be: more than kept
        for (uint32_t stream = 0; stream < 10; ++stream)
            spread.push_back(stream * 1000 + i + 1);
    const Case cases[] = {
        {"ascending", ascending, 10, 10, 10},
        {"nearly", nearly, 10, 10, 10},
        {"nearly, small pieces: seven steps back beyond the pieces kept", nearly, 2, 57, 50},
        {"ten streams", spread, 10, 100, 10},
        {"every tenth again after nine others", {1, 11, 21, 31, 41, 51, 61, 71, 81, 91, 1}, 10, 11, 10},
        {"a piece's last and first records in turn", {11, 10, 20, 21, 30, 31, 40}, 10, 4, 4},
    };
    for (const Case& c : cases) {
        const auto [loads, pieces] = rpt::RecordWindow::Loads(c.recnos, c.perPiece);
        EXPECT_EQ(loads, c.loads) << c.name;
        EXPECT_EQ(pieces, c.pieces) << c.name;
    }
}
