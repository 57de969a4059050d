/*
 * Builds small reports in memory or on a temporary database, lays them out with Prepare and
 * compares the resulting page items, their texts, positions and page numbers, with figures worked
 * out from the design. Most tests take rows from a generated source whose values can be told from
 * the row number, then look texts up by their exact wording. Lengths are thousandths of a
 * millimetre, and expected positions start from the report's margins. A report changed after it
 * was prepared is invalidated before it is prepared again. Formatting and line wrapping are also
 * tested directly, without a report.
 */
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFixture.h"
#include "platform/report/ReportFormat.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportOutput.h"
#include "platform/system/Clock.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <map>

using namespace rpt;

namespace {

// Matches the whole text, not a part of it, and keeps the order of the page's items. The pointers
// lead into the given page, so they must not be used after that page is gone.
std::vector<const PageItem*> Texts(const Page& page, const QString& text) {
    std::vector<const PageItem*> found;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text && item.text == text)
            found.push_back(&item);
    return found;
}

// Answers the first match in page order, so a text that occurs on several pages is found on the
// earliest one. pageIndex is written only on a match; callers start it at -1 to tell the two
// outcomes apart.
const PageItem* Text(const PageList& pages, const QString& text, int* pageIndex = nullptr) {
    for (int p = 0; p < pages.count(); ++p)
        for (const PageItem& item : pages.pages[size_t(p)].items)
            if (item.kind == PageItem::Kind::Text && item.text == text) {
                if (pageIndex)
                    *pageIndex = p;
                return &item;
            }
    return nullptr;
}

// The values follow from the row number: NR counts from 1, ART runs U V V U V V, and BETRAG is ten
// times NR. Rows(4) thus has U in rows 1 and 4 and the amounts 10, 20, 30 and 40. Many expected
// sums and page counts below rest on this pattern, so a change here changes them too.
std::unique_ptr<MemoryDataSource> Rows(int n, const QString& prefix = "Zeile") {
    auto data = std::make_unique<MemoryDataSource>(QStringList{"NR", "TXT", "ART", "BETRAG"});
    for (int i = 0; i < n; ++i)
        data->AddRow(
            {i + 1, QStringLiteral("%1 %2").arg(prefix).arg(i + 1), i % 3 == 0 ? "U" : "V", 10.0 * (i + 1)});
    return data;
}

} // namespace

