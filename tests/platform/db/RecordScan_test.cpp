#include "platform/base/AppException.h"
#include "platform/base/DecimalText.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <string>

using db::DbfFile;
using db::FieldDef;
using db::OpenMode;
using db::RecordScan;
using Op = db::RecordScan::Op;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A small table with blanks, negative amounts, four decimals and a deleted record.
QString MakeTable(const TempFolder& tmp) {
    const QString path = tmp.file("SCAN.DBF");
    DbfFile::Create(path, {FieldDef::Char("KMS", 1), FieldDef::Char("BMO", 2), FieldDef::Char("BTE", 10),
                           FieldDef::Numeric("BBR", 15, 2), FieldDef::Numeric("BST", 15, 4),
                           FieldDef::Numeric("BM1", 2, 0)});
    auto f = DbfFile::Open(path);
    const std::vector<std::vector<QVariant>> rows = {
        {"L", "01", "Miete", 100.5, 20.1234, 0},
        {"", "02", "Büro", -12.34, QVariant(), 21},
        {"U", "03", "", QVariant(), 0.0001, QVariant()},
        {"L", "12", "Zins", 99999999.99, -7.5, 98},
        {"U", "", "Öl", 0.0, 3.3333, 1},
        {"V", "07", "gelöscht", 5.0, 1.0, 0},
    };
    for (const auto& r : rows)
        f->Append(r);
    f->SetDeleted(6, true);
    return path;
}

std::vector<uint32_t> ScanFinds(RecordScan& scan) {
    std::vector<uint32_t> found;
    for (scan.Start(); scan.Next();)
        found.push_back(scan.recno());
    return found;
}

std::vector<uint32_t> SqlFinds(const TempFolder& tmp, const QString& condition) {
    db::Connection c(tmp.path());
    const auto st = c.Prepare(QStringLiteral("SELECT rowid FROM \"SCAN.DBF\" WHERE %1").arg(condition));
    std::vector<uint32_t> found;
    while (st->Step())
        found.push_back(uint32_t(sqlite3_column_int64(st->handle(), 0)));
    return found;
}

// Writes `bytes` into a field of a record, bypassing the codec (as another program might).
void Poke(const QString& path, uint32_t recno, const char* field, const QByteArray& bytes) {
    qint64 at = 0;
    {
        auto f = DbfFile::Open(path);
        const FieldDef& d = f->fields()[size_t(f->FieldIndex(QString::fromLatin1(field)))];
        at = f->headerLength() + qint64(recno - 1) * f->recordLength() + d.offset;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(at);
    file.write(bytes);
}

} // namespace

