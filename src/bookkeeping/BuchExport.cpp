/*
 * Carries bookings from one bookings table to another through an export file, with a mark in BMZ
 * on the rows already handed over. ExportBookings picks the unmarked rows of a type, builds the
 * file, marks the rows and only then puts the file in place. ImportBookings lets ReadExportFile
 * check the file, gives the rows new numbers, appends them and has the sums recomputed. Both try
 * to take back their own steps when a later one fails.
 */
#include "bookkeeping/BuchExport.h"

#include "bookkeeping/BuchScan.h"
#include "bookkeeping/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstdio>

namespace {

// In milliseconds, for the export's lock and the import's sums writer alike.
constexpr int kWriterWaitMs = 10000;

// ExportCondition tests BM1 as well, with its bound written as a number in the SQL text; whoever
// changes one has to look at the other.
bool IsActive(const TBuchRec& rec) {
    return rec.BM1 < kBm1Reversed;
}

bool IsExported(const TBuchRec& rec) {
    return rec.BMZ.trimmed() == kExportMark;
}

QString FolderOf(const QString& file) {
    return QFileInfo(file).absolutePath() + u'/';
}

// The rows of a bookings file (live records, natural order) for which `keep` answers true.
template <typename Keep> std::vector<TExportRow> ReadRows(db::DbfFile& file, Keep&& keep) {
    std::vector<TExportRow> rows;
    ForEachRecord(file, [&](uint32_t recno, const char* raw) {
        TExportRow row;
        // The record number stays with the row because SetMark later addresses the record by it.
        row.recno = recno;
        ReadBuchRecFromRecord(file, raw, row.rec);
        if (keep(row.rec))
            rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

// An empty mark makes the row open for export again.
void SetMark(db::DbfFile& file, uint32_t recno, const QString& mark) {
    file.Update(recno, {{file.FieldIndex(QStringLiteral("BMZ")), mark}});
}

// The export file's fields must be those of the year's bookings table: same names, types and widths.
bool SameLayout(const db::DbfFile& a, const db::DbfFile& b) {
    // Comparing the counts first keeps the index below within both lists. Fields are compared
    // place by place, so the same fields in another order are refused too.
    if (a.fields().size() != b.fields().size())
        return false;
    for (size_t i = 0; i < a.fields().size(); ++i) {
        const db::FieldDef& x = a.fields()[i];
        const db::FieldDef& y = b.fields()[i];
        if (x.name != y.name || x.type != y.type || x.width != y.width || x.decimals != y.decimals)
            return false;
    }
    return true;
}

// The error kind matters: ReadExportFile recognises by InvalidInput that a refusal has already
// been worded.
[[noreturn]] void RefuseFile(const QString& file, const QString& why) {
    RaiseError(ErrorKind::InvalidInput,
               QStringLiteral("Die Datei '%1' ist keine Exportdatei dieses Jahres:\n%2").arg(file, why));
}

std::unique_ptr<db::DbfFile> OpenExportFile(const QString& exportFile) {
    try {
        return db::DbfFile::Open(exportFile, db::OpenMode::Shared, true);
    } catch (const AppException& e) {
        RefuseFile(exportFile, e.message());
    }
}

} // namespace

QString ExportCondition(const QString& bba, bool exported) {
    // Both values go in with one call, so a percent sign in the booking type is not taken for a
    // placeholder. For rows not yet exported the mark is compared with an empty text.
    return QStringLiteral("(bm1 < 98) AND (bmz = '%1') AND (bba = %2)")
        .arg(exported ? kExportMark : QString(), SqlQuote(bba));
}

TExportCounts CountExportRows(const QString& buchFile, const QString& bba) {
    TExportCounts c;
    c.exported = SqlCountFile(buchFile, ExportCondition(bba, true));
    c.notExported = SqlCountFile(buchFile, ExportCondition(bba, false));
    return c;
}

// Lists marked and unmarked rows alike, in record order. UnmarkExportRow builds on that order when
// it looks for split parts behind their head.
std::vector<TExportRow> ListExportRows(const QString& buchFile, const QString& bba) {
    auto file = OpenYearTable(buchFile);
    const QString code = bba.trimmed();
    return ReadRows(*file, [&](const TBuchRec& rec) { return IsActive(rec) && rec.BBA.trimmed() == code; });
}

// Returns the number of rows exported. Rows already marked are left out, so a second export to the
// same name replaces the file with the newer rows only; without any, the new file is an empty
// table.
int ExportBookings(const QString& buchFile, const QString& bba, const QString& exportFile) {
    ui::WaitCursor wait;
    auto file = OpenYearTable(buchFile);
    // No posting or correction comes between choosing the rows and marking them.
    db::WritersLock lock(*file, kWriterWaitMs);
    if (!lock.held())
        RaiseNotOpened(file->path(), ErrorKind::InUse, WritersBusyCause());
    const QString code = bba.trimmed();
    const std::vector<TExportRow> rows = ReadRows(*file, [&](const TBuchRec& rec) {
        return IsActive(rec) && rec.BMZ.trimmed().isEmpty() && rec.BBA.trimmed() == code;
    });

    // The new file is built beside the target and put in its place only when complete.
    const QString folder = sys::FindPathNoCase(FolderOf(exportFile));
    const QString built = folder + GetTempName(folder);
    const ScopeGuard cleanup([&built] {
        QFile::remove(built);
        QFile::remove(built.chopped(4)); // the name's reservation
    });
    if (!CreateTableFmt(built, kCreateBuchungen, false))
        RaiseError(ErrorKind::General,
                   QStringLiteral("Datei '%1' konnte nicht angelegt werden").arg(exportFile));
    {
        // The enclosing block ends the life of `out`, so the new table is closed before it is
        // renamed.
        auto out = db::DbfFile::Open(built, db::OpenMode::Exclusive);
        for (const TExportRow& row : rows)
            out->Append(BuchRecValues(*out, row.rec));
    }

    // Counts the marks that succeeded and lives outside the try, so the handler knows how far to
    // go back: if the third of five rows fails, it is 2 and the first two are cleared. An older
    // export file is still in place then.
    size_t marked = 0;
    try {
        for (; marked < rows.size(); ++marked)
            SetMark(*file, rows[marked].recno, kExportMark);
    } catch (const AppException&) {
        for (size_t i = 0; i < marked; ++i) {
            // A mark that cannot be cleared does not stop the others, and the caller gets the
            // error that began it.
            try {
                SetMark(*file, rows[i].recno, QString());
            } catch (const AppException&) {
            }
        }
        throw;
    }
    // The rename replaces an older export file in one step: there is never a moment without one.
    if (std::rename(QFile::encodeName(built).constData(), QFile::encodeName(exportFile).constData()) != 0) {
        // By now all rows carry the mark, so all of them are cleared; otherwise they would count
        // as exported without being in a file.
        for (const TExportRow& row : rows)
            SetMark(*file, row.recno, QString());
        RaiseError(ErrorKind::General,
                   QStringLiteral("Datei '%1' konnte nicht angelegt werden").arg(exportFile));
    }
    return int(rows.size());
}

// Changes the file and the caller's list together and returns the indexes of the changed rows. An
// index outside the list, or a row that may not be unmarked, gives an empty result.
std::vector<size_t> UnmarkExportRow(const QString& buchFile, std::vector<TExportRow>& rows, size_t index) {
    std::vector<size_t> changed;
    if (index >= rows.size())
        return changed;
    const TBuchRec head = rows[index].rec;
    // A split part cannot be chosen by itself; its mark is removed through its head, so the group
    // stays together.
    if (!IsExported(head) || (head.BM1 != kBm1Ordinary && head.BM1 != kBm1SplitHead))
        return changed;
    std::vector<size_t> targets{index};
    // The parts follow their head and share its REC. With the head at index 4 and REC 17, rows 5
    // and 6 with 17 join it, and row 7 with 20 ends the group.
    if (head.BM1 == kBm1SplitHead)
        for (size_t i = index + 1; i < rows.size() && rows[i].rec.REC == head.REC; ++i)
            targets.push_back(i);
    auto file = OpenYearTable(buchFile);
    for (size_t i : targets) {
        if (!IsExported(rows[i].rec))
            continue;
        // The file comes first: if this raises, the row in memory still shows its mark, as the
        // file does.
        SetMark(*file, rows[i].recno, QString());
        rows[i].rec.BMZ.clear();
        changed.push_back(i);
    }
    return changed;
}

// Takes in every booking type and, unlike the listing, reversed rows as well.
int ClearAllExportMarks(const QString& buchFile) {
    return SqlUpdateFile(buchFile, QStringLiteral("bmz = ''"), QStringLiteral("bmz = '%1'").arg(kExportMark));
}

// Only the name counts, without regard to case; the folder may be any.
bool IsExportFileName(const QString& fileName, const QString& expected) {
    return QFileInfo(fileName).fileName().compare(expected, Qt::CaseInsensitive) == 0;
}

TExportFileInfo ReadExportFile(const QString& exportFile, const QString& buchFile, int year) {
    auto in = OpenExportFile(exportFile);
    auto book = OpenYearTable(buchFile);
    // Has to come before the records are read, since they are taken apart by these fields.
    if (!SameLayout(*in, *book))
        RefuseFile(exportFile, QStringLiteral("Ihre Felder sind nicht die der Buchungsdatei."));
    TExportFileInfo info;
    const QString yearText = QString::number(year);
    try {
        ForEachRecord(*in, [&](uint32_t recno, const char* raw) {
            TBuchRec rec;
            ReadBuchRecFromRecord(*in, raw, rec);
            if (rec.JAHR.trimmed() != yearText)
                RefuseFile(exportFile,
                           QStringLiteral("Satz %1 gehört zum Jahr '%2'.").arg(recno).arg(rec.JAHR));
            // The booking type reported is that of the first row; an empty file leaves it unset.
            if (info.rows++ == 0)
                info.bba = rec.BBA;
            return true;
        });
    } catch (const AppException& e) {
        // Refusals raised inside the scan arrive here too and pass unchanged, so their text is not
        // wrapped a second time. Other errors become a refusal with their message as the reason.
        if (e.kind() == ErrorKind::InvalidInput)
            throw;
        RefuseFile(exportFile, e.message());
    }
    if (info.rows > 0)
        info.modified = QFileInfo(exportFile).lastModified();
    return info;
}

int ImportBookings(const TYearFiles& files, const QString& exportFile) {
    ui::WaitCursor wait;
    const QString folder = FolderOf(exportFile);
    if (!QFileInfo(folder).isDir())
        RaiseError(ErrorKind::NotFound, QStringLiteral("Pfad '%1' nicht vorhanden").arg(folder));
    // Called for its refusals alone: a file of another layout or year raises here, before the
    // bookings are touched.
    ReadExportFile(exportFile, files.buch, files.year);
    std::vector<TExportRow> rows;
    {
        auto in = OpenExportFile(exportFile);
        rows = ReadRows(*in, [](const TBuchRec&) { return true; });
    }
    if (rows.empty())
        return 0;
    QStringList accounts, types;
    for (const TExportRow& row : rows) {
        // Each type is looked up once, at its first row, and a missing one stops the import before
        // anything is appended. The accounts are only collected, for the sums.
        if (!types.contains(row.rec.BBA)) {
            if (!SqlExistsFile(files.beleg, QStringLiteral("BBA"), row.rec.BBA))
                RaiseError(QStringLiteral("Belegkreis '%1' nicht vorhanden").arg(row.rec.BBA));
            types.push_back(row.rec.BBA);
        }
        if (!accounts.contains(row.rec.KNR))
            accounts.push_back(row.rec.KNR);
    }

    auto file = OpenYearTable(files.buch);
    {
        // The calls on the writer have an order: Rows before appending, Sums before recomputing,
        // Done last. An exception leaves the block without Done.
        TSumsWriter writer(files, *file, kWriterWaitMs);
        TMaxRecNo maxRecNo(*file);
        ForEachRecord(*file, [&](uint32_t, const char* raw) {
            maxRecNo.Add(raw);
            return true;
        });
        // Running numbers follow the year's highest; the group number of a row outside a split part is its
        // new record number, and the parts follow their head's new group.
        qint32 nextRecNo = maxRecNo.Value();
        qint32 nextRecord = qint32(file->RecordCount());
        QHash<qint32, qint32> groups;
        std::vector<std::vector<QVariant>> values;
        for (TExportRow& row : rows) {
            TBuchRec& rec = row.rec;
            // With 200 records and 350 as the highest number, a head and two parts sharing REC 7
            // become records 201 to 203 with REC_NO 351 to 353, and all three get REC 201. The
            // count also moves on for parts, since each takes a record.
            const qint32 ownRecord = ++nextRecord;
            rec.REC_NO = ++nextRecNo;
            if (rec.BM1 == kBm1SplitPart && groups.contains(rec.REC)) {
                rec.REC = groups.value(rec.REC);
            } else {
                // A part whose head has not come before starts a group of its own. A REC seen
                // again overwrites the entry, so parts follow the nearest head before them.
                groups.insert(rec.REC, ownRecord);
                rec.REC = ownRecord;
            }
            values.push_back(BuchRecValues(*file, rec)); // refuses a number beyond its column untouched
        }
        std::vector<uint32_t> appended;
        writer.Rows();
        try {
            for (const auto& v : values)
                appended.push_back(file->Append(v));
        } catch (const AppException&) {
            // Rows already appended are marked deleted, so a half import does not count as
            // bookings. One that fails does not keep the rest from being tried.
            for (uint32_t recno : appended) {
                try {
                    file->SetDeleted(recno, true);
                } catch (const AppException&) {
                }
            }
            throw;
        }
        writer.Sums();
        RecomputeSums(files, *file, accounts, types);
        writer.Done();
    }
    // Comes after Done, so an import that failed earlier leaves the export file as it was for
    // another attempt.
    SqlDeleteFile(exportFile, {});
    return int(rows.size());
}
