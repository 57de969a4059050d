/*
 * Keeps the rules for a booking type's code and deletion free of forms and tables: the caller
 * finds out beforehand whether a code is taken and how many bookings exist.
 */
#include "bookkeeping/masterdata/BelegRules.h"

#include "core/model/CodeSets.h"
#include "core/model/CountTexts.h"
#include "platform/base/AppException.h"

QString BelegCodeFromInput(const QString& typed) {
    QString code;
    for (const QChar c : typed.toUpper()) {
        // An umlaut passes as a letter but lies above 0x7f, so "Ä1" gives "" as well.
        const bool fits = code.isEmpty() ? c.isLetter() : c.isLetterOrNumber();
        if (!fits || c.unicode() > 0x7f || code.size() == 2)
            break;
        code += c;
    }
    return code;
}

void CheckBelegCode(const QString& code, const QString& oldKey, bool taken) {
    if (code == BelegSystem)
        RaiseError(QStringLiteral("Die Belegart '%1' darf nicht vergeben werden").arg(BelegSystem));
    if (taken && code != oldKey)
        RaiseError(QStringLiteral("Die Belegart '%1' wurde bereits vergeben").arg(code));
}

QString BelegDeleteRefusal(int bookings) {
    if (bookings <= 0)
        return {};
    return QStringLiteral("Kann nicht gelöscht werden, %1 vorhanden.").arg(CountRecordsText(bookings));
}