// The type of the value decides how a pattern is read: "mm" is the month in "dd.mm.yyyy" but the
// minutes after "hh:". Output is Austrian German, with a decimal comma, points between thousands
// and "Jänner" for January.
TEST(ReportFormats, DisplayFormatsAsTheDesignsWriteThem) {
    struct Case {
        QVariant value;
        QString format;
        QString expected;
    };
    const QDateTime printed(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The third part of a number pattern, after two semicolons, replaces a zero: with
    // "##,###,##0.00;;--- " 0.0 gives "--- " while 5.0 still gives "5,00". Its trailing blank is
    // kept. A null number prints as nothing even with a pattern, which keeps it apart from a real
    // zero.
    const std::vector<Case> cases = {
        {1234.5, "##,###,##0.00", "1.234,50"},
        {-1234567.891, "##,###,##0.00", "-1.234.567,89"},
        {0.0, "##,###,##0.00", "0,00"},
        {0.0, "##,###,##0.00;; ", " "},
        {0.0, "##,###,##0.00;;--- ", "--- "},
        {5.0, "##,###,##0.00;;--- ", "5,00"},
        {12.5, "(##,###,##0.00)", "(12,50)"},
        {7.0, "##0 Buchung(en)", "7 Buchung(en)"},
        {1234.0, "##,##0 Buchungen", "1.234 Buchungen"},
        {20.0, "##0.00", "20,00"},
        {12345.6, "##,###,##0", "12.346"},
        {QVariant(qlonglong(42)), "###", "42"},
        {QVariant(qlonglong(42)), "", "42"},
        {2.5, "", "2,5"},
        {QDate(2024, 3, 5), "(dd.mm.yyyy)", "(05.03.2024)"},
        {QDate(2024, 3, 5), "", "05.03.2024"},
        {QDate(2024, 1, 31), "mmmm yyyy", "Jänner 2024"},
        {printed, "D. MMMM YYYY - hh:mm", "5. März 2024 - 14:07"},
        {QVariant(QMetaType(QMetaType::Double)), "##0.00", ""},
        {QString("Kassa"), "", "Kassa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.format), c.expected)
            << c.value.toString().toStdString() << " / " << c.format.toStdString();
}

// Every case is asked for page 2 of 7. An empty format selects the built-in wording of the kind,
// and the last case shows that a format of its own takes precedence over it.
TEST(ReportFormats, SystemVariables) {
    const QDateTime printed(QDate(2024, 12, 24), QTime(9, 5));
    const std::vector<std::tuple<SystemVarKind, QString, QString>> cases = {
        {SystemVarKind::PageNo, "", "2"},
        {SystemVarKind::PageNoDesc, "", "Seite 2"},
        {SystemVarKind::PageSet, "", "2/7"},
        {SystemVarKind::PageSetDesc, "", "Seite 2 von 7"},
        {SystemVarKind::PageCount, "", "7"},
        {SystemVarKind::PrintDate, "", "24.12.2024"},
        {SystemVarKind::PrintTime, "", "09:05"},
        {SystemVarKind::PrintDateTime, "", "24. Dezember 2024 - 09:05"},
        {SystemVarKind::PrintDate, "dddd, d. mmmm", "Dienstag, 24. Dezember"},
    };
    for (const auto& [kind, format, expected] : cases)
        EXPECT_EQ(SystemVarText(kind, 2, 7, printed, format), expected) << expected.toStdString();
}

TEST(ReportLayout, WrapsAtBlanksAndCutsOverlongWords) {
    const QFont font = DefaultReportFont(10);
    // Joining the lines with one blank must give the input back, so a break uses up the blank it
    // falls on: it is neither kept at the start of the next line nor lost from the text.
    const QStringList lines = WrapText("eins zwei drei vier fuenf sechs", font, 25000);
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(' '), "eins zwei drei vier fuenf sechs");
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(' '));
    // Sixty letters without a blank offer no place to break, so the word itself is cut. Joined
    // with nothing in between, the pieces must hold all sixty letters again.
    const QStringList cut = WrapText(QString(60, 'W'), font, 20000);
    EXPECT_GT(cut.size(), 2);
    EXPECT_EQ(cut.join(""), QString(60, 'W'));
    // Each of the three line endings counts as one break. If "\r\n" were taken as two, an empty
    // line would stand between "a" and "b" and the result would have five entries.
    EXPECT_EQ(WrapText("a\r\nb\rc\nd", font, 100000), (QStringList{"a", "b", "c", "d"}));
}

TEST(ReportLayout, RecordHooksChangeHeightVisibilityAndBold) {
    Report r;
    Section& s = r.main();
    s.SetDataSource(Rows(3));
    s.detail.height = 10000;
    s.detail.AddDataText("dbTXT", 0, 0, 60000, 5000, "TXT");
    s.detail.AddLabel("lbZweite", 0, 5000, 60000, 5000, "zweite Zeile");
    // The hook runs for each record with the section standing on it, before the band is placed. It
    // sets visibility, height and boldness in both directions on each call, so that a record's
    // look does not depend on what the record before it left in the band.
    s.detail.beforePrint = [&](Band& band) {
        const bool second = s.AsString("NR") != "2";
        band.Get("lbZweite").visible = second;
        band.height = second ? 10000 : 5000; // one line lower without the second line
        band.Get("dbTXT").SetBold(s.AsString("NR") == "3");
    };
    const PageList& pages = r.Prepare();
    const PageItem* z1 = Text(pages, "Zeile 1");
    const PageItem* z2 = Text(pages, "Zeile 2");
    const PageItem* z3 = Text(pages, "Zeile 3");
    ASSERT_TRUE(z1 && z2 && z3);
    // The distance between two texts is the height of the upper record's band: 10000 below record
    // 1 with its second line, 5000 below record 2 without it.
    EXPECT_EQ(z2->rect.top() - z1->rect.top(), 10000);
    EXPECT_EQ(z3->rect.top() - z2->rect.top(), 5000);
    EXPECT_EQ(Texts(pages.pages[0], "zweite Zeile").size(), 2u);
    EXPECT_FALSE(z1->font.bold());
    EXPECT_TRUE(z3->font.bold());
    EXPECT_EQ(z1->rect.left(), r.margins.left);
}

TEST(ReportLayout, AlternatingRowColour) {
    Report r;
    r.main().SetDataSource(Rows(4));
    r.main().detail.height = 5000;
    // The colour belongs to every second record, beginning with the second one, so four rows give
    // two fills. The texts sit at the top of their band, which is why a fill's top can be compared
    // with its row's text.
    r.main().detail.altColor = QColor(227, 227, 227);
    r.main().detail.AddDataText("dbTXT", 0, 0, 60000, 5000, "TXT");
    const PageList& pages = r.Prepare();
    std::vector<int> shadedTops;
    for (const PageItem& item : pages.pages[0].items)
        if (item.kind == PageItem::Kind::Fill && item.fill == QColor(227, 227, 227))
            shadedTops.push_back(item.rect.top());
    ASSERT_EQ(shadedTops.size(), 2u);
    EXPECT_EQ(shadedTops[0], Text(pages, "Zeile 2")->rect.top());
    EXPECT_EQ(shadedTops[1], Text(pages, "Zeile 4")->rect.top());
}

TEST(ReportLayout, VariablesSumCountConditionAndGroupReset) {
    Report r;
    Section& s = r.main();
    s.SetDataSource(Rows(6)); // ART: U V V U V V; BETRAG 10..60
    Group& g = s.AddGroup();
    // The key is worked out from the current record: NR 1 to 3 give 0 to 0.67 and so "1", NR 4 to
    // 6 give 1 to 1.67 and so "2". That makes two groups of three rows without a field to group
    // on.
    g.key = [&] { return QString::number((s.AsFloat("NR") - 1) / 3 >= 1 ? 2 : 1); };
    s.detail.height = 5000;
    Variable& sumU = s.AddSum("SumU", "BETRAG");
    // The condition is asked per record and lets only rows 1 and 4 into the sum; the other rows
    // still print.
    sumU.condition = [&] { return s.AsString("ART") == "U"; };
    Variable& count = s.AddCount("Anzahl");
    // The reset at the group's change is what gives "3 Buchung(en)" twice. A count running through
    // the whole report would print 6 in the second footer.
    count.reset = Variable::Reset::Group;
    count.resetGroup = &g;
    // A calculated variable hands its running value to the function by reference, once per record.
    // Keeping the larger of the two leaves 60, the last row's amount, for the summary.
    s.AddCalc("Hoechster", [&](double& v) { v = std::max(v, s.AsFloat("BETRAG")); });
    g.footer.height = 5000;
    g.footer.AddVarText("vCount", 0, 0, 50000, 5000, "Anzahl", "##0 Buchung(en)");
    s.summary.height = 5000;
    s.summary.AddVarText("vSumU", 0, 0, 50000, 5000, "SumU", "##,##0.00");
    s.summary.AddVarText("vMax", 60000, 0, 50000, 5000, "Hoechster", "0.00");
    const PageList& pages = r.Prepare();
    EXPECT_EQ(Texts(pages.pages[0], "3 Buchung(en)").size(), 2u); // restarted for the second group
    EXPECT_NE(Text(pages, "50,00"), nullptr);                     // 10 + 40
    EXPECT_NE(Text(pages, "60,00"), nullptr);
}

TEST(ReportLayout, HiddenDetailsAreNotSummed) {
    Report r;
    Section& s = r.main();
    s.SetDataSource(Rows(4));
    s.detail.height = 5000;
    // Hiding the band in the hook also takes the record out of the sums, so the hook has to run
    // before the variables are updated. If the hidden rows still counted, the summary would show
    // 100,00.
    s.detail.beforePrint = [&](Band& b) { b.visible = s.AsString("ART") != "U"; };
    s.AddSum("Summe", "BETRAG");
    s.summary.height = 5000;
    s.summary.AddVarText("v", 0, 0, 50000, 5000, "Summe", "0.00");
    EXPECT_NE(Text(r.Prepare(), "50,00"), nullptr); // 20 + 30, not the rows 1 and 4
}

TEST(ReportLayout, SumsOfMoneyAddUpExactly) {
    // 0.10 added ten times and 1.005 + 2.0049 as doubles miss 1.00 and 3.0099 by a rounding error
    struct Case {
        std::vector<double> amounts;
        const char* sum;
    };
    const std::vector<Case> cases = {
        {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, "1"},
        {{1.005, 2.0049}, "3.0099"},
        {{100000000.01, -0.02, 0.01}, "100000000"},
    };
    for (const Case& c : cases) {
        Report r;
        Section& s = r.main();
        auto data = std::make_unique<MemoryDataSource>(QStringList{"BETRAG"});
        for (double a : c.amounts)
            data->AddRow({a});
        s.SetDataSource(std::move(data));
        s.detail.height = 5000;
        // The reference stays tied to the report's own variable, so the total can be read from it
        // after Prepare. No band prints the sum here; the variable is worked out all the same.
        Variable& sum = s.AddSum("Summe", "BETRAG");
        r.Prepare();
        EXPECT_EQ(sum.Total(), Money::FromDecimalText(c.sum)) << c.amounts.size();
    }
}

// Amounts held as Money, summed from a field or through the value hook: the total is exact and prints from
// its exact value, where the double nearest a total of 2.675 would print "2,67".
TEST(ReportLayout, MoneyFieldsSumAndPrintExactly) {
    struct Case {
        std::vector<const char*> amounts; // the rows' amounts, exact decimal text
        const char* total;                // their exact sum
        const char* printed;              // the sum with "##,###,##0.00"
    };
    // 0.1 + 0.2 + 2.375 = 2.675: a tie at the cent, up as the decimal says
    // four-decimal taxes: 0.0125 × 3 + 1.0375 = 1.075, a tie again
    // 0.1 + 0.2 - 0.3: zero, where doubles leave 5.55e-17
    // -1234.5678 - 0.0022 = -1234.57
    const std::vector<Case> cases = {
        {{"0.1", "0.2", "2.375"}, "2.675", "2,68"},
        {{"0.0125", "0.0125", "0.0125", "1.0375"}, "1.075", "1,08"},
        {{"0.1", "0.2", "-0.3"}, "0", "0,00"},
        {{"-1234.5678", "-0.0022"}, "-1234.57", "-1.234,57"},
    };
    // Both ways of feeding a sum go through the same cases: by the name of a field, or with an
    // empty name and a hook that answers the value. The hook must answer Money, since a double on
    // the way would bring the rounding error back.
    for (const bool viaHook : {false, true}) {
        for (const Case& c : cases) {
            Report r;
            Section& s = r.main();
            auto data = std::make_unique<MemoryDataSource>(QStringList{"BETRAG"});
            for (const char* a : c.amounts)
                data->AddRow({Money::FromDecimalText(a).ToVariant()});
            s.SetDataSource(std::move(data));
            s.detail.height = 5000;
            Variable& sum = s.AddSum("Summe", viaHook ? QString() : QStringLiteral("BETRAG"));
            if (viaHook)
                sum.value = [&s] { return s.AsMoney("BETRAG"); };
            s.summary.height = 5000;
            s.summary.AddVarText("vSumme", 0, 0, 50000, 5000, "Summe", "##,###,##0.00");
            const PageList& pages = r.Prepare();
            // Two separate checks: the total itself is exact, and the printed text is rounded from
            // that exact total. A right total could still print wrongly if it became a double on
            // its way to the text.
            EXPECT_EQ(sum.Total(), Money::FromDecimalText(c.total)) << c.total << viaHook;
            EXPECT_NE(Text(pages, c.printed), nullptr) << c.total << viaHook;
        }
    }
}

// A Money field prints from its exact value, with a pattern or as its shortest text, and refuses to be read
// as a double.
TEST(ReportLayout, MoneyFieldFormatsFromItsExactValue) {
    struct Case {
        const char* amount;
        const char* format;
        const char* printed;
    };
    // Ties are rounded away from zero on both sides, 2.675 to "2,68" and -2.675 to "-2,68". An
    // amount that rounds to nothing loses its sign, so -0.004 prints "0,00" and not "-0,00".
    // Without a pattern no digits are added or cut.
    const std::vector<Case> cases = {
        {"2.675", "##,###,##0.00", "2,68"},
        {"-2.675", "##,###,##0.00", "-2,68"},
        {"1234567.125", "##,###,##0.00", "1.234.567,13"},
        {"0.0001", "", "0,0001"},
        {"12.5", "", "12,5"},
        {"-0.004", "#,##0.00", "0,00"},
        {"1.0049", "0.000", "1,005"},
    };
    // Each amount is formatted directly and then printed through a report's data text, so that
    // both paths are held to the same result.
    for (const Case& c : cases) {
        const Money amount = Money::FromDecimalText(c.amount);
        EXPECT_EQ(FormatValue(amount.ToVariant(), c.format), c.printed) << c.amount;
        Report r;
        Section& s = r.main();
        auto data = std::make_unique<MemoryDataSource>(QStringList{"BETRAG"});
        data->AddRow({amount.ToVariant()});
        s.SetDataSource(std::move(data));
        s.detail.height = 5000;
        s.detail.AddDataText("dbBETRAG", 0, 0, 50000, 5000, "BETRAG", c.format);
        EXPECT_NE(Text(r.Prepare(), c.printed), nullptr) << c.amount;
        // Puts the section back on its only row, so the two reads below do not depend on where the
        // layout left the source.
        s.SetRecNo(0);
        EXPECT_EQ(s.AsMoney("BETRAG"), amount);
        EXPECT_EQ(testsupport::ErrorOf([&] { s.AsFloat("BETRAG"); }), "Feld 'BETRAG' ist ein Betrag");
    }
}

// The columns named as amounts come out of a query as Money, read whole or forward only; the others stay
// numbers.
TEST(ReportLayout, QueryDataSourceGivesMoneyColumns) {
    testsupport::TempFolder tmp;
    db::Connection conn(tmp.path());
    conn.Execute("CREATE TABLE \"BUCH.DBF\" (KNR char(4), BST numeric(15,4), PROZ numeric(6,2))");
    // An empty text stands for an amount that is not entered and is stored as NULL. Such a row
    // must come back neither as zero nor as Money.
    for (const auto& [knr, bst] : std::vector<std::pair<QString, QString>>{
             {"4000", "1.3375"}, {"4000", "1.3375"}, {"5000", "0.0125"}, {"5000", ""}})
        conn.Execute("INSERT INTO \"BUCH.DBF\" (knr, bst, proz) VALUES (:k, :b, 20)",
                     {{"k", knr}, {"b", bst.isEmpty() ? QVariant() : QVariant(bst.toDouble())}});
    for (const bool forwardOnly : {false, true}) {
        db::Query query(conn, "SELECT knr, bst, proz FROM \"BUCH.DBF\" ORDER BY knr");
        auto source = std::make_unique<QueryDataSource>(query);
        source->forwardOnly = forwardOnly;
        // The name is spelled differently here, in the query and in the report ("Bst", "bst",
        // "BST"); the column must be found without regard to case.
        source->moneyFields = {"Bst"};
        Report r;
        Section& s = r.main();
        s.SetDataSource(std::move(source));
        std::vector<int> moneyRows;
        s.detail.height = 5000;
        s.detail.beforePrint = [&](Band&) {
            // Notes the rows whose value really arrives as Money. The check happens inside the
            // hook because a source read forward only cannot be asked for earlier rows once the
            // layout is done.
            if (s.Value("BST").typeId() == qMetaTypeId<Money>())
                moneyRows.push_back(s.RecNo());
            EXPECT_EQ(s.AsFloat("PROZ"), 20.0); // not an amount
        };
        s.detail.AddDataText("dbBST", 0, 0, 30000, 5000, "BST", "0.00");
        Group& g = s.AddGroup("KNR");
        Variable& sum = s.AddSum("Summe", "BST");
        sum.reset = Variable::Reset::Group;
        sum.resetGroup = &g;
        g.footer.height = 5000;
        g.footer.AddVarText("vSumme", 50000, 0, 30000, 5000, "Summe", "0.00");
        const PageList& pages = r.Prepare();
        EXPECT_EQ(moneyRows, (std::vector<int>{0, 1, 2})) << forwardOnly; // the blank one stays NULL
        EXPECT_NE(Text(pages, "2,68"), nullptr) << forwardOnly;           // 1.3375 × 2 = 2.675
        EXPECT_NE(Text(pages, "1,34"), nullptr) << forwardOnly;
        EXPECT_NE(Text(pages, "0,01"), nullptr) << forwardOnly;
        // After the layout the variable holds the last group's sum, since it starts afresh with
        // each group. For 5000 that is 0.0125, to which the NULL row adds nothing.
        EXPECT_EQ(sum.Total(), Money::FromDecimalText("0.0125")) << forwardOnly;
    }
}

TEST(ReportLayout, GroupKeepTogetherAndNewPage) {
    Report r;
    Section& s = r.main();
    s.SetDataSource(Rows(60));
    Group& g = s.AddGroup();
    // Whole-number division puts rows 1 to 20 into group 0, 21 to 40 into group 1 and 41 to 60
    // into group 2.
    g.key = [&] { return QString::number((int(s.AsFloat("NR")) - 1) / 20); };
    g.header.height = 6000;
    g.header.AddLabel("lbGruppe", 0, 0, 50000, 5000, "Gruppe");
    // A group may begin only where at least this much height, 40 mm, is left on the page;
    // otherwise its header moves to the next page together with its first rows.
    g.keepTogether = 40000;
    s.detail.height = 12000; // 20 rows: 240 mm, the rest of the page is too short for the next group
    s.detail.AddDataText("dbTXT", 0, 0, 60000, 5000, "TXT");
    const PageList& pages = r.Prepare();
    int page = -1;
    const PageItem* first21 = Text(pages, "Zeile 21", &page);
    ASSERT_NE(first21, nullptr);
    const std::vector<const PageItem*> headers = Texts(pages.pages[size_t(page)], "Gruppe");
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0]->rect.top(), r.margins.top); // moved to the top of a new page

    Report r2;
    Section& s2 = r2.main();
    s2.SetDataSource(Rows(6));
    // A group ends where the field's value differs from the record before; equal values further
    // down do not join it. A source that is not sorted by the field therefore gives more groups
    // than it has different values.
    Group& g2 = s2.AddGroup("ART");
    g2.newPage = true;
    s2.detail.height = 5000;
    EXPECT_EQ(r2.Prepare().count(), 4); // U V V U V V: four runs of one value
}

