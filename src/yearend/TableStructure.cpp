/*
 * Tells which kind of table a file is from its name, holds the current field list of each kind,
 * and moves rows of tables in another layout into it. The field lists come from parsing the CREATE
 * texts, and a row is a vector indexed by position in that list. TRowCopy pairs old and new field
 * positions once, then turns raw records into such rows. The upgrade and rewrite functions append
 * those rows inside the callback they hand to db::ReplaceTable. Errors are raised as exceptions,
 * so one unreadable record ends the whole copy.
 */
#include "yearend/TableStructure.h"

#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/base/FileStore.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfCodec.h"
#include "platform/db/RecordScan.h"
#include "platform/db/SqlCreate.h"
#include "platform/db/Table.h"
#include "platform/db/TableReplace.h"
#include "platform/system/Format.h"
#include "platform/system/PathLookup.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The count and the delete in UpgradeTableFile share this condition, so the delete meets the same
// rows that were counted.
const QString kNoClient = QStringLiteral("(fnr = '')");

// Old fields that a kind does not copy.
QStringList SkippedFields(TTableKind kind) {
    // TRowCopy refuses a booking type or bookings table with an old field that has no place in the
    // new layout. A field dropped from one of these two layouts must therefore be listed here, or
    // older tables can no longer be copied.
    switch (kind) {
    case TTableKind::Belegart:
        return {QStringLiteral("AFW")};
    case TTableKind::Buchungen:
        return {QStringLiteral("BFW"), QStringLiteral("CHRON")};
    default:
        return {};
    }
}

// The client master's old bank fields and the fields that took their place.
const std::pair<const char*, const char*> kBankFields[] = {
    {"E_KTONR", "E_IBAN"}, {"E_BLZ", "E_BIC"}, {"F_KTONR", "F_IBAN"}, {"F_BLZ", "F_BIC"}};

// The first match counts, in any letter case; -1 means no such field, and each caller decides
// whether that is an error.
int IndexOf(const std::vector<db::FieldDef>& fields, const QString& name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Order counts: the same fields in another sequence are another layout. With both end iterators
// given, std::equal answers false for lists of different length instead of reading past the
// shorter one.
bool SameLayout(const std::vector<db::FieldDef>& a, const std::vector<db::FieldDef>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const db::FieldDef& x, const db::FieldDef& y) {
                          return x.name.compare(y.name, Qt::CaseInsensitive) == 0 && x.type == y.type &&
                                 x.width == y.width && x.decimals == y.decimals;
                      });
}

} // namespace

std::optional<TTableKind> TableKindOf(const QString& file) {
    const QString bare = BareName(file).toUpper();
    if (bare == QLatin1String(kMandantFileName))
        return TTableKind::Mandant;
    if (!IsClientYearFile(bare))
        return std::nullopt;
    // The eighth character is the table's letter. It is read only after IsClientYearFile has
    // accepted the name, and the upper-casing above lets the cases list capitals only. A client
    // year file with another letter has no kind.
    switch (bare.at(7).unicode()) {
    case 'O':
        return TTableKind::Konten;
    case 'P':
        return TTableKind::Gliederung;
    case 'R':
        return TTableKind::Belegart;
    case 'U':
        return TTableKind::Buchungen;
    default:
        return std::nullopt;
    }
}

int CurrentSignature(TTableKind kind) {
    switch (kind) {
    case TTableKind::Konten:
        return kSignatureKonten;
    case TTableKind::Gliederung:
        return kSignatureGliederung;
    case TTableKind::Belegart:
        return kSignatureBelegart;
    case TTableKind::Buchungen:
        return kSignatureBuchungen;
    case TTableKind::Mandant:
        return kSignatureMandant;
    }
    return 0;
}

// The text still has a place for the file name. CurrentLayout fills it with a dummy name just to
// parse the fields; SystemRows and TTargetYear::Put pass it on unfilled together with the real
// path.
QString CurrentCreateFormat(TTableKind kind) {
    switch (kind) {
    case TTableKind::Konten:
        return QString::fromLatin1(kCreateKonten);
    case TTableKind::Gliederung:
        return QString::fromLatin1(kCreateGliederung);
    case TTableKind::Belegart:
        return QString::fromLatin1(kCreateBelegart);
    case TTableKind::Buchungen:
        return QString::fromLatin1(kCreateBuchungen);
    case TTableKind::Mandant:
        return QString::fromLatin1(kCreateMandant);
    }
    return {};
}

