#include "platform/db/DbfCodec.h"

#include <gtest/gtest.h>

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