TEST(ReportLayout, OneRecordPerPageAndSections) {
    Report r;
    r.main().SetDataSource(Rows(4));
    r.main().detail.height = 5000;
    // The break comes between records: four records make four pages, with no empty fifth page
    // after the last one.
    r.main().detail.newPageAfter = true;
    r.main().detail.AddDataText("dbTXT", 0, 0, 60000, 5000, "TXT");
    EXPECT_EQ(r.Prepare().count(), 4);

    Report two;
    two.main().detail.height = 5000;
    two.main().detail.AddLabel("a", 0, 0, 50000, 5000, "Erster Teil");
    Section& second = two.AddSection("Zweiter");
    second.detail.height = 5000;
    second.detail.AddLabel("b", 0, 0, 50000, 5000, "Zweiter Teil");
    second.pageHeader.height = 5000;
    second.pageHeader.AddLabel("h", 0, 0, 50000, 5000, "Kopf zwei");
    EXPECT_EQ(two.Prepare().count(), 2); // without a source the detail prints once; each section on its page
    EXPECT_EQ(Texts(two.Prepare().pages[1], "Kopf zwei").size(), 1u);
    EXPECT_EQ(Texts(two.Prepare().pages[0], "Kopf zwei").size(), 0u);
    two.main().visible = false;
    // The report was already prepared above, so the change has to be announced before the next
    // Prepare. The hidden section then leaves no blank page behind, and the second section moves
    // up to page index 0.
    two.Invalidate();
    ASSERT_EQ(two.Prepare().count(), 1);
    EXPECT_EQ(Texts(two.Prepare().pages[0], "Zweiter Teil").size(), 1u);
}