namespace {

// The current layout of a kind, parsed once: every table of every year asks for its layout.
const std::vector<db::FieldDef>& CurrentLayout(TTableKind kind) {
    // The array is indexed by the enum's value, so a new TTableKind needs a larger array and an
    // entry in the loop below; without the first, the lookup would run past the end. As a static
    // local it is initialised once, even with several threads.
    static const std::array<std::optional<db::SqlCreateTable>, 5> layouts = [] {
        std::array<std::optional<db::SqlCreateTable>, 5> all;
        for (TTableKind k : {TTableKind::Konten, TTableKind::Gliederung, TTableKind::Belegart,
                             TTableKind::Buchungen, TTableKind::Mandant})
            all[size_t(k)] =
                db::ParseCreateTable(txt::Format(CurrentCreateFormat(k), {QStringLiteral("NEW.DBF")}));
        return all;
    }();
    // An entry without a value raises only when its own kind is asked for; the other kinds stay
    // usable.
    const auto& parsed = layouts[size_t(kind)];
    if (!parsed)
        RaiseError(QStringLiteral("Der Aufbau der Tabelle ist unbekannt."));
    return parsed->fields;
}

} // namespace

std::vector<db::FieldDef> CurrentFields(TTableKind kind) {
    return CurrentLayout(kind);
}

// The view points into `out` and is valid only as long as that buffer. An int needs at most 11
// characters (-2147483648), so `width` must not exceed 16. With width 4, -42 gives " -42" and
// 12345 gives all five digits.
QByteArrayView RightAlignedBytes(int n, int width, char (&out)[16]) {
    // as "%*d" writes it: the whole number, also where it is wider than `width`
    int length = n < 0 ? 2 : 1;
    // Counts the digits after the first: 1234 passes through 123 and 12 to 1, three steps, length
    // 4. A minus sign is already in the starting 2. The 64-bit value matters for the smallest int,
    // whose absolute value does not fit an int.
    for (qint64 v = qAbs(qint64(n)); v >= 10; v /= 10)
        ++length;
    const int wide = std::max(width, length);
    // Widened before multiplying: as an int the product would overflow from 214749 on.
    db::WriteScaled(qint64(n) * 10000, wide, 0, out); // in 1/10000, as amounts are held
    return QByteArrayView(out, wide);
}

int RequiredField(const db::DbfFile& file, const char* name) {
    // compared with the name as it is, without making a string of it: the passes ask for many fields a year
    const QLatin1String wanted(name);
    const std::vector<db::FieldDef>& fields = file.fields();
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (size_t i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i].name;
        if (field.size() != wanted.size())
            continue; // never equal, in any case
        // ASCII names letter by letter; any other character as Qt compares it
        bool same = true;
        for (qsizetype k = 0; same && k < field.size(); ++k) {
            const char16_t a = field[k].unicode(), b = wanted[k].unicode();
            // lower() knows only A to Z, so the first other character on either side hands the
            // whole name to Qt. That answer is final, hence the break.
            if (a >= 0x80 || b >= 0x80) {
                same = field.compare(wanted, Qt::CaseInsensitive) == 0;
                break;
            }
            same = lower(a) == lower(b);
        }
        if (same)
            return int(i);
    }
    RaiseError(QStringLiteral("Das Feld %1 fehlt in '%2'.").arg(wanted, file.path()));
}

// Keeps a reference to `old`, which must outlive this object. All name lookups happen here, so
// Row() works with indexes only, and a field without a place is refused before any row is copied.
TRowCopy::TRowCopy(const db::DbfFile& old, TTableKind kind)
    : old_(old), kind_(kind), fields_(CurrentFields(kind)) {
    const std::vector<db::FieldDef>& from = old.fields();
    // These pairs come first because Row() writes in pair order and a later pair overwrites an
    // earlier one. Where an old table has both E_KTONR and E_IBAN, the content of E_IBAN stands,
    // even when it is blank.
    if (kind == TTableKind::Mandant)
        for (const auto& [oldName, newName] : kBankFields) {
            const int o = IndexOf(from, QLatin1String(oldName));
            const int n = IndexOf(fields_, QLatin1String(newName));
            if (o >= 0 && n >= 0)
                pairs_.emplace_back(o, n);
        }
    const QStringList skipped = SkippedFields(kind);
    // Booking types and bookings: every old field but the skipped ones must have its place.
    const bool strict = kind == TTableKind::Belegart || kind == TTableKind::Buchungen;
    for (size_t o = 0; o < from.size(); ++o) {
        if (skipped.contains(from[o].name, Qt::CaseInsensitive))
            continue;
        const int n = IndexOf(fields_, from[o].name);
        if (n >= 0)
            pairs_.emplace_back(int(o), n);
        else if (strict)
            RaiseError(
                QStringLiteral("Das Feld %1 gibt es im neuen Aufbau der Tabelle nicht.").arg(from[o].name));
    }
    // Stays -1 for the other kinds, which switches off the numbering at the end of Row().
    if (kind == TTableKind::Buchungen)
        recNo_ = IndexOf(fields_, QStringLiteral("REC_NO"));
}

