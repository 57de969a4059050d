#pragma once

#include "bookkeeping/BuchRec.h"
#include "bookkeeping/KontoChoice.h"
#include "platform/base/Money.h"

#include <QString>
#include <functional>
#include <optional>

struct TKto;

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
};
