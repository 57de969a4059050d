#pragma once

#include <QPoint>
#include <QString>
#include <optional>

class TY;
struct TYearFiles;

// The booking maintenance of the main window: questions, refusals and the deletions themselves. The
// refusals raise AppException with their German text.

// The fiscal years of the current client and the one selected.
struct TYearRange {
    int oldest = 0, newest = 0, selected = 0;
};

// Before the booking form opens: with rows of an unfinished split in the year the user is asked whether to
// reorganise now (the box at `pos`). True when there are such rows and the user said No (the form stays
// closed); `reorganise` becomes whether the user said Yes.
bool CheckOpenSplitBookings(const QString& buchFile, std::optional<QPoint> pos, bool* reorganise = nullptr);
// Counts the reversal rows of the bookings file and asks whether to delete them; raises "Keine
// Stornobuchungen vorhanden" without any. True when the user said Yes (the reorganisation removes them).
bool DeleteReversalBookings(const QString& buchFile);
// Asks and deletes every booking of the year, then tells how many; the sums of every account and booking
// type follow at once. True when rows went.
bool DeleteAllBookings(const TYearFiles& files);
// Asks and deletes every file of the oldest year (refused with a single year or when it is selected).
bool DeleteOldestYear(TY& tax, const TYearRange& years);
// Asks and deletes every file of the newest year (refused with a single year or while its bookings file
// of the client in `clientFolder` holds rows).
bool DeleteNewestYear(TY& tax, const TYearRange& years, const QString& clientFolder, const QString& fnr);