// Looks through the names found so far, then through the layout. The remembered names are compared
// exactly, so another spelling in letter case is searched once more and gets its own entry. The
// list changes although the method is const, and without a lock, so threads must not share one
// copy object.
int TRowCopy::Field(const char* name) const {
    for (const TNamed& known : named_)
        if (std::strcmp(known.name, name) == 0)
            return known.index;
    const int i = IndexOf(fields_, QLatin1String(name));
    if (i < 0)
        RaiseError(QStringLiteral("Das Feld %1 fehlt im Aufbau der Tabelle.").arg(QLatin1String(name)));
    // Names of up to 11 characters fit with their closing zero; a longer one is still found, but
    // searched for again on each call.
    if (TNamed known{{}, i}; std::strlen(name) < sizeof known.name) {
        std::strcpy(known.name, name);
        named_.push_back(known);
    }
    return i;
}

// The row starts with nulls only, so a new field that no old field feeds stays blank.
TTableRow TRowCopy::Row(const char* record, uint32_t recno) const {
    TTableRow row(fields_.size());
    for (const auto& [from, to] : pairs_) {
        // Blank fields are settled before the type is looked at, because a null value further down
        // counts as unreadable. The null is written out so that it also replaces what an earlier
        // pair put there.
        if (old_.IsBlank(record, from)) {
            row[size_t(to)] = QVariant();
            continue;
        }
        const db::FieldDef& f = old_.fields()[size_t(from)];
        QVariant value;
        switch (f.type) {
        case 'N':
        case 'F':
            // Number() serves only as the test whether the bytes are a number; what is copied is
            // the stored text. If the test fails, `value` stays null and the record is refused
            // below.
            if (old_.Number(record, from))
                value = QString::fromLatin1(old_.RawValue(record, from));
            break;
        case 'D':
            value = old_.Value(record, from);
            break;
        default:
            value = old_.Value(record, from);
            if (f.type == 'L' && value.isNull())
                continue; // "?" is an unset logical: blank
        }
        // Blank fields and unset logicals have left the loop by now, so null means bytes that are
        // present but do not fit the field's type. The message shows them as text.
        if (value.isNull())
            RaiseError(QStringLiteral("Fehler in Datensatz-Nr.: %1\n(Feld %2: '%3')")
                           .arg(recno)
                           .arg(f.name, old_.DecodeText(record + f.offset, f.width).trimmed()));
        row[size_t(to)] = value;
    }
    // Runs after all pairs, so a stored REC_NO is kept. The number is the one in the old file: if
    // record 3 is deleted, record 4 becomes the third row but still gets 4.
    if (recNo_ >= 0 && row[size_t(recNo_)].isNull())
        row[size_t(recNo_)] = recno;
    return row;
}

// `copy` must have been made from this same file, since it reads the records by that file's field
// positions.
std::vector<TTableRow> ReadTableRows(db::DbfFile& file, const TRowCopy& copy) {
    std::vector<TTableRow> rows;
    db::RecordScan scan(file);
    for (scan.Start(); scan.Next();)
        rows.push_back(copy.Row(scan.record(), scan.recno()));
    return rows;
}

bool InCurrentLayout(const db::DbfFile& file, TTableKind kind) {
    return SameLayout(file.fields(), CurrentLayout(kind));
}

std::unique_ptr<db::DbfFile> BringIntoCurrentLayout(std::unique_ptr<db::DbfFile> file, TTableKind kind,
                                                    bool spareOldCopy) {
    if (InCurrentLayout(*file, kind))
        return file;
    // Taken now, because `file` is given away below and the table has to be opened again by its
    // path.
    const QString path = file->path();
    db::ReplaceOptions options;
    // Only the two together suppress the old copy: `spareOldCopy` set and a ".OLD" present.
    // Without one on disk, the old file is kept even when `spareOldCopy` is set.
    options.keepOld = !(spareOldCopy && QFileInfo::exists(sys::FindPathNoCase(db::OldCopyPath(path))));
    db::ReplaceTable(
        std::move(file), CurrentFields(kind),
        [&](db::DbfFile& old, db::DbfFile& built) {
            const TRowCopy copy(old, kind);
            uint32_t copied = 0;
            db::RecordScan scan(old);
            for (scan.Start(); scan.Next(); ++copied)
                built.Append(copy.Row(scan.record(), scan.recno()));
            return copied;
        },
        options);
    return db::DbfFile::Open(path, db::OpenMode::Exclusive);
}

