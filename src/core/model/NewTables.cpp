/*
 * Keeps a list of the tables a command has created so that they can be deleted together if a later
 * step fails. Create adds to the list, Remove works through it and empties it.
 */
#include "core/model/NewTables.h"

#include "core/model/ClientYearTables.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/system/PathLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool TNewTables::Create(const QString& file, const QString& createFormat,
                        const std::function<void(const QString& file)>& fill) {
    // Noted beforehand, so that a failure never puts a table that was already there on the list
    // for deletion.
    const bool existed = QFileInfo::exists(sys::FindPathNoCase(file));
    try {
        if (!CreateFilledTable(file, createFormat, fill))
            return false;
    } catch (const AppException&) {
        // named, but its folder not synced: it goes with the others
        if (!existed && QFileInfo::exists(sys::FindPathNoCase(file)))
            made_ << sys::FindPathNoCase(file);
        throw;
    }
    made_ << sys::FindPathNoCase(file);
    return true;
}

QString TNewTables::Remove() {
    QStringList failed;
    for (const QString& path : std::as_const(made_)) {
        try {
            DeleteIndexFiles(path);
            if (QFileInfo::exists(path) && !QFile::remove(path))
                RaiseError(QStringLiteral("nicht gelöscht"));
        } catch (const AppException& e) {
            // One table that resists does not stop the others from being removed.
            failed << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.message());
        }
    }
    // Paths that failed are dropped as well, so a second call does not try them again.
    made_.clear();
    return failed.join(QLatin1Char('\n'));
}
