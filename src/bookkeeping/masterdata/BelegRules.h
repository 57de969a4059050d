#pragma once

#include <QString>

// The rules of the booking types that need no screen: codes and the delete guard.

// What the code field makes of typed text: upper case, a letter followed by a letter or a digit, at most
// two characters; the characters after the first one that does not fit are dropped ("1A" gives "", "a-"
// gives "A").
QString BelegCodeFromInput(const QString& typed);
// Throws AppException for a code that may not be given: "Die Belegart 'AA' darf nicht vergeben werden"
// for the system type, "Die Belegart '%s' wurde bereits vergeben" when `taken` (another type holds it)
// and the code is not the row's own `oldKey`.
void CheckBelegCode(const QString& code, const QString& oldKey, bool taken);
// The refusal to delete a type with `bookings` bookings; empty when there are none.
QString BelegDeleteRefusal(int bookings);