TEST(RecordScan, ConditionsFindWhatSqlFinds) {
    TempFolder tmp;
    const QString path = MakeTable(tmp);
    struct Case {
        const char* sql;
        std::function<void(RecordScan&)> where;
    };
    const Case cases[] = {
        {"kms <> 'L'", [](RecordScan& s) { s.WhereText(s.Field("kms"), Op::Ne, "L"); }},
        {"kms = ''", [](RecordScan& s) { s.WhereText(s.Field("kms"), Op::Eq, ""); }},
        {"bmo BETWEEN '02' AND '07'", [](RecordScan& s) { s.WhereTextBetween(s.Field("bmo"), "02", "07"); }},
        {"bmo < '03'", [](RecordScan& s) { s.WhereText(s.Field("bmo"), Op::Lt, "03"); }},
        {"bte = 'Büro'", [](RecordScan& s) { s.WhereText(s.Field("bte"), Op::Eq, QStringLiteral("Büro")); }},
        {"bte <> 'Öl'", [](RecordScan& s) { s.WhereText(s.Field("bte"), Op::Ne, QStringLiteral("Öl")); }},
        {"bte = '€'", [](RecordScan& s) { s.WhereText(s.Field("bte"), Op::Eq, QStringLiteral("€")); }},
        {"bm1 <> 21",
         [](RecordScan& s) { s.WhereAmount(s.Field("bm1"), Op::Ne, Money::FromScaled(210000)); }},
        {"bm1 >= 1", [](RecordScan& s) { s.WhereAmount(s.Field("bm1"), Op::Ge, Money::FromScaled(10000)); }},
        {"bbr < 0", [](RecordScan& s) { s.WhereAmount(s.Field("bbr"), Op::Lt, Money()); }},
        {"bbr = 0", [](RecordScan& s) { s.WhereAmount(s.Field("bbr"), Op::Eq, Money()); }},
        {"bst > 0.0001", [](RecordScan& s) { s.WhereAmount(s.Field("bst"), Op::Gt, Money::FromScaled(1)); }},
        {"bst <= 0.0001", [](RecordScan& s) { s.WhereAmount(s.Field("bst"), Op::Le, Money::FromScaled(1)); }},
        {"kms = 'L' AND bbr > 100",
         [](RecordScan& s) {
             s.WhereText(s.Field("kms"), Op::Eq, "L");
             s.WhereAmount(s.Field("bbr"), Op::Gt, Money::FromScaled(1000000));
         }},
    };
    auto file = DbfFile::Open(path, OpenMode::Shared, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        RecordScan scan(*file);
        c.where(scan);
        const std::vector<uint32_t> sql = SqlFinds(tmp, QString::fromUtf8(c.sql));
        EXPECT_EQ(ScanFinds(scan), sql);
        // split into parts read at once: each record in exactly one part, the parts in file order
        for (const int parts : {2, 3, 6}) {
            std::vector<std::vector<uint32_t>> found(static_cast<size_t>(parts));
            db::ScanInParts(*file, parts, [&](int part, RecordScan& s) {
                c.where(s);
                found[size_t(part)] = ScanFinds(s);
            });
            std::vector<uint32_t> all;
            for (const auto& f : found)
                all.insert(all.end(), f.begin(), f.end());
            EXPECT_EQ(all, sql) << parts << " parts";
        }
    }
}

TEST(RecordScan, ReadsAmountsExactlyAndValuesAsTheTableDoes) {
    TempFolder tmp;
    auto file = DbfFile::Open(MakeTable(tmp), OpenMode::Shared, true);
    RecordScan scan(*file);
    const int bbr = scan.Field("bbr"), bst = scan.Field("bst"), bm1 = scan.Field("bm1"),
              kms = scan.Field("kms");
    const qint64 bbrs[] = {1005000, -123400, 0, 999999999900, 0};
    const qint64 bsts[] = {201234, 0, 1, -75000, 33333};
    const qint64 bm1s[] = {0, 21, 0, 98, 1};
    const char firsts[] = {'L', 0, 'U', 'L', 'U'};
    int i = 0;
    QByteArray raw;
    for (scan.Start(); scan.Next(); ++i) {
        ASSERT_LT(i, 5);
        EXPECT_EQ(scan.Amount(bbr).Scaled(), bbrs[i]);
        EXPECT_EQ(scan.Amount(bst).Scaled(), bsts[i]);
        EXPECT_EQ(scan.Integer(bm1), bm1s[i]);
        EXPECT_EQ(scan.FirstChar(kms), firsts[i]);
        ASSERT_TRUE(file->ReadRecord(scan.recno(), raw));
        for (int f = 0; f < int(file->fields().size()); ++f)
            EXPECT_EQ(scan.Value(f), file->Value(raw.constData(), f));
    }
    EXPECT_EQ(i, 5); // the deleted record is skipped

    // by record numbers, as a key order hands them over; numbers past the count are left out
    scan.StartRecords({2, 4, 6, 9});
    std::vector<uint32_t> found;
    while (scan.Next())
        found.push_back(scan.recno());
    EXPECT_EQ(found, (std::vector<uint32_t>{2, 4}));
}