TEST(ReportLayout, RegionsHideAndMoveTheirElements) {
    Report r;
    Band& d = r.main().detail;
    d.height = 20000;
    d.AddRegion("RgSumme");
    // Elements join a region by its name, and the region's offset is added to their own place:
    // 1000 + 5000 = 6000 from the left and 1000 + 2000 = 3000 from the top. The offset is set
    // after the label was added and still counts.
    d.AddLabel("a", 1000, 1000, 20000, 5000, "im Bereich").region = "RgSumme";
    d.AddLabel("b", 1000, 8000, 20000, 5000, "ausserhalb");
    d.GetRegion("RgSumme").dx = 5000;
    d.GetRegion("RgSumme").dy = 2000;
    const PageItem* a = Text(r.Prepare(), "im Bereich");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect.left(), r.margins.left + 6000);
    EXPECT_EQ(a->rect.top(), r.margins.top + 3000);
    // Hiding a region takes away only the elements that name it; the label without a region must
    // still print from the same band.
    d.GetRegion("RgSumme").visible = false;
    r.Invalidate();
    EXPECT_EQ(Text(r.Prepare(), "im Bereich"), nullptr);
    EXPECT_NE(Text(r.Prepare(), "ausserhalb"), nullptr);
    EXPECT_EQ(testsupport::ErrorOf([&] { d.GetRegion("RgFehlt"); }),
              "Berichtsbereich 'RgFehlt' nicht gefunden");
}

