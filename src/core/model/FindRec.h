#pragma once

#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <cstdint>

// The journal filter in use, for the printout of the filtered journal.
struct TFilter {
    QString FilterHint; // the filter described in words (the journal grid's hint)
    QString FilterSQL;  // condition and sort clause of the filtered journal
};

// The last confirmed input of the journal filter dialog, for its "&Letzte Eingabe".
struct TFindRec {
    bool FilterSet = false;    // a filter was confirmed in this program run
    QString FilterBTE;         // text of line 1
    QString FilterBTE2;        // text of line 2
    uint16_t FilterAndOr = 1;  // 0 "Und", 1 "Oder"
    Money FilterBtrVon;        // amount "größer gleich"
    Money FilterBtrBis;        // amount "kleiner gleich"
    uint16_t FilterBetrag = 0; // 0 "brutto", 1 "netto", 2 "Steuer"
    QDate FilterDatVon;        // date "größer gleich"
    QDate FilterDatBis;        // date "kleiner gleich"
    uint16_t FilterDatum = 0;  // 0 "Belegdatum", 1 "Rechnungsdatum"
    uint16_t FilterOrder = 0;  // index of the sort order, 0 "Keine" to 10
};