// A numeric field whose bytes are no number stops the scan, SQL and the table's readers alike, naming the
// table, the record and the field; blank stays NULL.
TEST(RecordScan, ANumberThatIsNoneIsAnErrorNamingTableRecordAndField) {
    TempFolder tmp;
    const QString path = MakeTable(tmp);
    const QByteArray garbage[] = {"       12x.50", "          ***", "          nan", "1e99999"};
    for (const QByteArray& bytes : garbage) {
        SCOPED_TRACE(bytes.constData());
        Poke(path, 3, "BBR", bytes.leftJustified(15, ' '));
        auto file = DbfFile::Open(path, OpenMode::Shared, true);
        RecordScan scan(*file);
        const int bbr = scan.Field("bbr");
        scan.Start();
        ASSERT_TRUE(scan.Next());
        EXPECT_NO_THROW(scan.Amount(bbr));
        ASSERT_TRUE(scan.Next());
        ASSERT_TRUE(scan.Next());
        try {
            scan.Amount(bbr);
            ADD_FAILURE() << "no error";
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Satz 3"))) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Feld BBR"))) << e.what();
        }
        RecordScan filtered(*file);
        filtered.WhereAmount(bbr, Op::Gt, Money());
        EXPECT_THROW(ScanFinds(filtered), AppException);

        db::Connection c(tmp.path());
        for (const char* sql :
             {"SELECT SUM(bbr) FROM \"SCAN.DBF\"", "SELECT rowid FROM \"SCAN.DBF\" WHERE bbr > 0"}) {
            SCOPED_TRACE(sql);
            try {
                const auto st = c.Prepare(QString::fromLatin1(sql));
                while (st->Step()) {
                }
                ADD_FAILURE() << "the statement ran";
            } catch (const AppException& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("Satz 3"))) << e.what();
                EXPECT_TRUE(e.message().contains(QStringLiteral("Feld BBR"))) << e.what();
            }
        }
    }
    // blank again: NULL, no error
    Poke(path, 3, "BBR", QByteArray(15, ' '));
    db::Connection c(tmp.path());
    const auto st = c.Prepare(QStringLiteral("SELECT COUNT(bbr) FROM \"SCAN.DBF\""));
    ASSERT_TRUE(st->Step());
    EXPECT_EQ(sqlite3_column_int(st->handle(), 0), 4);
}

// Another program raises the header's count after we opened the table: the new count is checked against
// the file size as on opening, and nothing is allocated for records the file does not hold.
TEST(RecordScan, ACountRaisedAfterOpeningIsCheckedAgainstTheFileSize) {
    TempFolder tmp;
    const QString path = MakeTable(tmp);
    auto file = DbfFile::Open(path, OpenMode::Shared, true);
    ASSERT_EQ(file->RecordCount(), 6u);
    for (const uint32_t count : {7u, 100000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        QByteArray bytes = ReadFile(path);
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = char((count >> (8 * i)) & 0xFF);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(bytes.left(8));
        }
        try {
            file->RecordCount();
            ADD_FAILURE() << "count accepted";
        } catch (const AppException& e) {
            EXPECT_TRUE(
                e.message().contains(QStringLiteral("Satzanzahl %1 übersteigt die Dateigröße").arg(count)))
                << e.what();
        }
        RecordScan scan(*file);
        EXPECT_THROW(scan.Start(), AppException);
        db::Connection c(tmp.path());
        try {
            const auto st = c.Prepare(QStringLiteral("SELECT COUNT(*) FROM \"SCAN.DBF\""));
            st->Step();
            ADD_FAILURE() << "the statement ran";
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("übersteigt die Dateigröße"))) << e.what();
        }
    }
}

