/*
 * Holds the VAT and beverage-tax rates with their texts, sums a year's bookings by SQL and writes
 * the results back as stored balances. The sums exist twice: static methods work on named files,
 * and members of the same name find the files of the current client and pass them on. Client and
 * year come from the attached year source if there is one, otherwise from the data module and
 * ActYear. The single instance is made by CreateYContext, which has to run before YContext();
 * rates start with built-in values, which the code table then overrides entry by entry.
 */
#include "core/model/YContext.h"

#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/FileUtils.h"
#include "core/model/ListFiles.h"
#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/Connection.h"
#include "platform/db/DbfFile.h"
#include "platform/db/Query.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// The index is the digit of the code: "1" stands for 10 percent, "2" for 20, "3" for 12 and "6"
// for 13, until the code table gives another rate.
constexpr std::array<double, 10> kBuiltInUStRates = {0, 10, 20, 12, 0, 0, 13, 0, 0, 0};
constexpr std::array<double, 7> kBuiltInGetraRates = {0, 0, 5, 5, 0, 10, 10};

// The static inside the function is built at the first call, so callers need no set-up order
// between source files. It is the sole owner of the context.
std::unique_ptr<TY>& Instance() {
    static std::unique_ptr<TY> instance;
    return instance;
}

// An empty code becomes the null character, which matches no case below, so the lookups end in
// their "unknown code" result instead of reading past the string.
QChar CodeChar(const QString& code) {
    return code.isEmpty() ? QChar() : code.at(0);
}

// Codes whose text shows a percentage. "8" and "9" also have a slot in UStRates but are described
// in words; the callers that have words for "0" exclude it themselves.
bool IsRateCode(QChar c) {
    return (c >= u'0' && c <= u'7') || c == u'M';
}

bool FileExists(const QString& file) {
    return QFileInfo::exists(sys::FindPathNoCase(file));
}

// Keeps the trailing slash: "D:\Daten\101\X.DBF" gives "D:/Daten/101/". A bare file name gives an
// empty string, because lastIndexOf returns -1 and nothing is left of position 0.
QString FolderOf(const QString& file) {
    QString p = file;
    p.replace('\\', '/');
    return p.left(p.lastIndexOf('/') + 1);
}

// The connection is opened on the folder of the file, while the statements run on it still name
// their tables by the path passed in.
std::unique_ptr<db::Connection> ConnectionFor(const QString& file) {
    return CreateAdsConnection(FolderOf(file));
}

// Takes an open connection so that UpdateBelegSaldo can sum and write on the same one. With
// receipts of 100 and payments of 30 it returns 70.
Money SumBeleg(db::Connection& conn, const QString& buchFile, const QString& bba, int& count, Money& receipts,
               Money& payments) {
    db::Query q(conn, QStringLiteral("SELECT SUM(u.bbr_h1) AS ein, SUM(u.bbr_h2) AS aus,  COUNT(*) AS Recs "
                                     "FROM \"%1\" u WHERE (u.bba = %2)")
                          .arg(buchFile, SqlQuote(bba)));
    q.Open();
    // Reset before the empty check, so the caller's variables hold zeros and no old figures when
    // there is no result row.
    count = 0;
    receipts = payments = Money();
    if (q.IsEmpty())
        return Money();
    count = int(q.AsInteger(QStringLiteral("RECS")));
    receipts = q.AsMoney(QStringLiteral("EIN"));
    payments = q.AsMoney(QStringLiteral("AUS"));
    return receipts - payments;
}

// Expects the account number in kto.KNR and refills everything else. PROZ is cleared too, so a
// caller that needs the rate has to set it after this call.
void SumKonto(db::Connection& conn, const QString& buchFile, TKto& kto) {
    // Saved first, because the next assignment wipes the whole record including the key the query
    // needs.
    const QString knr = kto.KNR;
    kto = TKto();
    kto.KNR = knr;
    db::Query q(conn, QStringLiteral(
                          "SELECT SUM(u.bbr) AS bbr, SUM(u.bne) AS bne, SUM(u.bst) AS bst, SUM(u.bst_1) AS "
                          "bst_1, SUM(u.bbr_h1) AS bbr_h1, SUM(u.bbr_h2) AS bbr_h2, SUM(u.bbr_spl) AS "
                          "bbr_spl, COUNT(*) AS recs FROM \"%1\" u WHERE (u.knr = %2)")
                          .arg(buchFile, SqlQuote(knr)));
    q.Open();
    if (q.IsEmpty())
        return;
    kto.BBR = q.AsMoney(QStringLiteral("BBR"));
    kto.BNE = q.AsMoney(QStringLiteral("BNE"));
    kto.BST = q.AsMoney(QStringLiteral("BST"));
    kto.BST_1 = q.AsMoney(QStringLiteral("BST_1"));
    kto.BBR_H1 = q.AsMoney(QStringLiteral("BBR_H1"));
    kto.BBR_H2 = q.AsMoney(QStringLiteral("BBR_H2"));
    kto.BBR_SPL = q.AsMoney(QStringLiteral("BBR_SPL"));
    kto.RECS = int(q.AsInteger(QStringLiteral("RECS")));
}

