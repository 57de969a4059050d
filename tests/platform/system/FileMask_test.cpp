#include "platform/system/FileMask.h"

#include <QString>
#include <gtest/gtest.h>

// The masks of the reorganisation's clean-up and of the backup sets, and the names on which the two engines
// the program had before could answer differently (a regular expression for the backup sets, a scan by
// UTF-16 unit for the clean-up): the clean-up's answers on such names now agree with the backup sets'.
TEST(FileMask, MatchesNamesByCharacterWithoutRegardToCase) {
    const struct {
        const char *name, *mask;
        bool matches;
    } cases[] = {
        // backup sets
        {"A001Y05U.DBF", "A001Y05?.DBF", true},
        {"a001y05u.dbf", "A001Y05?.DBF", true},
        {"A001Y05UU.DBF", "A001Y05?.DBF", false},
        {"A001Y05U.CDX", "A001????.DBF", false},
        {"EAFSTAXY.DBF", "EAFSTAXY.DBF", true},
        // the clean-up's temporary names
        {"$$A1B2C3", "$$*", true},
        {"$$", "$$*", true},
        {"X$$", "$$*", false},
        {"_TMP_host-1_4711.DBF", "_TMP_*", true},
        {"_ab.dbf", "_???.DBF", false},
        {"_abc.dbf", "_???.DBF", true},
        {"B0012024.DBF", "B001????.DBF", true},
        {"B0022024.DBF", "B001????.DBF", false},
        // stars and empty texts
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"abc", "a**c", true},
        {"abcbc", "a*bc", true},
        {"abcb", "a*bc", false},
        {"x", "*.*", false},
        // letters beyond ASCII, their case ignored
        {"ÄRGER.DBF", "ärger.dbf", true},
        {"ΣΑΣ", "σας", true},
        {"STRASSE", "straße", false},
        // where the engines differed: a '*' in the name, ...
        {"$$*x", "$$*", true},
        {"a*bc", "a*c", true},
        // ... a character outside the Basic Multilingual Plane (one character for one '?', its case ignored)
        // ...
        {"A001Y05\U0001F600.DBF", "A001Y05?.DBF", true},
        {"_\U0001F600x.DBF", "_???.DBF", false},
        {"_\U0001F600xy.DBF", "_???.DBF", true},
        {"\U00010400", "\U00010428", true},
        // ... and brackets, which stand for themselves
        {"a[1]", "a[1]", true},
        {"a1", "a[1]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::MatchesFileMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches)
            << c.name << " " << c.mask;
}
