/*
 * Moves client rows between the master table and TMandRec. MandColumns pairs each column name with
 * a pointer to the member that holds it, and both LoadMandRec and SaveMandRec walk that list
 * instead of naming fields themselves. Loading reads through a query and then has FillMandDerived
 * compute the display texts and the month; saving locates the row in the table and edits it in
 * place. A new column therefore needs its member, its entry in MandColumns and its place in the
 * CREATE text.
 */
#include "core/model/MandRec.h"

#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/ui/WaitCursor.h"

#include <QRegularExpression>

// Names, order and widths must agree with MandColumns and with kSignatureMandant. The widths add
// up to 495, a DBF record has one more byte for its deletion mark, which gives 496, and 47 columns
// make 543.
const char* const kCreateMandant =
    "CREATE TABLE \"%s\"(FNR         char( 3), FIRMA       char(30), FIRMA_2     char(30), FIRMA_3     "
    "char(30), FNR_H       char( 1), STRASSE     char(30), PLZ         char( 4), ORT         char(15), "
    "TELEFON     char(20), FAX         char(20), EMAIL       char(45), E_BIC       char(11), E_IBAN      "
    "char(24), E_BEZEICH   char(40), F_BIC       char(11), F_IBAN      char(24), F_BEZEICH   char(40), "
    "FI_NR       char( 2), FI_AMT      char(36), STNR        char( 8), REF         char( 5), UID_NR      "
    "char(11), BILAN_MON   char( 2), LAST_YEAR   char( 4), CHANGE_Y    numeric( 4,0), BRU_NET     char( "
    "1), EIN_UEB     char( 1), SOLL_IST    char( 1), CURR        char( 3), KUM_PROZ    numeric( 5,2), "
    "M_TEILW     logical, M_KONTO     logical, ERI_W       logical, M_GAST      logical, BED_PROZ    "
    "numeric( 5,2), P_COUNT     numeric( 3,0), PASSW       char(12), FM0         logical, FM1         "
    "logical, FM2         logical, FM3         logical, FM4         logical, FM5         logical, FM6     "
    "    logical, FM7         logical, FM8         logical, FM9         logical)";

namespace {

// Each of these four helpers sets exactly one member pointer and leaves the other three null. Load
// and save find out which member to use by testing for the pointer that is not null, so an entry
// with none would be skipped silently.
TMandColumn Text(const char* name, int width, QString TMandRec::*member) {
    return {name, 'C', width, 0, member, nullptr, nullptr, nullptr};
}
TMandColumn Integer(const char* name, int width, int TMandRec::*member) {
    return {name, 'N', width, 0, nullptr, member, nullptr, nullptr};
}
TMandColumn Real(const char* name, int width, int decimals, double TMandRec::*member) {
    return {name, 'N', width, decimals, nullptr, nullptr, member, nullptr};
}
TMandColumn Logical(const char* name, bool TMandRec::*member) {
    return {name, 'L', 1, 0, nullptr, nullptr, nullptr, member};
}

// Brings a folder to '/' separators with a trailing '/', as the connection and the table path
// below expect it.
QString FolderPath(const QString& folder) {
    QString f = folder;
    f.replace('\\', '/');
    return IncludeSlash(f);
}

} // namespace

const std::vector<TMandColumn>& MandColumns() {
    // Built once on first use and shared afterwards; the entries hold member pointers, not values,
    // so one list serves every record.
    static const std::vector<TMandColumn> columns = {
        Text("FNR", 3, &TMandRec::FNR),
        Text("FIRMA", 30, &TMandRec::FIRMA),
        Text("FIRMA_2", 30, &TMandRec::FIRMA_2),
        Text("FIRMA_3", 30, &TMandRec::FIRMA_3),
        Text("FNR_H", 1, &TMandRec::FNR_H),
        Text("STRASSE", 30, &TMandRec::STRASSE),
        Text("PLZ", 4, &TMandRec::PLZ),
        Text("ORT", 15, &TMandRec::ORT),
        Text("TELEFON", 20, &TMandRec::TELEFON),
        Text("FAX", 20, &TMandRec::FAX),
        Text("EMAIL", 45, &TMandRec::EMAIL),
        Text("E_BIC", 11, &TMandRec::E_BIC),
        Text("E_IBAN", 24, &TMandRec::E_IBAN),
        Text("E_BEZEICH", 40, &TMandRec::E_BEZEICH),
        Text("F_BIC", 11, &TMandRec::F_BIC),
        Text("F_IBAN", 24, &TMandRec::F_IBAN),
        Text("F_BEZEICH", 40, &TMandRec::F_BEZEICH),
        Text("FI_NR", 2, &TMandRec::FI_NR),
        Text("FI_AMT", 36, &TMandRec::FI_AMT),
        Text("STNR", 8, &TMandRec::STNR),
        Text("REF", 5, &TMandRec::REF),
        Text("UID_NR", 11, &TMandRec::UID_NR),
        Text("BILAN_MON", 2, &TMandRec::BILAN_MON),
        Text("LAST_YEAR", 4, &TMandRec::LAST_YEAR),
        Integer("CHANGE_Y", 4, &TMandRec::CHANGE_Y),
        Text("BRU_NET", 1, &TMandRec::BRU_NET),
        Text("EIN_UEB", 1, &TMandRec::EIN_UEB),
        Text("SOLL_IST", 1, &TMandRec::SOLL_IST),
        Text("CURR", 3, &TMandRec::CURR),
        Real("KUM_PROZ", 5, 2, &TMandRec::KUM_PROZ),
        Logical("M_TEILW", &TMandRec::M_TEILW),
        Logical("M_KONTO", &TMandRec::M_KONTO),
        Logical("ERI_W", &TMandRec::ERI_W),
        Logical("M_GAST", &TMandRec::M_GAST),
        Real("BED_PROZ", 5, 2, &TMandRec::BED_PROZ),
        Integer("P_COUNT", 3, &TMandRec::P_COUNT),
        Text("PASSW", 12, &TMandRec::PASSW),
        Logical("FM0", &TMandRec::FM0),
        Logical("FM1", &TMandRec::FM1),
        Logical("FM2", &TMandRec::FM2),
        Logical("FM3", &TMandRec::FM3),
        Logical("FM4", &TMandRec::FM4),
        Logical("FM5", &TMandRec::FM5),
        Logical("FM6", &TMandRec::FM6),
        Logical("FM7", &TMandRec::FM7),
        Logical("FM8", &TMandRec::FM8),
        Logical("FM9", &TMandRec::FM9),
    };
    return columns;
}

