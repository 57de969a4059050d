/*
 * Brings the client master table of a data folder up to date and rewrites the information files
 * that go with it. The table structure is upgraded before the table is opened, so the field names
 * used afterwards are those of the upgraded layout. A single pass then edits each row, fills its
 * empty options, posts it and only after that writes the information file for its number.
 */
#include "yearend/MandMasterUpdate.h"

#include "core/model/MandInfoFile.h"
#include "core/model/MandRec.h"
#include "core/model/TextUtils.h"
#include "platform/db/Table.h"
#include "yearend/TableStructure.h"

namespace {

// Blanks count as empty, but a stored 0 or false reads as "0" or "false" and so counts as set; a
// second run leaves such values alone.
bool IsEmpty(const QVariant& value) {
    return value.isNull() || value.toString().trimmed().isEmpty();
}

// The options an older version left empty get their defaults.
void FillDefaults(db::Table& table, const QString& kind) {
    const auto setWhenEmpty = [&table](const QString& field, const QVariant& value) {
        if (IsEmpty(table.FieldByName(field)))
            table.SetFieldValue(field, value);
    };
    setWhenEmpty(QStringLiteral("EIN_UEB"), QStringLiteral("E"));
    setWhenEmpty(QStringLiteral("SOLL_IST"), QStringLiteral("0"));
    setWhenEmpty(QStringLiteral("CURR"), QStringLiteral("EUR"));
    for (const char* number : {"KUM_PROZ", "BED_PROZ", "P_COUNT"})
        setWhenEmpty(QLatin1String(number), 0);
    for (const char* option : {"M_TEILW", "M_KONTO", "ERI_W", "M_GAST"})
        setWhenEmpty(QLatin1String(option), false);
    for (int i = 0; i <= 9; ++i)
        setWhenEmpty(QStringLiteral("FM%1").arg(i), false);
    // "12" and empty mark a start month older versions wrote before the fiscal year could start in
    // another month than January.
    if (kind == QLatin1String("A")) {
        // With kind "A", an empty month or "12" ends as "1", while "4" stays "4".
        const QString month = table.AsString(QStringLiteral("BILAN_MON")).trimmed();
        if (month.isEmpty() || month == QLatin1String("12"))
            table.SetFieldValue(QStringLiteral("BILAN_MON"), QStringLiteral("1"));
    }
}

} // namespace

QString NormalDataFolder(const QString& folder) {
    return IncludeSlash(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

int UpdateMandMaster(const QString& dataFolder, const QString& kind,
                     const std::function<void(int done, int total)>& progress) {
    const QString folder = NormalDataFolder(dataFolder);
    db::Table table(folder + QLatin1String(kMandantFileName));
    UpgradeTableStructure(table);
    table.Open();
    const int total = table.RecordCount();
    // The callback is optional: an empty std::function tests false and must not be called.
    if (progress)
        progress(0, total);
    int count = 0;
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        FillDefaults(table, kind);
        table.Post();
        WriteMandInfoFile(folder, table.AsString(QStringLiteral("FNR")));
        ++count;
        if (progress)
            progress(count, total);
    }
    table.Close();
    return count;
}
