/*
 * Turns the one-character codes of accounts and bookings into names, letters and form codes
 * through fixed tables and switches, keeping no state. Account kinds index a table, so a value out
 * of range raises an error; the tax kind and VAT lookups instead answer an unknown code with an
 * empty string, which the caller has to handle.
 */
#include "core/model/CodeSets.h"

#include "platform/base/AppException.h"

namespace {

// Indexed by the kind itself, so the order must stay in step with KontoArtLetters: kind 3 is the
// fourth name here and the letter 'I' there.
const char* const kKontoArtNames[kKontoArtCount] = {
    "Einnahmen KEIN UMSATZ",       "Einnahmen - UMSATZ",        "Ausgaben",
    "Anlagegüter - Investitionen", "NUR Vorsteuer (Lieferant)", "Privat- bzw. Verrechnung",
    "NUR Umsatzsteuer (Kunden)",   "Eigenverbrauch [KZ-001]",
};

// Intra-Community services count in the return from this fiscal year on.
constexpr int kFirstYearOfServicesCode = 2011;

} // namespace

QString GetKontoArtName(int kind) {
    if (kind < 0 || kind >= kKontoArtCount)
        RaiseError("Ungültige Kontoart");
    return QString::fromUtf8(kKontoArtNames[kind]);
}

QString GetKontoArtText(int kind) {
    return QString("%1 %2").arg(kind).arg(GetKontoArtName(kind));
}

// The letter can't be turned back into a kind, as 0, 1 and 7 share 'E'.
QChar GetKurzKontoArt(QChar kindDigit) {
    if (kindDigit < '0' || kindDigit > '7')
        RaiseError("Ungültige Kurz-Kontoart");
    return KontoArtLetters[kindDigit.unicode() - '0'];
}

QString GetUStSchlName(QChar letter) {
    switch (letter.unicode()) {
    case 'V':
        return "Vorsteuer";
    case 'W':
        return "Innergem. Erwerb [065]";
    case 'X':
        return "USt.Reverse Charge";
    case 'Y':
        return "Bauleistungen [082]";
    case 'Z':
        return "Umsatz Schrott [089]";
    case 'E':
        return "Einfuhrumsatzst.";
    case 'G':
        return "EinfuhrUSt. [083]";
    default:
        return {};
    }
}

bool IsRateVatCode(QChar code) {
    return (code >= '1' && code <= '7') || code == 'M';
}

QString FormCodeOfVatCode(QChar code, int fiscalYear) {
    switch (code.unicode()) {
    case '0':
        return "011";
    case '8':
    case 'G':
        return "015";
    case '9':
        return "017";
    case 'B':
        return "048";
    case 'F':
        return "020";
    case 'S':
        return "021";
    case 'L':
        return fiscalYear >= kFirstYearOfServicesCode ? "021" : QString();
    default:
        return {};
    }
}
