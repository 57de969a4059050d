/*
 * Guards the maintenance actions on bookings and fiscal years: each checks its conditions, asks
 * the user and reports through its result whether to go on. Unmet conditions end in RaiseError,
 * whereas a refusal by the user is an ordinary return value. Deleting all bookings also rewrites
 * the year's sums, and the two year deletions share their range check and their question.
 */
#include "bookkeeping/booking/BuchMaint.h"

#include "bookkeeping/booking/BuchSplit.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/ClientYearTables.h"
#include "core/model/SqlHelpers.h"
#include "core/model/TextUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageService.h"

namespace {

// A question with Yes and No, No the default.
bool AskNoDefault(const QString& caption, const QString& text) {
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.caption = caption;
    ask.text = text;
    ask.buttons = ui::BtnYes | ui::BtnNo;
    ask.defaultButton = ui::BtnNo;
    // Any answer other than Yes counts as No.
    return ui::ShowMessage(ask) == ui::BtnYes;
}

// Equal bounds mean a single year, which has to stay. The callers rely on RaiseError not
// returning.
void RequireTwoYears(const TYearRange& years) {
    if (years.oldest >= years.newest)
        RaiseError(QStringLiteral("Nur EIN Jahr vorhanden"));
}

// Asks whether to delete the year (`which`: "Ältestes" or "Neuestes") and deletes its files on Yes.
bool AskAndDeleteYear(TY& tax, const TYearRange& years, const QString& caption, const QString& which,
                      int year) {
    if (!AskNoDefault(caption, QStringLiteral("Vorhandene Jahre %1 bis %2\r\n\r\n%3 Jahr %4 löschen?")
                                   .arg(years.oldest)
                                   .arg(years.newest)
                                   .arg(which)
                                   .arg(year)))
        return false;
    tax.DeleteYearFiles(year);
    return true;
}

} // namespace

// There are three outcomes: false with no open rows, true when the user declines although there
// are some, and false with `reorganise` set when the user agrees. A caller passing no `reorganise`
// cannot tell the first from the last.
bool CheckOpenSplitBookings(const QString& buchFile, std::optional<QPoint> pos, bool* reorganise) {
    if (reorganise)
        *reorganise = false;
    if (CountOpenSplitRows(buchFile) == 0)
        return false;
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.text =
        QStringLiteral("\r\nACHTUNG !\r\n\r\nOffene Splittbuchungen vorhanden\r\nVor dem Weiterarbeiten "
                       "\"Reorganisation\" durchführen\r\n\r\nJetzt durchführen ?");
    ask.buttons = ui::BtnYes | ui::BtnNo;
    ask.pos = pos;
    if (ui::ShowMessage(ask) != ui::BtnYes)
        return true;
    if (reorganise)
        *reorganise = true;
    return false;
}

// Counts the rows with bm1 of 98 or more and asks. No row is deleted here; true only says that the
// user agreed.
bool DeleteReversalBookings(const QString& buchFile) {
    const int n = SqlCountFile(buchFile, QStringLiteral("(bm1 > 97)"));
    if (n < 1)
        RaiseError(QStringLiteral("Keine Stornobuchungen vorhanden"));
    return AskNoDefault(QStringLiteral("Stornobuchungen"),
                        QStringLiteral("%1 Stornobuchungen.\r\nDatensätze wirklich löschen?").arg(n));
}

bool DeleteAllBookings(const TYearFiles& files) {
    if (!AskNoDefault(
            QStringLiteral("Buchungen löschen?"),
            QStringLiteral("Wollen Sie alle Buchungen\r\nvon %1 entgültig löschen?").arg(files.year)))
        return false;
    int deleted = 0;
    {
        auto file = OpenYearTable(files.buch);
        // The order matters: the writer is told before the rows change, then again before the sums
        // change, and Done comes last. An exception in between skips Done.
        TSumsWriter writer(files, *file);
        writer.Rows();
        // The empty condition takes every row of the table.
        deleted = SqlDeleteFile(files.buch, {});
        writer.Sums();
        RepairMarkedSums(files, *file); // every sum of the year: the year is marked until they are written
        writer.Done();
    }
    // With nothing deleted the result is false and no message appears, although the sums were
    // written anew all the same.
    if (deleted <= 0)
        return false;
    const QString count = deleted == 1 ? QStringLiteral("1 Buchung")
                                       : txt::Format(QStringLiteral("%.0n Buchungen"), {double(deleted)});
    ui::ShowInfoBox(count + QStringLiteral("  gelöscht"));
    return true;
}

bool DeleteOldestYear(TY& tax, const TYearRange& years) {
    RequireTwoYears(years);
    // The selected year is refused before the question is asked, so its files are not removed
    // while it is in use.
    if (years.oldest == years.selected)
        RaiseError(QStringLiteral("Aktuelles Jahr kann nicht gelöscht werden"));
    return AskAndDeleteYear(tax, years, QStringLiteral("Altes Jahr löschen?"), QStringLiteral("Ältestes"),
                            years.oldest);
}

bool DeleteNewestYear(TY& tax, const TYearRange& years, const QString& clientFolder, const QString& fnr) {
    RequireTwoYears(years);
    // The empty condition counts all bookings of the newest year; a single one is enough to refuse
    // the deletion.
    const int n =
        SqlCountFile(IncludeSlash(clientFolder) + BuildClientYearFileName(fnr, years.newest, u'U'), {});
    if (n > 0)
        RaiseError(QStringLiteral("Das Jahr %1 kann nicht gelöscht werden\r\nes sind %2 Buchungen vorhanden")
                       .arg(years.newest)
                       .arg(n));
    return AskAndDeleteYear(tax, years, QStringLiteral("Neuestes Jahr löschen?"), QStringLiteral("Neuestes"),
                            years.newest);
}
