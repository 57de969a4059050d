#pragma once

#include "core/model/ClientYearTables.h"
#include "platform/base/Money.h"
#include "platform/db/DbfFile.h"
#include "yearend/TableStructure.h"

#include <QChar>
#include <QString>
#include <map>
#include <memory>
#include <vector>

// The pieces the rollover and the creation of the previous year share: the rows of a year's tables read
// in the current layout, and a year whose tables are written as one unit.

// The live rows of a table in the current layout of its kind, read without changing the table.
std::vector<TTableRow> ReadTableRows(const QString& file, TTableKind kind);

// The fields of the current layout of a kind, found by name.
class TLayout {
public:
    explicit TLayout(TTableKind kind);
    // The index of a field; throws when the layout has none.
    size_t At(const char* name) const;

private:
    std::vector<db::FieldDef> fields_;
};

// A schilling amount in euro: divided by 13.7603 exactly and rounded once to the cent, half away from zero
// (1.72 gives 0.12; first rounding the quotient to 1/10000 would give 0.1250 and then 0.13).
Money EuroOfSchilling(Money schilling);

// The tables of one client year that a year-end command writes, as one unit. Made, it holds every table of
// the year that exists, opened exclusively, so nobody else changes one until it is written; another
// workstation holding one refuses the command with that table's name before anything is changed.
// Rollback() after a failure puts every table written back as it was and removes those it created.
class TTargetYear {
public:
    TTargetYear(const QString& clientFolder, const QString& fnr, int year);
    ~TTargetYear();
    TTargetYear(const TTargetYear&) = delete;
    TTargetYear& operator=(const TTargetYear&) = delete;

    int year() const { return year_; }
    // The path of the year's table of the letter (P, O, R, U), spelt as on disk when it exists.
    QString Path(QChar letter) const;
    bool Existed(QChar letter) const;
    // The exclusively held table of the letter; null when it did not exist or was let go.
    db::DbfFile* Held(QChar letter) const;
    // Lets go of a table (a repair or a writer then takes it).
    void Release(QChar letter);

    // Makes `rows` the whole content of the table: an existing one is replaced (its old file stays beside
    // it as ".OLD"), a missing one is created, appearing under its name only complete. The index is built.
    void Put(QChar letter, TTableKind kind, const std::vector<TTableRow>& rows);

    // After a failure: every table written gets its old content back, created ones go.
    // Answers what could not be put back (empty when all was).
    QString Rollback();

private:
    struct TTable {
        QString path;                      // spelt as on disk
        bool existed = false;              // before the command
        std::unique_ptr<db::DbfFile> held; // exclusive, until written
        enum class Done { Nothing, Replaced } done = Done::Nothing;
    };
    TTable& Of(QChar letter);
    const TTable& Of(QChar letter) const;

    int year_;
    std::map<char16_t, TTable> tables_; // by letter
    TNewTables created_;                // the tables that did not exist before
};
