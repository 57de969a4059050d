#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace db {

// Changes `count` bytes at `offset` of the fixed header of the table file at `path` in place, without
// opening it as a table: reads them, lets `change` set them, writes them back, syncs and closes the file.
// Raises AppException "Der Kopf der Tabelle 'path' kann nicht geschrieben werden: cause" when the file
// does not open for reading and writing, is shorter than a table header, or the read, the write, the sync
// or the close fails; `shown`, where given, is the path the message names instead (the table a staged
// copy is for). After a failure the bytes may be on the disk or not: callers patch files not yet in use
// (a staged copy) or that may be patched again.
void PatchTableHeader(const QString& path, qint64 offset, int count,
                      const std::function<void(QByteArray& bytes)>& change, const QString& shown = {});

// For tests: every header write of a table whose path starts with `under` fails as a disk failing to
// write would; an empty text ends it.
void SetFailingHeaderWriteForTest(const QString& under);

} // namespace db
