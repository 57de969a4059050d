#pragma once

#include <QString>

// Checks of a client's tax-office number and Austrian tax number, made before an upload file is written.

// True for a valid tax-office number: a text that converts entirely to an integer (leading blanks
// allowed) above 0 that is none of the numbers no office carries. Otherwise raises
// "Keine oder ungültige Finanzamt-Nummer".
bool CheckFinanzamtNr(const QString& text);

// The check digit of the nine-digit tax number whose first eight digits are given.
int StNrCheckDigit(const QString& firstEight);

// False for an empty text (left as it is). Otherwise removes every "/" and keeps the first nine
// characters: nine digits with the right check digit leave the text as those digits and answer true;
// anything else empties the text and answers false.
bool CheckStNr(QString& text);
