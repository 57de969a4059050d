/*
 * Reads tables into rows of the current layout, converts schilling to euro, and writes the four
 * tables of a client year so that they can be undone together. TTargetYear first takes every
 * existing table exclusively; Put() then writes one table at a time and records whether it was
 * replaced or created. Rollback() works from those records: replaced tables are refilled from
 * their ".OLD" copy, created ones are removed. The destructor does not call Rollback(), so the
 * caller has to do it after a failure.
 */
#include "yearend/YearCopy.h"

#include "core/model/ClientYearTables.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/RecordScan.h"
#include "platform/db/TableReplace.h"
#include "platform/system/PathLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

constexpr qint64 kSchillingPerEuroScaled = 137603; // 13.7603 in 1/10000

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

std::vector<TTableRow> ReadTableRows(const QString& file, TTableKind kind) {
    std::unique_ptr<db::DbfFile> table;
    try {
        table = db::DbfFile::Open(file, db::OpenMode::Shared, true);
    } catch (const AppException& e) {
        // `table` is still null when the open fails, so the path comes from a lookup by name. The
        // error kind is passed on, so callers can still tell the causes apart.
        RaiseError(e.kind(), QStringLiteral("Datei (%1) konnte nicht gelesen werden:\n%2")
                                 .arg(Native(sys::FindPathNoCase(file)), e.message()));
    }
    std::vector<TTableRow> rows;
    try {
        // Inside the try because building the copy can already refuse the table; that message then
        // names the file as well.
        const TRowCopy copy(*table, kind);
        db::RecordScan scan(*table);
        for (scan.Start(); scan.Next();)
            rows.push_back(copy.Row(scan.record(), scan.recno()));
    } catch (const AppException& e) {
        RaiseError(e.kind(), QStringLiteral("Datei (%1) konnte nicht gelesen werden:\n%2")
                                 .arg(Native(table->path()), e.message()));
    }
    return rows;
}

TLayout::TLayout(TTableKind kind) : fields_(CurrentFields(kind)) {}

// Compares exactly, unlike TRowCopy::Field: `name` must have the same letter case as in the
// layout.
size_t TLayout::At(const char* name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == QLatin1String(name))
            return i;
    RaiseError(QStringLiteral("Das Feld %1 fehlt im Aufbau der Tabelle.").arg(QLatin1String(name)));
}

Money EuroOfSchilling(Money schilling) {
    // cents = scaled * 100 / 137603, the remainder deciding the last cent
    const __int128 numerator = __int128(schilling.Scaled()) * 100;
    // For 1.72 the numerator is 17200 * 100 = 1720000, which gives 12 and the rest 68764. Twice
    // that is 137528, below 137603, so it stays at 12 cents. The 128 bits keep the multiplication
    // by 100 from overflowing.
    __int128 cents = numerator / kSchillingPerEuroScaled;
    const __int128 rest = numerator % kSchillingPerEuroScaled;
    // Division truncates towards zero and the rest has the numerator's sign, so its absolute value
    // is compared and the step goes away from zero: -10.00 gives -72, rest -92584, and becomes -73
    // cents.
    if (2 * (rest < 0 ? -rest : rest) >= kSchillingPerEuroScaled)
        cents += numerator < 0 ? -1 : 1;
    return Money::FromScaled(qint64(cents) * (Money::kScale / 100));
}

TTargetYear::TTargetYear(const QString& clientFolder, const QString& fnr, int year) : year_(year) {
    InstallIndexTags();
    const QString folder = IncludeSlash(sys::FindPathNoCase(clientFolder));
    for (const char16_t letter : {u'P', u'O', u'R', u'U'}) {
        TTable& t = tables_[letter];
        t.path = sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, QChar(letter)));
        // Describes the state before the command and is not changed when Put() creates the table
        // later.
        t.existed = QFileInfo::exists(t.path);
    }
    // All of them before anything changes: a refusal lets go of those taken so far.
    for (auto& [letter, t] : tables_) {
        // A missing table cannot be held, so another workstation may create it meanwhile; Put()
        // deals with that.
        if (!t.existed)
            continue;
        try {
            t.held = db::DbfFile::Open(t.path, db::OpenMode::Exclusive);
        } catch (const AppException& e) {
            // The text first: letting go of the tables frees `t` too.
            const QString text = QStringLiteral("Die Tabelle '%1' des Jahres %2 ist nicht frei, es wurde "
                                                "nichts geändert:\n%3")
                                     .arg(Native(t.path))
                                     .arg(year)
                                     .arg(e.message());
            tables_.clear();
            RaiseError(e.kind(), text);
        }
    }
}

