#include "core/model/PasswordHash.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, NewFormFitsTheColumnAndHidesThePassword) {
    const QString stored = HashPassword("GEHEIM");
    ASSERT_EQ(stored.size(), kPasswordColumnWidth);
    EXPECT_EQ(stored[0], kPasswordMarker);
    EXPECT_FALSE(stored.contains("GEHEIM"));
    for (QChar c : stored)
        EXPECT_TRUE(c.unicode() < 128 && c != u' ' && c != u'\'') << stored.toStdString();
    EXPECT_FALSE(IsOldPasswordForm(stored));
    EXPECT_TRUE(HashPassword("").isEmpty()) << "no password";
}

TEST(PasswordHash, EachStoreHasItsOwnSalt) {
    QSet<QString> seen;
    for (int i = 0; i < 4; ++i)
        seen.insert(HashPassword("GEHEIM"));
    EXPECT_GE(seen.size(), 3) << "a fresh salt each time";
    for (const QString& stored : seen)
        EXPECT_TRUE(PasswordMatches(stored, "GEHEIM"));
}

TEST(PasswordHash, TheSaltDecidesTheStoredForm) {
    const QByteArray salt("\x01\x02\x03", 3);
    const QString a = HashPasswordWithSalt("ABC", salt);
    EXPECT_EQ(a, HashPasswordWithSalt("ABC", salt));
    EXPECT_EQ(a.mid(1, 4), "AQID") << "the salt in URL-safe Base64";
    EXPECT_NE(a, HashPasswordWithSalt("ABD", salt));
    EXPECT_NE(a, HashPasswordWithSalt("ABC", QByteArray("\x01\x02\x04", 3)));
}

TEST(PasswordHash, Matching) {
    const QString stored = HashPassword("ABCDEFGHIJKL");
    struct Case {
        const char* entry;
        bool match;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", true},
        {"ABCDEFGHIJKLMN", true}, // compared by its first 12 characters
        {"ABCDEFGHIJK", false},
        {"abcdefghijkl", false}, // the edits make capitals; the compare does not
        {"", false},
        {"X", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordMatches(stored, c.entry), c.match) << c.entry;
    // Blanks at the end make no other password, as in the old form.
    EXPECT_TRUE(PasswordMatches(HashPassword("AB"), "AB  "));
    // No password: only an empty entry matches.
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("", "AB"));
    // A damaged stored value matches nothing.
    EXPECT_FALSE(PasswordMatches(QString(kPasswordMarker) + "!!!!", "AB"));
    EXPECT_FALSE(PasswordMatches(stored.left(11), "ABCDEFGHIJKL"));
}

TEST(PasswordHash, OldFormIsRecognisedAndStillChecked) {
    const QString old = ScramblePassword(QString("GEHEIM").leftJustified(12, u' ')).left(12);
    ASSERT_EQ(old.size(), 12);
    EXPECT_TRUE(IsOldPasswordForm(old));
    EXPECT_TRUE(PasswordMatches(old, "GEHEIM"));
    EXPECT_FALSE(PasswordMatches(old, "GEHEIN"));
    EXPECT_FALSE(IsOldPasswordForm(""));
}

} // namespace

TEST(ScramblePassword, IsDeterministicAndHidesThePassword) {
    const QString a = ScramblePassword("geheim");
    EXPECT_EQ(a.size(), 18);
    EXPECT_EQ(a, ScramblePassword("geheim"));
    // The password dialog pads to 12 blanks: the same as the unpadded text.
    EXPECT_EQ(ScramblePassword(QString("geheim").leftJustified(12)), a);
    EXPECT_FALSE(a.contains("geheim"));
    EXPECT_NE(ScramblePassword("Geheim"), a);
    EXPECT_NE(ScramblePassword("geheiM"), a);
    EXPECT_NE(ScramblePassword("geheim1").left(12), a.left(12));
    EXPECT_EQ(ScramblePassword("").size(), 18);
    // Equal characters do not show as equal characters, and the result is plain ASCII.
    const QString same = ScramblePassword("aaaaaaaaaaaa");
    EXPECT_GT(QSet<QChar>(same.begin(), same.end()).size(), 6);
    for (QChar c : ScramblePassword("Ä€ü ß\t'\""))
        EXPECT_TRUE(c.isLetterOrNumber() || c == '+' || c == '-' || c == '_') << int(c.unicode());
    // Distinct short passwords give distinct stored values.
    QSet<QString> stored;
    for (int i = 0; i < 2000; ++i)
        stored.insert(ScramblePassword(QString::number(i)).left(12));
    EXPECT_EQ(stored.size(), 2000);
}
