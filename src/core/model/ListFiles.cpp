/*
 * Reads text files from the list folder into string lists. LoadListFile does the reading, checking
 * and decoding; LoadSplitList runs it and divides each line over the two lists behind ListLeft and
 * ListRight. Those lists are shared by the whole program, so each LoadSplitList call replaces what
 * the previous one left there.
 */
#include "core/model/ListFiles.h"

#include "core/model/PathRec.h"
#include "platform/base/AppException.h"
#include "platform/settings/Cp1252.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QStringDecoder>

QStringList& ListLeft() {
    static QStringList list;
    return list;
}

QStringList& ListRight() {
    static QStringList list;
    return list;
}

bool LoadListFile(const QString& fileName, QStringList& list) {
    const QString full = PathRec.ListDir + fileName;
    QFile file(sys::FindPathNoCase(full));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        RaiseError(ErrorKind::NotFound, txt::Format(QStringLiteral("Datei '%s' nicht vorhanden"), {full}));
    QByteArray bytes = file.readAll();
    // An end-of-file mark of old editors is the end of the text.
    const qsizetype eof = bytes.indexOf('\x1A');
    if (eof >= 0)
        bytes.truncate(eof);
    for (const char b : bytes) {
        const uchar c = uchar(b);
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            RaiseError(txt::Format(QStringLiteral("Datei '%s' ist keine Textdatei"), {full}));
    }
    QString text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    // One invalid UTF-8 sequence sends the whole file through Windows-1252, so the two encodings
    // do not mix within a file.
    if (utf8.hasError())
        text = settings::FromCp1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line and starts no new one: "a\nb\n" gives two lines, not
    // three.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // Assigned only after every check, so a raised error leaves the caller's list untouched.
    list = lines;
    return true;
}

void LoadSplitList(const QString& fileName) {
    ListLeft().clear();
    ListRight().clear();
    QStringList lines;
    LoadListFile(fileName, lines);
    for (const QString& line : lines) {
        const int hash = line.indexOf(u'#');
        // Both lists grow by one entry per line, so equal indexes belong together: "7#Bank" gives
        // "7" and "Bank".
        ListLeft() << (hash < 0 ? QString() : line.left(hash));
        ListRight() << (hash < 0 ? line : line.mid(hash + 1));
    }
}
