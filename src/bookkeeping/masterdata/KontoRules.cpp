/*
 * Checks and formats account numbers, derives an account's dependent fields from its kind digit,
 * and proposes groups and starting values for new accounts. The functions share no state:
 * ApplyKontoKind changes the record it is given, and the others return a value or raise. Keys and
 * codes are right-aligned text, so comparisons by number trim and parse them first.
 */
#include "bookkeeping/masterdata/KontoRules.h"

#include "core/model/CodeSets.h"
#include "core/model/CountTexts.h"
#include "platform/base/AppException.h"

namespace {

// A stored code right-aligned in `width` characters when it is a number; other text stays.
QString Aligned(const QString& value, int width) {
    // Non-numeric text, including an empty field, fails the parse and comes back unchanged, so a
    // cleared code stays empty instead of turning into a padded zero.
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    return ok ? QStringLiteral("%1").arg(n, width) : value;
}

// toInt answers 0 for text that is no number, so such a group counts as zero too.
bool EmptyOrZero(const QString& gnr) {
    return gnr.trimmed().isEmpty() || gnr.trimmed().toInt() == 0;
}

void DefaultTo(QString& field, const QString& value) {
    if (field.trimmed().isEmpty())
        field = value;
}

} // namespace

QString KontoKey(const QString& typed) {
    bool ok = false;
    const int number = typed.trimmed().toInt(&ok);
    if (!ok || number < kKontoMin || number > kKontoMax)
        RaiseError(QStringLiteral("Ungültige Zahl (Zahl zwischen %1 und %2)").arg(kKontoMin).arg(kKontoMax));
    return QStringLiteral("%1").arg(number, 4);
}

QString KontoTakenText(const QString& key) {
    return QStringLiteral("Die Kontonummer '%1' wurde bereits vergeben").arg(key);
}

// Blank or non-numeric text parses as 0 and therefore counts as a user account.
bool IsSystemKonto(const QString& knr) {
    return knr.trimmed().toInt() >= kKtoSplit;
}

void ApplyKontoKind(TKontoKind& k) {
    const QString kea = k.KEA.trimmed();
    // The range check also protects the later lookup in KontoArtLetters, which the digit indexes
    // directly.
    if (kea.isEmpty() || kea[0] < u'0' || kea[0] > u'7')
        return;
    const int kind = kea[0].digitValue();
    const int knr = k.KNR.trimmed().toInt();
    const bool systemAccount = knr == kKtoSplit || knr == kKtoVStInvest || knr == kKtoUStPaid;
    const QString zeroForm = QStringLiteral("   0");
    const auto inputTax = [&k] {
        // Only a blank or "U" is turned into "V"; another tax kind already chosen, such as "N",
        // survives.
        if (k.KSZ.trimmed().isEmpty() || k.KSZ == QLatin1String("U"))
            k.KSZ = QStringLiteral("V");
    };
    switch (kind) {
    case 0:
        if (EmptyOrZero(k.GNR))
            k.GNR = GnrIncome;
        k.KSZ.clear();
        k.KMS.clear();
        DefaultTo(k.KKZ, zeroForm);
        k.KM1.clear();
        break;
    case 1:
        if (EmptyOrZero(k.GNR))
            k.GNR = GnrIncome;
        // KMS must get its default before KSZ is derived from it: a blank KMS becomes "0" and
        // gives "U", while "N" gives "N".
        DefaultTo(k.KMS, QStringLiteral("0"));
        k.KSZ = k.KMS == QLatin1String("N") ? QStringLiteral("N") : QStringLiteral("U");
        DefaultTo(k.KKZ, zeroForm);
        break;
    case 2:
        if (EmptyOrZero(k.GNR))
            k.GNR = GnrExpense;
        inputTax();
        DefaultTo(k.KMS, QStringLiteral("0"));
        DefaultTo(k.KKZ, zeroForm);
        k.KM1.clear();
        break;
    case 3:
    case 4:
        // Kinds 3 and 4 drop whatever group and form code the account had, even ones the user
        // entered.
        k.GNR = GnrNone;
        inputTax();
        DefaultTo(k.KMS, QStringLiteral("0"));
        k.KKZ.clear();
        k.KM1.clear();
        break;
    case 5:
        // The three system accounts keep their group and form code under kind 5; for other
        // accounts both are reset.
        if (!systemAccount)
            k.GNR = GnrNone;
        k.KSZ.clear();
        k.KMS.clear();
        if (systemAccount)
            DefaultTo(k.KKZ, zeroForm);
        else
            k.KKZ.clear();
        k.KM1.clear();
        DefaultTo(k.KM2, QStringLiteral("A"));
        break;
    case 6:
        k.GNR = GnrNone;
        k.KSZ = QStringLiteral("U");
        DefaultTo(k.KMS, QStringLiteral("0"));
        k.KKZ.clear();
        break;
    case 7:
        // Unlike kinds 0 and 1, only a blank group is replaced here, so a stored "  0" stays.
        DefaultTo(k.GNR, GnrIncome);
        k.KSZ = QStringLiteral("U");
        DefaultTo(k.KMS, QStringLiteral("0"));
        DefaultTo(k.KKZ, zeroForm);
        break;
    }
    // the system accounts of kind 5 keep the letter of an expense account
    k.KART = kind == 5 && systemAccount ? QStringLiteral("A") : QString(KontoArtLetters[kind]);
    // Alignment runs last so that values set above and values brought in by the caller end up in
    // the same form: "5" becomes "  5" in GNR and "   5" in KKZ.
    k.GNR = Aligned(k.GNR, 3);
    k.KKZ = Aligned(k.KKZ, 4);
}

QString GroupForKontoLetter(const QString& letter, const QString& lowestIncome,
                            const QString& lowestExpense) {
    if (letter == QLatin1String("A"))
        return lowestExpense.trimmed().isEmpty() ? GnrExpense : lowestExpense;
    if (letter == QLatin1String("E"))
        return lowestIncome.trimmed().isEmpty() ? GnrIncome : lowestIncome;
    return GnrNone;
}

QString KontoVatCodeOfEntry(const QString& entry) {
    static const QString stored = QStringLiteral("0123456789BFGLMNS");
    if (entry.isEmpty() || !stored.contains(entry[0]))
        return {};
    return entry.left(1);
}

TKontoDefaults NewKontoDefaults(const TKontoRow* current) {
    TKontoDefaults d;
    // Returning the untouched struct gives the expense defaults from its member initializers.
    if (!current || current->KNR.trimmed().isEmpty() || IsSystemKonto(current->KNR))
        return d;
    d.KBE = current->KBE;
    d.KART = current->KART;
    d.KEA = current->KEA;
    d.KKZ = current->KKZ;
    // A blank code in the current account leaves the default "0" in place, whereas the other
    // fields are taken over even when blank.
    if (!current->KMS.trimmed().isEmpty())
        d.KMS = current->KMS;
    d.KSZ = current->KSZ;
    if (d.KSZ == QLatin1String("W"))
        d.KSZ = QStringLiteral("V");
    else if (d.KSZ == QLatin1String("B") || d.KSZ == QLatin1String("S"))
        d.KSZ = QStringLiteral("U");
    return d;
}

QString KontoDeleteRefusal(bool systemRow, int bookings) {
    // The system check comes first, so a system account is refused whatever its number of
    // bookings.
    if (systemRow)
        return QStringLiteral("Konto kann nicht gelöscht werden");
    if (bookings > 0)
        return QStringLiteral("Kann nicht gelöscht werden, %1").arg(CountRecordsText(bookings, "vorhanden"));
    return {};
}
