/*
 * Keeps the VAT and beverage-tax codes with their rates in a small table of fixed rows.
 * CreateUStCodeTable fills it once from the rates of the year's context, SaveUStCodes writes
 * changed rates into the existing rows, and ReadUStCodes lists the VAT codes, falling back to the
 * context when there is no table. NUM tells the two kinds apart (1 for VAT, 2 for beverage tax),
 * because both use the same digits in WAHL. The description in ZBE is derived from row number and
 * rate by UStCodeText, so it must be rewritten whenever PROZ changes.
 */
#include "vat/UstCodes.h"

#include "core/model/ClientYearTables.h"
#include "core/model/TextUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/db/Table.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFileInfo>
#include <algorithm>

const char* const kCreateUStCodes =
    "CREATE TABLE \"%s\"(REC_NO      numeric( 3,0), NUM         numeric( 1,0), PROZ        numeric( 5,2), "
    "WAHL        char( 1), ZSZ         char( 1), ZBE         char(30), ZNE         numeric(12,2), ZST       "
    "  numeric(12,2), ZST1        numeric(12,2), ZTXT        char(20), ZEDIT       logical)";

namespace {

constexpr int kFirstGetraRow = 11; // rows 11 to 17 are the beverage-tax codes "0".."6"

// Description templates by REC_NO; "%6s" receives the rate text.
const std::array<const char*, kUStCodeRows> kTemplates = {
    "  Code '0'  Umsatz  :  0,00%", "  Code '1'  Umsatz  : %6s",    "  Code '2'  Umsatz  : %6s",
    "  Code '3'  Umsatz  : %6s",    "  Code '4'  Umsatz  : %6s",    "  Code '5'  Umsatz  : %6s",
    "  Code '6'  Umsatz  : %6s",    "  Code '7'  Umsatz  : %6s",    "  Code '8'  Umsatz  : %6s",
    "  Code '9' Export EU mit UID", "  Keine Berechnung  :  0,00%", "  Küche             : %6s",
    "  Alk.freie Getränke: %6s",    "  Warmgetränke      : %6s",    "  Frühstücksgetränke: %6s",
    "  Alkohol. Getränke : %6s",    "  Speiseeis         : %6s"};

bool Exists(const QString& file) {
    return QFileInfo(sys::FindPathNoCase(file)).isFile();
}

// Blanks around the digit are ignored. An empty text, a letter or more than one character gives
// -1, so "3 " is 3 but "12" is -1.
int CodeDigit(const QString& wahl) {
    const QString t = wahl.trimmed();
    if (t.size() != 1 || !t[0].isDigit())
        return -1;
    return t[0].digitValue();
}

// Both limits are allowed values. A NaN fails the comparisons and is refused too.
bool RateAllowed(double rate) {
    return rate >= 0 && rate <= kMaxUStCodeRate;
}

void RequireRate(const QString& what, double rate) {
    if (!RateAllowed(rate))
        RaiseError(ErrorKind::InvalidInput,
                   txt::Format("%s: %2.2f%%\r\nGrößtmöglicher Wert = %2.2f", {what, rate, kMaxUStCodeRate}));
}

} // namespace

// Row numbers count from 1 and the templates from 0; a row outside the table gives an empty text
// instead of a read past the array. Templates without the placeholder, such as row 10, ignore the
// rate.
QString UStCodeText(int recNo, double rate) {
    if (recNo < 1 || recNo > kUStCodeRows)
        return {};
    // Exactly six characters keep the texts aligned: a rate of 5 formats to five characters and
    // gets a leading blank, 20 fills all six.
    const QString rateText = txt::Format("%2.2f%%", {rate}).rightJustified(6, u' ').left(6);
    return QString::fromUtf8(kTemplates[size_t(recNo - 1)]).replace(QStringLiteral("%6s"), rateText);
}

// Slot 0 of both arrays is not filled here; CreateUStCodeTable puts 0 for code "0" without reading
// it.
TUStCodeRates RatesOfContext(const TY& ty) {
    TUStCodeRates rates;
    for (int c = 1; c <= 9; ++c)
        rates.ust[size_t(c)] = ty.GetUStRate(QString::number(c));
    for (int c = 1; c <= 6; ++c)
        rates.getra[size_t(c)] = ty.GetGetraRate(QString::number(c), QStringLiteral("1"));
    return rates;
}