// Text is read and written in the code page the table's mark names; a mark the program cannot convert is
// refused with a message.
TEST(RecordScan, TextFollowsTheTablesCodePageMark) {
    TempFolder tmp;
    struct Case {
        uint8_t mark;
        QByteArray stored; // "Müller €" as the code page holds it
        const char* text;  // as read
    };
    const Case cases[] = {
        {0x00, "M\x81ller", "Müller"},        // no mark: code page 850, the program's own tables
        {0x02, "M\x81ller", "Müller"},        // code page 850
        {0x03, "M\xFCller \x80", "Müller €"}, // Windows-1252
        {0x57, "M\xFCller \x80", "Müller €"}, // Windows ANSI
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mark));
        const QString path = tmp.file(QStringLiteral("CP%1.DBF").arg(c.mark));
        DbfFile::Create(path, {FieldDef::Char("NAME", 10)});
        QByteArray bytes = ReadFile(path);
        bytes[29] = char(c.mark);
        WriteFile(path, bytes);
        {
            auto f = DbfFile::Open(path);
            EXPECT_EQ(f->codePageMark(), c.mark);
            f->Append({QString::fromUtf8(c.text)});
            QByteArray raw;
            ASSERT_TRUE(f->ReadRecord(1, raw));
            EXPECT_EQ(raw.mid(1, c.stored.size()), c.stored);
            EXPECT_EQ(f->Value(raw.constData(), 0).toString(), QString::fromUtf8(c.text));
            RecordScan scan(*f);
            scan.WhereText(0, Op::Eq, QString::fromUtf8(c.text));
            EXPECT_EQ(ScanFinds(scan), std::vector<uint32_t>{1});
        }
        db::Connection conn(tmp.path());
        const auto st = conn.Prepare(QStringLiteral("SELECT name FROM \"%1\" WHERE name = '%2'")
                                         .arg(QFileInfo(path).fileName(), QString::fromUtf8(c.text)));
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), 0))),
                  QString::fromUtf8(c.text));
    }
    // a mark of a code page the program cannot convert (852, 866, 1250)
    for (const uint8_t mark : {0x64, 0x65, 0xC8}) {
        SCOPED_TRACE(int(mark));
        const QString path = tmp.file(QStringLiteral("CPX%1.DBF").arg(mark));
        DbfFile::Create(path, {FieldDef::Char("NAME", 10)});
        QByteArray bytes = ReadFile(path);
        bytes[29] = char(mark);
        WriteFile(path, bytes);
        try {
            DbfFile::Open(path);
            ADD_FAILURE() << "opened";
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Codepage-Kennung 0x%1").arg(mark, 2, 16)))
                << e.what();
        }
    }
}

// The short paths for right-aligned amounts (any '.' and the '.' at the field's place) give exactly what the
// full decimal syntax gives, and leave every other form to it.
TEST(RecordScan, AmountsReadByTheShortPathEqualTheFullSyntax) {
    const char* const texts[] = {
        "     1234.50",
        "-0.05",
        "  -0.00",
        "5.",
        ".25",
        "0",
        "        42",
        "12345678901234.5678",
        "-99999999999999.9999",
        "999999999999999.9999",
        "1234.5000",
        "-12.3400",
        "-.5000",
        "- 5.00",
        "12 3.45",
        "1234.5x",
        "123456789012345",
        "1234567890123456789",
        "1.23456",
        "1.99995",
        "+12.5",
        "1e3",
        "-1.5E-2",
        "  7  ",
        "12,50",
        "-",
        ".",
        "1.2.3",
        "--5",
        "12 3",
        QByteArray(12, ' ').constData(),
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QByteArray field = QByteArray(text).rightJustified(20, ' ');
        const db::ScaledField got = db::DecodeScaled(field.constData(), field.size());
        const auto full = dec::ParseScaled(std::string_view(field.constData(), size_t(field.size())), 4,
                                           dec::Syntax{'.', true});
        if (full) {
            EXPECT_EQ(got.kind, db::NumericField::Kind::Integer);
            EXPECT_EQ(got.scaled, *full);
        } else {
            EXPECT_NE(got.kind, db::NumericField::Kind::Integer);
        }
        qint64 plain = 0;
        if (db::PlainScaled(field.constData(), field.size(), plain)) {
            EXPECT_EQ(std::optional<qint64>(plain), full);
        }
        for (int decimals = 0; decimals <= 4; ++decimals) {
            SCOPED_TRACE(decimals);
            qint64 fixed = 0;
            if (db::FixedScaled(field.constData(), field.size(), decimals, fixed)) {
                EXPECT_EQ(std::optional<qint64>(fixed), full);
            }
        }
    }
    // the forms this program writes take the fixed path
    const struct {
        const char* text;
        int decimals;
        qint64 scaled;
    } written[] = {
        {"    -1234.50", 2, -12345000}, {"     12.3456", 4, 123456}, {"          21", 0, 210000},
        {"        0.00", 2, 0},         {"        -.50", 2, -5000},
    };
    for (const auto& w : written) {
        SCOPED_TRACE(w.text);
        qint64 fixed = 0;
        ASSERT_TRUE(db::FixedScaled(w.text, qsizetype(std::strlen(w.text)), w.decimals, fixed));
        EXPECT_EQ(fixed, w.scaled);
    }
}