// Must run again whenever FNR, FIRMA, PLZ, ORT, EIN_UEB or BILAN_MON change, since nothing else
// here keeps the derived members in step.
void FillMandDerived(TMandRec& rec) {
    // The limits fit the full columns: 3 + 1 + 30 = 34 here, and 4 + 1 + 15 = 20 for postcode and
    // town.
    rec.FnrFirma = (rec.FNR + ' ' + rec.FIRMA).left(34);
    rec.PlzOrt = (rec.PLZ + ' ' + rec.ORT).left(20);
    const bool surplus = rec.EIN_UEB == QLatin1String("U");
    rec.GewinnText = surplus ? QStringLiteral("Einnahmenüberschuss") : QStringLiteral("Gewinn");
    rec.VerlustText = surplus ? QStringLiteral("Werbungskostenüberschuss") : QStringLiteral("Verlust");
    bool ok = false;
    const int month = rec.BILAN_MON.trimmed().toInt(&ok);
    // A month the fiscal-year dates could not be built from counts as the calendar year.
    rec.BilanMonth = ok && month >= 1 && month <= 12 ? month : 12;
}

bool IsValidFNr(const QString& fnr) {
    static const QRegularExpression digits("^[0-9]{3}$");
    return digits.match(fnr).hasMatch() && fnr != QLatin1String("000");
}

void LoadMandRec(const QString& folder, const QString& fnr, bool force, TMandRec& rec) {
    // Compares the number only, not the folder: a caller that changes the data folder or expects
    // altered data for the same client has to pass `force`.
    if (rec.FNR == fnr && !force)
        return;
    if (fnr.isEmpty())
        return;
    ui::WaitCursor wait;
    auto conn = CreateAdsConnection(FolderPath(folder));
    db::Query q(*conn, QStringLiteral("SELECT * FROM \"EAFSTAXY.DBF\" WHERE (fnr = %1)").arg(SqlQuote(fnr)));
    q.Open();
    if (q.IsEmpty())
        return;
    // Filled apart from `rec`, so an engine error halfway leaves the caller's record whole, and a
    // column the table lacks gets its default instead of the previous client's value.
    TMandRec loaded;
    for (const TMandColumn& c : MandColumns()) {
        const QString name = QLatin1String(c.name);
        // Asking first lets tables with fewer columns load without an error.
        if (q.FieldIndex(name) < 0)
            continue;
        if (c.text)
            loaded.*c.text = q.AsString(name).left(c.width);
        else if (c.integer)
            loaded.*c.integer = int(q.AsInteger(name));
        else if (c.real)
            loaded.*c.real = q.AsFloat(name);
        else if (c.logical)
            loaded.*c.logical = q.AsBool(name);
    }
    FillMandDerived(loaded);
    rec = loaded;
}

// FNR is among the columns written, so `rec` should carry the same number as `fnr`; otherwise the
// located row takes over the number in `rec`.
bool SaveMandRec(const QString& folder, const QString& fnr, const TMandRec& rec) {
    if (fnr.isEmpty())
        return false;
    ui::WaitCursor wait;
    db::Table table(FolderPath(folder) + QLatin1String(kMandantFileName));
    table.Open();
    if (!table.Locate(QStringLiteral("FNR"), fnr))
        return false;
    // From here the row is in edit state until Post or Cancel ends it, which is why the whole loop
    // sits in the try block.
    table.Edit();
    try {
        for (const TMandColumn& c : MandColumns()) {
            const QString name = QLatin1String(c.name);
            if (name == QLatin1String("CHANGE_Y") || table.FieldIndex(name) < 0)
                continue;
            // Tested before the general text case, because BILAN_MON has a text pointer too. The
            // number is what counts: a changed rec.BILAN_MON has no effect until FillMandDerived
            // has run, and a row whose month was empty is stored as "12".
            if (name == QLatin1String("BILAN_MON"))
                table.SetFieldValue(name, QString::number(rec.BilanMonth));
            else if (c.text)
                table.SetFieldValue(name, (rec.*c.text).left(c.width));
            else if (c.integer)
                table.SetFieldValue(name, rec.*c.integer);
            else if (c.real)
                table.SetFieldValue(name, rec.*c.real);
            else if (c.logical)
                table.SetFieldValue(name, rec.*c.logical);
        }
        table.Post();
    } catch (...) {
        // Drops the half-filled edit so that the row keeps its old values, then passes the error
        // on unchanged.
        table.Cancel();
        throw;
    }
    return true;
}
