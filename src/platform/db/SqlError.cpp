#include "platform/db/SqlError.h"

#include <QtGlobal>

namespace db {

QString SqlErrorText(const QString& message, const QString& sql) {
    qWarning("%s\nSQL-Anweisung: %s", qPrintable(message), qPrintable(sql));
    return message;
}

} // namespace db
