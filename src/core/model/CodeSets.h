#pragma once

#include <QChar>
#include <QString>

// The one-character codes of accounts and bookings and the rows reserved for the system.

// Account kinds 0 to 7 (KEA/BEA) and their letters by position (KART/BART).
constexpr int kKontoArtCount = 8;
inline const QString KontoArtLetters = QStringLiteral("EEAILPKE");

// VAT codes (KMS) in the order of the account editor; expense accounts offer only the second set.
inline const QString UStSchlCodes = QStringLiteral("0123456789LBSFGNM");
inline const QString UStSchlCodesExpense = QStringLiteral("01234567M");

// Tax kinds (KSZ/BSZ) in the order of the tax-kind box; 'U' is turnover and has no text.
inline const QString UStSchlLetters = QStringLiteral("VWEGXYZ");
constexpr QChar kTaxKindTurnover = u'U';

// Kind of input VAT (KVS/BM2).
constexpr int kVStNormal = 0;
constexpr int kVStCar = 1;
constexpr int kVStBuilding = 2;

// System accounts; user accounts have lower numbers.
constexpr int kKtoSplit = 9991;
constexpr int kKtoVStInvest = 9997;
constexpr int kKtoUStPaid = 9998;
constexpr int kKtoClearing = 9999;
inline const QString KtoSplitName = QStringLiteral("Splittbuchung");
inline const QString KtoVStInvestName = QStringLiteral("Bezahlte Vorsteuer Investition");
inline const QString KtoUStPaidName = QStringLiteral("Bezahlte Umsatzsteuer");
inline const QString KtoClearingName = QStringLiteral("Verrechnung Kassa/Bank");

// The system booking type and the condition that hides it in lists.
inline const QString BelegSystem = QStringLiteral("AA");
inline const QString BelegSystemName = QStringLiteral("Automatische Buchungen");
inline const QString BelegUserCondition = QStringLiteral("(bba <> 'AA')");

// System account groups (three characters, right-aligned) and the condition for the user's groups.
inline const QString GnrNone = QStringLiteral("  0");
inline const QString GnrIncome = QStringLiteral("  1");
inline const QString GnrExpense = QStringLiteral("  2");
inline const QString GnrNoneName = QStringLiteral("keine Gliederung möglich");
inline const QString GnrIncomeName = QStringLiteral("EINNAHMEN");
inline const QString GnrExpenseName = QStringLiteral("AUSGABEN");
inline const QString GnrUserCondition = QStringLiteral("(gnr > '  9')");

// Name of account kind 0 to 7; another kind throws AppException "Ungültige Kontoart".
QString GetKontoArtName(int kind);
// "<kind> <name>", the entries of the account editor's kind list.
QString GetKontoArtText(int kind);
// Letter of a kind character '0' to '7'; another character throws "Ungültige Kurz-Kontoart".
QChar GetKurzKontoArt(QChar kindDigit);
// Text of a tax kind letter V W X Y Z E G; empty for any other letter, 'U' included.
QString GetUStSchlName(QChar letter);

// VAT codes whose form code of the VAT return follows from their rate: '1' to '7' and 'M'.
bool IsRateVatCode(QChar code);
// The fixed form code ("KZ") of a VAT code in the given fiscal year: "011" for '0', "015" for '8' and 'G',
// "017" for '9', "048" for 'B', "020" for 'F', "021" for 'S' and for 'L' from 2011. Empty for a code that
// is not in the return ('N', 'L' before 2011, unknown codes) and for the rate codes.
QString FormCodeOfVatCode(QChar code, int fiscalYear);
