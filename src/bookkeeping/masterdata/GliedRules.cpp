/*
 * Turns a typed account-group number into its stored key, supplies the matching labels and error
 * texts, and refuses to delete a group that accounts still use.
 */
#include "bookkeeping/masterdata/GliedRules.h"

#include "core/model/CountTexts.h"
#include "platform/base/AppException.h"

QString GliedKey(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const int number = text.toInt(&ok);
    // Text that is no number leaves ok false and gets the same message as a number below
    // kGliedMin.
    if (!ok || number < kGliedMin)
        RaiseError(GliedTooSmallText());
    // Padding is with blanks, not zeros: "010" parses as 10 and is stored as " 10".
    return QStringLiteral("%1").arg(number, 3);
}

QString GliedTooSmallText() {
    return QStringLiteral("Die Gliederung darf nicht kleiner '%1' sein").arg(kGliedMin);
}

QString GliedTakenText(const QString& key) {
    return QStringLiteral("Die Gliederung '%1' wurde bereits vergeben").arg(key);
}

QString GliedArtText(const QString& gart) {
    if (gart == QLatin1String("E"))
        return QStringLiteral("Einnahmen");
    if (gart == QLatin1String("A"))
        return QStringLiteral("Ausgaben");
    return {};
}

QString GliedDeleteRefusal(int accounts) {
    if (accounts <= 0)
        return {};
    return QStringLiteral("Kann nicht gelöscht werden, %1 vorhanden").arg(CountRecordsText(accounts));
}
