#pragma once

#include "platform/db/DbfFile.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db {
class Table;
}

// Tables written by older program versions: their layout brought up to date, their rows copied field by
// field by name. Every rebuild puts the new file in the old one's place through db::ReplaceTable
// (platform/db/TableReplace.h), so the table is always either the old one or the complete new one.

// The tables whose layout the program knows: a client year's accounts (O), account groups (P), booking
// types (R) and bookings (U), and the client master table.
enum class TTableKind { Konten, Gliederung, Belegart, Buchungen, Mandant };

// The kind of a table by its file name; nothing for any other table.
std::optional<TTableKind> TableKindOf(const QString& file);
// The structure signature of the current layout of a kind, and that layout's fields and CREATE text.
int CurrentSignature(TTableKind kind);
std::vector<db::FieldDef> CurrentFields(TTableKind kind);
QString CurrentCreateFormat(TTableKind kind);

// A whole number right-aligned in `width` characters ("%4d"), written into `out` without an allocation.
QByteArrayView RightAlignedBytes(int n, int width, char (&out)[16]);

// The index of a field of a table by name; raises naming the table when it has none.
int RequiredField(const db::DbfFile& file, const char* name);

// One row in the fields of the current layout, by field index; a null value is a blank field. Numbers
// copied from a table are their decimal text as stored, so no digit is lost on the way.
using TTableRow = std::vector<QVariant>;

// Copies the records of a table of any layout into the current layout of its kind, by field name:
// - accounts, account groups, client master: every field the new layout has, empty ones included; the client
//   master first puts the old bank fields E_KTONR, E_BLZ, F_KTONR, F_BLZ into E_IBAN, E_BIC, F_IBAN, F_BIC;
// - booking types and bookings: every field but AFW (booking types), BFW and CHRON (bookings), each of which
//   the new layout must have (else the copy is refused); a bookings row without REC_NO takes its old
//   record number.
// A field whose bytes cannot be read as what it is (a date 20051340, a number that is none) is refused
// with "Fehler in Datensatz-Nr.: %d", never copied as a blank.
class TRowCopy {
public:
    TRowCopy(const db::DbfFile& old, TTableKind kind);

    const std::vector<db::FieldDef>& fields() const { return fields_; } // the current layout
    const QString& table() const { return old_.path(); }                // the table copied from
    // The index of a field of the current layout; throws when it has none.
    int Field(const char* name) const;
    // The row of a raw record of the old table.
    TTableRow Row(const char* record, uint32_t recno) const;

private:
    const db::DbfFile& old_;
    TTableKind kind_;
    std::vector<db::FieldDef> fields_;       // the current layout
    std::vector<std::pair<int, int>> pairs_; // old field -> new field, in the order they are copied
    int recNo_ = -1;                         // REC_NO of a bookings row
    // The fields Field() found, by name: the repairs ask for the same few names for every row.
    struct TNamed {
        char name[12];
        int index;
    };
    mutable std::vector<TNamed> named_;
};

// A rewrite of the rows of a table in the current layout: it may change, drop and add rows; what it throws
// refuses the whole rewrite.
using TRowsRewrite = std::function<void(std::vector<TTableRow>& rows, const TRowCopy& copy)>;

// The live rows of a table open as `file` (any layout of its kind), in the current layout by `copy`.
std::vector<TTableRow> ReadTableRows(db::DbfFile& file, const TRowCopy& copy);

// Whether the fields of a table are exactly those of the current layout of its kind, in order.
bool InCurrentLayout(const db::DbfFile& file, TTableKind kind);

// Puts a table open exclusively as `file` into the current layout of its kind when its fields are any
// others: the rows copied by TRowCopy, the old file kept as ".OLD". Answers the table open exclusively
// again (the same object when it was current already).
std::unique_ptr<db::DbfFile> BringIntoCurrentLayout(std::unique_ptr<db::DbfFile> file, TTableKind kind,
                                                    bool spareOldCopy = false);

// Replaces the table by its live rows in the current layout as `rewrite` leaves them: all rows or none. An
// old file of another layout stays beside the new one as ".OLD", unless `spareOldCopy` and a ".OLD" is
// there already (a restore's); the index is built with the new file.
void RewriteTableRows(const QString& file, TTableKind kind, const TRowsRewrite& rewrite,
                      bool spareOldCopy = false);

// The rows `insert` (one of the core's default-row helpers) puts into a new table of the kind, in the
// current layout: the system rows the repairs restore. Made in a scratch table in `folder`, which messages
// name as `shownAs`, the table the rows are made for.
std::vector<TTableRow> SystemRows(const QString& folder, TTableKind kind,
                                  const std::function<void(const QString& file)>& insert,
                                  const QString& shownAs);

// Brings a table into the current layout of its kind when its signature is another: a new file in the
// current layout takes the table's place, the rows copied by TRowCopy, the old file kept as ".OLD", the
// index built. A table whose signature is current is not touched. Of the client master table the rows
// without client number go first (and the data module's component on it is closed). Answers whether it
// rebuilt; a refusal (the table in use, a row that cannot be read) raises naming the table, which is then
// as it was.
bool UpgradeTableFile(const QString& file);
// The same for a table component: with a current signature its open state is kept; after a rebuild of a
// year table it is closed, the client master's component gets its open state back.
bool UpgradeTableStructure(db::Table& table);
