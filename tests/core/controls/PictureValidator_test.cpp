/*
 * Checks the picture validator directly and inside a QLineEdit. The constructor takes the picture
 * and refuses one it does not support; validate then goes through the input, writes capitals and
 * missing fixed characters into the text, moves the cursor along and returns the state. The tests
 * go from one full IBAN picture over shorter pictures and faulty ones to the typing a user does.
 */
#include "core/controls/PictureValidator.h"

#include "platform/base/AppException.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A and T stand for themselves here, and "*4{#}" is four digits, so the length with the blanks is
// 1 + 1 + 2 + 4 × (1 + 4) = 24.
const QString kIban = QStringLiteral("*1{A}*1{T}*2{#} *4{#} *4{#} *4{#} *4{#}");

TEST(PictureValidator, TheAustrianIbanPictureFillsItsLettersAndBlanksAndRefusesTheRest) {
    const TPictureValidator iban(kIban);
    EXPECT_EQ(iban.Length(), 24);
    // In the case "AT611904" the cursor is at 6, behind the 9. The blank goes in at index 4, the 9
    // moves from index 5 to 6, and the cursor follows to 7. Empty input is Acceptable, so a field
    // may stay empty.
    struct Case {
        const char* input;
        int pos; // cursor before
        QValidator::State state;
        const char* text; // after, when not refused
        int newPos;
    } cases[] = {
        {"", 0, QValidator::Acceptable, "", 0},
        {"a", 1, QValidator::Intermediate, "A", 1},
        {"at61", 4, QValidator::Intermediate, "AT61", 4},
        {"6", 1, QValidator::Intermediate, "AT6", 3},        // the letters filled in
        {"AT611", 5, QValidator::Intermediate, "AT61 1", 6}, // ... and the blank
        {"AT611904300234573201", 20, QValidator::Acceptable, "AT61 1904 3002 3457 3201", 24},
        {"AT61 1904 3002 3457 3201", 24, QValidator::Acceptable, "AT61 1904 3002 3457 3201", 24},
        {"AT611904", 6, QValidator::Intermediate, "AT61 1904", 7}, // the cursor follows its character
        {"AT61 904 3002", 5, QValidator::Intermediate, "AT61 9043 002",
         5}, // a digit deleted: the rest moves up
        {"AT61 1904 3002 3457 32011", 25, QValidator::Invalid, nullptr, 0}, // one too many
        {"DE89", 4, QValidator::Invalid, nullptr, 0},
        {"AT6X", 4, QValidator::Invalid, nullptr, 0},
        {"AT61-", 5, QValidator::Invalid, nullptr, 0},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.input);
        int pos = c.pos;
        EXPECT_EQ(iban.validate(text, pos), c.state) << c.input;
        if (c.state == QValidator::Invalid)
            continue;
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.input;
        EXPECT_EQ(pos, c.newPos) << c.input;
    }
}

TEST(PictureValidator, CapitalsRepetitionsAndEscapedCharacters) {
    // "*2{*2#/}" asks for two digits and a slash, twice. The input 1234 gets the slash between the
    // pairs but not the last one, so the state stays Intermediate. In ";#*2{-#}" the semicolon
    // makes the # a plain character, and a - is filled in before the 1.
    struct Case {
        const char* picture;
        const char* input;
        QValidator::State state;
        const char* text;
    } cases[] = {
        {"&&-##", "ab12", QValidator::Acceptable, "AB-12"},
        {"&&-##", "a1", QValidator::Invalid, ""},
        {"??", "aB", QValidator::Acceptable, "aB"},
        {"!@", "xy", QValidator::Acceptable, "Xy"},
        {"*3#", "12", QValidator::Intermediate, "12"},
        {"*3#", "1234", QValidator::Invalid, ""},
        {";#*2{-#}", "#1-2", QValidator::Acceptable, "#-1-2"},
        {"*2{*2#/}", "1234", QValidator::Intermediate, "12/34"},
    };
    for (const Case& c : cases) {
        const TPictureValidator v(QString::fromLatin1(c.picture));
        QString text = QString::fromLatin1(c.input);
        int pos = int(text.size());
        EXPECT_EQ(v.validate(text, pos), c.state) << c.picture << " " << c.input;
        if (c.state != QValidator::Invalid) {
            EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.picture << " " << c.input;
        }
    }
}

TEST(PictureValidator, PicturesOutsideTheSetAreRefused) {
    // In order: an optional part, alternatives, a repetition without a count, nothing to repeat,
    // nothing after the escape, a brace not closed and one not opened.
    for (const char* picture : {"#[#]", "{#,?}", "*{#}", "*2", "#;", "*2{#", "#}"}) {
        EXPECT_EQ(testsupport::ErrorOf([&] { TPictureValidator v(QString::fromLatin1(picture)); }),
                  QString::fromUtf8("Ungültige Maske '%1'").arg(QString::fromLatin1(picture)))
            << picture;
    }
}

// What the user sees in an edit: typing fills the picture as it goes.
TEST(PictureValidator, TypingIntoAnEditFillsThePicture) {
    QLineEdit edit;
    edit.setValidator(new TPictureValidator(kIban, &edit));
    testsupport::ActivateWindow(edit);
    QTest::keyClicks(&edit, "at611904300234573201");
    EXPECT_EQ(edit.text(), "AT61 1904 3002 3457 3201");
    EXPECT_TRUE(edit.hasAcceptableInput());
    // The picture is full at 24 characters, so the validator returns Invalid and QLineEdit drops
    // the key.
    QTest::keyClicks(&edit, "9");
    EXPECT_EQ(edit.text(), "AT61 1904 3002 3457 3201") << "nothing more is taken";
}

} // namespace
