#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace db {
class DbfFile;
}
class TKeyTables;

// The removed rows the pass names; the rest are counted.
constexpr int kRemovedListed = 20;

// What the bookings pass asks and tells on the way.
struct TPassContext {
    QString fnr;
    int year = 0;
    bool killReversals = false;
    std::function<void(int done, int total)> rows;
    std::function<bool(const QString& text, const QString& question)> askToCreate;
};

// The bookings as the pass leaves them: every record as it is to be stored, and whether any differs from
// the table.
struct TPassResult {
    QByteArray records; // the records of the new table, deletion flags included
    uint32_t count = 0;
    uint32_t tableCount = 0; // the records of the table as it was read
    bool changed = false;
    QStringList removed; // incomplete rows, as the message names them
    int removedCount = 0;
};

// The bookings pass over a table of the current layout: every row put right in memory, the sums added into
// the key tables.
TPassResult PassBookings(db::DbfFile& buch, TKeyTables& keys, const TPassContext& c);
