/*
 * Checks the counted phrases for clients, records and bookings, with and without a trailing word,
 * under the German number format.
 */
#include "core/model/CountTexts.h"

#include "platform/system/Format.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The counted phrases read the user's format; the tests fix it to the German one.
class CountTexts : public ::testing::Test {
    // Built with the fixture before the test body runs, so the texts in the case table are already
    // formatted the German way.
    testsupport::GermanFormat format_;
};

// Zero is a word and not a digit, and its noun differs: plural in "Keine Mandanten", singular in
// "Kein Datensatz".
TEST_F(CountTexts, CountedPhrasesHaveOneFormForNoneOneAndMany) {
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {CountMandText(0), "Keine Mandanten"},
        {CountMandText(1), "1 Mandant"},
        {CountMandText(2), "2 Mandanten"},
        {CountMandText(0, "gefunden"), "Keine Mandanten gefunden"},
        {CountRecordsText(0), "Kein Datensatz"},
        {CountRecordsText(1, "gelöscht"), "1 Datensatz gelöscht"},
        {CountRecordsText(1234567), "1.234.567 Datensätze"},
        {CountBuchText(0), "Keine Buchung"},
        {CountBuchText(1), "1 Buchung"},
        {CountBuchText(999), "999 Buchungen"},
        {CountBuchText(1234, "gefunden"), "1.234 Buchungen gefunden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
}

} // namespace