namespace {

// The value the full decimal syntax reads from a numeric field's bytes, in 1/10000.
std::optional<qint64> FullSyntax(const QByteArray& field) {
    return dec::ParseScaled(std::string_view(field.constData(), size_t(field.size())), 4,
                            dec::Syntax{'.', true});
}

// `field` behind 16 bytes of digits, which the 16-byte reader must read past without taking them.
struct Placed {
    QByteArray bytes;
    explicit Placed(const QByteArray& field) : bytes(QByteArray(16, '7') + field) {}
    const char* field() const { return bytes.constData() + 16; }
};

} // namespace

// The 16-byte reader of the program's layout gives what the digit-by-digit reader gives, and every value it
// takes is the full syntax's; all other forms it leaves to the general path.
TEST(RecordScan, TheSixteenByteReaderAgreesWithTheFullSyntax) {
    const struct {
        QByteArray field; // exactly the field's bytes
        int decimals;
        bool fast; // the program's layout: the 16-byte reader takes it
    } cases[] = {
        {"      1234.50", 2, true},
        {"     -1234.50", 2, true},
        {"         -0.00", 2, true},
        {"          0.00", 2, true},
        {"        -.50", 2, true},
        {"         .5", 1, true},
        {"-.5", 1, true},
        {".5", 1, true},
        {"7", 0, true},
        {"-7", 0, true},
        {"         21", 0, true},
        {"   12.3456", 4, true},
        {"99999999999999", 0, true},    // 14 digits, the most without decimals
        {"999999999999999", 0, false},  // 15: beyond 18 digits in 1/10000
        {"99999999999.9999", 4, true},  // all 16 bytes, 15 digits
        {"-99999999999.999", 3, true},  // all 16 bytes with the sign
        {"9999999999999999", 0, false}, // 16 digits
        {"12345678901234.5", 1, true},  // digits in both halves of the word
        {"1234567890123.45", 2, true},
        {"          ", 0, false},  // blank: NULL, the general path says so
        {"    1234.5", 2, false},  // '.' not at the field's place
        {"   1234.50 ", 2, false}, // trailing blank
        {"1234.50    ", 2, false}, // left-aligned
        {"   1.2.3", 1, false},
        {"    12-3", 0, false},
        {"   - 12", 0, false},
        {"  --12", 0, false},
        {"   +12", 0, false},
        {"   *****", 0, false},
        {"   12,50", 2, false},
        {"   12.5x", 2, false},
        {"    1e3", 0, false},
        {"   -", 0, false},
        {"   -.", 1, false},
        {"    .", 0, false},
        {" 12 34", 0, false},
        {QByteArray(2, ' ') + QByteArray(1, '\0') + "12", 0, false}, // a NUL among blanks
        {"12345678901234567", 0, false},                             // 17 bytes: more than one word
        {"       123456789.50", 2, false},                           // 19 bytes
        {"               -1.50", 2, false},                          // 20 bytes
    };
    for (const auto& c : cases) {
        const QByteArray& field = c.field;
        SCOPED_TRACE(field.toStdString() + " decimals " + std::to_string(c.decimals));
        const Placed placed(field);
        qint64 wide = 0, narrow = 0;
        const bool wideTook = db::FixedScaled16(placed.field(), field.size(), c.decimals, wide);
        const bool narrowTook = db::FixedScaled(placed.field(), field.size(), c.decimals, narrow);
        EXPECT_EQ(wideTook, c.fast);
        if (field.size() <= 16) {
            EXPECT_EQ(wideTook, narrowTook);
        }
        if (wideTook) {
            EXPECT_EQ(std::optional<qint64>(wide), FullSyntax(field));
            EXPECT_EQ(wide, narrow);
        }
        const db::ScaledField general = db::DecodeScaled(placed.field(), field.size());
        if (const auto full = FullSyntax(field)) {
            EXPECT_EQ(general.kind, db::NumericField::Kind::Integer);
            EXPECT_EQ(general.scaled, *full);
        }
    }

    // field widths 1 to 20, every count of decimals, values up to the width, both signs
    int taken = 0;
    for (int width = 1; width <= 20; ++width)
        for (int decimals = 0; decimals <= 4 && decimals < width; ++decimals)
            for (const qint64 value :
                 {qint64(0), qint64(5), qint64(123), qint64(99999), qint64(1234567890)}) {
                for (const bool negative : {false, true}) {
                    QByteArray text = QByteArray::number(value);
                    if (decimals > 0) {
                        text = text.rightJustified(decimals, '0');
                        text.insert(text.size() - decimals, '.');
                    }
                    if (negative)
                        text.prepend('-');
                    if (text.size() > width)
                        continue;
                    const QByteArray field = text.rightJustified(width, ' ');
                    SCOPED_TRACE(field.toStdString());
                    const Placed placed(field);
                    qint64 wide = 0, narrow = 0;
                    const bool wideTook = db::FixedScaled16(placed.field(), width, decimals, wide);
                    ASSERT_EQ(wideTook,
                              width <= 16 && db::FixedScaled(placed.field(), width, decimals, narrow));
                    if (wideTook) {
                        ++taken;
                        EXPECT_EQ(std::optional<qint64>(wide), FullSyntax(field));
                    }
                }
            }
    EXPECT_GT(taken, 300);
}

