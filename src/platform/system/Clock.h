#pragma once

#include <QDate>
#include <QDateTime>
#include <optional>

// "Today" for the whole program. Tests and the environment variable AZU_TODAY (YYYY-MM-DD) can fix it.
namespace sys {

QDate Today();
QDateTime Now();
// Fixes today's date; std::nullopt returns to the real clock.
void SetToday(std::optional<QDate> date);

// The wall clock in milliseconds since 1970, as file times on disk count. Fixing today leaves it alone:
// the files' times run on the real clock. Tests can fix it; std::nullopt returns to the real clock.
qint64 NowMSecs();
void SetNowMSecs(std::optional<qint64> msecs);

} // namespace sys