// Stores four of the summed figures: BBR, BNE, BST and the number of bookings. It is an UPDATE, so
// an account without a row in the table is not added.
void WriteKonto(db::Connection& conn, const QString& kontoFile, const TKto& kto) {
    const QString set = txt::Format(QStringLiteral("kbr = %f, kne = %f, kst = %f, SREC = %d"),
                                    {kto.BBR.ToVariant(), kto.BNE.ToVariant(), kto.BST.ToVariant(), kto.RECS},
                                    txt::SqlSettings());
    conn.Execute(
        QStringLiteral("UPDATE \"%1\" SET %2 WHERE (knr = %3)").arg(kontoFile, set, SqlQuote(kto.KNR)));
}

} // namespace

// --- creation -----------------------------------------------------------------------------------------

TY::TY() {
    // Makes the rates usable from construction on, even if ContextCreate stops with an exception
    // before it reaches them.
    SetBuiltInRates();
}

void TY::ContextCreate() {
    if (FileExists(PathRec.HelpFile)) {
        HelpSystem = sys::FindPathNoCase(PathRec.HelpFile);
    } else {
        // A missing help file is no reason to stop: HelpSystem stays empty and the creation goes
        // on with the rates.
        ui::ShowWarningBox(txt::Format(QStringLiteral("Hilfedatei '%s' nicht gefunden"), {PathRec.HelpFile}));
    }
    // Has to come before LoadUStCodes, which replaces just those entries the table contains; the
    // other way round the built-in rates would overwrite the loaded ones.
    SetBuiltInRates();
    LoadUStCodes();
}

// Also runs when CreateYContext replaces an instance, so the shared lists are emptied then as
// well, not just at program end.
TY::~TY() {
    ListLeft().clear();
    ListRight().clear();
    // Never a mask relative to the working folder.
    if (!PathRec.ProgDir.isEmpty())
        DeleteFiles(PathRec.ProgDir + QStringLiteral("_QSQL*.DBF"));
}

int TY::FiscalYear() const {
    // With a year source attached its 0 for "no year selected" is passed on; ActYear does not step
    // in for it. SelectedFile relies on this to raise its error.
    return HasYearSource() ? yearSource_.year() : ActYear;
}

// --- rates and texts -------------------------------------------------------------------------------------

void TY::SetBuiltInRates() {
    MaxRate = 20;
    UStRates = kBuiltInUStRates;
    GetraRates = kBuiltInGetraRates;
}

// Moves the maximum upwards only: from 20, a rate of 13 changes nothing and a rate of 25 makes it
// 25.
void TY::RaiseMaxRate(double rate) {
    if (rate > MaxRate)
        MaxRate = rate;
}

// UStRates and GetraRates are not reset here, so on a reload a code that is absent from the table
// keeps the rate it had before.
void TY::LoadUStCodes() {
    // Starts again from the built-in maximum, even if no table is found, so that a higher rate
    // from an earlier load does not linger.
    MaxRate = 20;
    if (!DmAZUExists() || DmAZU().PathDat.isEmpty())
        return;
    const QString file = DmAZU().PathDat + QStringLiteral("AZUSTZ.DBF");
    if (!FileExists(file))
        return;
    db::Table table(file);
    table.Open(db::OpenMode::Shared, true);
    for (table.First(); !table.Eof(); table.Next()) {
        // NUM selects the kind of row: 1 is a VAT code, 2 a beverage-tax category. Rows with other
        // numbers are passed over.
        const qint64 num = table.AsInteger(QStringLiteral("NUM"));
        const QChar code = CodeChar(table.AsString(QStringLiteral("WAHL")));
        const double rate = table.AsFloat(QStringLiteral("PROZ"));
        if (num == 1) {
            // The range check guards the array index. A row whose code is no digit has no slot,
            // but its rate still counts towards MaxRate below.
            if (code >= u'0' && code <= u'9')
                UStRates[size_t(code.unicode() - u'0')] = rate;
            RaiseMaxRate(rate);
        } else if (num == 2) {
            // Slot 0 stays unused, so a category "0" in the table is ignored, as is anything above
            // "6".
            if (code >= u'1' && code <= u'6')
                GetraRates[size_t(code.unicode() - u'0')] = rate;
        }
    }
}