TEST(ReportLayout, StretchingMemoAndRichTextSplitAcrossPages) {
    Report r;
    QString long_;
    for (int i = 0; i < 120; ++i)
        long_ += QStringLiteral("Absatz %1\n").arg(i + 1);
    r.main().detail.height = 10000;
    // The text is trimmed so that the last line feed does not add an empty line after "Absatz
    // 120", which is expected on the last page. The memo is designed 5000 high and has to grow far
    // beyond that and across pages.
    r.main().detail.AddMemo("mmText", 0, 0, 100000, 5000, long_.trimmed());
    const PageList& pages = r.Prepare();
    EXPECT_GE(pages.count(), 2);
    int p1 = -1, p120 = -1;
    ASSERT_NE(Text(pages, "Absatz 1", &p1), nullptr);
    ASSERT_NE(Text(pages, "Absatz 120", &p120), nullptr);
    EXPECT_EQ(p1, 0);
    EXPECT_EQ(p120, pages.count() - 1);
    for (const Page& page : pages.pages)
        for (const PageItem& item : page.items)
            EXPECT_LE(item.rect.bottom(), r.paper.height - r.margins.bottom);

    Report rich;
    auto doc = MakeRichText(DefaultReportFont(12, true));
    QTextCursor cursor(doc.get());
    for (int i = 0; i < 150; ++i)
        cursor.insertText(QStringLiteral("Zeile %1\n").arg(i + 1));
    rich.main().detail.height = 10000;
    rich.main().detail.AddRichText("rt", 0, 0, 150000, 5000, doc);
    const PageList& rp = rich.Prepare();
    ASSERT_GE(rp.count(), 2);
    // Follows how much of the document has been printed. Each page shows one slice that begins at
    // documentTop, so a slice starting later would lose lines and one starting earlier would print
    // them twice.
    int offset = 0;
    for (int p = 0; p < rp.count(); ++p) {
        const PageItem* slice = nullptr;
        for (const PageItem& item : rp.pages[size_t(p)].items)
            if (item.kind == PageItem::Kind::Document)
                slice = &item;
        ASSERT_NE(slice, nullptr) << p;
        EXPECT_EQ(slice->documentTop, offset) << p; // each page goes on where the last one stopped
        EXPECT_LE(slice->rect.bottom(), rich.paper.height - rich.margins.bottom);
        offset += slice->rect.height();
    }
    // The slices together must cover at least the document's full height, or its end would be
    // missing although every page joined up with the one before.
    EXPECT_GE(offset, int(doc->size().height()));
}

