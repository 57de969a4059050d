/*
 * Finds free client numbers, completes a client master row before it is posted, and copies one
 * client's chart of accounts to another. The chart copy validates both numbers, looks for the
 * source's latest complete year, copies its O and P tables under the target's names and then
 * zeroes figures in the O copy. State lives in the tables and files alone, and failures are raised
 * as errors.
 */
#include "bookkeeping/masterdata/ManSt.h"

#include "core/model/ClientYearTables.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/Table.h"
#include "platform/db/TableReplace.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>
#include <set>

const char* const kInvalidFNrMessage = "Die Mandantennummer muß zwischen 001 und 999 liegen";

namespace {

constexpr int kFirstFNr = 1;
constexpr int kLastFNr = 999;
constexpr int kFirstChartYear = 1980;
constexpr int kUidLength = 11;

// A folder of that name does not count, only a regular file does.
bool IsFile(const QString& path) {
    return QFileInfo(sys::FindPathNoCase(path)).isFile();
}

QString Text(const db::Table& table, const char* field) {
    return table.AsString(QString::fromLatin1(field)).trimmed();
}

void DefaultIfEmpty(db::Table& table, const char* field, const QString& value) {
    if (Text(table, field).isEmpty())
        table.SetFieldValue(QString::fromLatin1(field), value);
}

// Makes the table `target` a copy of the live rows of the table `source`, in the source's layout: an
// existing target is replaced the one way a table is replaced (its old file kept as ".OLD", its index
// built), a missing one appears only complete. A failure leaves the target as it was.
void CopyTable(const QString& source, const QString& target) {
    const QString from = sys::FindPathNoCase(source);
    const QString to = sys::FindPathNoCase(target);
    try {
        const auto in = db::DbfFile::Open(from, db::OpenMode::Shared, true);
        // Both branches below fill their new table with this lambda; its first parameter is
        // ignored because the rows come from the source already open as `in`.
        const auto copy = [&](db::DbfFile&, db::DbfFile& built) { return db::CopyLiveRows(*in, built); };
        if (QFileInfo::exists(to)) {
            db::ReplaceTable(to, in->fields(), copy);
            return;
        }
        const store::PrivateHold hold(QFileInfo(to).absolutePath());
        // The new table is built under a private name in the target's own folder and gets its
        // final name only after it is filled and synced, so a reader never meets a half-written
        // chart.
        const QString built = store::PrivateNameBeside(to, QStringLiteral("chart"));
        // Declared after the hold, so the leftover file is removed before the hold is released, on
        // success and on failure alike.
        const ScopeGuard cleanup([&built] { QFile::remove(built); });
        db::DbfFile::Create(built, in->fields());
        copy(*in, *db::DbfFile::Open(built, db::OpenMode::Exclusive));
        store::SyncFile(built);
        if (!db::DbfFile::Publish(built, to))
            RaiseError(QStringLiteral("Die Tabelle '%1' gibt es schon.").arg(to));
        // The index is built after publishing because it belongs to the file under its final name.
        RebuildIndexFile(to);
    } catch (const AppException&) {
        // Replaces the specific cause, including the error raised above when the target already
        // exists, with one message naming both paths.
        RaiseError(txt::Format("Die Datei '%s' konnte nicht nach '%s' kopiert werden", {from, to}));
    }
}

} // namespace

void RequireValidFNr(const QString& fnr) {
    if (!IsValidFNr(fnr))
        RaiseError(ErrorKind::InvalidInput, QString::fromUtf8(kInvalidFNrMessage));
}

QString NextFreeFNr(const QString& masterFile) {
    std::set<QString> taken;
    // Without a master file nothing is taken, and the first number offered is "001".
    if (IsFile(masterFile)) {
        db::Table table(sys::FindPathNoCase(masterFile));
        table.Open(db::OpenMode::Shared, true);
        for (table.First(); !table.Eof(); table.Next())
            taken.insert(Text(table, "FNR"));
    }
    // Gaps are filled from the bottom: with 001, 002 and 004 taken the answer is "003". The zero
    // padding has to match the stored form, since the lookup compares text.
    for (int n = kFirstFNr; n <= kLastFNr; ++n) {
        const QString fnr = QStringLiteral("%1").arg(n, 3, 10, QChar(u'0'));
        if (!taken.count(fnr))
            return fnr;
    }
    // Reached only when all numbers are taken, so "999" is then a number in use and not a free
    // one.
    return QStringLiteral("%1").arg(kLastFNr);
}