// Tells "taxed at 0" from "no rate": "B", "F" and "S" give 0, while "G", "L", "N", an empty code
// and unknown ones give -1. Callers must check for -1 before calculating with the result.
double TY::GetUStRate(const QString& code) const {
    const QChar c = CodeChar(code);
    if (c >= u'0' && c <= u'9')
        return UStRates[size_t(c.unicode() - u'0')];
    if (c == u'B' || c == u'F' || c == u'S')
        return 0;
    // This rate is fixed in the code; it has no slot in UStRates, so a table row for "M" cannot
    // change it.
    if (c == u'M')
        return 4.9;
    return -1;
}

// Gives a rate only if kind is exactly "1" and the category is "1" to "6"; every other combination
// returns -1, category "0" included.
double TY::GetGetraRate(const QString& code, const QString& kind) const {
    const QChar c = CodeChar(code);
    if (kind == QLatin1String("1") && c >= u'1' && c <= u'6')
        return GetraRates[size_t(c.unicode() - u'0')];
    return -1;
}

// Codes with a percentage are formatted from the current rates, so a changed code table shows up
// here at once; the rest have fixed texts. An unknown code gives an empty string.
QString TY::GetUStCodeText(const QString& code) const {
    const QChar c = CodeChar(code);
    // "0" is left out so that it reaches its own wording in the switch instead of showing as a
    // rate of zero.
    if (IsRateCode(c) && c != u'0')
        return txt::Format(QStringLiteral("%s = %2.2f%%"), {QString(c), GetUStRate(code)});
    switch (c.unicode()) {
    case u'0':
        return QStringLiteral("0 = steuerfreie Umsätze § 6 [KZ-011]");
    case u'8':
        return QStringLiteral("8 = Seeschiff-,Luftfahrt [KZ-015]");
    case u'9':
        return QStringLiteral("9 = Innergem.Lief. [KZ-017]");
    case u'B':
        return QStringLiteral("B = Bauleistungen  [KZ-048]");
    case u'F':
        return QStringLiteral("F = unecht befreit [KZ-020]");
    case u'G':
        return QStringLiteral("G = echt befreit (Masken) [KZ-015]");
    case u'L':
        // The text depends on the year: 2011 and later name the KZ, 2010 and earlier do not. A
        // year of 0, when none is selected, also takes the second text.
        return FiscalYear() > 2010 ? QStringLiteral("L = Innergem.Leist. [KZ-021]")
                                   : QStringLiteral("L = Innergem.Leist. [nicht in UVA]");
    case u'N':
        return QStringLiteral("N = nicht steuerbar [nicht in UVA]");
    case u'S':
        return QStringLiteral("S = Umsätze Schrott [KZ-021]");
    default:
        return {};
    }
}

// The wording without KZ numbers. Unlike GetUStCodeText it answers an unknown or empty code with
// "KEINE USt", so the result is not empty.
QString TY::GetUStCodeShort(const QString& code) const {
    const QChar c = CodeChar(code);
    if (IsRateCode(c) && c != u'0')
        return txt::Format(QStringLiteral("%s = %2.2f%%"), {QString(c), GetUStRate(code)});
    switch (c.unicode()) {
    case u'0':
        return QStringLiteral("USt-frei § 6");
    case u'8':
        return QStringLiteral("Seeschiff-,Luftfahrt");
    case u'9':
        return QStringLiteral("Innergem.Lief.");
    case u'B':
        return QStringLiteral("Bauleistungen");
    case u'F':
        return QStringLiteral("unecht befreit");
    case u'G':
        return QStringLiteral("echt befreit");
    case u'L':
        return QStringLiteral("Innergem.Leist.");
    case u'N':
        return QStringLiteral("nicht steuerbar");
    case u'S':
        return QStringLiteral("Umsätze Schrott");
    default:
        return QStringLiteral("KEINE USt");
    }
}

