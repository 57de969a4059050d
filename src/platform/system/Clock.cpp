/*
 * Answers the current date and time from an override when one is set, else from the system clock.
 * The date and the millisecond count have separate overrides, each with its own setter.
 */
#include "platform/system/Clock.h"

#include <QByteArray>

#include <atomic>
#include <limits>

namespace sys {
namespace {

// Reads the environment once, on first use, so changing AZU_TODAY later has no effect. An unset or
// impossible date (2024-02-30) leaves the real date in force.
std::optional<QDate>& Fixed() {
    static std::optional<QDate> fixed = []() -> std::optional<QDate> {
        const QByteArray env = qgetenv("AZU_TODAY");
        if (env.isEmpty())
            return std::nullopt;
        const QDate d = QDate::fromString(QString::fromLatin1(env), Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }();
    return fixed;
}

// The fixed wall clock; kReal while the real one counts. Read by the storage from many threads.
constexpr qint64 kReal = std::numeric_limits<qint64>::min();
// Relaxed order suffices, as no other data is published through this number.
std::atomic<qint64> g_fixedMSecs{kReal};

} // namespace

QDate Today() {
    const auto& fixed = Fixed();
    return fixed ? *fixed : QDate::currentDate();
}

QDateTime Now() {
    const auto& fixed = Fixed();
    if (!fixed)
        return QDateTime::currentDateTime();
    return QDateTime(*fixed, QTime::currentTime());
}

void SetToday(std::optional<QDate> date) {
    Fixed() = date;
}

qint64 NowMSecs() {
    const qint64 fixed = g_fixedMSecs.load(std::memory_order_relaxed);
    return fixed == kReal ? QDateTime::currentMSecsSinceEpoch() : fixed;
}

void SetNowMSecs(std::optional<qint64> msecs) {
    g_fixedMSecs.store(msecs ? *msecs : kReal, std::memory_order_relaxed);
}

} // namespace sys
