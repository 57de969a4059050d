#pragma once

#include "reports/AswOptions.h"

#include <QString>
#include <optional>
#include <vector>

// One page of the evaluation dialog.
struct TAswPage {
    int index;
    const char* sheet;     // object name of the tab
    const char* caption;   // tab caption (page 1 by the client's statement kind, see PageCaption)
    const char* shortName; // first part of the export file name
    const char* document;  // document name of its report (the e-mail subject starts with it)
    std::vector<int> tags; // menu items that open the dialog on this page
};

// The fifteen pages in their fixed order.
const std::vector<TAswPage>& AswPages();
// The page a menu Tag opens; 0 (journal) for an unknown Tag.
int PageOfTag(int tag);
// The tab caption; page 1 reads "Überschuss-Rechnung" unless the client's EIN_UEB is 'E'.
QString PageCaption(int page, const QString& einUeb);
// "%s-%s-%4d": page short name, client number, year.
QString ExportFileName(int page, const QString& fnr, int year);

// What the period and output rules of a page depend on.
struct TPeriodRuleInput {
    int page = 0;
    int showTag = 0;
    int year = 0;        // the dialog's year
    int currentYear = 0; // calendar year of today
    bool hasBookings = false;
    bool quarterly = false;          // the client's VAT period (RgSOLL_IST)
    bool ustVonBis = false;          // "FmExtra_ckbUStVonBis": month range on the VAT page
    bool comparisonPossible = false; // a previous year exists and the year is not 2002
    bool zmQuarter = true;           // stored choice of the recapitulative statement
    int clientCount = 0;
    int accountCount = 0;
    bool userGroups = false;
};

// Which period radios a page offers, whether it may print and which radio it selects itself.
struct TPeriodChoices {
    bool output = false;
    bool allYear = false, minMax = false, sinMon = false, sinQua = false, datum = false;
    std::optional<TPeriodKind> select;
    bool noComparison = false; // page 3: "Vorjahresvergleich nicht möglich" instead of its period caption

    bool Enabled(TPeriodKind kind) const;
};

// The one table of the rules. The date radio is offered only on pages whose report filters by exact dates.
TPeriodChoices PeriodChoices(const TPeriodRuleInput& in);

// The radio that stays selected: the page's own choice, else the current one while enabled; a disabled one
// hands over to "ganzes Jahr", or to "Quartal" when that is enabled and the whole year is not.
TPeriodKind ResolvePeriod(TPeriodKind current, const TPeriodChoices& choices);

// The account-kind filter of the account statements: shown text and the condition appended to its query.
struct TKontoArtItem {
    const char* text;
    const char* condition;
};
const std::vector<TKontoArtItem>& KontoArtItems();