// Rate codes appear here as "Umsatz" with the percentage and without the code character; other
// codes get their long wording, and unknown ones "KEINE USt".
QString TY::GetUStCodeLong(const QString& code) const {
    const QChar c = CodeChar(code);
    if (IsRateCode(c) && c != u'0')
        return txt::Format(QStringLiteral("Umsatz %2.2f%%"), {GetUStRate(code)});
    switch (c.unicode()) {
    case u'0':
        return QStringLiteral("Ausfuhrlieferung [KZ-011]");
    case u'8':
        return QStringLiteral("Seeschiff-,Luftfahrt [KZ-015]");
    case u'9':
        return QStringLiteral("Innergem.Lieferung  [KZ-017]");
    case u'B':
        return QStringLiteral("Bauleistungen § 19 Abs 1 [KZ-048]");
    case u'F':
        return QStringLiteral("unecht befreit § 6 [KZ-020]");
    case u'G':
        return QStringLiteral("echt befreit § 28 Abs.53 [KZ-015]");
    case u'L':
        return QStringLiteral("Innergem.Leistung  [nicht in UVA]");
    case u'N':
        return QStringLiteral("nicht steuerbar [nicht in UVA]");
    case u'S':
        return QStringLiteral("Umsätze Schrott § 19 Abs 1d [KZ-021]");
    default:
        return QStringLiteral("KEINE USt");
    }
}

// Here "0" does count as a rate and is shown with its percentage. Codes described in words, such
// as "8" or "B", give an empty string.
QString TY::GetUStRateText(const QString& code) const {
    const QChar c = CodeChar(code);
    if (!IsRateCode(c))
        return {};
    return txt::Format(QStringLiteral("%s = %2.2f%%"), {QString(c), GetUStRate(code)});
}

// Same text as GetUStRateText, but with "KEINE USt" where that one would return nothing, for
// places that must show something.
QString TY::GetUStRateTextDef(const QString& code) const {
    const QChar c = CodeChar(code);
    if (!IsRateCode(c))
        return QStringLiteral("KEINE USt");
    return GetUStRateText(code);
}

QString TY::GetGetraText(const QString& code) const {
    // The position is the category digit. Position 0 is a null pointer and must not be formatted;
    // category "0" is therefore handled by its own branch below.
    static const char* const kTexts[] = {nullptr,
                                         "Küche %2.2f",
                                         "Alk.freie Getränke %2.2f",
                                         "Warmgetränke %2.2f",
                                         "Frühstücksgetränke %2.2f",
                                         "Alkohol. Getränke %2.2f",
                                         "Speiseeis %2.2f"};
    // Skips leading blanks, which CodeChar in the VAT methods does not do.
    const QChar c = FirstNonBlank(code);
    QString text;
    if (c == u'0')
        text = QStringLiteral("keine Berechnung");
    else if (c >= u'1' && c <= u'6')
        text = txt::Format(QString::fromUtf8(kTexts[c.unicode() - u'0']),
                           {GetraRates[size_t(c.unicode() - u'0')]});
    if (text.isEmpty())
        return {};
    // The code is put in front as it was passed in, including any leading blanks.
    return code + u' ' + text;
}

// --- sums on named tables -------------------------------------------------------------------------------

Money TY::SumBelegBuchungen(const QString& buchFile, const QString& bba, int& count, Money& receipts,
                            Money& payments) {
    auto conn = ConnectionFor(buchFile);
    return SumBeleg(*conn, buchFile, bba, count, receipts, payments);
}

// Recalculates the balance from the opening amount and all bookings of the type instead of adding
// a difference, so repeating the call gives the same result. An opening amount of 500 with
// receipts of 100 and payments of 30 is stored as 570.
void TY::UpdateBelegSaldo(const QString& belegFile, const QString& buchFile, const QString& bba) {
    const QString cond = QStringLiteral("(bba = %1)").arg(SqlQuote(bba));
    auto conn = ConnectionFor(belegFile);
    int count = 0;
    Money receipts, payments;
    const Money net = SumBeleg(*conn, buchFile, bba, count, receipts, payments);
    db::Query opening(
        *conn, QStringLiteral("SELECT SUM(ASA_A) AS sum1 FROM \"%1\" %2").arg(belegFile, MakeWhere(cond)));
    opening.Open();
    const Money asaA = opening.IsEmpty() ? Money() : opening.AsMoney(QStringLiteral("SUM1"));
    // The query has delivered its value and is closed before the UPDATE goes to the same table on
    // the same connection.
    opening.Close();
    const Money balance = asaA + net;
    const QString set =
        txt::Format(QStringLiteral("abr = %f, srec = %d"), {balance.ToVariant(), count}, txt::SqlSettings());
    conn->Execute(QStringLiteral("UPDATE \"%1\" SET %2 %3").arg(belegFile, set, MakeWhere(cond)));
}

