#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The data file (FDF) that fills the official PDF form of the VAT advance return (U30) for fiscal years
// 2011 to 2026, and the start of the PDF reader on the form.

// The last year whose VAT return forms (U30 form data, the return dialog's form output) the program
// knows; a later year gets no form.
inline constexpr int kLastFormYear = 2026;

// The form PDF of a fiscal year and period: suffix 2 for a credit filed with the U31 sheet, else 1;
// empty for years without a form.
QString UvaPdfFormName(int year, int lastMonth, bool creditWithU31);
// "UVA_DAT3.FDF", the data file in the form folder.
QString UvaFdfName();

// One form-code field: the amount with the user's decimal separator and two decimals, empty for 0.
QString FormatFDFKZ(int code, Money value);
// The bytes of an FDF string as the reader shows them: in the reader's own single-byte encoding (umlauts
// and ß as in Latin-1, "€" 0xA0, "„" 0x8C) when every character has a byte there, else UTF-16 big-endian
// after its byte-order mark; "\", "(" and ")" escaped, so no value can end the string early.
QByteArray FdfText(const QString& text);
// Street and house number of a street line: split before its first digit after the first character
// ("1. Weg 5" gives "1. Weg" and "5"); both empty when there is none.
void SplitStreet(const QString& strasse, QString& street, QString& houseNr);

struct UvaFdfInput {
    int year = 0;
    int lastMonth = 0;
    QString monthNum; // the period frame's month of a monthly period, else empty
    QString quartVon; // first and last month of a quarter, else empty
    QString quartBis;
    bool corrected = false;     // "Berichtigte Umsatzsteuervoranmeldung"
    bool u31 = false;           // "bei Gutschrift mit U31-Blatt" enabled and checked
    bool smallBusiness = false; // "§ 6 Abs. 1 Z 27 (Kleinunternehmer) Kennzahl [016]"
    bool bankTransfer = false;  // "UVA-Gutschrift auf untenstehende Bankverbindung überweisen"
    QString bankLine;           // the bank line the dialog shows
    // the client's row
    QString stNr;
    QString ref;
    QString fiAmt;
    QString fiNr;
    QString firma;
    QString strasse;
    QString plz;
    QString ort;
    QString authorityAddress; // the authority's postal address (two lines), on the forms from 2021
    QDate printDate;
    Money kz067; // entered amount of code 067, with its sign
    Money kz090; // entered amount of code 090, with its sign
    QString formFolder;
};

// Writes the data file into the form folder for the fiscal year's form and answers its path. The form
// carries the entered amounts of codes 067 and 090; slot 65 is adjusted (AdjustAcquisitionInputTax) and
// the array keeps that change, while its slots 67 and 90 stay as computed. A non-zero form code
// the year's form has no field for raises a message naming it; nothing is written then, and a file is
// written whole or not at all. Raises "Für dieses Jahr ist kein Formular vorhanden" outside 2011 to 2026.
QString WriteUvaFdf(TKZArray& kz, const UvaFdfInput& input);

// Starts the PDF reader on the form: the program with the form's path as its one argument. False when it
// could not be started.
bool OpenUvaForm(const QString& readerProgram, const QString& formFolder, const QString& pdfName);
