/*
 * Builds a two-section report that lists the fields of a bookings table and an accounts table. The
 * constructor does all the work: it reads both tables' field definitions, turns each field into
 * one text line and places the lines in a memo per section, so printing no longer touches the
 * tables.
 */
#include "reports/rbFeldBez.h"

#include "bookkeeping/exchange/AsciiExport.h"
#include "core/model/RegIni.h"
#include "platform/db/DbfFile.h"
#include "reports/rbPageParts.h"

namespace {

// In thousandths of a millimetre: 210000 for A4 less the side margins of 15000 and 10000 leaves
// 185000.
constexpr int kTextWidth = 185000;

} // namespace

QStringList FeldBezLines(const QString& tableFile, QChar table) {
    auto file = db::DbfFile::Open(tableFile, db::OpenMode::Shared, true);
    QStringList lines;
    for (const db::FieldDef& f : file->fields())
        lines << AsciiFieldDescription(table, f.name);
    return lines;
}

TPFeldBez::TPFeldBez(const QString& buchFile, const QString& kontoFile, QObject* owner)
    : TrbReportForm(owner) {
    setObjectName(QStringLiteral("PFeldBez"));
    rpt::Report& r = rbFeldBez_;
    r.documentName = QStringLiteral("Umsatzsteuervoranmeldung");
    r.title = QStringLiteral("Feldbeschreibungen");
    r.paper = rpt::kPaperA4;
    r.margins = {15000, 10000, 10000, 10000};
    // The letter must match the file, since the description is looked up by letter and field name
    // together.
    AddPart(r.main(), QStringLiteral("Felder Buchungsdatei [A999Y99U.DBF]"), FeldBezLines(buchFile, u'U'));
    AddPart(r.AddSection(QStringLiteral("ppSubKonto")), QStringLiteral("Felder Kontendatei [A999Y99O.DBF]"),
            FeldBezLines(kontoFile, u'O'));
}

void TPFeldBez::AddPart(rpt::Section& s, const QString& caption, const QStringList& lines) {
    s.pageHeader.height = 11000;
    AddPageTitle(s.pageHeader, QStringLiteral("Feldbeschreibungen  Einnahmen- Ausgabenrechnung"), kTextWidth);
    s.pageHeader.AddLine(QStringLiteral("lnHeader"), 0, 9000, kTextWidth).penWidth = 300;

    s.detail.height = 20000;
    s.detail.AddLabel(QStringLiteral("lbCaption"), 0, 2000, kTextWidth, 6000, caption).font =
        ReportArial(12, true);
    // The fixed-pitch font keeps padded columns in the joined lines aligned.
    s.detail.AddMemo(QStringLiteral("rtFields"), 0, 10000, kTextWidth, 8000, lines.join(u'\n')).font =
        rpt::ReportFont(QStringLiteral("Courier New"), 10);

    AddPrintDateFooter(s, kTextWidth);
    SetPageVarKind(s.pageHeader.Get(QStringLiteral("svPage")),
                   ReadParamIni(QStringLiteral("FmExtra_RgPageSet"), 0, QStringLiteral("ZARN.INI")).toInt());
}

void ShowFeldBez(const QString& buchFile, const QString& kontoFile, QWidget* parent) {
    // The factory captures the parameters by reference, so it has to run before this function
    // returns.
    ShowReportForm([&] { return std::make_unique<TPFeldBez>(buchFile, kontoFile); }, parent);
}
