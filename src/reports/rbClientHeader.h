#pragma once

#include "reports/rbPageParts.h" // AddPrintDateFooter

#include <QString>

namespace rpt {
class Band;
class Section;
} // namespace rpt

// What the report forms print of the current client: the firm name and the profit and loss wording
// ("Gewinn"/"Verlust", or the surplus wording of a surplus statement).
struct TClientWords {
    QString firma;
    QString profit = QStringLiteral("Gewinn");
    QString loss = QStringLiteral("Verlust");
    double kumProz = 0; // the chamber levy's percentage

    // From the data module's current client; the defaults without one.
    static TClientWords Current();
};

// The tax-office block that the statement, the form codes and the chamber levy print at the top right:
// "Finanzamt Österreich" (from 2020), the office, "St.Nr." with the tax number and "Team" with the
// department, framed, its right edge at 175.155 mm.
struct TTaxOfficeBlock {
    bool visible = false; // the client has a tax office
    bool oesterr = false; // the fiscal year is 2020 or later
    QString office;       // "Finanzamt %s" / "Dienstst. %s"
    QString stnr;         // office number and tax number
    QString team;         // the client's REF

    // The current client's block for the fiscal year (from the data module; hidden without one).
    static TTaxOfficeBlock OfClient(int fiscalYear);
};

// Adds the block's elements to `band` at `top`, named with `prefix` ("<prefix>FI_AMT", ...), in a region
// of that name.
void AddTaxOfficeBlock(rpt::Band& band, const QString& prefix, int top);

// Fills and places the block: as wide as the office text (at least `minWidth` units), its right edge at
// 175.155 mm; before 2020 the lines move up into the line "Finanzamt Österreich" leaves free.
void FillTaxOfficeBlock(rpt::Band& band, const QString& prefix, const TTaxOfficeBlock& block,
                        int minWidth = 0);

// The width of the line "Finanzamt Österreich" in the block.
int TaxOfficeOesterrWidth();

// The right edge of the block in units from the left margin.
inline constexpr int kTaxOfficeRight = 175155;
