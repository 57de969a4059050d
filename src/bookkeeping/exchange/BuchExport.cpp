#include "bookkeeping/exchange/BuchExport.h"

#include "bookkeeping/ledger/BuchScan.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "platform/db/RecordScan.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <cstring>

namespace {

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
        row.recno = recno;
        ReadBuchRecFromRecord(file, raw, row.rec);
        if (keep(row.rec))
            rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

void SetMark(db::DbfFile& file, uint32_t recno, const QString& mark) {
    file.Update(recno, {{file.FieldIndex(QStringLiteral("BMZ")), mark}});
}

// The export file's fields must be those of the year's bookings table: same names, types and widths.
bool SameLayout(const db::DbfFile& a, const db::DbfFile& b) {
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

// The stored text of a field when every byte of it is plain ASCII (blank to '~', NUL padding at the end),
// trimmed at both ends as QString::trimmed trims it; false for any other byte.
bool PlainText(const char* p, int width, QByteArrayView& text) {
    int end = width;
    while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0'))
        --end;
    int begin = 0;
    while (begin < end && p[begin] == ' ')
        ++begin;
    for (int i = begin; i < end; ++i)
        if (p[i] < ' ' || p[i] > '~')
            return false;
    text = QByteArrayView(p + begin, end - begin);
    return true;
}

// The rows one export takes from the year, and the record each becomes in the export file: the same
// bytes as reading the row into a TBuchRec and writing that out, found on the stored bytes for the forms
// this program writes (field positions resolved once), by the booking record itself for any other.
class TExportCopy {
public:
    TExportCopy(const db::DbfFile& book, const db::DbfFile& out, const QString& bba)
        : book_(book), out_(out), code_(bba.trimmed()), bm1_(FieldOf(book, "BM1")),
          bmz_(FieldOf(book, "BMZ")), bba_(FieldOf(book, "BBA")) {
        bool ascii = true;
        for (QChar c : code_)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
        quickWanted_ =
            ascii && bm1_.type == 'N' && bm1_.decimals == 0 && bmz_.type == 'C' && bba_.type == 'C';
        codeBytes_ = code_.toLatin1();
        quickCopy_ = SameLayout(book, out) && book.codePage() == out.codePage();
        if (!quickCopy_)
            return;
        // which bytes come back unchanged through reading and writing a text
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            same_[b] = out.EncodeText(book.DecodeText(&byte, 1)) == QByteArrayView(&byte, 1);
        }
        // the fields the booking record carries: a row with valid dates gives each of them a value
        TBuchRec sample;
        sample.BDA = sample.BBD = QDate(2000, 1, 1);
        const std::vector<QVariant> carried = BuchRecValues(out, sample);
        for (size_t i = 0; i < out.fields().size(); ++i)
            kinds_.push_back(!carried[i].isValid()         ? Kind::None
                             : out.fields()[i].type == 'C' ? Kind::Text
                             : out.fields()[i].type == 'D' ? Kind::Date
                             : out.fields()[i].type == 'N' ? Kind::Number
                                                           : Kind::Other);
        lastDates_.resize(out.fields().size());
    }

    // An active row of the booking type that is not exported yet.
    bool Wanted(const char* raw) const {
        if (quickWanted_) {
            QByteArrayView bba, bmz;
            qint64 bm1 = 0;
            const bool plain = PlainText(raw + bba_.offset, bba_.width, bba) &&
                               PlainText(raw + bmz_.offset, bmz_.width, bmz) &&
                               (db::FixedScaled(raw + bm1_.offset, bm1_.width, bm1_.decimals, bm1) ||
                                db::IsBlankField(raw + bm1_.offset, bm1_.width));
            if (plain)
                return bba == QByteArrayView(codeBytes_) && bmz.isEmpty() &&
                       bm1 < qint64(kBm1Reversed) * Money::kScale;
        }
        TBuchRec rec;
        ReadBuchRecFromRecord(book_, raw, rec);
        return IsActive(rec) && rec.BMZ.trimmed().isEmpty() && rec.BBA.trimmed() == code_;
    }

    // Appends the export file's record of the row to `records`.
    void AppendTo(const char* raw, QByteArray& records) {
        const qsizetype at = records.size();
        if (quickCopy_) {
            records.append(raw, out_.recordLength());
            records[at] = ' '; // live
            if (CopiedAsWritten(records.data() + at))
                return;
            records.resize(at);
        }
        TBuchRec rec;
        ReadBuchRecFromRecord(book_, raw, rec);
        const std::vector<QVariant> values = BuchRecValues(out_, rec);
        records.append(out_.recordLength(), ' ');
        for (size_t i = 0; i < values.size(); ++i) {
            const db::FieldDef& f = out_.fields()[i];
            std::memcpy(records.data() + at + f.offset, out_.Encode(int(i), values[i]).constData(),
                        size_t(f.width));
        }
    }

private:
    enum class Kind : unsigned char { None, Text, Date, Number, Other };

    static const db::FieldDef& FieldOf(const db::DbfFile& file, const char* name) {
        const int field = file.FieldIndex(QLatin1String(name));
        if (field < 0)
            RaiseError(
                QStringLiteral("Die Tabelle '%1' hat kein Feld %2.").arg(file.path(), QLatin1String(name)));
        return file.fields()[size_t(field)];
    }

    // Whether the copied record already holds what writing the read row gives; the padding of texts is
    // made blanks on the way.
    bool CopiedAsWritten(char* record) {
        for (size_t i = 0; i < kinds_.size(); ++i) {
            const db::FieldDef& f = out_.fields()[i];
            char* p = record + f.offset;
            switch (kinds_[i]) {
            case Kind::None:
                if (!db::IsBlankField(p, f.width))
                    return false;
                std::memset(p, ' ', size_t(f.width));
                break;
            case Kind::Text: {
                int end = f.width;
                while (end > 0 && (p[end - 1] == ' ' || p[end - 1] == '\0'))
                    p[--end] = ' ';
                for (int k = 0; k < end; ++k)
                    if (!same_[uchar(p[k])])
                        return false;
                break;
            }
            case Kind::Date:
                if (!DateAsWritten(i, p, f.width))
                    return false;
                break;
            case Kind::Number:
                if (!NumberAsWritten(p, f))
                    return false;
                break;
            case Kind::Other:
                return false;
            }
        }
        return true;
    }

    // Blank, or a valid date as eight digits: written back the same.
    bool DateAsWritten(size_t field, char* p, int width) {
        if (db::IsBlankField(p, width)) {
            std::memset(p, ' ', size_t(width));
            return true;
        }
        TLastDate& last = lastDates_[field];
        const QByteArrayView stored(p, width);
        if (last.held && stored == QByteArrayView(last.bytes))
            return last.valid;
        last.bytes = stored.toByteArray();
        last.held = true;
        last.valid = false;
        if (width != 8)
            return false;
        int parts[3] = {0, 0, 0};
        const int lengths[3] = {4, 2, 2};
        for (int k = 0, pos = 0; k < 3; ++k)
            for (int n = 0; n < lengths[k]; ++n, ++pos) {
                if (p[pos] < '0' || p[pos] > '9')
                    return false;
                parts[k] = parts[k] * 10 + (p[pos] - '0');
            }
        last.valid = parts[0] >= 1 && QDate(parts[0], parts[1], parts[2]).isValid();
        return last.valid;
    }

    // A number in the form writing gives it: right-aligned, the field's decimals, no leading zero, no sign
    // on zero. A blank number is written as 0, so it is not.
    static bool NumberAsWritten(const char* p, const db::FieldDef& f) {
        qint64 scaled = 0;
        if (!db::FixedScaled(p, f.width, f.decimals, scaled))
            return false;
        int k = 0;
        while (k < f.width && p[k] == ' ')
            ++k;
        if (k < f.width && p[k] == '-') {
            if (scaled == 0)
                return false;
            ++k;
        }
        const int intEnd = f.decimals > 0 ? f.width - f.decimals - 1 : f.width;
        if (k >= intEnd)
            return false; // no whole digit
        return p[k] != '0' || k + 1 == intEnd;
    }

    struct TLastDate {
        QByteArray bytes;
        bool held = false, valid = false;
    };

    const db::DbfFile& book_;
    const db::DbfFile& out_;
    QString code_;
    const db::FieldDef &bm1_, &bmz_, &bba_;
    QByteArray codeBytes_;
    bool quickWanted_ = false; // the selection on the stored bytes where they are plain
    bool quickCopy_ = false;   // records copied where they are as written
    bool same_[256] = {};      // text bytes that come back unchanged
    std::vector<Kind> kinds_;  // by field of the export file
    std::vector<TLastDate> lastDates_;
};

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
    return QStringLiteral("(bm1 < 98) AND (bmz = '%1') AND (bba = %2)")
        .arg(exported ? kExportMark : QString(), SqlQuote(bba));
}