// Many random fields, the program's layout and damaged forms of it: the 16-byte reader and the
// digit-by-digit reader answer alike, and what they take is the full syntax's value.
TEST(RecordScan, TheSixteenByteReaderAgreesOnRandomFields) {
    std::mt19937_64 random(20261217);
    const char damage[] = {' ', '-', '.', ',', '*', '+', 'e', '0', '5', '9', '\0', 'x'};
    int taken = 0, refusedByFull = 0;
    constexpr int kFields = 200000;
    for (int i = 0; i < kFields; ++i) {
        const int width = 1 + int(random() % 16);
        const int decimals = int(random() % 5);
        QByteArray field(width, ' ');
        // right-aligned digits, the '.' at the field's place, maybe a '-'
        const int digits = int(random() % (width + 1));
        for (int k = width - digits; k < width; ++k)
            field[k] = char('0' + random() % 10);
        if (decimals > 0 && decimals < width && random() % 8 != 0)
            field[width - decimals - 1] = '.';
        if (digits < width && random() % 3 == 0 && field[width - digits - 1] == ' ')
            field[width - digits - 1] = '-';
        if (random() % 3 == 0)
            field[int(random() % width)] = damage[random() % sizeof damage];
        const Placed placed(field);
        qint64 wide = 0, narrow = 0;
        const bool wideTook = db::FixedScaled16(placed.field(), width, decimals, wide);
        const bool narrowTook = db::FixedScaled(placed.field(), width, decimals, narrow);
        const auto full = FullSyntax(field);
        if (!full)
            ++refusedByFull;
        if (wideTook != narrowTook || (wideTook && (wide != narrow || full != std::optional<qint64>(wide)))) {
            ADD_FAILURE() << "field '" << field.toStdString() << "' decimals " << decimals;
            break;
        }
        taken += wideTook ? 1 : 0;
    }
    // both kinds of field occur often
    EXPECT_GT(taken, kFields / 5);
    EXPECT_GT(refusedByFull, kFields / 10);
}

