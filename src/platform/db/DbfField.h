#pragma once

#include <QString>

namespace db {

// One column of a DBF table as its header describes it.
struct FieldDef {
    QString name;     // upper case, at most 10 characters
    char type = 'C';  // 'C', 'N', 'F', 'D', 'L'; a table with any other type is refused on opening
    int width = 1;    // bytes in the record
    int decimals = 0; // N and F only
    int offset = 0;   // from the start of the record, the deletion byte being offset 0

    static FieldDef Char(const QString& name, int width) { return {name, 'C', width, 0, 0}; }
    static FieldDef Numeric(const QString& name, int width, int decimals) {
        return {name, 'N', width, decimals, 0};
    }
    static FieldDef Date(const QString& name) { return {name, 'D', 8, 0, 0}; }
    static FieldDef Logical(const QString& name) { return {name, 'L', 1, 0, 0}; }
};

} // namespace db
