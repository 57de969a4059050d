/*
 * Exports one client's row of the master table into an INI file in that client's folder.
 * WriteMandInfoFile checks number and folder, settles the target's spelling, reads the row and
 * writes it to a private file beside the target, which then replaces the target in one step.
 * IniText decides per column whether and how a value is written. An AppException on the way ends
 * in false, with the private file removed.
 */
#include "core/model/MandInfoFile.h"

#include "core/model/MandRec.h"
#include "core/model/PathRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/db/Query.h"
#include "platform/settings/IniFile.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Gives '/' separators and a trailing '/', so that names can be appended directly.
QString NormalFolder(const QString& folder) {
    QString f = folder;
    f.replace('\\', '/');
    return IncludeSlash(f);
}

// The value of a column as the file holds it; nothing for column kinds the file does not carry.
std::optional<QString> IniText(const db::Query& q, int column) {
    const QVariant v = q.Value(q.RecNo(), column);
    char type = 0;
    // The table's own column type decides where there is one; a result column without a source
    // field is classified by the type of its value instead.
    if (const auto& source = q.SourceField(column))
        type = source->type;
    else if (v.typeId() == QMetaType::QString)
        type = 'C';
    else if (v.typeId() == QMetaType::Bool)
        type = 'L';
    else if (v.typeId() == QMetaType::Double)
        type = 'N';
    else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        type = 'I';
    switch (type) {
    case 'C':
        return v.toString();
    case 'L':
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case 'N':
    case 'F':
        // A null number is written as 0, so its key is still present in the file.
        return txt::FloatToStr(v.isNull() ? 0.0 : v.toDouble());
    case 'I':
        return QString::number(v.toLongLong());
    default:
        // The caller writes no key at all for such a column, which differs from a key with an
        // empty value.
        return std::nullopt;
    }
}

} // namespace

QString MandInfoFileName(const QString& dataFolder, const QString& fnr) {
    return NormalFolder(dataFolder) + txt::Format(QStringLiteral("%s/%s%s%sW.DBF"),
                                                  {fnr, QString(SysRec.FilePrefix), fnr, GetProgramKind()});
}

bool WriteMandInfoFile(const QString& dataFolder, const QString& fnr) {
    QString temp;
    try {
        // The number names a folder below the data folder.
        if (!IsValidFNr(fnr) || NormalFolder(dataFolder).isEmpty())
            return false;
        const QString clientFolder = sys::FindPathNoCase(NormalFolder(dataFolder) + fnr);
        if (!QFileInfo(clientFolder).isDir())
            return false;
        const QString wanted = MandInfoFileName(dataFolder, fnr);
        // An existing file keeps the spelling it has on disk.
        const QString onDisk = sys::FindPathNoCase(wanted);
        // A new file goes into the client folder as that folder is spelt on disk, which matters
        // where file names are case-sensitive.
        const QString target =
            QFileInfo::exists(onDisk) ? onDisk : NormalFolder(clientFolder) + QFileInfo(wanted).fileName();

        auto conn = CreateAdsConnection(NormalFolder(dataFolder));
        db::Query q(*conn,
                    QStringLiteral("SELECT * FROM \"EAFSTAXY.DBF\" WHERE (fnr = %1)").arg(SqlQuote(fnr)));
        q.Open();
        // Checked before the private file is named, so a client without a row leaves nothing to
        // clean up.
        if (q.IsEmpty())
            return false;

        // Must be taken before the private name is made and last until the file is published: a
        // private file whose owner no longer holds the folder counts as a leftover and may be
        // removed by another process.
        const store::PrivateHold hold(QFileInfo(target).absolutePath());
        temp = store::PrivateNameBeside(target, QStringLiteral("info"));
        settings::IniFile ini(temp);
        const QString section =
            txt::Format(QStringLiteral("EAFSTAXY.%s"), {q.AsString(QStringLiteral("FNR"))});
        // Stored as the caller passed it, without the slash conversion used for the paths above.
        ini.SetValue(section, QStringLiteral("PathDat"), dataFolder);
        ini.SetValue(section, QStringLiteral("AZUw_Version"), GetExeVersion(QStringLiteral("%d.%d.%d.%d")));
        ini.SetValue(section, QStringLiteral("AZUw_Datum"), QString::fromUtf8(kBuildDateText));
        for (int c = 0; c < q.FieldCount(); ++c) {
            if (const auto text = IniText(q, c))
                ini.SetValue(section, q.FieldName(c).toUpper(), *text);
        }
        q.Close();
        ini.Save();
        // Only a complete file takes the old one's place.
        store::PublishFile(temp, target);
        return true;
    } catch (const AppException&) {
        // Empty when the failure came before the private file was named; otherwise a partly
        // written file may exist.
        if (!temp.isEmpty())
            QFile::remove(temp);
        return false;
    }
}
