#pragma once

#include <QtGlobal>
#include <functional>

// Reads and writes of a span of a file at an offset, resumed where a call did less or was interrupted by a
// signal: the tables, their indexes and the spill files read and write their spans through these.
namespace io {

// Reads up to `bytes` at `offset` into `to`: the bytes read, fewer only where the file ends; -1 where a call
// failed (errno tells why).
qint64 ReadAt(int fd, char* to, qint64 bytes, qint64 offset);

// Writes all `bytes` of `from` at `offset`: false where a call failed or wrote nothing (errno tells why).
bool WriteAt(int fd, const char* from, qint64 bytes, qint64 offset);

// For tests: asked before every write with the file's descriptor; false makes that write fail with EIO, as a
// disk failing to write would. Null removes it.
void SetWriteHookForTest(std::function<bool(int fd)> hook);

} // namespace io