bool CreateUStCodeTable(const QString& file, const TY& ty) {
    // An existing table is left untouched, so rates saved by the user are not replaced by those of
    // the context.
    if (Exists(file))
        return true;
    try {
        if (!CreateTableFmt(file, QString::fromLatin1(kCreateUStCodes), false))
            return false;
    } catch (const AppException&) {
        return false; // a folder that takes no new file: the editor offers only to cancel
    }
    // From here on errors are no longer caught: a failure while filling the rows reaches the
    // caller as an exception, not as false.
    const TUStCodeRates rates = RatesOfContext(ty);
    db::Table table(file);
    table.Open();
    for (int i = 1; i <= kUStCodeRows; ++i) {
        const bool vat = i < kFirstGetraRow;
        // Row 3 is VAT code 2 (3 - 1), row 12 is beverage code 1 (12 - 11).
        const int code = vat ? i - 1 : i - kFirstGetraRow;
        // Code "0" of either kind never carries a rate.
        const double rate = code == 0 ? 0.0 : vat ? rates.ust[size_t(code)] : rates.getra[size_t(code)];
        table.Append();
        table.SetFieldValue(QStringLiteral("REC_NO"), i);
        table.SetFieldValue(QStringLiteral("NUM"), vat ? 1 : 2);
        table.SetFieldValue(QStringLiteral("PROZ"), rate);
        table.SetFieldValue(QStringLiteral("WAHL"), QString::number(code));
        table.SetFieldValue(QStringLiteral("ZSZ"), vat ? QStringLiteral("U") : QStringLiteral(" "));
        table.SetFieldValue(QStringLiteral("ZBE"), UStCodeText(i, rate));
        table.SetFieldValue(QStringLiteral("ZNE"), 0);
        table.SetFieldValue(QStringLiteral("ZST"), 0);
        table.SetFieldValue(QStringLiteral("ZST1"), 0);
        // Code "0" of both kinds is marked as not editable, matching its fixed rate.
        table.SetFieldValue(QStringLiteral("ZEDIT"), code != 0);
        table.Post();
    }
    table.Close();
    return Exists(file);
}

// The rates are all checked before the table is opened, so a refused one leaves every row as it
// was. VAT codes 8 and 9 are neither checked nor written and keep their stored rates.
bool SaveUStCodes(const QString& file, const TUStCodeRates& rates) {
    for (int c = 1; c <= 7; ++c)
        RequireRate(QStringLiteral("USt-Code %1").arg(c), rates.ust[size_t(c)]);
    // The name for the message is the template's part before the colon. Code 1 takes index 11 + 1
    // - 1 = 11, which is row 12, and gives "Küche".
    for (int c = 1; c <= 6; ++c)
        RequireRate(
            QString::fromUtf8(kTemplates[size_t(kFirstGetraRow + c - 1)]).section(u':', 0, 0).trimmed(),
            rates.getra[size_t(c)]);
    if (!Exists(file))
        return false;
    db::Table table(file);
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        const qint64 num = table.AsInteger(QStringLiteral("NUM"));
        const int code = CodeDigit(table.AsString(QStringLiteral("WAHL")));
        if (num == 1 && code >= 1 && code <= 7)
            table.SetFieldValue(QStringLiteral("PROZ"), rates.ust[size_t(code)]);
        else if (num == 2 && code >= 1 && code <= 6)
            table.SetFieldValue(QStringLiteral("PROZ"), rates.getra[size_t(code)]);
        // Must follow the assignments to PROZ, as the text is built from the row's rate. Rows
        // whose rate is not set above get their text rebuilt from the stored one.
        table.SetFieldValue(QStringLiteral("ZBE"), UStCodeText(int(table.AsInteger(QStringLiteral("REC_NO"))),
                                                               table.AsFloat(QStringLiteral("PROZ"))));
        table.Post();
    }
    return true;
}

std::vector<TUStCode> ReadUStCodes(const QString& dataFolder, const TY& ty) {
    std::vector<TUStCode> codes;
    const QString file = IncludeSlash(dataFolder) + QLatin1String(kUStCodeFileName);
    // Without a table the ten VAT codes come from the context and no file is created. Code c
    // stands in row c + 1, hence the shifted row number for the text.
    if (!Exists(file)) {
        for (int c = 0; c <= 9; ++c) {
            const double rate = c == 0 ? 0.0 : ty.GetUStRate(QString::number(c));
            codes.push_back({QChar(u'0' + c), rate, UStCodeText(c + 1, rate).trimmed()});
        }
        return codes;
    }
    db::Table table(file);
    table.Open(db::OpenMode::Shared, true);
    for (table.First(); !table.Eof(); table.Next()) {
        const int code = CodeDigit(table.AsString(QStringLiteral("WAHL")));
        // Skips the beverage rows, whose digits would otherwise appear as second entries for VAT
        // codes, and rows without a usable digit.
        if (table.AsInteger(QStringLiteral("NUM")) != 1 || code < 0)
            continue;
        codes.push_back({QChar(u'0' + code), table.AsFloat(QStringLiteral("PROZ")),
                         table.AsString(QStringLiteral("ZBE")).trimmed()});
    }
    // Callers get the codes in ascending order whatever the order of the rows; rows with the same
    // code keep their table order.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const TUStCode& a, const TUStCode& b) { return a.code < b.code; });
    return codes;
}
