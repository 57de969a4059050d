/*
 * Checks the journal filter from its typed fields down to the rows it finds. A TFilterInput goes
 * through BuildCondition, which returns a TFilterText holding the WHERE condition, the SQL with
 * its order, and a German description. The first two then run against a small table by several
 * routes, a row count, a plain query, TFilterResult and the collection over years, which must
 * agree. The expected lists depend on the rows inserted in SetUp, so a row added or changed there
 * can shift many cases at once.
 */
#include "../BookingFixture.h"

#include "bookkeeping/booking/BuchFilter.h"
#include "platform/db/SqlDialect.h"

#include <QFileInfo>
#include <functional>

// The journal filter's condition run against a small year: each case names the rows it must find, in order.
class BuchFilterTest : public BookingFixture {
protected:
    // The base SetUp must come first, because folder_ and files_ are used right after it. The 2023
    // tables must exist before the last Add writes into them; if they cannot be made, the
    // assertion ends the set-up and the test body does not run.
    void SetUp() override {
        BookingFixture::SetUp();
        const QString dir = folder_.path() + "001/";
        ASSERT_TRUE(CreateYearTables(dir, "001", 2023));
        //      file          KNR     BBA   BBN     BDA           BBD           BTE                BTE_2
        //      BBR        BNE       BST
        Add(files_.buch, "4000", "01", "0001", "05.01.2024", "03.02.2024", "MIETE JÄNNER", "O'BRIEN",
            "-120.00", "-100.00", "-20.00");
        // No invoice date, so a bound on that date must leave this row out. The text starts with
        // an upper-case umlaut, which a typed "ä" has to find.
        Add(files_.buch, "1000", "01", "0002", "10.02.2024", "", "ÄRZTEKAMMER", "", "9.50", "9.50", "0");
        // "MIETE" stands only in the second text line here, which separates the Und cases from the
        // Oder cases. The invoice date lies before the booking date, so the two date columns sort
        // differently.
        Add(files_.buch, "1100", "02", "0003", "20.03.2024", "25.01.2024", "100% RABATT_X", "MIETE",
            "1000.00", "833.33", "166.67");
        // Account 9991 is dropped as soon as an amount bound is set, although 500.00 would fit
        // many of them. Whether this row turns up therefore shows if an amount condition was made.
        Add(files_.buch, "9991", "01", "0004", "15.06.2024", "", "MIETE", "", "500.00", "500.00", "0");
        Add(files_.buch, "4300", "01", "0005", "31.12.2024", "", "Müller GmbH", "", "25.00", "20.83", "4.17");
        // The counterpart to "100% RABATT_X": if a typed percent sign worked as a wildcard, "100%"
        // would find "1000 STÜCK" as well.
        Add(files_.buch, "1200", "01", "0006", "01.07.2024", "", "1000 STÜCK", "", "1.00", "1.00", "0");
        Add(files_.buch, "4100", "01", "0007", "02.07.2024", "", "X'\"%_\\;--", "", "2.00", "2.00", "0");
        // Goes into the 2023 table, so only the cases over all years can find it. It shares the
        // number 0001 with a row of 2024, which is why the lists name the year too.
        Add(dir + BuildClientYearFileName("001", 2023, 'U'), "4000", "01", "0001", "01.03.2023", "",
            "MIETE ALT", "", "80.00", "80.00", "0");
    }

    void Add(const QString& file, const char* knr, const char* bba, const char* bbn, const char* bda,
             const char* bbd, const char* bte, const char* bte2, const char* bbr, const char* bne,
             const char* bst) {
        // The year is cut from the last four characters of the booking date, so bda must not be
        // empty. The first arg call fills %1 to %9 in one pass, the second fills %10 and %11 in
        // the text that results. A booking text with a percent sign followed by a digit, such as
        // "%5", would be taken for a place marker by the second call and shift the amounts. Empty
        // dates are stored as NULL, not as empty text.
        SqlInsertFile(file,
                      QString("(JAHR,KNR,BBA,BBN,BDA,BBD,BTE,BTE_2,BBR,BNE,BST,BM1) VALUES "
                              "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,0)")
                          .arg(SqlQuote(QString(bda).right(4)), SqlQuote(knr), SqlQuote(bba), SqlQuote(bbn),
                               *bda ? SqlQuote(bda) : "NULL", *bbd ? SqlQuote(bbd) : "NULL",
                               SqlQuote(QString::fromUtf8(bte)), SqlQuote(QString::fromUtf8(bte2)), bbr)
                          .arg(bne, bst));
    }