TEST(ReportLayout, QueryDataSourceWithNamedParameters) {
    testsupport::TempFolder tmp;
    db::Connection conn(tmp.path());
    conn.Execute("CREATE TABLE \"KONTEN.DBF\" (KNR char(4), BBR numeric(15,2))");
    for (const auto& [knr, bbr] :
         std::vector<std::pair<QString, double>>{{"4000", 1.5}, {"5000", 2.5}, {"6000", 4}})
        conn.Execute("INSERT INTO \"KONTEN.DBF\" (knr, bbr) VALUES (:k, :b)", {{"k", knr}, {"b", bbr}});
    db::Query query(conn);
    auto source = std::make_unique<QueryDataSource>(query);
    // The query is made without a statement; the hook supplies the SQL and the parameter when the
    // source is about to open it. With "5000" as the lower bound the account 4000 drops out and
    // the sum is 2.5 + 4 = 6.5.
    source->beforeOpen = [](db::Query& q) {
        q.SetSql("SELECT knr, bbr FROM \"KONTEN.DBF\" WHERE knr >= :MinKnr ORDER BY knr");
        q.SetParam("MinKnr", "5000");
    };
    Report r;
    Section& s = r.main();
    s.SetDataSource(std::move(source));
    s.detail.height = 5000;
    s.detail.AddDataText("dbKNR", 0, 0, 20000, 5000, "KNR");
    s.AddSum("Summe", "BBR");
    s.summary.height = 5000;
    s.summary.AddVarText("v", 0, 0, 20000, 5000, "Summe", "0.00");
    const PageList& pages = r.Prepare();
    EXPECT_EQ(Text(pages, "4000"), nullptr);
    EXPECT_NE(Text(pages, "5000"), nullptr);
    EXPECT_NE(Text(pages, "6000"), nullptr);
    EXPECT_NE(Text(pages, "6,50"), nullptr);
    EXPECT_TRUE(query.active()); // opened through the report

    Report bad;
    bad.main().SetDataSource(Rows(1));
    bad.main().detail.AddDataText("x", 0, 0, 1000, 1000, "FEHLT");
    // An unknown field name goes unnoticed while the report is designed and raises its error only
    // when the layout reads the field.
    EXPECT_EQ(testsupport::ErrorOf([&] { bad.Prepare(); }), "Feld 'FEHLT' nicht gefunden");
}

TEST(ReportLayout, EmptySourceCallsNoDataAndStillPrintsAPage) {
    Report r;
    r.main().SetDataSource(Rows(0));
    bool noData = false;
    // Runs when the source has no record at all. The report still gets one page with its page
    // header, so that an empty result is a readable page and not an empty document.
    r.main().onNoData = [&] { noData = true; };
    r.main().pageHeader.height = 5000;
    r.main().pageHeader.AddLabel("t", 0, 0, 50000, 5000, "Titel");
    r.main().detail.AddDataText("x", 0, 0, 1000, 1000, "TXT");
    EXPECT_EQ(r.Prepare().count(), 1);
    EXPECT_TRUE(noData);
    EXPECT_NE(Text(r.Prepare(), "Titel"), nullptr);
}

TEST(ReportLayout, TextIsMeasuredIndependentlyOfTheScreen) {
    // Widths come from the font's size in units, so the same text wraps the same everywhere.
    const QFont font = DefaultReportFont(10);
    const QStringList a = WrapText("Rechts- und Steuerberatung Mitgliedsbeiträge Schadensfälle", font, 30000);
    QFont copy = font;
    copy.setPixelSize(font.pixelSize());
    EXPECT_EQ(WrapText("Rechts- und Steuerberatung Mitgliedsbeiträge Schadensfälle", copy, 30000), a);
    // 10 pt are 10 × 25.4 / 72 = 3.5278 mm, rounded to 3528 units. The pixel size carries this
    // length, so measuring does not depend on a screen's resolution.
    EXPECT_EQ(font.pixelSize(), 3528); // 10 pt in thousandths of a millimetre
    EXPECT_GT(LineHeight(font), 3528);
    EXPECT_LT(LineHeight(font), 3528 * 3 / 2);
}

TEST(ReportLayout, TextHookCheckMarkAndPicture) {
    Report r;
    Section& s = r.main();
    auto data = std::make_unique<MemoryDataSource>(QStringList{"KMS", "BETRAG"});
    data->AddRow({"L", 0.0});
    data->AddRow({"9", 12.5});
    s.SetDataSource(std::move(data));
    s.detail.height = 6000;
    Element& amount = s.detail.AddDataText("dbBETRAG", 0, 0, 30000, 5000, "BETRAG", "##,###,##0.00");
    // The hook receives the text after formatting, not the value, so it compares with "0,00" and
    // would no longer match if the pattern changed.
    amount.onGetText = [](QString& text) {
        if (text == "0,00")
            text = "---";
    };
    s.detail.AddCheck("ckL", 40000, 0, 4000);
    s.detail.beforePrint = [&](Band& b) { b.Get("ckL").checked = s.AsString("KMS") == "L"; };
    QImage logo(20, 10, QImage::Format_RGB32);
    logo.fill(Qt::red);
    s.summary.height = 20000;
    s.summary.AddPicture("imLogo", 0, 0, 40000, 40000, logo);
    const PageList& pages = r.Prepare();
    EXPECT_NE(Text(pages, "---"), nullptr);
    EXPECT_NE(Text(pages, "12,50"), nullptr);
    EXPECT_EQ(Text(pages, "0,00"), nullptr);
    std::vector<bool> checks;
    const PageItem* picture = nullptr;
    // The items are walked in the order they were laid out, so the marks follow the records:
    // checked for "L", then unchecked for "9".
    for (const PageItem& item : pages.pages[0].items) {
        if (item.kind == PageItem::Kind::Check)
            checks.push_back(item.checked);
        if (item.kind == PageItem::Kind::Picture)
            picture = &item;
    }
    EXPECT_EQ(checks, (std::vector<bool>{true, false}));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->picture);
    EXPECT_EQ(picture->picture->pixel(0, 0), QColor(Qt::red).rgb());
    // The summary follows directly on the two detail bands of 6000 each, so the picture at its top
    // begins 12000 below the margin.
    EXPECT_EQ(picture->rect.top(), r.margins.top + 2 * 6000);
}

