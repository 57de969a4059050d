#pragma once

#include <QString>

namespace db {

// The message of a refused or failed statement for the user; the statement's text goes to the log
// (standard error), never into the message a box shows.
QString SqlErrorText(const QString& message, const QString& sql);

} // namespace db