// A scan reads numeric fields wider and narrower than a word, at offsets past 16 bytes, as the full syntax
// does, row after row: a narrow field's value follows its bytes, and bytes that are no number stop the
// scan naming record and field.
TEST(RecordScan, NumbersOfEveryWidthFollowTheirBytesRowByRow) {
    TempFolder tmp;
    const QString path = tmp.file("WIDE.DBF");
    DbfFile::Create(path, {FieldDef::Char("PAD", 20), FieldDef::Numeric("RATE", 6, 2),
                           FieldDef::Numeric("CODE", 1, 0), FieldDef::Numeric("BBR", 15, 2),
                           FieldDef::Numeric("BIG", 20, 4)});
    const QByteArray rates[] = {" 20.00", " 20.00", " 10.00", " 20.00", "  0.00", "-20.00",
                                "   5  ", "  20.0", "      ", " 20.00", " 2x.00"};
    const QByteArray codes[] = {"1", "1", "2", "0", "1", "9", "1", " ", "-", "1", "1"};
    const QByteArray bbrs[] = {"        1234.50", "       -1234.50", "           0.00", "  1234567890.12",
                               "           -.01", "     1234.5    ", "           7   ", "12345678901.23 ",
                               "               ", "        1234.50", "           1.00"};
    const QByteArray bigs[] = {"           1234.5678", "          -1234.5678", "     9999999999.0000",
                               "0.0000              ", "             12.3456", "                   5",
                               "  -0.0000           ", "             0.12345", "                    ",
                               "           1234.5678", "                1.00"};
    {
        auto f = DbfFile::Open(path);
        for (size_t i = 0; i < std::size(rates); ++i)
            f->Append({"x", 0, 0, 0, 0});
    }
    for (uint32_t i = 0; i < std::size(rates); ++i) {
        ASSERT_EQ(rates[i].size(), 6);
        ASSERT_EQ(codes[i].size(), 1);
        ASSERT_EQ(bbrs[i].size(), 15);
        ASSERT_EQ(bigs[i].size(), 20);
        Poke(path, i + 1, "RATE", rates[i]);
        Poke(path, i + 1, "CODE", codes[i]);
        Poke(path, i + 1, "BBR", bbrs[i]);
        Poke(path, i + 1, "BIG", bigs[i]);
    }
    auto file = DbfFile::Open(path, OpenMode::Shared, true);
    RecordScan scan(*file);
    const int fields[] = {scan.Field("rate"), scan.Field("code"), scan.Field("bbr"), scan.Field("big")};
    const QByteArray* bytes[] = {rates, codes, bbrs, bigs};
    scan.Start();
    for (size_t row = 0; row < std::size(rates); ++row) {
        ASSERT_TRUE(scan.Next());
        for (size_t k = 0; k < std::size(fields); ++k) {
            const QByteArray& field = bytes[k][row];
            SCOPED_TRACE(field.toStdString());
            const bool blank = field.trimmed().isEmpty();
            const auto full = FullSyntax(field);
            if (full || blank) {
                EXPECT_EQ(scan.Amount(fields[k]).Scaled(), full.value_or(0));
                EXPECT_EQ(scan.Real(fields[k]),
                          db::DecodeNumber(field.constData(), field.size()).value_or(0));
            } else {
                try {
                    scan.Amount(fields[k]);
                    ADD_FAILURE() << "no error";
                } catch (const AppException& e) {
                    EXPECT_TRUE(e.message().contains(QStringLiteral("Satz %1").arg(row + 1))) << e.what();
                    EXPECT_TRUE(e.message().contains(file->fields()[size_t(fields[k])].name)) << e.what();
                }
                EXPECT_THROW(scan.Real(fields[k]), AppException);
            }
        }
    }
    EXPECT_FALSE(scan.Next());
}

