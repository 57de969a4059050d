/*
 * Walks the rows of one booking type through an indexed, filtered table and stores the total
 * reached at each row.
 */
#include "bookkeeping/BelegBalance.h"

#include "core/model/SqlHelpers.h"
#include "platform/db/Table.h"
#include "platform/system/PathLookup.h"
#include "platform/ui/WaitCursor.h"

void RecalcBelegRunningBalance(const QString& buchFile, const QString& code, bool clearFirst, Money start) {
    ui::WaitCursor wait;
    if (clearFirst)
        SqlUpdateFile(buchFile, QStringLiteral("bsa = 0"), {});
    db::Table table(sys::FindPathNoCase(buchFile));
    table.SetIndexField(QStringLiteral("CHRON"));
    table.Open();
    table.SetFilterSql(QStringLiteral("bba = %1").arg(SqlQuote(code)));
    Money balance = start;
    // Posting changes neither the index field nor the filter field, so a row keeps its place
    // during the walk. From a start of 100, a receipt of 50 and a payment of 30 store 150 and 120.
    for (table.First(); !table.Eof(); table.Next()) {
        balance += table.AsMoney(QStringLiteral("BBR_H1")) - table.AsMoney(QStringLiteral("BBR_H2"));
        table.Edit();
        table.SetFieldValue(QStringLiteral("BSA"), balance.ToDouble());
        table.Post();
    }
}