TExportCounts CountExportRows(const QString& buchFile, const QString& bba) {
    TExportCounts c;
    c.exported = SqlCountFile(buchFile, ExportCondition(bba, true));
    c.notExported = SqlCountFile(buchFile, ExportCondition(bba, false));
    return c;
}

std::vector<TExportRow> ListExportRows(const QString& buchFile, const QString& bba) {
    auto file = OpenYearTable(buchFile);
    const QString code = bba.trimmed();
    return ReadRows(*file, [&](const TBuchRec& rec) { return IsActive(rec) && rec.BBA.trimmed() == code; });
}

int ExportBookings(const QString& buchFile, const QString& bba, const QString& exportFile) {
    ui::WaitCursor wait;
    auto file = OpenYearTable(buchFile);
    // No posting or correction comes between choosing the rows and marking them.
    db::WritersLock lock(*file, db::kWritersWaitMs);
    if (!lock.held())
        RaiseNotOpened(file->path(), ErrorKind::InUse, WritersBusyCause());

    // The new file is built beside the target and put in its place only when complete.
    const QString folder = sys::FindPathNoCase(FolderOf(exportFile));
    const store::PrivateHold hold(folder);
    const QString built = folder + GetTempName(folder);
    const ScopeGuard cleanup([&built] {
        QFile::remove(built);
        QFile::remove(built.chopped(4)); // the name's reservation
    });
    const store::ShownAs shown(built, exportFile);
    if (!CreateTableFmt(built, kCreateBuchungen, false))
        RaiseError(ErrorKind::General,
                   QStringLiteral("Datei '%1' konnte nicht angelegt werden").arg(exportFile));
    // The rows stream into the new file in blocks; only their record numbers are kept, for the marks.
    std::vector<uint32_t> recnos;
    {
        auto out = db::DbfFile::Open(built, db::OpenMode::Exclusive);
        TExportCopy copy(*file, *out, bba);
        constexpr qsizetype kBlock = 256 * 1024;
        QByteArray records;
        records.reserve(kBlock + out->recordLength());
        db::RecordScan scan(*file);
        scan.Start();
        while (scan.Next()) {
            if (!copy.Wanted(scan.record()))
                continue;
            copy.AppendTo(scan.record(), records);
            recnos.push_back(scan.recno());
            if (records.size() >= kBlock) {
                out->AppendRecords(records);
                records.resize(0);
            }
        }
        out->AppendRecords(records);
    }

    const int bmz = file->FieldIndex(QStringLiteral("BMZ"));
    const auto unmark = [&] {
        try {
            file->UpdateRecords(recnos, {{bmz, QString()}});
        } catch (const AppException&) {
        }
    };
    try {
        file->UpdateRecords(recnos, {{bmz, kExportMark}});
    } catch (const AppException&) {
        unmark(); // the rows were unmarked before, and no writer came between
        throw;
    }
    // The rename replaces an older export file in one step: there is never a moment without one.
    try {
        store::PublishFile(built, exportFile);
    } catch (const AppException&) {
        unmark();
        RaiseError(ErrorKind::General,
                   QStringLiteral("Datei '%1' konnte nicht angelegt werden").arg(exportFile));
    }
    return int(recnos.size());
}

