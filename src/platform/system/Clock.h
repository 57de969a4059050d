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

} // namespace sys