    // "JAHR/BBN" of every row that the statement delivers, in its order.
    QStringList Rows(const QString& file, const QString& clause) {
        // The connection is made from the file, and the table is then addressed by the bare file
        // name. Without an ORDER BY in the clause the rows come as the query delivers them, which
        // the unsorted cases expect to be the order of insertion.
        auto conn = CreateAdsConnection(file);
        db::Query q(
            *conn,
            QString("SELECT jahr, bbn FROM %1 %2").arg(db::QuoteSqlName(QFileInfo(file).fileName()), clause));
        q.Open();
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << q.FieldByName("JAHR").toString() + "/" + q.FieldByName("BBN").toString();
        return rows;
    }
};

TEST_F(BuchFilterTest, FindsTheRowsOfEachCase) {
    struct Case {
        const char* name;
        // Sets just the fields the case is about; the loop has filled in the year and its dates
        // before.
        std::function<void(TFilterInput&)> set;
        QStringList rows; // "JAHR/BBN" in the order found
        bool allYears = false;
    };
    const QDate first(2024, 1, 1), last(2024, 12, 31);
    const std::vector<Case> cases = {
        {"line 1 with Und",
         [](TFilterInput& in) {
             // With Und an empty second line adds no condition, so row 0003, which has the word
             // only in BTE_2, stays out.
             in.find.FilterBTE = "MIETE";
             in.find.FilterAndOr = 0;
         },
         {"2024/0001", "2024/0004"}},
        {"line 2 alone with Oder seeks both lines",
         [](TFilterInput& in) {
             // With Oder a single typed text is sought in both columns: 0001 and 0004 match in
             // BTE, 0003 in BTE_2.
             in.find.FilterBTE2 = "MIETE";
             in.find.FilterAndOr = 1;
         },
         {"2024/0001", "2024/0003", "2024/0004"}},
        {"both lines with Und",
         [](TFilterInput& in) {
             in.find.FilterBTE = "MIETE";
             in.find.FilterBTE2 = "O'B";
             in.find.FilterAndOr = 0;
         },
         {"2024/0001"}},
        {"both lines with Oder",
         [](TFilterInput& in) {
             in.find.FilterBTE = "ÄRZTE";
             in.find.FilterBTE2 = "O'BRIEN";
         },
         {"2024/0001", "2024/0002"}},
        {"lower-case umlaut finds the upper-case one",
         [](TFilterInput& in) { in.find.FilterBTE = "ä"; },
         {"2024/0002"}},
        {"joker and umlaut inside", [](TFilterInput& in) { in.find.FilterBTE = "*jän"; }, {"2024/0001"}},
        {"stored in lower case", [](TFilterInput& in) { in.find.FilterBTE = "MÜLLER G*"; }, {"2024/0005"}},
        {"question mark is one character",
         [](TFilterInput& in) { in.find.FilterBTE = "M?ETE"; },
         {"2024/0001", "2024/0003", "2024/0004"}},
        {"percent typed means itself", [](TFilterInput& in) { in.find.FilterBTE = "100%"; }, {"2024/0003"}},
        {"underscore typed means itself",
         [](TFilterInput& in) { in.find.FilterBTE = "*T_X"; },
         {"2024/0003"}},
        {"every special character",
         [](TFilterInput& in) { in.find.FilterBTE = "X'\"%_\\;--"; },
         {"2024/0007"}},
        {"gross from 100 leaves out the system accounts",
         [](TFilterInput& in) { in.find.FilterBtrVon = M("100"); },
         {"2024/0001", "2024/0003"}},
        {"net between 9.50 and 20.83",
         [](TFilterInput& in) {
             // Both bounds are inclusive: 9.50 and 20.83 are the exact net amounts of rows 0002
             // and 0005.
             in.find.FilterBetrag = 1;
             in.find.FilterBtrVon = M("9.5");
             in.find.FilterBtrBis = M("20.83");
         },
         {"2024/0002", "2024/0005"}},
        {"tax up to 20.00",
         [](TFilterInput& in) {
             // Amounts are compared without their sign, so the tax of -20.00 in row 0001 counts as
             // 20 and just fits. Row 0004 has tax 0 but is left out for its account 9991.
             in.find.FilterBetrag = 2;
             in.find.FilterBtrBis = M("20");
         },
         {"2024/0001", "2024/0002", "2024/0005", "2024/0006", "2024/0007"}},
        {"a negative bound sets no amount",
         [](TFilterInput& in) {
             // Row 0004 among the results is the proof: had the -5 made an amount condition,
             // account 9991 would be excluded.
             in.find.FilterBtrVon = M("-5");
             in.find.FilterBTE = "MIETE";
         },
         {"2024/0001", "2024/0003", "2024/0004"}},
        {"from a date to the year's end",
         [](TFilterInput& in) { in.find.FilterDatVon = QDate(2024, 7, 1); },
         {"2024/0005", "2024/0006", "2024/0007"}},
        {"to a date from the year's start",
         [](TFilterInput& in) { in.find.FilterDatBis = QDate(2024, 2, 29); },
         {"2024/0001", "2024/0002"}},
        {"between two dates",
         [](TFilterInput& in) {
             // The dates must be compared as dates, not as text. As text, "05.01.2024" lies
             // between "01.02.2024" and "31.03.2024" and row 0001 would be found wrongly.
             in.find.FilterDatVon = QDate(2024, 2, 1);
             in.find.FilterDatBis = QDate(2024, 3, 31);
         },
         {"2024/0002", "2024/0003"}},
        {"invoice date from a day",
         [](TFilterInput& in) {
             // The day is 2 January because a bound equal to the year's first day counts as not
             // set. Rows with no invoice date drop out.
             in.find.FilterDatum = 1;
             in.find.FilterDatVon = QDate(2024, 1, 2);
         },
         {"2024/0001", "2024/0003"}},
        {"booking type", [](TFilterInput& in) { in.belegSql = "(bba = '02')"; }, {"2024/0003"}},
        {"sorted by account",
         [](TFilterInput& in) { in.find.FilterOrder = 1; },
         {"2024/0002", "2024/0003", "2024/0006", "2024/0001", "2024/0007", "2024/0005", "2024/0004"}},
        {"sorted by booking type",
         [](TFilterInput& in) {
             // The bound leaves one row of each booking type, so the expected order does not
             // depend on how equal types are sorted.
             in.find.FilterOrder = 2;
             in.find.FilterBtrVon = M("100");
         },
         {"2024/0001", "2024/0003"}},
        {"sorted by number",
         [](TFilterInput& in) {
             in.find.FilterOrder = 3;
             in.find.FilterBTE = "MIETE";
         },
         {"2024/0001", "2024/0003", "2024/0004"}},
        {"sorted by date keeps rows with an invoice date",
         [](TFilterInput& in) { in.find.FilterOrder = 4; },
         {"2024/0001", "2024/0003"}},
        {"sorted by date with a date bound, by value",
         [](TFilterInput& in) {
             // A date bound replaces the demand for an invoice date that this order makes on its
             // own, so rows without one are found. As text, 01.07. would come before 10.02.
             in.find.FilterOrder = 4;
             in.find.FilterDatVon = QDate(2024, 2, 1);
         },
         {"2024/0002", "2024/0003", "2024/0004", "2024/0006", "2024/0007", "2024/0005"}},
        {"sorted by invoice date",
         [](TFilterInput& in) {
             // 25.01. comes before 03.02. by value; sorted as text it would be the other way
             // round.
             in.find.FilterOrder = 5;
             in.find.FilterDatum = 1;
             in.find.FilterDatVon = QDate(2024, 1, 2);
         },
         {"2024/0003", "2024/0001"}},
        {"sorted by text",
         [](TFilterInput& in) { in.find.FilterOrder = 6; },
         {"2024/0003", "2024/0006", "2024/0004", "2024/0001", "2024/0005", "2024/0007", "2024/0002"}},
        {"sorted by text of line 2",
         [](TFilterInput& in) {
             // "?*" asks for at least one character, which keeps the rows whose second line is
             // filled.
             in.find.FilterOrder = 7;
             in.find.FilterBTE2 = "?*";
             in.find.FilterAndOr = 0;
         },
         {"2024/0003", "2024/0001"}},
        {"sorted by gross, by value",
         [](TFilterInput& in) { in.find.FilterOrder = 8; },
         {"2024/0001", "2024/0006", "2024/0007", "2024/0002", "2024/0005", "2024/0004", "2024/0003"}},
        {"sorted by net, by value",
         [](TFilterInput& in) {
             // The bound ignores the sign but the order keeps it: -100.00 comes first, then 9.50,
             // 20.83 and 833.33. As text, 9.50 would come last.
             in.find.FilterOrder = 9;
             in.find.FilterBtrVon = M("9");
         },
         {"2024/0001", "2024/0002", "2024/0005", "2024/0003"}},
        {"sorted by tax, by value",
         [](TFilterInput& in) {
             // The bound is not on the tax, since row 0002 has tax 0 and is still found. It
             // removes rows 0006 and 0007 with their 1.00 and 2.00.
             in.find.FilterOrder = 10;
             in.find.FilterBtrVon = M("4");
         },
         {"2024/0001", "2024/0002", "2024/0005", "2024/0003"}},
        {"condition longer than 255 characters is used whole",
         [](TFilterInput& in) {
             // Row 0003 meets each part: both texts, 1000.00 between the two narrow bounds, 20
             // March and booking type 02.
             in.find.FilterBTE = "100% RABATT_X*";
             in.find.FilterBTE2 = "MIETE";
             in.find.FilterAndOr = 0;
             in.find.FilterBtrVon = M("999.9999");
             in.find.FilterBtrBis = M("1000.0001");
             in.find.FilterDatVon = QDate(2024, 3, 1);
             in.find.FilterDatBis = QDate(2024, 3, 31);
             in.belegSql = "(bba = '02')";
         },
         {"2024/0003"}},
        {"all years",
         [](TFilterInput& in) { in.find.FilterBTE = "MIETE"; },
         {"2023/0001", "2024/0001", "2024/0003", "2024/0004"},
         true},
        {"all years with a quote",
         [](TFilterInput& in) {
             in.find.FilterBTE2 = "O'BRIEN";
             in.find.FilterAndOr = 0;
         },
         {"2024/0001"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFilterInput in;
        in.yearFirst = first;
        in.yearLast = last;
        // Dates equal to the year's ends make no condition, so a case starts with no date bound.
        // c.set must run after these lines or its dates would be overwritten.
        in.find.FilterDatVon = first;
        in.find.FilterDatBis = last;
        c.set(in);
        const TFilterText f = BuildCondition(in);
        if (c.allYears) {
            const QString dir = folder_.path() + "001/";
            // This call writes the table that Rows reads next, so the order matters. Two cases use
            // the same folder: the second expects one row, so the table must be built anew and not
            // added to.
            EXPECT_EQ(CollectAllYears(dir, "001", 2020, 2025, f.condition), c.rows.size());
            EXPECT_EQ(Rows(AllYearsFile(dir), "ORDER BY jahr, bbn"), c.rows);
        } else {
            // The count takes the bare condition, while the rows need Sql(), which also carries
            // the order.
            EXPECT_EQ(CountFilterRows(files_.buch, f.condition), c.rows.size()) << f.Sql().toStdString();
            EXPECT_EQ(Rows(files_.buch, f.Sql()), c.rows) << f.Sql().toStdString();
            // the booking form's filter result: the same rows in the same order, and the sums of them
            const TFilterResult result(files_.buch, "jahr, bbn", f.Sql(), {"BBR", "BST"});
            QStringList shown;
            for (int r = 0; r < result.RowCount(); ++r) {
                const auto values = result.RowValues(r);
                shown << values[0].toString() + "/" + values[1].toString();
            }
            EXPECT_EQ(shown, c.rows) << f.Sql().toStdString();
            // The reference sums come from SQL over the same condition. Sums() follows the order
            // of the column list given to TFilterResult, so index 0 is BBR and index 1 is BST.
            auto conn = CreateAdsConnection(files_.buch);
            db::Query sums(*conn, QString("SELECT SUM(bbr) AS bbr, SUM(bst) AS bst FROM %1 %2")
                                      .arg(db::QuoteSqlName(QFileInfo(files_.buch).fileName()), f.condition));
            sums.Open();
            EXPECT_EQ(result.Sums()[0], sums.AsMoney("BBR"));
            EXPECT_EQ(result.Sums()[1], sums.AsMoney("BST"));
        }
    }
}

// The filter result tests simple comparisons on the stored bytes and leaves the rest to SQL: either way it
// finds the rows SQL finds, in SQL's order, with SQL's sums.
TEST_F(BuchFilterTest, ResultAgreesWithSqlForEveryKindOfCondition) {
    // No expected rows are listed: plain SQL is the reference. The list mixes number, text and
    // date columns, a trailing blank, a doubled quote, a number against a text column and more
    // decimals than are stored; 1.00001, for example, must leave out the row with 1.00.
    const char* const conditions[] = {
        "WHERE (bba = '01')",
        "WHERE (bba <> '01')",
        "WHERE (knr >= '4000') AND (knr < '4300')",
        "WHERE ((bbr > 9.5) AND (bbr <= 1000))",
        "WHERE (bbr < -0.001)",
        "WHERE (bst = 0) AND (bm1 < 98)",
        "WHERE bte > 'M'",
        "WHERE (bte < 'N')",
        "WHERE (bte_2 = '')",
        "WHERE (bte_2 = 'O''BRIEN')",
        "WHERE (bte = 'MIETE ')",
        "WHERE (bte = 'Müller GmbH')",
        "WHERE (bbn = '0001') OR (bbn = '0002')",
        "WHERE (bda >= '01.07.2024')",
        "WHERE (bbr >= 1.00001)",
        "WHERE (knr = 4000)",
        "WHERE (bba = '01') ORDER BY bbn",
    };
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        const QString where = QString::fromUtf8(condition);
        const TFilterResult result(files_.buch, "jahr, bbn", where, {"BBR", "BST"});
        QStringList shown;
        for (int r = 0; r < result.RowCount(); ++r) {
            const auto values = result.RowValues(r);
            shown << values[0].toString() + "/" + values[1].toString();
        }
        // SQL promises no order without ORDER BY, so rowid fixes the stored order that
        // TFilterResult has to deliver.
        const QString sorted = where.contains("ORDER BY") ? where : where + " ORDER BY rowid";
        EXPECT_EQ(shown, Rows(files_.buch, sorted));
        auto conn = CreateAdsConnection(files_.buch);
        // Without an ORDER BY, indexOf gives -1 and left(-1) returns the whole string, so the
        // condition stays as it is.
        const QString filterOnly = where.left(where.indexOf(" ORDER BY"));
        db::Query sums(*conn, QString("SELECT SUM(bbr) AS bbr, SUM(bst) AS bst FROM %1 %2")
                                  .arg(db::QuoteSqlName(QFileInfo(files_.buch).fileName()), filterOnly));
        sums.Open();
        EXPECT_EQ(result.Sums()[0], sums.AsMoney("BBR"));
        EXPECT_EQ(result.Sums()[1], sums.AsMoney("BST"));
    }
}

TEST_F(BuchFilterTest, AllYearsWithoutAMatchLeavesNoTable) {
    TFilterInput in;
    in.find.FilterBTE = "NIRGENDS";
    const QString dir = folder_.path() + "001/";
    // A result of 0 means there is no table to open, so the count has to be looked at first.
    EXPECT_EQ(CollectAllYears(dir, "001", 2023, 2024, BuildCondition(in).condition), 0);
    EXPECT_FALSE(QFileInfo::exists(AllYearsFile(dir)));
}

TEST_F(BuchFilterTest, ConditionAndDescription) {
    struct Case {
        const char* name;
        std::function<void(TFilterInput&)> set;
        QString condition;
        QString hint;
    };
    const std::vector<Case> cases = {
        {"one text with Und, WHERE in the text",
         [](TFilterInput& in) {
             // The typed word is also the SQL keyword, and must survive as plain text in condition
             // and description.
             in.find.FilterBTE = "WHERE";
             in.find.FilterAndOr = 0;
         },
         "WHERE (UPPER(bte) LIKE 'WHERE%')", "Buchungstext 1. Zeile enthält 'WHERE'\r\nKeine Reihung"},
        {"one text with Oder names both lines", [](TFilterInput& in) { in.find.FilterBTE2 = "Miete"; },
         "WHERE (UPPER(bte) LIKE 'MIETE%' OR UPPER(bte_2) LIKE 'MIETE%')",
         "Buchungstext 1. Zeile enthält 'Miete' oder Buchungstext 2. Zeile enthält 'Miete'\r\nKeine Reihung"},
        {"net from 100, sorted",
         [](TFilterInput& in) {
             // The number is written 1234.5 for SQL but '1.234,50' in the description, which does
             // not mention the two excluded accounts.
             in.find.FilterBetrag = 1;
             in.find.FilterBtrVon = M("1234.5");
             in.find.FilterOrder = 1;
         },
         "WHERE ((ABS(bne) >= 1234.5)) AND ((knr <> '9991') AND (knr <> '9997'))",
         "Nettobetrag größer gleich '1.234,50'\r\ngereiht : 'Kontonummer'"},
        {"invoice dates both ends",
         [](TFilterInput& in) {
             in.find.FilterDatum = 1;
             in.find.FilterDatVon = QDate(2024, 2, 1);
             in.find.FilterDatBis = QDate(2024, 3, 31);
         },
         "WHERE (bbd >= '01.02.2024' AND bbd <= '31.03.2024')",
         "Rechnungsdatum größer gleich '01.02.2024' und Rechnungsdatum kleiner gleich '31.03.2024'\r\nKeine "
         "Reihung"},
        {"sorted by date alone", [](TFilterInput& in) { in.find.FilterOrder = 4; }, "WHERE NOT EMPTY(bbd)",
         "Buchungsdatum ist nicht leer\r\ngereiht : 'Belegdatum'"},
        {"nothing", [](TFilterInput&) {}, "", "Keine Reihung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFilterInput in;
        in.yearFirst = QDate(2024, 1, 1);
        in.yearLast = QDate(2024, 12, 31);
        in.find.FilterDatVon = in.yearFirst;
        in.find.FilterDatBis = in.yearLast;
        c.set(in);
        const TFilterText f = BuildCondition(in);
        EXPECT_EQ(f.condition, c.condition);
        EXPECT_EQ(f.hint, c.hint);
    }
}

// The first line of the description stops at 255 characters, while the condition and the line
// naming the order stay whole.
TEST_F(BuchFilterTest, OnlyTheDescriptionIsCut) {
    TFilterInput in;
    in.yearFirst = QDate(2024, 1, 1);
    in.yearLast = QDate(2024, 12, 31);
    in.find.FilterDatVon = QDate(2024, 3, 1);
    in.find.FilterDatBis = QDate(2024, 3, 31);
    in.find.FilterBTE = QString(30, 'A');
    in.find.FilterBTE2 = QString(30, 'B');
    in.find.FilterBtrVon = M("99999999.9999");
    in.find.FilterBtrBis = M("999999999.9999");
    in.find.FilterOrder = 9;
    const TFilterText f = BuildCondition(in);
    EXPECT_GT(f.condition.size(), 255);
    // The date bound is the last part of the condition, so its presence at the end shows that
    // nothing was cut off.
    EXPECT_TRUE(f.condition.endsWith("bda <= '31.03.2024')")) << f.condition.toStdString();
    EXPECT_EQ(f.hint.section("\r\n", 0, 0).size(), 255);
    EXPECT_EQ(f.hint.section("\r\n", 1), "gereiht : 'Nettobetrag'");
}
