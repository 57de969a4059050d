#pragma once

#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/ledger/YearFiles.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace db {
class DbfFile;
}

// A year table opened for shared use. A refusal raises "Datei (%s) konnte nicht geöffnet werden" with the
// table's name, followed by the cause as the database layer gives it (missing, in use, damaged and why, no
// permission), with that error's kind.
std::unique_ptr<db::DbfFile> OpenYearTable(const QString& file);
// Opens the table as above and closes it again: answers its path as spelt on disk when it can be used.
QString RequireYearTable(const QString& file);
// The same message for a cause found after opening.
[[noreturn]] void RaiseNotOpened(const QString& file, ErrorKind kind, const QString& cause);
// The cause of a posting that waited in vain for the writers' lock of the bookings.
QString WritersBusyCause();

// One booking-type row in memory. Empty (BBA empty, counter off) when the type has no row.
struct TBelegRec {
    QString BBA, ABE_LANG;
    bool AART = false, ACO = false, ASALDO = false;
    QString ANR;
    Money ABR, ABR_H, ASA_A, ASA_H;
    QString AFWC, AM1;
    qint32 SREC = 0;
};

// The booking type `code` of a booking-type file; rec stays empty when there is no such row.
void LoadBelegRec(const QString& belegFile, const QString& code, TBelegRec& rec);

// The proposed document number of a booking type as "%4d" text: the last number of its active bookings in
// entry order, or their highest when AM1 is "0"; one more with the counter on outside a split; between 1
// and 9999.
QString NextBelegNr(const QString& belegFile, const QString& buchFile, const QString& code, bool splitActive);

// The month before the first "/" of a text stepped one up or down (1 to 12): "Miete 03/2024" up gives
// "Miete 04/2024"; a text without one or two digits before its "/" stays as it is.
QString StepMonthInText(const QString& text, bool up);

// What the next entry row is preset with, taken from the last booking of the table (natural order), or
// from the first booking type and account when the table has no booking.
struct TEntryDefaults {
    QString KNR, BBA, BEA, BART, BBN, BFWC, KMS, BTE, BTE_2;
    QDate BDA, BBD;
    Money BBR; // the previous booking's gross (F5); kept from before when the last one is 0
    qint32 REC = 0;
};

// Fills `defaults` (keeping its BBR when the last booking's gross is 0).
void GetEntryDefaults(const TYearFiles& files, bool splitActive, TEntryDefaults& defaults);
// The new entry row made from the defaults: year, account, type, date, VAT month, document number
// (NextBelegNr outside a split), marker 11 while a split is entered.
TBuchRec NewEntryRow(const TYearFiles& files, const TEntryDefaults& defaults, bool splitActive);

// The condition of the list of earlier texts of an account (first line BTE, or BTE_2 with `secondLine`)
// over a bookings file: texts beginning with the field's one character when there are such, else all of
// the account's texts; grouped by the text.
QString TextListCondition(const QString& buchFile, const QString& knr, const QString& fieldText,
                          bool secondLine);
// The condition of the list of earlier VAT identification numbers.
QString UidListCondition();
// The current client's bookings file of the year before (for the lists of the previous year).
QString PreviousYearBuchFile(const QString& clientFolder, const QString& fnr, int year);
// "Betrag übernehmen": the gross becomes the account's proposed amount.
void StoreProposedAmount(const QString& kontoFile, const QString& knr, Money gross);

// The open customer bookings that can be taken over (kind letter K): active ordinary rows only, never a
// half of a reversal pair or a part of a split. Ordered by BTE (or by BTE_2 with `bySecondLine`).
std::vector<TBuchRec> ListCustomerBookings(const QString& buchFile, bool bySecondLine);
// The question of the take-over.
QString CustomerBookingQuestion(const TBuchRec& rec);
