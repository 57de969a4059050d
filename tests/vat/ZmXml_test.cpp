/*
 * Tests the way from bookings to the ZM file: QueryZmRows sums the bookings of a month range into
 * one row per customer and code, and WriteZmXml writes such rows as XML. The sums come from a
 * small fixed set of bookings, and the file is compared with a stored one. The last test covers
 * refused input and which older files a new one replaces. Input supplies accepted values for the
 * first quarter of 2024, which that test overrides to provoke a refusal.
 */
#include "vat/ZmXml.h"

#include "support/TestSupport.h"
#include "vat/VatFilesSupport.h"

#include <gtest/gtest.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::TempFolder;
using vattest::FilesIn;
using vattest::M;

namespace {

struct Booking {
    const char* uid;
    const char* kms;
    double bbr;
    QDate bda;
};

// A bookings table of 2024 with the rows given; the other columns stay blank.
QString WriteBookings(const TempFolder& dir, const std::vector<Booking>& rows) {
    const QString path = dir.file(QStringLiteral("A001Y24U.DBF"));
    std::vector<QVariantHash> hashes;
    for (const Booking& b : rows)
        hashes.push_back({{"uid", QString::fromLatin1(b.uid)},
                          {"kms", QString::fromLatin1(b.kms)},
                          {"bbr", b.bbr},
                          {"bda", b.bda},
                          {"bsz", QStringLiteral("U")}});
    // An EXPECT, because the fatal ASSERT macros of GoogleTest return without a value and do not
    // compile in a function with a result.
    EXPECT_TRUE(vattest::WriteBookings(path, hashes));
    return path;
}

// The month comes from the booking date; blank identification numbers never count.
const std::vector<Booking> kBookings = {
    {"ATU11111111", "9", 1000.49, QDate(2024, 1, 5)},
    {"ATU11111111", "9", 234.50, QDate(2024, 2, 29)},
    {"ATU11111111", "B", 500.00, QDate(2024, 2, 1)},
    {"ATU22222222", "L", -10.50, QDate(2024, 3, 31)},
    {"", "9", 99.00, QDate(2024, 1, 10)},
    {"ATU33333333", "9", 50.00, QDate(2024, 4, 1)},
    {"ATU44444444", "N", 70.00, QDate(2024, 1, 15)},
    {"ATU55555555", "1", 80.00, QDate(2024, 1, 15)},
};

ZmXmlInput Input(const TempFolder& dir) {
    ZmXmlInput in;
    in.year = 2024;
    in.fromMonth = 1;
    in.toMonth = 3;
    in.clientNr = QStringLiteral("001");
    in.firma = QStringLiteral("Cafe Muster");
    in.fiNr = QStringLiteral("12");
    in.stNr = QStringLiteral("345/6782");
    // A fixed time keeps the written file the same on every run, as the comparison with the stored
    // file needs.
    in.created = QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5));
    // The name carries the last month of the range, so the first quarter gives
    // ZM_001_Cafe_Muster_2024-03.xml.
    in.path = dir.file(ZmXmlFileName(in.clientNr, in.firma, 2024, 3));
    return in;
}

// One string for all rows, so their order counts, a failure shows the whole result, and no rows
// give the empty text of the last case.
QString Describe(const std::vector<ZmRow>& rows) {
    QStringList out;
    for (const ZmRow& r : rows)
        out << r.uid + u' ' + r.kms + u' ' + r.amount.ToDecimalText();
    return out.join(u'|');
}

TEST(ZmXml, SumsPerCustomerAndCodeOfTheKind) {
    struct Case {
        int kind;
        int from, to;
        const char* rows;
    };
    // For ATU11111111 with code 9, January to March gives 1000.49 + 234.50 = 1234.99, January
    // alone 1000.49. The booking of 31 March is still in, that of 1 April is not. Kind 0 takes
    // codes 9 and L, kind 1 code B, kind 2 these three and kind 3 code N. A customer with two
    // codes gets two rows, and a negative sum keeps its sign.
    const Case cases[] = {
        {0, 1, 3, "ATU11111111 9 1234.99|ATU22222222 L -10.50"},
        {1, 1, 3, "ATU11111111 B 500.00"},
        {2, 1, 3, "ATU11111111 9 1234.99|ATU11111111 B 500.00|ATU22222222 L -10.50"},
        {3, 1, 3, "ATU44444444 N 70.00"},
        {4, 1, 1, "ATU11111111 9 1000.49|ATU44444444 N 70.00"},
        {7, 4, 4, "ATU33333333 9 50.00"},
        {1, 4, 12, ""},
    };
    TempFolder dir;
    const QString path = WriteBookings(dir, kBookings);
    for (const Case& c : cases)
        EXPECT_EQ(Describe(QueryZmRows(path, c.kind, c.from, c.to)), QString::fromLatin1(c.rows)) << c.kind;
}