// The caller sets kto.KNR beforehand; the record comes back with the sums of that account and is
// not written to the accounts table.
void TY::SumKontoBuchungen(const QString& buchFile, TKto& kto) {
    ui::WaitCursor wait;
    auto conn = ConnectionFor(buchFile);
    SumKonto(*conn, buchFile, kto);
}

void TY::WriteKontoSaldo(const QString& kontoFile, const TKto& kto) {
    auto conn = ConnectionFor(kontoFile);
    WriteKonto(*conn, kontoFile, kto);
}

// Uses the two helpers directly rather than the public methods, so that summing and writing share
// one connection.
void TY::UpdateKontoSaldo(const QString& kontoFile, const QString& buchFile, const QString& knr) {
    ui::WaitCursor wait;
    auto conn = ConnectionFor(kontoFile);
    TKto kto;
    kto.KNR = knr;
    SumKonto(*conn, buchFile, kto);
    WriteKonto(*conn, kontoFile, kto);
}

// Adds up BST of the bookings with BART 'I', leaving out BSZ 'W' and 'X'. Both months are
// included: 1 and 3 cover January to March. The year is not tested, so the file must be the one of
// the wanted year.
Money TY::SumInvestVSt(const QString& buchFile, int firstMonth, int lastMonth) {
    auto conn = ConnectionFor(buchFile);
    db::Query q(*conn,
                txt::Format(QStringLiteral("SELECT SUM(u.bst) AS invvst FROM \"%s\" u WHERE (u.bart = 'I') "
                                           "AND (u.bsz <> 'W') AND (u.bsz <> 'X') AND EXTRACT(MONTH FROM "
                                           "u.bda) BETWEEN %d AND %d;"),
                            {buchFile, firstMonth, lastMonth}));
    q.Open();
    return q.IsEmpty() ? Money() : q.AsMoney(QStringLiteral("INVVST"));
}

// Inserts a row on each call without looking for an earlier one. Its BART is 'A', so it does not
// enter the next SumInvestVSt. The amount goes into BBR, while BBR_H1 and BBR_H2 stay 0: the
// receipts and payments of type "AA" do not change, only its count does. Stored balances are not
// updated here.
void TY::AddInvestVStBuchung(const QString& buchFile, int year, int firstMonth, int lastMonth) {
    const Money amount = SumInvestVSt(buchFile, firstMonth, lastMonth);
    // Without input tax in the range no booking is made, so no row with an amount of zero appears.
    if (amount.IsZero())
        return;
    const QDate first(year, lastMonth, 1);
    // The booking is dated on the last day of the range, leap years included: 2024 with last month
    // 2 gives 29.02.2024. lastMonth has to be 1 to 12 for a valid date.
    const QDate last(year, lastMonth, first.daysInMonth());
    // The quotes are added here, which is why the date has a bare %s in the VALUES list below.
    const QString date = QStringLiteral("'%1'").arg(last.toString(QStringLiteral("dd.MM.yyyy")));
    const QString amountText = txt::Format(QStringLiteral("%.2f"), {amount.ToVariant()}, txt::SqlSettings());
    SqlInsertFile(
        buchFile,
        txt::Format(QStringLiteral("(JAHR   , KNR    , BBA    , BZZ    , BBN    , BDA    , BMO    , BTE    "
                                   ", BTE_2  , BBR    , BST    , BST_1  , BNE    , BBR_H1 , BBR_H2 , "
                                   "BBR_SPL, BSA    , KMS    , PROZ   , BSZ    , BMZ    , BEA    , BART   "
                                   ", BFWC   , BMM    , UID    , REC    , REC_NO , BM1    , BM2    , BM3) "
                                   "VALUES ('%d','9997','AA','-','9999',%s,'%d','AA-Buchung','',%s,0.00,"
                                   "0.00,0.00,0.00,0.00,0.00,0.00,'0',0.00,'','','5','A','','','',0,0,0,"
                                   "0,0)"),
                    {year, date, lastMonth, amountText}, txt::SqlSettings()));
}

