#pragma once

#include <QString>

namespace sys {

// The program's application title, set as Qt's application name: message boxes without a caption of their
// own carry it. The program and its test programs run under it alike, so the tests see what Qt derives from
// it (the slash in it must never become part of a file name).
inline QString ApplicationTitle() {
    return QStringLiteral("Einnahmen/Ausgaben-Rechnung");
}

} // namespace sys
