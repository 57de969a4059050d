#include "platform/system/Clock.h"

#include <QByteArray>

namespace sys {
namespace {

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

} // namespace sys