// Conditions on short text fields (compared as words) find what SQL finds, also for bytes below the
// blank, trailing NUL bytes, umlauts and texts longer than the field.
TEST(RecordScan, ShortTextConditionsFindWhatSqlFinds) {
    TempFolder tmp;
    const QString path = tmp.file("SCAN.DBF");
    DbfFile::Create(path, {FieldDef::Char("PAD", 20), FieldDef::Char("BMO", 2), FieldDef::Char("KMS", 1)});
    const QByteArray bmos[] = {
        " 1",    "12", "1 ", QByteArray("1\0", 2), QByteArray("\0\0", 2), "  ", "1\x01", "A ",
        "\x8E ", " 9", "10", QByteArray(" \0", 2)};
    const QByteArray kmss[] = {"L", " ",   QByteArray("\0", 1), "l", "\x8E", "L", "M", "K", "L", "1",
                               "0", "\x01"};
    {
        auto f = DbfFile::Open(path);
        for (size_t i = 0; i < std::size(bmos); ++i)
            f->Append({"x", "", ""});
    }
    for (uint32_t i = 0; i < std::size(bmos); ++i) {
        Poke(path, i + 1, "BMO", bmos[i]);
        Poke(path, i + 1, "KMS", kmss[i]);
    }
    // one condition each (high: BETWEEN), then the first and the last together
    const struct {
        const char* sql;
        const char* field;
        Op op;
        const char* text;
        const char* high;
    } cases[] = {
        {"bmo BETWEEN ' 1' AND '12'", "bmo", Op::Ge, " 1", "12"},
        {"bmo BETWEEN '1' AND '9'", "bmo", Op::Ge, "1", "9"},
        {"bmo = '1'", "bmo", Op::Eq, "1", nullptr},
        {"bmo <> '1'", "bmo", Op::Ne, "1", nullptr},
        {"bmo < '1'", "bmo", Op::Lt, "1", nullptr},
        {"bmo <= ' 9'", "bmo", Op::Le, " 9", nullptr},
        {"bmo > ''", "bmo", Op::Gt, "", nullptr},
        {"bmo = ''", "bmo", Op::Eq, "", nullptr},
        {"bmo >= 'Ä'", "bmo", Op::Ge, "Ä", nullptr},
        {"bmo < '123'", "bmo", Op::Lt, "123", nullptr},
        {"bmo = '123'", "bmo", Op::Eq, "123", nullptr},
        {"kms = 'L'", "kms", Op::Eq, "L", nullptr},
        {"kms = ''", "kms", Op::Eq, "", nullptr},
        {"kms >= 'L'", "kms", Op::Ge, "L", nullptr},
        {"kms < 'Ä'", "kms", Op::Lt, "Ä", nullptr},
        {"kms <> 'L'", "kms", Op::Ne, "L", nullptr},
    };
    const auto where = [](RecordScan& scan, const auto& c) {
        if (c.high)
            scan.WhereTextBetween(scan.Field(c.field), QString::fromUtf8(c.text), QString::fromUtf8(c.high));
        else
            scan.WhereText(scan.Field(c.field), c.op, QString::fromUtf8(c.text));
    };
    auto file = DbfFile::Open(path, OpenMode::Shared, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        RecordScan scan(*file);
        where(scan, c);
        EXPECT_EQ(ScanFinds(scan), SqlFinds(tmp, QString::fromUtf8(c.sql)));
    }
    RecordScan both(*file);
    where(both, cases[0]);
    where(both, cases[std::size(cases) - 1]);
    EXPECT_EQ(ScanFinds(both), SqlFinds(tmp, QStringLiteral("kms <> 'L' AND bmo BETWEEN ' 1' AND '12'")));
}
