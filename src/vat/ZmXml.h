#pragma once

#include "platform/base/Money.h"
#include "vat/UvaUpload.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The XML upload file of the recapitulative statement ("Zusammenfassende Meldung", form U13): per VAT
// identification number of a customer and VAT code, the gross turnover of the period.

// The VAT-code condition of a kind of turnover (the dialog's radio items 0 to 4); any other index is 0.
QString ZmKmsCondition(int kindIndex);

// One line of the statement.
struct ZmRow {
    QString uid;  // the customer's VAT identification number
    QString kms;  // VAT code
    Money amount; // gross sum of the period
};

// The customers' sums of the months fromMonth to toMonth (by the booking date) of the bookings table, for
// the kind of turnover. Bookings without a VAT identification number are left out.
std::vector<ZmRow> QueryZmRows(const QString& bookingsPath, int kindIndex, int fromMonth, int toMonth);

// "ZM_<client>_<firm>_<yyyy>-<mm>.xml".
QString ZmXmlFileName(const QString& clientNr, const QString& firma, int year, int lastMonth);

using ZmXmlInput = UploadInput;

// Writes the statement of the rows. Every check runs first (tax office, tax number, identification, at
// least one row: "KEINE Buchungen vorhanden"); then this client's earlier statement files in the folder
// are deleted and the file is saved whole.
void WriteZmXml(const std::vector<ZmRow>& rows, const ZmXmlInput& input);
