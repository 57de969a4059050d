/*
 * Keeps the evaluation dialog's rules as constant tables and pure functions, apart from its
 * widgets. The dialog turns a menu Tag into a page with PageOfTag, and takes captions and export
 * names from the same page table. For the period it fills a TPeriodRuleInput, gets the allowed
 * radios from PeriodChoices and hands them with the current radio to ResolvePeriod. The two tables
 * are built on first use and not changed afterwards.
 */
#include "reports/AswPages.h"

#include "platform/system/Format.h"

const std::vector<TAswPage>& AswPages() {
    // A row's position has to equal its `index`: PageCaption and ExportFileName look pages up by
    // position, while PageOfTag returns the field.
    static const std::vector<TAswPage> pages = {
        {0, "tsJourn", "Journal ", "Journ", "Journal", {201}},
        {1, "tsEinAu", "E/A-Rechnung", "EinAu", "Einnahmen/Ausgaben-Rechnung", {203}},
        {2, "tsKennz", "Kennzahlen", "Kennz", "Einnahmen/Ausgaben-Rechnung", {204}},
        {3, "tsVergl", "Vorjahresvergleich", "Vergl", "Journal", {205}},
        {4, "tsKonto", "Kontendruck ", "Konto", "Kontodruck", {206}},
        {5, "tsUmsat", "Umsatzsteuer", "Umsat", "Umsatzsteuervoranmeldung", {208, 209}},
        {6, "tsSalde", "Saldenliste", "Salde", "Saldenliste", {214}},
        {7, "tsBeleg", "Belegkreis", "Beleg", "Belegkreis", {216}},
        {8, "tsWaren", "Wareneingangsbuch", "Waren", "Waren", {218}},
        {9, "tsGetra", "Getränkesteuer", "Getra", "Getränkesteuer", {220}},
        {10, "tsZusam", "Zusammf. Meldung (ZM)", "Zusam", "Zusamm. Meldung (ZM)", {223}},
        {11, "tsManSt", "Mandantenstamm", "ManSt", "Mandantenstamm", {405}},
        {12, "tsKtoSt", "Kontostamm", "KtoSt", "Saldenliste", {604}},
        {13, "tsGlied", "Gliederung", "Glied", "Gliederung", {605}},
        {14, "tsKammU", "Kammerumlage", "KammUm", "Umsatzsteuer", {212}},
    };
    return pages;
}

int PageOfTag(int tag) {
    // A page may carry several Tags: 208 and 209 both give page 5.
    for (const TAswPage& p : AswPages())
        for (int t : p.tags)
            if (t == tag)
                return p.index;
    return 0;
}

QString PageCaption(int page, const QString& einUeb) {
    if (page == 1 && einUeb.trimmed() != QLatin1String("E"))
        return QStringLiteral("Überschuss-Rechnung");
    // The captions hold umlauts in UTF-8. A page outside the table, also -1 after the cast to
    // size_t, makes at() throw.
    return QString::fromUtf8(AswPages().at(size_t(page)).caption);
}

QString ExportFileName(int page, const QString& fnr, int year) {
    return txt::Format(QStringLiteral("%s-%s-%4d"),
                       {QString::fromLatin1(AswPages().at(size_t(page)).shortName), fnr, year});
}

bool TPeriodChoices::Enabled(TPeriodKind kind) const {
    switch (kind) {
    case TPeriodKind::AllYear:
        return allYear;
    case TPeriodKind::MinMax:
        return minMax;
    case TPeriodKind::SinMon:
        return sinMon;
    case TPeriodKind::SinQua:
        return sinQua;
    case TPeriodKind::Datum:
        return datum;
    }
    return false;
}