TEST(ReportLayout, PrintDateFollowsTheProgramsToday) {
    sys::SetToday(QDate(2023, 7, 14));
    Report r;
    r.main().pageFooter.height = 5000;
    r.main().pageFooter.AddSystemVar("svDate", 0, 0, 50000, 5000, SystemVarKind::PrintDate);
    const PageItem* date = Text(r.Prepare(), "14.07.2023");
    // Today's date is shared by the whole program, so it is given back before the result is
    // checked; otherwise later tests would run with the date set here.
    sys::SetToday(std::nullopt);
    EXPECT_NE(date, nullptr);
}

// Two stretching texts side by side (three and five lines) and a text below them that moves down with one of
// them, or stays where it is designed.
TEST(ReportLayout, ShiftRelativeToAStretchingText) {
    const QFont font = DefaultReportFont(10);
    const int line = LineHeight(font);
    // A memo designed 4000 high grows by whatever its lines need beyond that, so three lines add 3
    // × line - 4000. The line height is asked from the font and not written as a number.
    const int growthA = 3 * line - 4000;
    const int growthB = 5 * line - 4000;
    struct Case {
        QString target;
        int shift; // how far "unten" moves
    };
    // The four cases are no target, each of the two memos, and a label that does not stretch but
    // is itself moved by mmA. In the last case the movement is passed on, so "unten" moves by
    // growthA as well.
    for (const Case& c :
         {Case{"", 0}, Case{"mmA", growthA}, Case{"mmB", growthB}, Case{"lbMitte", growthA}}) {
        Report r;
        Section& s = r.main();
        s.SetDataSource(Rows(2));
        s.detail.height = 10000;
        s.detail.AddMemo("mmA", 0, 0, 40000, 4000, "a1\na2\na3");
        s.detail.AddMemo("mmB", 100000, 0, 40000, 4000, "b1\nb2\nb3\nb4\nb5");
        // shifted below mmA, so that a text relative to it moves as far as mmA grows
        s.detail.AddLabel("lbMitte", 0, 4500, 20000, 4000, "mitte").shiftRelativeTo = "mmA";
        s.detail.AddLabel("lbUnten", 50000, 5000, 20000, 4000, "unten").shiftRelativeTo = c.target;
        const PageList& pages = r.Prepare();
        const std::vector<const PageItem*> below = Texts(pages.pages[0], "unten");
        const std::vector<const PageItem*> first = Texts(pages.pages[0], "a1");
        ASSERT_EQ(below.size(), 2u) << c.target.toStdString();
        ASSERT_EQ(first.size(), 2u);
        const int bandTop = r.margins.top;
        EXPECT_EQ(below[0]->rect.top(), bandTop + 5000 + c.shift) << c.target.toStdString();
        EXPECT_EQ(Texts(pages.pages[0], "mitte")[0]->rect.top(), bandTop + 4500 + growthA);
        // The band grows by the most any of its texts reaches beyond the design: mmB's five lines.
        const int height = 10000 + std::max(growthB, c.shift);
        // "a1" stands at the very top of its band, so its second occurrence marks where the second
        // record begins and thereby shows how high the first band became.
        EXPECT_EQ(first[1]->rect.top(), bandTop + height) << c.target.toStdString();
    }
}

// Two stretching texts of different line heights in one band across pages: the band is cut only where
// neither text has a line cut in two, and every line prints once.
TEST(ReportLayout, SeveralStretchingTextsInOneBandAcrossPages) {
    Report r;
    QString a, b;
    for (int i = 1; i <= 150; ++i)
        a += QStringLiteral("A %1\n").arg(i);
    for (int i = 1; i <= 120; ++i)
        b += QStringLiteral("B %1\n").arg(i);
    Section& s = r.main();
    s.pageFooter.height = 7000;
    s.pageFooter.AddLabel("lbFuss", 0, 0, 50000, 5000, "Fuss");
    s.detail.height = 10000;
    s.detail.background = QColor(200, 200, 200);
    s.detail.AddMemo("mmA", 0, 0, 60000, 5000, a.trimmed()).font = DefaultReportFont(10);
    // The larger font makes the two memos' line ends fall at different heights, so a cut that
    // suits one text would often run through a line of the other.
    s.detail.AddMemo("mmB", 100000, 0, 60000, 5000, b.trimmed()).font = DefaultReportFont(15);
    const PageList& pages = r.Prepare();
    ASSERT_GE(pages.count(), 2);
    // The page footer is set above the bottom margin, so the band must end 7000 earlier than the
    // paper and margin alone would allow.
    const int bodyBottom = r.paper.height - r.margins.bottom - 7000;
    // Counts how often each line was printed over all pages. 150 and 120 different lines must give
    // 270 entries, which shows that none is lost, and a count of 1 for each shows that none is
    // repeated at a page break.
    std::map<QString, int> seen;
    for (int p = 0; p < pages.count(); ++p)
        for (const PageItem& item : pages.pages[size_t(p)].items) {
            if (item.kind != PageItem::Kind::Text || item.text == "Fuss")
                continue;
            ++seen[item.text];
            EXPECT_LE(item.rect.top() + item.rect.height(), bodyBottom) << item.text.toStdString();
            EXPECT_GE(item.rect.top(), r.margins.top) << item.text.toStdString();
        }
    EXPECT_EQ(seen.size(), 270u);
    // On every page the band's background reaches down to its lowest line.
    for (int p = 0; p < pages.count(); ++p) {
        int fillBottom = 0, textBottom = 0;
        for (const PageItem& item : pages.pages[size_t(p)].items) {
            const int bottom = item.rect.top() + item.rect.height();
            if (item.kind == PageItem::Kind::Fill)
                fillBottom = std::max(fillBottom, bottom);
            else if (item.kind == PageItem::Kind::Text && item.text != "Fuss")
                textBottom = std::max(textBottom, bottom);
        }
        EXPECT_GE(fillBottom, textBottom) << "page " << p + 1;
    }
    for (const auto& [text, count] : seen)
        EXPECT_EQ(count, 1) << text.toStdString();
}