// --- sums of the selected year ---------------------------------------------------------------------------

QString TY::ClientNumber() const {
    // An attached year source takes precedence even if it returns an empty number; the data module
    // is not asked as a second choice.
    if (HasYearSource())
        return yearSource_.fnr();
    return DmAZUExists() ? DmAZU().FNr : QString();
}

// Raises an error instead of returning an empty path, so the methods built on it do not go on with
// a file name relative to the working folder.
QString TY::ClientFolder() const {
    const QString fnr = ClientNumber();
    if (HasYearSource()) {
        const QString path = yearSource_.pathMand();
        if (!IsValidFNr(fnr) || path.isEmpty())
            RaiseError(QStringLiteral("Kein Mandant gewählt"));
        return path;
    }
    if (!IsValidFNr(fnr))
        RaiseError(QStringLiteral("Kein Mandant gewählt"));
    if (DmAZU().PathDat.isEmpty())
        RaiseError(QStringLiteral("Kein Datenverzeichnis vorhanden"));
    // The number is appended directly, so PathDat has to end with a separator.
    return DmAZU().PathDat + fnr + u'/';
}

QString TY::SelectedFile(QChar letter) const {
    // Fetched first for its checks as well: a missing client is reported before a missing year,
    // and this holds with a year source too, where the folder itself is not used.
    const QString folder = ClientFolder();
    if (FiscalYear() == 0)
        RaiseError(QStringLiteral("Kein Jahr gewählt"));
    if (HasYearSource())
        return yearSource_.yearFile(letter);
    return folder + BuildClientYearFileName(ClientNumber(), ActYear, letter);
}

// Letter R is the booking types table, which receives the balance, and U the bookings it is summed
// from.
void TY::UpdateBelegSaldo(const QString& bba) {
    UpdateBelegSaldo(SelectedFile(u'R'), SelectedFile(u'U'), bba);
}

Money TY::SumBelegBuchungen(const QString& bba, int& count, Money& receipts, Money& payments) {
    return SumBelegBuchungen(SelectedFile(u'U'), bba, count, receipts, payments);
}

// Letter O is the accounts table. Both files are resolved before any statement runs, so a missing
// client or year raises with nothing written.
void TY::UpdateKontoSaldo(const QString& knr) {
    UpdateKontoSaldo(SelectedFile(u'O'), SelectedFile(u'U'), knr);
}

void TY::SumKontoBuchungen(TKto& kto) {
    SumKontoBuchungen(SelectedFile(u'U'), kto);
}

void TY::WriteKontoSaldo(const TKto& kto) {
    WriteKontoSaldo(SelectedFile(u'O'), kto);
}

// The year is the argument and not the selected one, so this also works while no year is chosen.
// The client must still be valid, or ClientFolder raises.
Money TY::SumInvestVSt(int year, int firstMonth, int lastMonth) {
    return SumInvestVSt(ClientFolder() + GetBuchTableName(year), firstMonth, lastMonth);
}

void TY::AddInvestVStBuchung(int year, int firstMonth, int lastMonth) {
    AddInvestVStBuchung(ClientFolder() + GetBuchTableName(year), year, firstMonth, lastMonth);
}

// --- files and names -----------------------------------------------------------------------------------

bool TY::CreateNewClientYear(const QString& fnr, const QString& curr, int year) {
    // An invalid number raises an error, whereas a missing data folder or one that cannot be
    // created just returns false; callers have to handle both.
    if (!IsValidFNr(fnr))
        RaiseError(QStringLiteral("Ungültige Mandantennummer"));
    // The folder is built from fnr and not taken from ClientFolder, because the new client need
    // not be the current one.
    const QString dataFolder = DmAZUExists() ? DmAZU().PathDat : QString();
    if (dataFolder.isEmpty())
        return false;
    const QString folder = IncludeSlash(dataFolder) + fnr + u'/';
    const QString p = folder + BuildClientYearFileName(fnr, year, 'P');
    const QString o = folder + BuildClientYearFileName(fnr, year, 'O');
    const QString r = folder + BuildClientYearFileName(fnr, year, 'R');
    const QString u = folder + BuildClientYearFileName(fnr, year, 'U');
    if (!QDir().mkpath(folder))
        return false;
    // Default rows go only into tables made here, by one workstation when several make the year at once; a
    // table left from before keeps its rows as they are and gets its index rebuilt. A table found here may
    // also be one another workstation made a moment ago and is using: its index is rebuilt under the
    // table's change lock, as any writer rebuilds one, never by taking the table exclusively, so this
    // workstation goes on with it instead of being refused.
    QStringList existed;
    // Has to be noted before the creation step, since afterwards old and new tables can no longer
    // be told apart.
    for (const QString& file : {p, o, r, u})
        if (FileExists(file))
            existed << file;
    CreateMissingYearTables(folder, fnr, year, curr);
    for (const QString& file : std::as_const(existed))
        db::DbfFile::Open(file)->RebuildIndex();
    // Success is judged by the files on disk, so tables that existed before count just as those
    // made now.
    return FileExists(p) && FileExists(o) && FileExists(r) && FileExists(u);
}