std::vector<size_t> UnmarkExportRow(const QString& buchFile, std::vector<TExportRow>& rows, size_t index) {
    std::vector<size_t> changed;
    if (index >= rows.size())
        return changed;
    const TBuchRec head = rows[index].rec;
    if (!IsExported(head) || (head.BM1 != kBm1Ordinary && head.BM1 != kBm1SplitHead))
        return changed;
    std::vector<size_t> targets{index};
    if (head.BM1 == kBm1SplitHead)
        for (size_t i = index + 1; i < rows.size() && rows[i].rec.REC == head.REC; ++i)
            targets.push_back(i);
    auto file = OpenYearTable(buchFile);
    for (size_t i : targets) {
        if (!IsExported(rows[i].rec))
            continue;
        SetMark(*file, rows[i].recno, QString());
        rows[i].rec.BMZ.clear();
        changed.push_back(i);
    }
    return changed;
}

int ClearAllExportMarks(const QString& buchFile) {
    return SqlUpdateFile(buchFile, QStringLiteral("bmz = ''"), QStringLiteral("bmz = '%1'").arg(kExportMark));
}

bool IsExportFileName(const QString& fileName, const QString& expected) {
    return QFileInfo(fileName).fileName().compare(expected, Qt::CaseInsensitive) == 0;
}

TExportFileInfo ReadExportFile(const QString& exportFile, const QString& buchFile, int year) {
    auto in = OpenExportFile(exportFile);
    auto book = OpenYearTable(buchFile);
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
            if (info.rows++ == 0)
                info.bba = rec.BBA;
            return true;
        });
    } catch (const AppException& e) {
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
        TSumsWriter writer(files, *file, db::kWritersWaitMs);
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
            const qint32 ownRecord = ++nextRecord;
            rec.REC_NO = ++nextRecNo;
            if (rec.BM1 == kBm1SplitPart && groups.contains(rec.REC)) {
                rec.REC = groups.value(rec.REC);
            } else {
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
    SqlDeleteFile(exportFile, {});
    return int(rows.size());
}
