/*
 * Builds the year after the chosen one from the chosen year's groups, accounts and booking types.
 * The rows are read into memory under the writers' lock, changed there by the three Roll functions
 * and then put into the tables of the target year. RollGroups has to run before RollAccounts,
 * because it clears the group counters that RollAccounts counts up again. A failure while the
 * tables are put in place rolls them back; a failure in the later computation of the sums does
 * not, and leaves that work to the next opening of the year.
 */
#include "yearend/NewYear.h"

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/CodeSets.h"
#include "core/model/TextUtils.h"
#include "platform/base/AppException.h"
#include "platform/db/DbfFile.h"
#include "platform/system/PathLookup.h"
#include "yearend/YearCopy.h"

#include <QHash>
#include <memory>

namespace {

// A null value and a text that is no decimal number both give a zero amount, so neither stops the
// rollover.
Money MoneyOf(const QVariant& value) {
    return value.isNull() ? Money() : Money::TryFromDecimalText(value.toString()).value_or(Money());
}

QString Zero() {
    return Money().ToDecimalText(2);
}

// The names are looked up on disk without regard to case, so the result depends on which files
// exist at the time of the call.
TYearFiles FilesOf(const QString& folder, const QString& fnr, int year) {
    const auto path = [&](QChar letter) {
        return sys::FindPathNoCase(folder + BuildClientYearFileName(fnr, year, letter));
    };
    TYearFiles files;
    files.buch = path(u'U');
    files.konto = path(u'O');
    files.beleg = path(u'R');
    files.year = year;
    return files;
}

} // namespace

// The test is on the new year: from 2000 in schilling the year 2001 stays in schilling, from 2001
// the year 2002 is in euro.
QString NewYearCurrency(const TNewYearJob& job) {
    return job.euro || job.year + 1 > kLastSchillingYear ? QStringLiteral("EUR") : job.currency;
}

void RollGroups(std::vector<TTableRow>& groups) {
    const TLayout p(TTableKind::Gliederung);
    for (TTableRow& row : groups) {
        for (const char* zero : {"GAUS", "GEIN"})
            row[p.At(zero)] = Zero();
        row[p.At("SREC")] = 0;
        // A kind other than "1" or "2", such as an "E" already converted, is left as it is.
        const QString kind = row[p.At("GART")].toString().trimmed();
        if (kind == QLatin1String("1"))
            row[p.At("GART")] = QStringLiteral("E");
        else if (kind == QLatin1String("2"))
            row[p.At("GART")] = QStringLiteral("A");
        row[p.At("SDEL")] = IntOf(row[p.At("GNR")]) <= 9;
    }
}

void RollAccounts(std::vector<TTableRow>& accounts, std::vector<TTableRow>& groups) {
    const TLayout o(TTableKind::Konten);
    const TLayout p(TTableKind::Gliederung);
    QHash<QString, size_t> groupOf; // number as stored -> its first row
    // QHash::insert would replace an earlier entry, so the check keeps the first row when a group
    // number occurs twice; the later row then gets no accounts counted.
    for (size_t i = 0; i < groups.size(); ++i)
        if (!groupOf.contains(groups[i][p.At("GNR")].toString()))
            groupOf.insert(groups[i][p.At("GNR")].toString(), i);
    const QString a = QStringLiteral("A");
    for (TTableRow& row : accounts) {
        for (const char* zero : {"KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H"})
            row[o.At(zero)] = Zero();
        row[o.At("SREC")] = 0;
        const int knr = IntOf(row[o.At("KNR")]);
        // This has to come before the KEA test below: an account given "5" here also gets "A" in
        // KM2 when that field is blank.
        if (knr == kKtoSplit || knr == kKtoUStPaid) {
            row[o.At("KART")] = a;
            row[o.At("KEA")] = QStringLiteral("5");
        } else if (knr == kKtoVStInvest) {
            row[o.At("KART")] = a;
        }
        if (row[o.At("KEA")].toString() == QLatin1String("5") &&
            row[o.At("KM2")].toString().trimmed().isEmpty())
            row[o.At("KM2")] = a;
        const auto group = groupOf.constFind(row[o.At("GNR")].toString());
        if (group != groupOf.constEnd()) {
            // The reference points into the group's row, so the count is stored there directly;
            // three accounts of one group take its counter from 0 to 3.
            QVariant& count = groups[group.value()][p.At("SREC")];
            count = IntOf(count) + 1;
            continue;
        }
        // Read after the system accounts got their kind above, so that the new kind and not the
        // stored one chooses the group.
        const QString kart = row[o.At("KART")].toString();
        row[o.At("GNR")] = kart == QLatin1String("E") ? GnrIncome : kart == a ? GnrExpense : GnrNone;
    }
}

void RollTypes(std::vector<TTableRow>& types, const QString& from, const QString& to) {
    const TLayout r(TTableKind::Belegart);
    // Only a change into euro converts amounts; a year already in euro carries its balances
    // unchanged.
    const bool toEuro = from != QLatin1String("EUR") && to == QLatin1String("EUR");
    for (TTableRow& row : types) {
        row[r.At("SREC")] = 0;
        if (to != from)
            row[r.At("AFWC")] = to;
        // Both flags are needed: with both set and no change of currency, a closing balance of 250
        // becomes ABR and ASA_A of the new year; with either one missing both fields become zero.
        const bool carried = row[r.At("ASALDO")].toBool() && row[r.At("AART")].toBool();
        Money balance = carried ? MoneyOf(row[r.At("ABR")]) : Money();
        if (toEuro && !balance.IsZero())
            balance = EuroOfSchilling(balance);
        row[r.At("ABR")] = balance.ToDecimalText(2);
        row[r.At("ASA_A")] = balance.ToDecimalText(2);
    }
}

