#pragma once

#include <QString>

// The rules of the account groups that need no screen: numbers, kinds and the delete guard.

// User groups are numbered 10 to 999; the numbers below belong to the system groups.
constexpr int kGliedMin = 10;
constexpr int kGliedMax = 999;

// The group number as stored, right-aligned in three characters ("%3d"), from what the user typed ("010"
// and "10" give " 10"). Empty for an empty text. Throws AppException "Die Gliederung darf nicht kleiner
// '10' sein" for a number below 10 or no number at all; the field takes three digits at most.
QString GliedKey(const QString& typed);
// The error of a number below 10, or of none.
QString GliedTooSmallText();
// The error of a number that another group holds already.
QString GliedTakenText(const QString& key);
// "Einnahmen" for the kind "E", "Ausgaben" for "A", else empty.
QString GliedArtText(const QString& gart);
// The refusal to delete a group that `accounts` accounts use; empty when there are none.
QString GliedDeleteRefusal(int accounts);
