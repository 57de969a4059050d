#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace rpt {
class Band;
class Section;
} // namespace rpt

// Arial, as the designs use it.
QFont ReportArial(double points = 9, bool bold = false);

// The title at the top left (lbTitle, 14 point bold) and the page number at the top right (svPage) of a
// page header `width` wide.
void AddPageTitle(rpt::Band& band, const QString& title, int width);

// The silver bar across the page footer (shFooter) with the print date and time on it (svSysDate).
void AddPrintDateFooter(rpt::Section& section, int width,
                        const QString& barName = QStringLiteral("shFooter"));

// What the firm and tax-office block of a report's page header shows.
struct TFirmHeaderText {
    QString firma;         // FIRMA, bold at the top left
    QStringList firmLines; // below it, one a line
    QString oesterr;       // first line of the tax-office block; empty hides it and moves the block up
    QString finanzamt;     // the tax-office text
    QString stnr;          // the tax-number text
    QString team;          // REF
    bool officeVisible = false;
};

// The firm at the top left (lbFIRMA, mmFirma) and the tax-office block at the top right (region RgFIAMT1:
// lbOesterr, lbFI_AMT1, lbSTNR1_L/_R, lbTeam1_L/_R), from `top` down, the block's right edge at `right`.
// Occupies kFirmHeaderHeight.
void AddFirmHeader(rpt::Band& band, int top, int right);
void FillFirmHeader(rpt::Band& band, const TFirmHeaderText& text);
constexpr int kFirmHeaderHeight = 21000;

// The block of the current client for a report of `year`: the tax-number text, team and tax-office text of
// the data module, "Finanzamt Österreich" above them from 2020; hidden without a tax office.
TFirmHeaderText FirmHeaderOfClient(int year, const QStringList& firmLines);
