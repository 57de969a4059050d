#pragma once

#include "platform/base/Money.h"
#include "vat/C_USTComp.h"
#include "vat/UvaUpload.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The XML upload file of the VAT advance return (form U30) for the tax authority's online service, and
// the preview listing of the same figures.

// The element lists a period's file is written in.
enum class UvaXmlLayout {
    Standard,   // the list of the years up to 2009 and 2016 to 2021 (and of the first half of 2010 to 2015)
    Extended,   // periods from July to December of 2010 to 2015
    Schema2022, // the authority's order from January 2022, without codes 124 and 125
    Schema2026, // the same from July 2026, with codes 124 and 125
};

// The layout for a period of the fiscal year that begins with the month given.
UvaXmlLayout UvaXmlLayoutFor(int year, int firstMonth);

// The form codes a layout writes, each at most once; code 20 is among them.
QList<int> UvaXmlCodes(UvaXmlLayout layout);

// One form-code element: indent blanks and <KZnnn type="kz">value</KZnnn> with "." and two decimals.
QString FormatXMLKZ(int code, Money value, int indent = 0);

// "UVA_<client>_<firm>_<yyyy>-<mm>.xml".
QString UvaXmlFileName(const QString& clientNr, const QString& firma, int year, int lastMonth);

struct UvaXmlInput : UploadInput {
    Money kz067; // entered amount of code 067, with its sign
    Money kz090; // entered amount of code 090, with its sign
};

// Writes the file of the input's period from the computed return, with the entered amounts of codes 067
// and 090 in place of the slots; slot 65 is adjusted (AdjustAcquisitionInputTax) and the array keeps that
// change, while its slots 67 and 90 stay as computed, so UvaPayable still gives the payable shown. Every
// check runs before anything is written: invalid tax office, tax number or identification, a non-zero slot
// the layout has no element for and an amount the authority does not accept (a negative one where only
// positive ones are valid) raise a message naming the code, and no file is written. Only then this
// client's earlier return files in the folder are deleted and the file is saved whole. Answers the preview
// listing.
QStringList WriteUvaXml(TKZArray& kz, const UvaXmlInput& input);
