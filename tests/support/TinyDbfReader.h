#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// An independent reader of DBF files: a few lines of Python of our own that parse the header, the field
// descriptors and the records by the xBase layout, with no library. Texts are decoded from code page 850
// and right-trimmed; numbers come back as written (trimmed text), logicals as true/false, blanks as null.
// Deleted records are left out, or with `withDeleted` kept with "_deleted" true (false on the others).
namespace tinydbf {

inline QJsonObject Read(const QString& path, bool withDeleted = false) {
    static const char* script = R"(
import sys, json, struct
data = open(sys.argv[1], 'rb').read()
with_deleted = sys.argv[2] == '1'
count, header_len, record_len = struct.unpack('<IHH', data[4:12])
fields = []
pos = 32
while data[pos] != 0x0D:
    d = data[pos:pos + 32]
    name = d[:11].split(b'\0')[0].decode('ascii')
    fields.append([name, chr(d[11]), d[16], d[17]])
    pos += 32
records = []
for i in range(count):
    r = data[header_len + i * record_len: header_len + (i + 1) * record_len]
    if r[:1] == b'*' and not with_deleted:
        continue
    row, off = ({'_deleted': r[:1] == b'*'} if with_deleted else {}), 1
    for name, kind, length, dec in fields:
        raw = r[off:off + length]
        off += length
        if kind == 'C':
            row[name] = raw.decode('cp850').rstrip(' ')
        elif kind == 'L':
            row[name] = None if raw in (b'?', b' ') else raw in (b'T', b't', b'Y', b'y')
        else:
            text = raw.decode('ascii').strip()
            row[name] = text if text else None
    records.append(row)
print(json.dumps({'count': count, 'recordLength': record_len, 'fields': fields, 'records': records}))
)";
    QProcess p;
    p.start("/usr/bin/python3", {"-c", script, path, withDeleted ? "1" : "0"});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QJsonObject{{"error", QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace tinydbf
