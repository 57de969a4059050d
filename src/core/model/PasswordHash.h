#pragma once

#include <QString>

// The stored form of a client password in the column PASSW (12 characters) of the client master table.
//
// Current form: "$", then the salt (3 random bytes, 4 characters of URL-safe Base64), then the first 7
// characters (42 bits) of the URL-safe Base64 of PBKDF2-HMAC-SHA256 over the password with that salt and
// kPasswordIterations rounds. The column is too narrow for a full hash; 42 bits still make a guessed value
// pass only by chance one in four trillion times, and every guess costs the slow derivation.
// Old form: 12 characters of the reversible scramble of earlier versions; it is recognised so the user can
// be told to set the password again, and it still unlocks the client until then.

inline constexpr int kPasswordColumnWidth = 12;
inline constexpr int kPasswordIterations = 100000;
inline constexpr QChar kPasswordMarker = u'$';

// The password as it is compared: its first 12 characters, trailing blanks dropped (the old form padded
// with blanks, so "AB" and "AB " were one password).
QString NormalisePassword(const QString& entry);

// The stored form of a new password with a fresh salt; empty for an empty password (no password).
QString HashPassword(const QString& entry);
// The same with a given 3-byte salt (for tests of the layout).
QString HashPasswordWithSalt(const QString& entry, const QByteArray& salt);

// True for a stored value in the reversible form of earlier versions.
bool IsOldPasswordForm(const QString& stored);

// Whether an entry matches a stored value: both empty match; a stored value of either form is checked
// by its own rule.
bool PasswordMatches(const QString& stored, const QString& entry);

// An 18-character scramble of a password (blank-padded to 18 first); deterministic, so storing and
// checking compare the same result. It hides the password from a casual look at the table and is no
// protection against anyone who reads this code.
QString ScramblePassword(const QString& text);
