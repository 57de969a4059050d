#pragma once

#include "bookkeeping/ledger/BuchRec.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

struct TKto;

// The last day a booking of a fiscal year may carry: the end of the month of the year's last day.
QDate LastBookingDay(const QDate& lastDay);

// An amount field of the entry panel: its value (two decimals shown), bounds and flags.
struct TAmountField {
    Money value;
    Money min = Money::FromScaled(-999999999999999);
    Money max = Money::FromScaled(999999999999999);
    bool enabled = true, visible = true, tabStop = true;
};

// Any other control of the entry panel whose state the booking rules set.
struct TControlState {
    bool enabled = true, visible = true, tabStop = true;
};

// The entry row of the booking form in memory with the state of its fields. It answers the changes of
// account, gross, net, tax, rate and tax kind as the form's field events do. A `typed` argument says the
// user typed the value (the field has the focus); some rules apply only then.
class TBuchEntry {
public:
    enum class Mode { Insert, Edit };
    enum class GrossHandler { Split, ImportSplit };

    // maxRate: the highest VAT rate; rateOfCode: the rate of a VAT code (−1 for a code without rate).
    TBuchEntry(Money maxRate, std::function<Money(const QString&)> rateOfCode);

    // A new entry row (defaults already in it) / a stored row put into correction.
    void StartNew(const TBuchRec& row);
    void StartCorrection(const TBuchRec& stored, const std::optional<TKontoRec>& account);

    // The entry row's KNR changed; `account` is its row in the chart (nullopt when missing).
    void ChangeAccount(const QString& knr, const std::optional<TKontoRec>& account);
    void SetGross(Money gross, bool typed);
    void SetNet(Money net, bool typed);
    void SetRate(Money rate, bool typed);
    // Raises "Ungültiger Betrag" for a typed tax outside 0 and the gross.
    void SetTax(Money tax, bool typed);
    void SetTaxKind(QChar kind);
    void SetDirection(QChar bmm);
    // Leaving the rate field: a self-assessed kind with an invalid rate raises "Ungültiger Prozentsatz"
    // and sets the rate to 0.
    void LeaveRate();
    // True for a valid rate of the self-assessed kinds; shows "Ungültiger Prozentsatz" when asked to.
    static bool ValidSelfAssessedRate(bool showMessage, Money rate);
    // The negated sums of an account (NegateKontoTotals) preset the amounts of a new booking.
    void TakeOverTotals(const TKto& negated);

    // "Ok" enabled: account found, account and first text line given, gross not 0, and for a VAT code
    // without tax a UID of at least 10 characters.
    bool CanPost() const;
    // The row as the posting takes it, after the last adjustments of the entry (the gross split once
    // more when tax and rate disagree; a self-assessed booking with an invalid rate gets rate 0).
    TBuchRec RowToPost();

    // --- booking date and VAT month ---
    // The fiscal year whose dates the booking date may take: from its first day to LastBookingDay.
    void SetFiscalYear(const QDate& firstDay, const QDate& lastDay);
    QDate FirstDate() const { return firstDate_; }
    QDate LastDate() const { return lastDate_; }
    // A booking date typed or stepped (every change): the row takes it, and the VAT month follows it while
    // it has none or its field is closed.
    void DateTyped(const QDate& date);
    // + and - on the booking date `shown`: a day on or back, taken as typed; false (nothing taken) when
    // the day is outside the fiscal year's dates.
    bool StepDate(const QDate& shown, int days);
    // Leaving the booking date: the row's VAT-month text follows it ("03"), the VAT month becomes its
    // month unless it was raised for this same date, and an invoice date after it is brought back to it.
    void LeaveDate(const QDate& date);
    // The VAT month the field shows: the one entered, else the month of the booking date (at least 1).
    int ShownVatMonth() const;
    // A VAT month entered; one outside 1 to 12 is not taken.
    void SetVatMonth(int month);

    // --- invoice date ---
    // An invoice date up to this day counts as empty (the field shows its lowest date then).
    static QDate NoInvoiceDate() { return QDate(1950, 12, 31); }
    // Entering an empty invoice date (`shown`): it starts from the last one entered, else from the
    // booking date. Invalid when the field keeps what it shows.
    QDate InvoiceDateProposal(const QDate& shown, const QDate& lastInvoiceDate) const;
    // Leaving the invoice date: a date after the booking date is refused (false, the row unchanged);
    // otherwise the row takes it, an empty one (not after `emptyShown` or up to NoInvoiceDate) as none.
    bool TakeInvoiceDate(const QDate& shown, const QDate& emptyShown);

    // --- document number ---
    // A document number as the field shows it: right-aligned in four places ("   7"); wider numbers
    // keep all their digits.
    static QString BelegNrText(int number);
    // + and - in the document number `shown`: one up or down, held between 1 and 9999; a text that is
    // no number counts as 0.
    void StepBelegNr(const QString& shown, int step);
    // Leaving an empty document number: it becomes 1.
    void LeaveBelegNr(const QString& shown);
    // Another booking type chosen: a new booking takes the type's proposed number (`proposal` is asked
    // only then); a correction keeps its number, set right in four places.
    void ChooseBelegType(const QString& code, const std::function<QString()>& proposal);

    TBuchRec row;
    Mode mode = Mode::Insert;
    GrossHandler grossHandler = GrossHandler::Split;

    // Entry state shared with the split and reversal rules.
    bool SplitActive = false;
    Money SplitRemainder;
    bool SplitHeadWithoutTax = true;
    bool SplitHeadIsExpense = false;
    Money CurrentRate, AccountRate;
    QChar TaxKind = u' ', VatCode = u' ', AccountKind = u' ';
    bool NetEntry = false;
    bool AmountsTakenOver = false;
    bool AccountFound = false;
    QString OldKNR, OldBBA;
    bool ClientFm1 = false; // client option: invoice dates are entered

    TAmountField Gross, Net, Tax, Rate, InputVat;
    TControlState TaxKindBox, VatMonth, InvoiceDate, Direction, Uid, VatCodeText;
    QString GrossLabel = QStringLiteral("brutt&o");
    int VatMonthValue = 0; // the VAT-month field

    Money MaxRate() const { return maxRate_; }

private:
    void GrossChanged();
    void GrossSplit();
    void ImportSplit();
    void SelfAssessedTax();
    void EnableTaxFields();
    void ApplyAccountKind();
    void AccountPresets();
    void CheckTax();
    void SetProz(Money rate);
    bool IsSplitAccount() const { return row.KNR == KnrSplit; }
    bool ExpenseSide() const { return IsExpenseKind(AccountKind); }

    Money maxRate_;
    std::function<Money(const QString&)> rateOfCode_;
    std::optional<TKontoRec> account_;
    QString storedKnr_; // the account of the row when its correction started
    QDate firstDate_, lastDate_;
    QDate vatMonthDate_; // the booking date the VAT month was last set for
};
