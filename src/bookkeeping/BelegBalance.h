#pragma once

#include "platform/base/Money.h"

#include <QString>

// The running balance BSA of one booking type over the year's bookings file: from `start` on, each row of
// the type in CHRON order adds its receipts and takes off its payments. With `clearFirst` every row of
// the file gets BSA 0 before, so rows of other types show none.
void RecalcBelegRunningBalance(const QString& buchFile, const QString& code, bool clearFirst, Money start);