// A query read forward only gives the pages of the query read whole, group footers (which see the
// group's last record) included, also when laid out a second time; it never opens the query itself.
TEST(ReportLayout, ForwardOnlyQuerySourceGivesTheSamePages) {
    testsupport::TempFolder tmp;
    db::Connection conn(tmp.path());
    conn.Execute("CREATE TABLE \"BUCH.DBF\" (KNR char(4), BTE char(20), BBR numeric(15,2))");
    for (int i = 0; i < 7; ++i)
        conn.Execute(
            "INSERT INTO \"BUCH.DBF\" (knr, bte, bbr) VALUES (:k, :t, :b)",
            {{"k", i < 4 ? "4000" : "5000"}, {"t", QStringLiteral("Text %1").arg(i)}, {"b", 1.25 * i}});
    // Builds the same report for both ways of reading, so that any difference in the text output
    // can come only from forwardOnly.
    const auto build = [&](Report& r, db::Query& query, bool forwardOnly) {
        auto source = std::make_unique<QueryDataSource>(query);
        source->forwardOnly = forwardOnly;
        source->beforeOpen = [](db::Query& q) {
            // The rows hold 0, 1.25, 2.5 and so on up to 7.5, so the lower bound of 1 drops only
            // "Text 0". Six records remain, three for each account.
            q.SetSql("SELECT knr, bte, bbr FROM \"BUCH.DBF\" WHERE bbr >= :Min ORDER BY knr, bte");
            q.SetParam("Min", 1);
        };
        Section& s = r.main();
        s.SetDataSource(std::move(source));
        Group& g = s.AddGroup("KNR");
        g.footer.height = 5000;
        // The footer prints a field rather than a variable, and it is due only once the next
        // account's record has been seen. It must still show the account that just ended, so the
        // source has to keep the previous record.
        g.footer.AddDataText("dbKnrEnde", 0, 0, 30000, 5000, "KNR").onGetText = [](QString& t) {
            t = "Ende " + t;
        };
        s.detail.height = 5000;
        s.detail.AddDataText("dbBTE", 0, 0, 40000, 5000, "BTE");
        s.detail.AddDataText("dbBBR", 50000, 0, 30000, 5000, "BBR", "0.00");
    };
    db::Query whole(conn), forward(conn);
    Report a, b;
    build(a, whole, false);
    build(b, forward, true);
    const QString expected = ReportToText(a);
    EXPECT_TRUE(expected.contains("Ende 4000"));
    EXPECT_TRUE(expected.contains("Ende 5000"));
    EXPECT_FALSE(expected.contains("Text 0"));
    EXPECT_EQ(ReportToText(b), expected);
    EXPECT_EQ(b.main().RecordCount(), 6);
    EXPECT_FALSE(forward.active());
    // Forces a second layout. The rows of the first pass are no longer held, so the source has to
    // read the query again from its start, with the same parameter.
    b.Invalidate();
    EXPECT_EQ(ReportToText(b), expected);
    // Only the current record and the one before stay.
    EXPECT_NE(testsupport::ErrorOf([&] { b.main().dataSource()->Value(0, 0); }), "");
}

// A long report keeps its pages in a file, not in memory, and gives back every page with its numbers.
TEST(ReportLayout, LongReportKeepsItsPagesInAFile) {
    Report r;
    Section& s = r.main();
    s.SetDataSource(Rows(15000, QString(120, QChar('x'))));
    s.pageHeader.height = 6000;
    // The text names the total number of pages, which is known only at the end, when early pages
    // may already be in the file. They must still come back with the right total.
    s.pageHeader.AddSystemVar("svPage", 0, 0, 60000, 5000, SystemVarKind::PageSetDesc);
    s.detail.height = 4000;
    s.detail.AddDataText("dbTXT", 0, 0, 190000, 4000, "TXT");
    const PageList& pages = r.Prepare();
    ASSERT_GT(pages.count(), 50);
    EXPECT_EQ(pages.pages.BytesInMemory(), 0); // beyond a few megabytes the pages went to the file
    const QString last = QStringLiteral("Seite %1 von %1").arg(pages.count());
    EXPECT_EQ(Texts(pages.pages.back(), last).size(), 1u);
    EXPECT_EQ(Texts(pages.pages[0], QStringLiteral("Seite 1 von %1").arg(pages.count())).size(), 1u);
    int rows = 0;
    // Walking through all pages reads each one back. The row texts begin with "x" and the page
    // header with "Seite", so the count covers rows only, and 15000 means that none was lost or
    // doubled on the way through the file.
    for (const Page& page : pages.pages)
        for (const PageItem& item : page.items)
            rows += item.text.startsWith(QChar('x')) ? 1 : 0;
    EXPECT_EQ(rows, 15000);
}
