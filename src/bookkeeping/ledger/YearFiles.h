#pragma once

#include <QDate>
#include <QString>

// The tables of one client year that a booking reads and writes.
struct TYearFiles {
    QString buch, konto, beleg; // full paths of the year's U, O and R tables
    int year = 0;
    QDate firstDay, lastDay; // the fiscal year as the year frame gives it
};