void ApplyManStPostRules(db::Table& table) {
    // The length is taken after trimming: ten characters are cleared, eleven are kept. The rules
    // only set fields; posting the row is left to the caller.
    if (Text(table, "UID_NR").size() < kUidLength)
        table.SetFieldValue(QStringLiteral("UID_NR"), QString());
    DefaultIfEmpty(table, "CURR", QStringLiteral("EUR"));
    // Tested before the defaults below fill EIN_UEB: a blank one becomes "E", so such a row keeps
    // its M_GAST flag and percentages.
    if (Text(table, "EIN_UEB") == QLatin1String("U")) {
        table.SetFieldValue(QStringLiteral("M_GAST"), false);
        table.SetFieldValue(QStringLiteral("KUM_PROZ"), 0);
        table.SetFieldValue(QStringLiteral("BED_PROZ"), 0);
    }
    DefaultIfEmpty(table, "BILAN_MON", QStringLiteral("12"));
    DefaultIfEmpty(table, "BRU_NET", QStringLiteral("N"));
    DefaultIfEmpty(table, "EIN_UEB", QStringLiteral("E"));
    DefaultIfEmpty(table, "SOLL_IST", QStringLiteral("0"));
}

int FindLatestCompleteYear(const QString& folder, const QString& fnr) {
    const QString dir = IncludeSlash(folder);
    // Counting down from the system year makes the first complete year the latest one. A year
    // lacking any of its four files is skipped: if the U file of 2023 is absent, 2022 is tried
    // next.
    for (int year = GetSystemYear(); year >= kFirstChartYear; --year) {
        bool complete = true;
        for (QChar letter : {u'R', u'P', u'O', u'U'})
            complete = complete && IsFile(dir + BuildClientYearFileName(fnr, year, letter));
        if (complete)
            return year;
    }
    // One below the first year, 1979, means that no year is complete; callers compare against
    // kFirstChartYear.
    return kFirstChartYear - 1;
}

void CopyChartFromClient(const QString& dataFolder, const QString& sourceFnr, const QString& targetFnr,
                         int targetYear) {
    // Both numbers are checked before use because they become parts of folder and file names.
    RequireValidFNr(sourceFnr);
    RequireValidFNr(targetFnr);
    const QString source = IncludeSlash(dataFolder) + sourceFnr + u'/';
    const QString target = IncludeSlash(dataFolder) + targetFnr + u'/';
    const int sourceYear = FindLatestCompleteYear(source, sourceFnr);
    // Checked before either target table is touched, so a source without a complete year leaves
    // the target's chart as it was.
    if (sourceYear < kFirstChartYear)
        RaiseError(
            ErrorKind::NotFound,
            txt::Format("Mandant %s hat kein vollständiges Jahr\r\nder Kontenrahmen wurde nicht kopiert",
                        {sourceFnr}));
    // The target's names carry targetYear, which may differ from the source's: a chart of 2022 can
    // become that of 2024.
    const QString targetO = target + BuildClientYearFileName(targetFnr, targetYear, 'O');
    const QString targetP = target + BuildClientYearFileName(targetFnr, targetYear, 'P');
    CopyTable(source + BuildClientYearFileName(sourceFnr, sourceYear, 'O'), targetO);
    CopyTable(source + BuildClientYearFileName(sourceFnr, sourceYear, 'P'), targetP);
    // Has to follow the copy, which brings along the source client's own figures in these columns;
    // the new client starts with zeros.
    SqlUpdateFile(targetO,
                  QStringLiteral("KBR = 0, KNE = 0, KST = 0, KBR_H = 0, KNE_H = 0, KST_H = 0, SREC = 0"),
                  QString());
}
