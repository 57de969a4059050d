#include "platform/db/Connection.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using db::FromCp850;
using db::ToCp850;

TEST(DbfCodec, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromCp850(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp850(text), all);
}

TEST(DbfCodec, GermanLettersAndTheirBytes) {
    const struct {
        const char* utf8;
        QByteArray cp850;
    } cases[] = {
        {"ÄÖÜ", "\x8E\x99\x9A"},
        {"äöü", "\x84\x94\x81"},
        {"ß", "\xE1"},
        {"Straße 12, Wien", "Stra\xE1"
                            "e 12, Wien"},
        {"§ °", "\xF5 \xF8"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ToCp850(QString::fromUtf8(c.utf8)), c.cp850);
        EXPECT_EQ(FromCp850(c.cp850), QString::fromUtf8(c.utf8));
    }
}

TEST(DbfCodec, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(ToCp850(QStringLiteral("5 €")), "5 ?");
    EXPECT_EQ(ToCp850(QStringLiteral("„Zitat“")), "?Zitat?");
    EXPECT_EQ(ToCp850(QStringLiteral("a😀b")), "a?b"); // one mark for a surrogate pair
    EXPECT_EQ(ToCp850(QString(QChar(0xD800))), "?");  // a lone surrogate
}

namespace {

// One field's raw bytes and what both the table layer and SQL must read from them (true and false as 1 and
// 0, nullopt for empty).
struct FieldCase {
    const char* field;
    QByteArray raw;
    std::optional<double> expected;
};

// The value of a field as the table layer gives it.
std::optional<double> TableReading(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    EXPECT_EQ(v.typeId(), QMetaType::Double) << "a number reads as a double";
    return v.toDouble();
}

// The value of a column as SQL gives it.
std::optional<double> SqlReading(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return double(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    default:
        ADD_FAILURE() << "a text where a number or a logical value belongs";
        return std::nullopt;
    }
}

} // namespace

// Each case is one record whose field under test holds the raw bytes and whose other fields are blank. The
// table layer reads what is no number as blank; SQL refuses it.
TEST(DbfCodec, TableAndSqlReadLogicalAndNumericFieldsAlike) {
    const FieldCase cases[] = {
        {"LOG", "T", 1},
        {"LOG", "t", 1},
        {"LOG", "Y", 1},
        {"LOG", "y", 1},
        {"LOG", "J", 1},
        {"LOG", "j", 1},
        {"LOG", "F", 0},
        {"LOG", "f", 0},
        {"LOG", "N", 0},
        {"LOG", "n", 0},
        {"LOG", " ", {}},
        {"LOG", "?", {}},
        {"LOG", QByteArray(1, '\0'), {}},
        {"LOG", "X", {}},
        {"NUM", "     1234.50", 1234.5},
        {"NUM", "-0.05", -0.05},
        {"NUM", "+12.5", 12.5},
        {"NUM", "  0.1  ", 0.1},
        {"NUM", "5.", 5},
        {"NUM", ".25", 0.25},
        {"NUM", "1e3", 1000},
        {"NUM", "-1.5E-2", -0.015},
        {"NUM", "", {}},
        {"NUM", "inf", {}},
        {"NUM", "-inf", {}},
        {"NUM", "infinity", {}},
        {"NUM", "nan", {}},
        {"NUM", "1e400", {}},
        {"NUM", "1.2.3", {}},
        {"NUM", "12,50", {}},
        {"NUM", "+-5", {}},
        {"NUM", ".", {}},
        {"NUM", "-", {}},
        {"NUM", "1 000", {}},
        {"INT", "        42", 42},
        {"INT", "-7", -7},
        {"INT", "9999999999", 9999999999.0},
        {"INT", "12.5", 12.5},
        {"INT", "inf", {}},
        {"INT", "nan", {}},
        {"INT", "x", {}},
    };
    testsupport::TempFolder tmp;
    const QString path = tmp.file("DECODE.DBF");
    db::DbfFile::Create(path, {db::FieldDef::Logical("LOG"), db::FieldDef::Numeric("NUM", 12, 2),
                               db::FieldDef::Numeric("INT", 10, 0)});
    QList<qint64> offsets;
    {
        auto file = db::DbfFile::Open(path);
        for (size_t i = 0; i < std::size(cases); ++i)
            file->Append({});
        for (const FieldCase& c : cases) {
            const db::FieldDef& f = file->fields().at(size_t(file->FieldIndex(c.field)));
            ASSERT_LE(c.raw.size(), f.width) << c.raw.constData();
            offsets.append(f.offset);
        }
    }
    {
        // The bytes go into the file as they are: the file's own writer would refuse most of them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.read(12);
        const auto le16 = [&header](int at) {
            return qint64(quint8(header[at])) | qint64(quint8(header[at + 1])) << 8;
        };
        const qint64 headerLength = le16(8);
        const qint64 recordLength = le16(10);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            ASSERT_TRUE(file.seek(headerLength + i * recordLength + offsets[i]));
            ASSERT_EQ(file.write(cases[i].raw), cases[i].raw.size());
        }
    }

    db::Table table(path);
    table.Open();
    db::Connection connection(tmp.path());
    table.First();
    int recno = 0;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.raw.toStdString() + "'");
        ++recno;
        ASSERT_FALSE(table.Eof());
        const int column = QStringList{"LOG", "NUM", "INT"}.indexOf(QLatin1String(c.field));
        EXPECT_EQ(TableReading(table.FieldByName(c.field)), c.expected) << "table layer";
        const auto stmt = connection.Prepare(
            QStringLiteral("SELECT LOG, NUM, INT FROM \"DECODE.DBF\" WHERE rowid = %1").arg(recno));
        // SQL refuses a number field that holds something else than a number or blanks, naming the record
        // and the field, where it would otherwise count it as NULL
        const bool notANumber =
            QLatin1String(c.field) != QLatin1String("LOG") && !c.expected && !c.raw.trimmed().isEmpty();
        if (notANumber) {
            const QString error = testsupport::ErrorOf([&] { stmt->Step(); });
            EXPECT_TRUE(
                error.contains(QStringLiteral("Satz %1 im Feld %2").arg(recno).arg(QLatin1String(c.field))))
                << error.toStdString();
        } else {
            ASSERT_TRUE(stmt->Step());
            EXPECT_EQ(SqlReading(stmt->handle(), column), c.expected) << "SQL";
        }
        table.Next();
    }
    EXPECT_TRUE(table.Eof());
}
