#include "platform/base/SystemErrorText.h"

#include <QFileDevice>
#include <cstring>

namespace {

// The errno values a file operation of the program meets; the others are named by number.
constexpr int kKnownErrors[] = {ENOENT, EACCES,       EPERM,     EROFS,  ENOSPC,  EDQUOT,  EIO,
                                EFBIG,  EBUSY,        EAGAIN,    EEXIST, EISDIR,  ENOTDIR, EMFILE,
                                ENFILE, ENAMETOOLONG, ENOTEMPTY, EXDEV,  ETXTBSY, ENOMEM,  ESTALE};

// Qt's own English texts for a few errno values, which it uses instead of the system's.
struct QtText {
    int err;        // errno value
    const char* en; // Qt's text
};
constexpr QtText kQtTexts[] = {{EACCES, "Permission denied"},
                               {EMFILE, "Too many open files"},
                               {ENOENT, "No such file or directory"},
                               {ENOSPC, "No space left on device"}};

} // namespace

QString SystemErrorText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("Datei oder Ordner nicht gefunden");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung");
    case EROFS:
        return QStringLiteral("der Datenträger ist schreibgeschützt");
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // a file beyond what the file system or the user's limit takes: no room for it
        return QStringLiteral("der Datenträger ist voll");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler");
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return QStringLiteral("die Datei ist in Verwendung");
    case EEXIST:
        return QStringLiteral("die Datei ist schon vorhanden");
    case EISDIR:
        return QStringLiteral("ein Ordner steht an Stelle der Datei");
    case ENOTDIR:
        return QStringLiteral("ein Teil des Pfades ist kein Ordner");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("zu viele offene Dateien");
    case ENAMETOOLONG:
        return QStringLiteral("der Dateiname ist zu lang");
    case ENOTEMPTY:
        return QStringLiteral("der Ordner ist nicht leer");
    case EXDEV:
        return QStringLiteral("Quelle und Ziel liegen auf verschiedenen Datenträgern");
    case ENOMEM:
        return QStringLiteral("zu wenig Arbeitsspeicher");
    case ESTALE:
        return QStringLiteral("die Verbindung zum Netzlaufwerk ist verloren");
    default:
        return QStringLiteral("Systemfehler %1").arg(err);
    }
}

QString FileErrorText(const QFileDevice& file, int err) {
    if (file.error() == QFileDevice::NoError)
        return err != 0 ? SystemErrorText(err) : QStringLiteral("unbekannter Fehler");
    // A full disk is the one cause Qt keeps apart.
    if (file.error() == QFileDevice::ResourceError)
        return SystemErrorText(ENOSPC);
    // An open that failed just now has its cause in errno; Qt's text of it may be translated already.
    if (file.error() == QFileDevice::OpenError)
        for (const int known : kKnownErrors)
            if (err == known)
                return SystemErrorText(known);
    // Qt keeps only the system's text of the cause: the known ones are named again in German.
    const QString text = file.errorString();
    for (const QtText& q : kQtTexts)
        if (text == QLatin1String(q.en))
            return SystemErrorText(q.err);
    for (const int known : kKnownErrors)
        if (text == QString::fromLocal8Bit(std::strerror(known)))
            return SystemErrorText(known);
    switch (file.error()) {
    case QFileDevice::ReadError:
        return QStringLiteral("Lesefehler");
    case QFileDevice::WriteError:
        return QStringLiteral("Schreibfehler");
    case QFileDevice::PermissionsError:
        return SystemErrorText(EACCES);
    case QFileDevice::OpenError:
        return QStringLiteral("die Datei kann nicht geöffnet werden");
    default:
        return QStringLiteral("Dateifehler");
    }
}
