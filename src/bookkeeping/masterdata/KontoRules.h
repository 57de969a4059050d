#pragma once

#include <QString>

// The rules of the chart of accounts that need no screen: account numbers, the kind table that derives
// an account's letter, group, tax kind, VAT code, form code and beverage-tax category from its kind, the
// group proposal of a kind letter, the defaults of a new account and the delete guard.

// User accounts are numbered 1 to 9990; the numbers above belong to the system accounts.
constexpr int kKontoMin = 1;
constexpr int kKontoMax = 9990;

// The fields of an account that its kind decides.
struct TKontoKind {
    QString KNR; // number, "%4d"
    QString KEA; // kind digit "0".."7"
    QString KART;
    QString GNR; // "%3d"
    QString KSZ;
    QString KMS;
    QString KKZ; // "%4d"
    QString KM1;
    QString KM2;
};

// The account number as stored ("%4d") from what the user typed. Throws AppException "Ungültige Zahl (Zahl
// zwischen 1 und 9990)" for a number outside 1 to 9990 or no number.
QString KontoKey(const QString& typed);
// The error of a number that another account holds already.
QString KontoTakenText(const QString& key);
// The system accounts 9991 to 9999 (their number and name cannot be changed).
bool IsSystemKonto(const QString& knr);

// Applies the kind table to the fields by the first non-blank character of KEA; nothing for another kind.
void ApplyKontoKind(TKontoKind& k);

// The group a kind letter proposes: "A" the lowest user expense group, "E" the lowest user income group
// (each empty when there is none), else the system groups "  2", "  1" and "  0".
QString GroupForKontoLetter(const QString& letter, const QString& lowestIncome, const QString& lowestExpense);

// The VAT code that a chosen list entry stores: its first character when that is a code of the lists,
// else empty.
QString KontoVatCodeOfEntry(const QString& entry);

// The values a new account starts with: those of the current account when it is a user account
// (`current` not null, its tax kind "W" taken as "V", "B" and "S" as "U"), else an expense account.
struct TKontoDefaults {
    QString KBE;
    QString KART = QStringLiteral("A");
    QString KMS = QStringLiteral("0");
    QString KEA = QStringLiteral("2");
    QString KSZ = QStringLiteral("V");
    QString KKZ = QStringLiteral("   0");
};
// The fields of the current account that a new one may take over.
struct TKontoRow {
    QString KNR, KBE, KART, KMS, KSZ, KEA, KKZ;
};
TKontoDefaults NewKontoDefaults(const TKontoRow* current);

// The refusal to delete an account: a system row, or one with bookings; empty when it may go.
QString KontoDeleteRefusal(bool systemRow, int bookings);