QString TY::GetFilePrefix() const {
    return QStringLiteral("A") + ClientNumber();
}

QString TY::GetYearMask() const {
    return txt::Format(QStringLiteral("%s????.DBF"), {GetFilePrefix()});
}

QString TY::GetBelegTableName(int year) const {
    return BuildClientYearFileName(ClientNumber(), year, 'R');
}

QString TY::GetBuchTableName(int year) const {
    return BuildClientYearFileName(ClientNumber(), year, 'U');
}

bool TY::DeleteYearFiles(int year) {
    const QString name = BuildClientYearFileName(ClientNumber(), year, 'U');
    // The first seven characters hold client and year: "A101Y24U.DBF" becomes "A101Y24?.*", which
    // covers all table letters and extensions of 2024 but no other year.
    return DeleteFiles(ClientFolder() + name.left(7) + QStringLiteral("?.*"));
}

QString TY::GetStNrPadded() const {
    QString stnr = DmAZUExists() ? DmAZU().Mand.STNR : QString();
    // The slashes go before the padding, so they do not count towards the length: "12/345" becomes
    // "12345" and then "0012345".
    stnr.remove(u'/');
    return PadLeft(stnr, 7, u'0');
}

// Each name is the end of a registry key in ResetFormPositions. A name that differs from the one a
// form stores its position under would leave that form's values unreset.
const QStringList& FormPositionNames() {
    static const QStringList names = {"FmAswAZU",  "FmBeleg",  "FmBuch",  "FmDefault", "FmExpEXC",
                                      "FmExport",  "FmFilter", "FmGlied", "FmImport",  "FmKonto",
                                      "FmMainAZU", "FmManSt",  "FmRest",  "FmSafe",    "FUstSum"};
    return names;
}

void TY::ResetFormPositions() {
    for (const QString& form : FormPositionNames()) {
        const QString key = QStringLiteral("\\Software\\zarnWERK\\AZUw\\Form_") + form;
        // The values are set to 0 and not deleted, so the keys remain: four values for each of the
        // 15 forms.
        for (const char* value : {"XPos", "YPos", "XSize", "YSize"})
            WriteRegValue(RegCurrentUser, key, QString::fromLatin1(value), 0);
    }
}

// --- single instance ---------------------------------------------------------------------------------------

TY& CreateYContext() {
    // The old instance goes first, so its destructor clears the lists and temporary files before
    // the new one exists. References obtained earlier from YContext() are invalid from here on.
    Instance().reset();
    Instance() = std::make_unique<TY>();
    // Runs after the instance is stored, so code reached from this step can already use
    // YContext().
    Instance()->ContextCreate();
    return *Instance();
}

TY& YContext() {
    if (!Instance())
        RaiseError(QStringLiteral("Steuerkontext nicht angelegt"));
    return *Instance();
}

// Lets a caller ask first, where YContext() would raise an error.
bool YContextExists() {
    return Instance() != nullptr;
}

void FreeYContext() {
    // Without an instance this does nothing, so it may be called more than once.
    Instance().reset();
}

// --- list folder
// ---------------------------------------------------------------------------------------------

QString GetEinUebText(const QString& code, const QString& otherwise) {
    // The comparison is exact: a lower-case "e" or a code with a blank behind it gets the fallback
    // text.
    if (code == QLatin1String("E"))
        return QStringLiteral("Einnahmen/Ausgaben-Rechnung");
    if (code == QLatin1String("U"))
        return QStringLiteral("Überschuss-Rechnung");
    return otherwise;
}
