#include "core/model/OlderUtils.h"

#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/TableHeader.h"
#include "platform/system/Clock.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kFirstYear = 1980;
constexpr int kMandNrChars = 6;        // GetMandNrOf looks at no more of the text
constexpr qint64 kTableFlagsByte = 28; // header byte whose low bit announces the structural index
constexpr qint64 kHeaderSize = 32;     // the fixed part of a table header

// Code-page marks that read as the OEM code page, the same as a zero mark.
bool IsOemMark(char mark) {
    return mark == 0x00 || mark == 0x02;
}

} // namespace

QString GetExeBaseName() {
    return QFileInfo(GetExeName()).completeBaseName();
}

QString GetProgRegKey() {
    return QStringLiteral("Software\\zarnWERK\\") + GetExeBaseName() + QLatin1Char('\\');
}

int GetCalendarYear() {
    const int year = sys::Today().year();
    if (year <= kFirstYear)
        RaiseError(QStringLiteral("Ungültige System-Jahr '%1'").arg(year));
    return year;
}

bool IsValidYear(int year) {
    if (year < kFirstYear || year > GetCalendarYear())
        RaiseError(QStringLiteral("Ungültige Jahr '%1'").arg(year));
    return true;
}

QString BuildYearFileName(const QString& fnr, int year, QChar letter) {
    // The newer builder takes a shorter number; this one names the files of a backup and a restore.
    if (!IsValidFNr(fnr))
        RaiseError(QStringLiteral("Ungültige Mandantennummer"));
    // The newer builder accepts one year more; the stricter bound follows.
    const QString name = BuildClientYearFileName(fnr, year, letter);
    IsValidYear(year);
    return name;
}

QString GetMandNrOf(const QString& text) {
    QString nr;
    for (const QChar c : text.left(kMandNrChars))
        if (c >= u'0' && c <= u'9')
            nr += c;
    // The number names a folder and the client's files: exactly three digits, never "000".
    if (!IsValidFNr(nr))
        RaiseError(QStringLiteral("Ungültige Mandantennummer"));
    return nr;
}

QString TrimSlash(const QString& path) {
    return IncludeSlash(path.trimmed());
}

void DetachIndexFile(const QString& file) {
    if (!MatchesClientYearMask(file) && !MatchesAssetYearMask(file))
        return;
    DeleteIndexFiles(file);
    const QFileInfo table(sys::FindPathNoCase(file));
    if (table.exists() && table.size() < kHeaderSize)
        return; // no table: nothing of it to detach
    db::PatchTableHeader(table.filePath(), kTableFlagsByte, 2, [](QByteArray& bytes) {
        bytes[0] = 0;
        if (IsOemMark(bytes[1]))
            bytes[1] = 0;
    });
}