namespace {

// The reports of these pages filter their bookings by exact dates; the others by months or not at all,
// so a date range chosen there would be ignored.
bool FiltersByDate(int page) {
    switch (page) {
    case 0: // journal
    case 1: // income/expenditure statement
    case 3: // previous-year comparison
    case 4: // account statements
    case 6: // balance list
    case 7: // booking-type book
    case 8: // goods-receipt book
        return true;
    default:
        return false;
    }
}

void All(TPeriodChoices& c) {
    c.allYear = c.minMax = c.sinMon = c.sinQua = c.datum = true;
}

} // namespace

TPeriodChoices PeriodChoices(const TPeriodRuleInput& in) {
    TPeriodChoices c;
    // The choices start with everything off, so each case names only what its page turns on; a
    // page not listed offers no period and no output.
    switch (in.page) {
    case 0:
    case 1:
    case 4:
    case 6:
    case 8:
        c.output = in.hasBookings;
        All(c);
        break;
    case 2:
        c.output = in.hasBookings;
        c.allYear = true;
        break;
    case 3:
        // Without a comparison the output stays off, and only the date radio is left.
        c.output = in.hasBookings && in.comparisonPossible;
        if (in.comparisonPossible)
            All(c);
        else {
            c.datum = true;
            c.noComparison = true;
        }
        break;
    case 5:
        c.output = in.hasBookings;
        c.minMax = in.ustVonBis;
        c.sinMon = !in.quarterly;
        c.sinQua = in.quarterly;
        // With Tag 208 in the current year only the client's own period is preset, and the whole
        // year stays off. An earlier year, or Tag 209, adds the whole year and presets nothing, so
        // the current radio can stay.
        if (in.showTag == 209 || in.year < in.currentYear) {
            c.allYear = true;
            c.datum = true;
        } else {
            c.select = in.quarterly ? TPeriodKind::SinQua : TPeriodKind::SinMon;
        }
        break;
    case 7:
        c.output = in.hasBookings;
        All(c);
        c.sinQua = false;
        break;
    case 9:
        c.output = in.hasBookings;
        c.allYear = c.sinMon = true;
        break;
    case 10:
        c.output = in.hasBookings;
        c.sinMon = c.sinQua = true;
        c.select = in.zmQuarter ? TPeriodKind::SinQua : TPeriodKind::SinMon;
        break;
    case 11:
        c.output = in.clientCount >= 1;
        break;
    case 12:
        c.output = in.accountCount > 4;
        break;
    case 13:
        c.output = in.userGroups;
        break;
    case 14:
        c.output = in.hasBookings;
        c.sinQua = true;
        c.select = TPeriodKind::SinQua;
        break;
    default:
        break;
    }
    // This runs after the cases and overrules them: page 5 may have turned the date radio on
    // above, and it goes off again here.
    if (!FiltersByDate(in.page))
        c.datum = false;
    return c;
}

TPeriodKind ResolvePeriod(TPeriodKind current, const TPeriodChoices& choices) {
    if (choices.select && choices.Enabled(*choices.select))
        return *choices.select;
    if (choices.Enabled(current))
        return current;
    // On page 9 a current date radio is disabled while the whole year is on, so the result is
    // AllYear. A page without periods, such as 11, gets AllYear as well, although that radio is
    // disabled there.
    if (!choices.allYear && choices.sinQua)
        return TPeriodKind::SinQua;
    return TPeriodKind::AllYear;
}

const std::vector<TKontoArtItem>& KontoArtItems() {
    // The order is that of the chooser's entries, whose index picks the condition. The conditions
    // start with AND and use the alias `u`, so they fit only behind an existing WHERE.
    static const std::vector<TKontoArtItem> items = {
        {" Alle Kontoarten ", ""},
        {" Einnahmen Konten [0,1]", "AND (u.bea IN ('0','1'))"},
        {" Ausgaben Konten [2]", "AND (u.bea = '2')"},
        {" Investitionskonten [3]", "AND (u.bea = '3')"},
        {" Privat und Verrechnungskonten [5]", "AND (u.bea = '5')"},
    };
    return items;
}