TTargetYear::~TTargetYear() = default;

// at() throws for a letter other than the four, where [] would quietly add an empty entry.
TTargetYear::TTable& TTargetYear::Of(QChar letter) {
    return tables_.at(letter.unicode());
}

const TTargetYear::TTable& TTargetYear::Of(QChar letter) const {
    return tables_.at(letter.unicode());
}

QString TTargetYear::Path(QChar letter) const {
    return Of(letter).path;
}

bool TTargetYear::Existed(QChar letter) const {
    return Of(letter).existed;
}

// The object stays owned here; the pointer ends with Release(), Put() or Rollback().
db::DbfFile* TTargetYear::Held(QChar letter) const {
    return Of(letter).held.get();
}

void TTargetYear::Release(QChar letter) {
    Of(letter).held.reset();
}

// The rows must be in the field order of CurrentFields(kind), as ReadTableRows delivers them. The
// table's own exclusive open is dropped first, since the replacement goes by path.
void TTargetYear::Put(QChar letter, TTableKind kind, const std::vector<TTableRow>& rows) {
    TTable& t = Of(letter);
    t.held.reset();
    const auto append = [&rows](db::DbfFile& built) {
        for (const TTableRow& row : rows)
            built.Append(row);
        return uint32_t(rows.size());
    };
    // Asks the disk, not `existed`, so a table created by an earlier Put() is replaced here.
    if (QFileInfo::exists(t.path)) {
        db::ReplaceTable(t.path, CurrentFields(kind),
                         [&](db::DbfFile&, db::DbfFile& built) { return append(built); });
        if (t.done == TTable::Done::Nothing)
            t.done = TTable::Done::Replaced;
        return;
    }
    const bool made = created_.Create(t.path, CurrentCreateFormat(kind), [&](const QString& built) {
        // The opened table is a temporary, closed at the end of this statement and so before
        // Create() carries on with the file.
        append(*db::DbfFile::Open(built, db::OpenMode::Exclusive));
    });
    if (!made)
        RaiseError(ErrorKind::InUse,
                   QStringLiteral("Die Tabelle '%1' wurde zur gleichen Zeit von einem anderen Arbeitsplatz "
                                  "angelegt.")
                       .arg(Native(t.path)));
    // Only now is there a file whose spelling on disk can be looked up, and the index is built for
    // that path.
    t.path = sys::FindPathNoCase(t.path);
    RebuildIndexFile(t.path);
}

// Each table has its own try, so one failure does not keep the others from being put back. A table
// that failed keeps its `done` mark, and another call tries it again.
QString TTargetYear::Rollback() {
    QStringList failed;
    for (auto& [letter, t] : tables_) {
        t.held.reset();
        try {
            switch (t.done) {
            case TTable::Done::Nothing:
                break;
            case TTable::Done::Replaced: {
                const QString old = sys::FindPathNoCase(db::OldCopyPath(t.path));
                // The fields come from the old copy, not from CurrentFields, so a table that had
                // another layout gets that layout back.
                const auto oldFile = db::DbfFile::Open(old, db::OpenMode::Shared, true);
                db::ReplaceTable(
                    t.path, oldFile->fields(),
                    [&](db::DbfFile&, db::DbfFile& built) { return db::CopyLiveRows(*oldFile, built); },
                    db::ReplaceOptions{false});
                break;
            }
            }
            t.done = TTable::Done::Nothing;
        } catch (const AppException& e) {
            failed << QStringLiteral("%1: %2").arg(Native(t.path), e.message());
        }
    }
    const QString notRemoved = created_.Remove();
    if (!notRemoved.isEmpty())
        failed << notRemoved;
    return failed.join(QLatin1Char('\n'));
}