void RewriteTableRows(const QString& file, TTableKind kind, const TRowsRewrite& rewrite, bool spareOldCopy) {
    InstallIndexTags();
    const QString path = sys::FindPathNoCase(file);
    // The conditions below run in order, so the file is opened only once it is known to exist.
    // That shared open is a temporary which ends with the statement, before ReplaceTable needs the
    // table.
    db::ReplaceOptions options;
    // Whatever the new file leaves out of another layout stays in the old copy.
    options.keepOld =
        QFileInfo::exists(path) &&
        !(spareOldCopy && QFileInfo::exists(sys::FindPathNoCase(db::OldCopyPath(path)))) &&
        !SameLayout(db::DbfFile::Open(path, db::OpenMode::Shared, true)->fields(), CurrentFields(kind));
    db::ReplaceTable(
        path, CurrentFields(kind),
        [&](db::DbfFile& old, db::DbfFile& built) {
            const TRowCopy copy(old, kind);
            std::vector<TTableRow> rows = ReadTableRows(old, copy);
            // An empty function is allowed and means a plain copy into the current layout. All
            // rows are read before the call and none is appended until it returns, so `rewrite`
            // sees the whole table and may refuse it by throwing.
            if (rewrite)
                rewrite(rows, copy);
            for (const TTableRow& row : rows)
                built.Append(row);
            return uint32_t(rows.size());
        },
        options);
}

std::vector<TTableRow> SystemRows(const QString& folder, TTableKind kind,
                                  const std::function<void(const QString& file)>& insert,
                                  const QString& shownAs) {
    const QString dir = IncludeSlash(sys::FindPathNoCase(folder));
    const store::PrivateHold hold(dir);
    const QString scratch = dir + GetTempName(dir);
    // Declared before `table`, so it runs after the table is closed, and it also runs when
    // something below throws. The reservation has the scratch name without its last four
    // characters.
    const ScopeGuard cleanup([&scratch] {
        QFile::remove(scratch);
        QFile::remove(scratch.chopped(4)); // the name's reservation
    });
    const store::ShownAs shown(scratch, shownAs);
    if (!CreateTableFmt(scratch, CurrentCreateFormat(kind), false))
        RaiseError(
            QStringLiteral("Die Tabelle '%1' kann nicht angelegt werden.").arg(store::ShownPath(scratch)));
    // Works on the file by name, so the table is opened for reading only after it has returned.
    insert(scratch);
    const auto table = db::DbfFile::Open(scratch, db::OpenMode::Shared, true);
    return ReadTableRows(*table, TRowCopy(*table, kind));
}

// Decides by the signature, whereas BringIntoCurrentLayout compares the fields themselves.
bool UpgradeTableFile(const QString& file) {
    const auto kind = TableKindOf(file);
    if (!kind)
        RaiseError(QStringLiteral("Den Aufbau der Tabelle '%1' kennt das Programm nicht.").arg(file));
    const QString path = sys::FindPathNoCase(file);
    if (*kind == TTableKind::Mandant && DmAZUExists() &&
        sys::FindPathNoCase(DmAZU().GetMasterFileName()) == path)
        DmAZU().CloseMasterTable(); // its shared open would keep the rebuild out
    if (TDmAZU::GetFileSignature(path) == CurrentSignature(*kind)) {
        // A current master table is not rebuilt, so its rows without client number are deleted in
        // place. The count comes first, so that a table without such rows is not written to. The
        // answer is still false, as it speaks of a rebuild only.
        if (*kind == TTableKind::Mandant && SqlCountFile(path, kNoClient) > 0)
            SqlDeleteFile(path, kNoClient);
        return false;
    }
    InstallIndexTags();
    db::ReplaceTable(path, CurrentFields(*kind), [&](db::DbfFile& old, db::DbfFile& built) {
        const TRowCopy copy(old, *kind);
        // Rows without client number go; they are left out rather than deleted from the old file, which
        // stays as it was.
        const int fnr = *kind == TTableKind::Mandant ? old.FieldIndex(QStringLiteral("FNR")) : -1;
        uint32_t copied = 0;
        db::RecordScan scan(old);
        for (scan.Start(); scan.Next();) {
            // Tested before the row is converted, so an unreadable field in a row that is left out
            // anyway cannot refuse the upgrade. For the year tables `fnr` is -1 and no row is left
            // out.
            if (fnr >= 0 && old.IsBlank(scan.record(), fnr))
                continue;
            built.Append(copy.Row(scan.record(), scan.recno()));
            // Counts only what was appended: of five live rows with one lacking a client number,
            // four are reported.
            ++copied;
        }
        return copied;
    });
    return true;
}

bool UpgradeTableStructure(db::Table& table) {
    const bool wasOpen = table.active();
    // The component's own open would stand in the way of the rebuild. If the upgrade raises, the
    // component stays closed.
    table.Close();
    const bool rebuilt = UpgradeTableFile(table.path());
    if (wasOpen && (!rebuilt || TableKindOf(table.path()) == TTableKind::Mandant))
        table.Open();
    return rebuilt;
}