void RunNewYear(const TNewYearJob& job) {
    const QString folder = IncludeSlash(sys::FindPathNoCase(job.clientFolder));
    const QString currency = NewYearCurrency(job);
    const int next = job.year + 1;
    // Set up before the chosen year is read, so a new year whose tables cannot be held stops the
    // run before anything has changed.
    TTargetYear target(folder, job.fnr, next);

    // The chosen year as it stands, its sums repaired first when a writer left them open; nobody posts in
    // it while it is read.
    const TYearFiles source = FilesOf(folder, job.fnr, job.year);
    std::vector<TTableRow> groups, accounts, types;
    {
        const auto buch = OpenYearTable(source.buch);
        // Held to the end of this block, so that the sums and the three sets of rows belong to the
        // same state of the bookings.
        const db::WritersLock lock(*buch, db::kWritersWaitMs);
        if (!lock.held())
            RaiseNotOpened(source.buch, ErrorKind::InUse, WritersBusyCause());
        // Must precede the reading of the rows, because the stored ABR of the booking types
        // becomes the opening balance of the new year.
        RepairMarkedSums(source, *buch);
        groups =
            ReadTableRows(folder + BuildClientYearFileName(job.fnr, job.year, u'P'), TTableKind::Gliederung);
        accounts = ReadTableRows(source.konto, TTableKind::Konten);
        types = ReadTableRows(source.beleg, TTableKind::Belegart);
    }
    RollGroups(groups);
    RollAccounts(accounts, groups);
    RollTypes(types, job.currency, currency);

    const QString buchPath = target.Path(u'U');
    const bool keepBookings = target.Existed(u'U') && !job.overwrite;
    // Remembered before the mark is set below, since afterwards it could no longer be told whether
    // the sums were already open.
    const bool markedBefore = target.Existed(u'U') && SumsMarked(buchPath);
    try {
        // The year's sums are out of step with its bookings until they are computed again.
        if (target.Existed(u'U'))
            MarkSumsOpen(buchPath);
        target.Put(u'P', TTableKind::Gliederung, groups);
        target.Put(u'O', TTableKind::Konten, accounts);
        target.Put(u'R', TTableKind::Belegart, types);
        if (!keepBookings)
            target.Put(u'U', TTableKind::Buchungen, {}); // last: the year is complete only now
        // Inside the try on purpose: when the client row cannot be written, the tables already put
        // in place are rolled back too.
        if (currency != job.currency && job.updateMand) {
            job.updateMand(QStringLiteral("CURR = '%1'").arg(currency));
            // Judged by the client row's currency as loaded, before the update above. The number
            // is the distance from kFirstEuroYear: that year itself gives 0, the one after it 1.
            if (job.year >= kFirstEuroYear && job.year <= kLastSchillingYear &&
                job.mandCurrency.trimmed() == QLatin1String("EUR"))
                job.updateMand(QStringLiteral("FNR_H = '%1'").arg(job.year - kFirstEuroYear));
        }
    } catch (const AppException& e) {
        const QString undo = target.Rollback();
        // The mark is taken back only if this run set it and the rollback left nothing behind;
        // otherwise it stays, so that the sums are computed again.
        if (target.Existed(u'U') && !markedBefore && undo.isEmpty())
            MarkSumsWritten(buchPath);
        // The first arg fills both places of %1, the second the message; the rollback's text is
        // appended afterwards, so a percent sign in it is not taken for a place.
        QString text =
            QString::fromUtf8("Der Jahresübertrag nach %1 wurde abgebrochen, das Jahr %1 bleibt, wie "
                              "es war.\n%2")
                .arg(next)
                .arg(e.message());
        if (!undo.isEmpty())
            text += QString::fromUtf8("\n\nNicht zurückgesetzt:\n") + undo;
        RaiseError(e.kind(), text);
    }
    // The bookings kept: their index, and the year's sums and balances computed from them. Should this
    // fail, the mark stays and the next opening of the year computes them.
    try {
        std::unique_ptr<db::DbfFile> own;
        // A table the target still holds is borrowed from it; otherwise it is opened here
        // exclusively and `own` keeps it open until the sums are done.
        db::DbfFile* buch = target.Held(u'U');
        if (!buch) {
            own = db::DbfFile::Open(target.Path(u'U'), db::OpenMode::Exclusive);
            buch = own.get();
        }
        buch->RebuildIndex();
        // The paths are looked up afresh because tables of the new year may have been created
        // since the start of the run.
        RepairMarkedSums(FilesOf(folder, job.fnr, next), *buch);
    } catch (const AppException& e) {
        RaiseError(e.kind(),
                   QString::fromUtf8("Der Jahresübertrag nach %1 ist durchgeführt; die Summen des Jahres "
                                     "werden beim nächsten Öffnen des Jahres nachgerechnet.\n%2")
                       .arg(next)
                       .arg(e.message()));
    }
}