TEST(ZmXml, FileAsExpected) {
    TempFolder dir;
    const QString bookings = WriteBookings(dir, kBookings);
    const ZmXmlInput in = Input(dir);
    // Kind 2 brings codes 9, B and L into one file, a negative amount among them.
    WriteZmXml(QueryZmRows(bookings, 2, 1, 3), in);
    // Compared byte for byte, so line ends and indentation count as well.
    EXPECT_EQ(ReadFile(in.path).toStdString(),
              ReadFile(AZU_TEST_DATA_DIR "/vat/zm-2024-03.xml").toStdString());
}

TEST(ZmXml, TextIsEscaped) {
    TempFolder dir;
    const ZmXmlInput in = Input(dir);
    // The & must be replaced before the other characters or together with them; otherwise the & of
    // &lt; would itself be escaped and give &amp;lt;.
    WriteZmXml({{QStringLiteral("DE<1&2>\"3"), QStringLiteral("9"), M("10")}}, in);
    EXPECT_TRUE(ReadFile(in.path).contains("      <UID_MS>DE&lt;1&amp;2&gt;&quot;3</UID_MS>\r\n"));
}

// Refused input leaves the folder as it was; a written file replaces only this client's statements.
TEST(ZmXml, RefusedOrWrittenSafely) {
    struct Case {
        const char* name;
        std::vector<ZmRow> rows;
        const char* fiNr;
        const char* stNr;
        const char* message; // empty: written
        QStringList files;
    };
    const std::vector<ZmRow> one = {{QStringLiteral("ATU11111111"), QStringLiteral("9"), M("10")}};
    // Each name tests one part of the match: the UVA file is of another kind, ZM_0011 merely
    // begins like client 001, and ZM_002 is another client. Only the statement of 2023-12 belongs
    // to client 001 and gives way to the new one. The lists are in name order, as FilesIn returns
    // them.
    const QStringList before = {"UVA_001_Cafe_Muster_2024-03.xml", "ZM_0011_Other_2024-03.xml",
                                "ZM_001_Cafe_Muster_2023-12.xml", "ZM_002_Other_2024-03.xml"};
    // The first three cases each spoil one value and keep the others accepted, so the message
    // belongs to that value. A blank tax office number counts as missing, and 3456/7820 has eight
    // digits where 345/6782 has seven.
    const Case cases[] = {
        {"no rows", {}, "12", "345/6782", "KEINE Buchungen vorhanden", before},
        {"no tax office", one, " ", "345/6782", "Keine oder ungültige Finanzamt-Nummer", before},
        {"tax number too long", one, "12", "3456/7820", "Keine oder ungültige Steuernummer vorhanden",
         before},
        {"written",
         one,
         "12",
         "345/6782",
         "",
         {"UVA_001_Cafe_Muster_2024-03.xml", "ZM_0011_Other_2024-03.xml", "ZM_001_Cafe_Muster_2024-03.xml",
          "ZM_002_Other_2024-03.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the written one changes the set of files.
        TempFolder dir;
        for (const QString& name : before)
            testsupport::WriteFile(dir.file(name), "old");
        ZmXmlInput in = Input(dir);
        in.fiNr = QString::fromLatin1(c.fiNr);
        in.stNr = QString::fromLatin1(c.stNr);
        // The error text is empty when the file was written, which is what the last case expects.
        EXPECT_EQ(ErrorOf([&] { WriteZmXml(c.rows, in); }), QString::fromUtf8(c.message));
        EXPECT_EQ(FilesIn(dir.path()), c.files);
    }
}

} // namespace
