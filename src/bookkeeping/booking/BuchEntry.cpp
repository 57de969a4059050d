/*
 * Holds the state of one booking while it is entered or corrected: the row to be stored, the
 * amount fields with their limits, and the flags that show or lock each field. StartNew or
 * StartCorrection fills that state, ChangeAccount then derives kind, VAT code, rate and tax kind
 * from the account, and the Set methods keep gross, net, tax and rate consistent after each input.
 * Two flags and a handler choice decide whether a change of the gross is split again. CanPost
 * tests the row and RowToPost hands out a copy of it. The date, VAT month, invoice date and
 * document number methods at the end work on the same row.
 */
#include "bookkeeping/booking/BuchEntry.h"

#include "bookkeeping/booking/BuchCalc.h"
#include "core/model/TextUtils.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"

#include <algorithm>

namespace {

// One cent in units of 1/10000, used as slack around the limits of the self-assessed tax fields.
const Money kCent = Money::FromScaled(100);
const Money kHundred = Money::FromScaled(100 * Money::kScale);

// Turns an empty or blank text into a space, so that kinds and codes compare against one blank
// value; SetTaxKind relies on this when it stores a blank kind as an empty string.
QChar FirstOf(const QString& text) {
    const QChar c = FirstNonBlank(text);
    return c.isNull() ? QChar(u' ') : c;
}

bool IsUOrV(QChar kind) {
    return kind == u'U' || kind == u'V';
}

} // namespace

// Moves a year's end to the last day of its month: 10 February 2024 becomes 29 February 2024.
QDate LastBookingDay(const QDate& lastDay) {
    return QDate(lastDay.year(), lastDay.month(), lastDay.daysInMonth());
}

// maxRate is the ceiling for the rate field in both the gross split and the self-assessed kinds.
// rateOfCode may answer a negative rate for a VAT code; ChangeAccount and SetTaxKind turn that
// into 0.
TBuchEntry::TBuchEntry(Money maxRate, std::function<Money(const QString&)> rateOfCode)
    : maxRate_(maxRate), rateOfCode_(std::move(rateOfCode)) {}

// Takes the date, document number and other presets from newRow but drops its amounts, and puts
// the fields and the gross handler back to their initial state. The invoice date survives only
// while a split is open.
void TBuchEntry::StartNew(const TBuchRec& newRow) {
    mode = Mode::Insert;
    row = newRow;
    row.BBR = row.BNE = row.BST = row.BST_1 = Money();
    OldKNR.clear();
    OldBBA.clear();
    storedKnr_.clear();
    NetEntry = false;
    AmountsTakenOver = false;
    grossHandler = GrossHandler::Split;
    Gross = Net = Tax = Rate = InputVat = TAmountField();
    Rate.max = maxRate_;
    InputVat.visible = false; // until a self-assessed tax kind is chosen
    AccountKind = FirstOf(row.BEA);
    VatMonthValue = row.BDA.isValid() ? row.BDA.month() : 0;
    vatMonthDate_ = row.BDA;
    if (!SplitActive)
        row.BBD = QDate();
}

// Loads the fields from the stored booking according to its BM1: a split head shows BBR_SPL with
// all amounts locked, a split part can change its gross only while the split is open, any other
// row is fully loaded.
void TBuchEntry::StartCorrection(const TBuchRec& stored, const std::optional<TKontoRec>& account) {
    mode = Mode::Edit;
    row = stored;
    OldKNR = stored.KNR;
    OldBBA = stored.BBA;
    storedKnr_ = stored.KNR;
    NetEntry = false;
    AmountsTakenOver = false;
    grossHandler = GrossHandler::Split;
    Gross = Net = Tax = Rate = InputVat = TAmountField();
    Rate.max = maxRate_;
    InputVat.visible = false; // until a self-assessed tax kind is chosen
    AccountFound = account.has_value();
    account_ = account;
    Rate.value = stored.PROZ;
    Net.value = stored.BNE;
    Tax.max = Tax.value = stored.BST;
    VatMonthValue = stored.BMO.trimmed().toInt();
    vatMonthDate_ = stored.BDA;
    AccountKind = FirstOf(stored.BEA);
    if (stored.BM1 == kBm1SplitHead) {
        // A split head shows its total from BBR_SPL, not from BBR.
        Gross.value = stored.BBR_SPL;
        Gross.enabled = Net.enabled = Tax.enabled = Rate.enabled = false;
        Net.visible = false;
    } else if (stored.BM1 == kBm1SplitPart) {
        Gross.value = stored.BBR;
        Gross.enabled = SplitActive;
        Net.enabled = false;
        Net.visible = false;
    } else {
        Gross.value = stored.BBR;
        VatMonth.enabled = true;
        if (IsIncomeKind(AccountKind) && AccountKind != u'7' && account)
            Rate.value = rateOfCode_(stored.KMS);
        // a private expense is stored negated and shown as entered
        if (IsPrivateKind(AccountKind) && stored.BMM == QString(kBmmExpense)) {
            // The row is turned along with the fields, so later calculations start from the sign
            // shown: a stored -50.00 stands as 50.00 in both.
            Gross.value = -stored.BBR;
            Net.value = -stored.BNE;
            row.BBR = -stored.BBR;
            row.BNE = -stored.BNE;
        }
    }
    // Row, field and the rate in force must agree before the next two calls, because SetTaxKind
    // may split the gross again with CurrentRate.
    row.PROZ = CurrentRate = Rate.value;
    // Runs before SetTaxKind, which reads the AccountKind set here. A split head skips the tax
    // kind, so its locked amounts are not recalculated.
    ApplyAccountKind();
    if (row.BM1 != kBm1SplitHead)
        SetTaxKind(FirstOf(row.BSZ));
}

// --- account ---------------------------------------------------------------------------------------------

void TBuchEntry::ChangeAccount(const QString& knr, const std::optional<TKontoRec>& account) {
    // An unknown number is still kept in the row, but nothing else is derived from it, and CanPost
    // refuses the row while AccountFound is false.
    row.KNR = knr;
    AccountFound = account.has_value();
    account_ = account;
    if (!AccountFound)
        return;
    InvoiceDate.tabStop = account->KL1;
    Rate.tabStop = account->KL2;
    row.BEA = account->KEA;
    row.KMS = account->KMS;
    row.BART = account->KART;
    row.BM2 = account->KVS.trimmed().toInt();
    ApplyAccountKind();

    AccountRate = rateOfCode_(account->KMS);
    // A correction that stays on its stored account keeps the rate of the booking; a new row or
    // another account takes the rate of the account's VAT code.
    const bool otherAccount = mode == Mode::Insert || knr != storedKnr_;
    if (otherAccount)
        CurrentRate = AccountRate;
    if (CurrentRate < Money())
        CurrentRate = Money();
    // When the split head carries the tax itself, its parts are booked without any, so their rate
    // is 0.
    if (SplitActive && !SplitHeadWithoutTax)
        CurrentRate = Money();
    if (mode == Mode::Insert) {
        // while a split is open every new row is one of its parts, also one typed on the split account
        // (which the posting refuses): never a second head
        row.BM1 = !SplitRemainder.IsZero() ? kBm1SplitPart : (knr == KnrSplit ? kBm1SplitHead : kBm1Ordinary);
        // Needs the BM1 decided just above, because the split remainder is proposed only for a
        // split part.
        AccountPresets();
    }
    if (Gross.value.IsZero())
        row.BNE = row.BST = Money();
    // Comes after the presets, so that the kinds that calculate in SetTaxKind work on the preset
    // gross.
    if (knr != OldKNR || mode == Mode::Insert)
        SetTaxKind(FirstOf(account->KSZ));
    if (mode == Mode::Insert) {
        // Uses CurrentRate and not AccountRate, since SetTaxKind may have replaced a rate that is
        // not allowed for the kind.
        SetProz(CurrentRate);
    } else if (otherAccount) {
        Money r = rateOfCode_(account->KMS);
        SetProz(r < Money() ? Money() : r);
    }
    if (SplitActive) {
        if (!SplitHeadWithoutTax) {
            SetProz(Money());
            Tax.value = Money();
            Rate.enabled = Tax.enabled = false;
        }
        // The rate may have changed since the last split, so the part's amounts are calculated
        // once more with the final one.
        GrossChanged();
    }
}

// Proposes text and gross for a new row. The account's own preset KBR_VOR comes before the open
// split remainder, and totals taken over earlier are left alone.
void TBuchEntry::AccountPresets() {
    row.BTE = account_->KTE.left(30);
    if (AmountsTakenOver)
        return;
    if (!account_->KBR_VOR.IsZero()) {
        SetGross(account_->KBR_VOR, false);
    } else if (row.BM1 == kBm1SplitPart && !SplitRemainder.IsZero()) {
        Money amount = SplitRemainder;
        // An account on the other side than the split head gets a positive amount: a remainder of
        // -40.00 is proposed as 40.00. On the head's own side the sign stays.
        if (IsExpenseKind(FirstOf(account_->KEA)) != SplitHeadIsExpense && amount < Money())
            amount = -amount;
        SetGross(amount, false);
    }
}

// Derives AccountKind and VatCode from the row and sets which fields are visible and enabled. It
// ends early for the split account and for private accounts, which show no VAT fields here.
void TBuchEntry::ApplyAccountKind() {
    AccountKind = FirstOf(row.BEA);
    VatCode = FirstOf(row.KMS);
    const QString km2 = account_ ? account_->KM2 : QString();
    const bool noTax = IsNoTaxVatCode(VatCode);
    const auto hideVatFields = [&] {
        VatMonth.visible = TaxKindBox.visible = Net.visible = Tax.visible = Rate.visible = false;
        VatCodeText.visible = false;
    };
    // Must be asked before the private kinds, because the split account can itself be of such a
    // kind, as SetTaxKind also allows for, and would otherwise lose its invoice date here.
    if (IsSplitAccount()) {
        if (mode == Mode::Insert) {
            row.BMM = km2;
            Direction.visible = true;
        } else if (row.BMM.trimmed().isEmpty()) {
            row.BMM = km2;
        }
        hideVatFields();
        return;
    }
    if (IsPrivateKind(AccountKind)) {
        row.BBD = QDate();
        // A new row takes the direction from the account; a correction keeps the stored one unless
        // it is blank.
        if (mode == Mode::Insert || row.BMM.trimmed().isEmpty())
            row.BMM = km2;
        Direction.visible = mode == Mode::Insert || row.BM1 == kBm1Ordinary;
        InvoiceDate.visible = false;
        hideVatFields();
        return;
    }
    Direction.visible = false;
    InvoiceDate.visible = ClientFm1;
    Net.visible = true;
    Tax.visible = Rate.visible = !noTax;
    row.BMM.clear();
    const bool grossEnabled = row.BM1 == kBm1Ordinary || SplitActive || mode == Mode::Insert;
    if (AccountKind == u'0') {
        row.BBD = QDate();
        // Accounts of kind 0 carry no VAT, so rate and tax are cleared in the row as well as
        // hidden or locked in the form.
        SetProz(Money());
        row.BST = row.BST_1 = Money();
        VatMonth.visible = TaxKindBox.visible = VatCodeText.visible = false;
        InvoiceDate.enabled = Tax.enabled = Rate.enabled = false;
    } else if (IsIncomeKind(AccountKind)) {
        row.BBD = QDate();
        VatMonth.visible = true;
        TaxKindBox.visible = false;
        VatCodeText.visible = true;
        Net.visible = !noTax;
        InvoiceDate.enabled = VatMonth.enabled = false;
        Gross.enabled = grossEnabled;
        // On the income side the rate follows from the account's VAT code, so tax and rate are not
        // open for input; the amount can be entered as gross or net.
        Tax.enabled = Rate.enabled = false;
        Net.enabled = Gross.enabled;
    } else if (IsExpenseKind(AccountKind)) {
        VatMonth.visible = true;
        TaxKindBox.visible = SplitHeadWithoutTax;
        VatCodeText.visible = false;
        InvoiceDate.enabled = true;
        VatMonth.enabled = row.BM1 == kBm1Ordinary && VatCode != u'Y' && VatCode != u'Z';
        Gross.enabled = grossEnabled;
        // There is no tax to enter before there is a gross, and none on a part whose split head
        // carries the tax.
        Tax.enabled = !Gross.value.IsZero() && SplitHeadWithoutTax && Gross.enabled;
    }
}

// --- amounts ---------------------------------------------------------------------------------------------

void TBuchEntry::SetProz(Money rate) {
    row.PROZ = rate;
    Rate.value = rate;
    CurrentRate = rate; // a change of the rate field sets the rate in force
}

// Rounds to the cent and splits. Only typed input lifts the protection of taken-over totals and of
// a typed net; a preset leaves both flags as they are.
void TBuchEntry::SetGross(Money gross, bool typed) {
    Gross.value = RoundCurr(gross);
    if (typed) {
        AmountsTakenOver = false;
        NetEntry = false; // entering the gross field
    }
    GrossChanged();
}

// The import split runs regardless of the two flags, while the ordinary split is skipped as long
// as totals were taken over or the net was typed, since it would overwrite those amounts.
void TBuchEntry::GrossChanged() {
    if (grossHandler == GrossHandler::ImportSplit)
        ImportSplit();
    else if (!AmountsTakenOver && !NetEntry)
        GrossSplit();
}

void TBuchEntry::EnableTaxFields() {
    Tax.enabled = !IsSelfAssessedKind(TaxKind) && SplitHeadWithoutTax && ExpenseSide();
    Rate.enabled = IsSelfAssessedKind(TaxKind) ? true : Tax.enabled;
}

// Divides the gross by tax kind: U, V and the split account contain the tax in the gross,
// self-assessed kinds add it on top, and a no-tax VAT code makes the whole gross the net. The
// fields are worked out first and copied to the row at the end.
void TBuchEntry::GrossSplit() {
    const Money gross = Gross.value;
    InputVat.value = Money();
    if (!gross.IsZero()) {
        if (IsNoTaxVatCode(VatCode)) {
            Net.value = gross;
            Tax.value = InputVat.value = Money();
        }
        if (!IsUOrV(TaxKind) && !IsSplitAccount()) {
            if (IsSelfAssessedKind(TaxKind)) {
                InputVat.max = RoundCurr(PercentOfAmount(gross, CurrentRate));
                SelfAssessedTax();
            }
        } else {
            // The highest rate gives the limit of the tax field: 120.00 at a maximum of 20 % can
            // contain 20.00. For a negative gross the limit is the minimum instead of the maximum.
            const Money m = TaxFromGross(gross, maxRate_);
            if (gross > Money()) {
                if (Tax.value > m)
                    Tax.value = m;
                Tax.max = RoundCurr(m);
            } else {
                if (Tax.value < m)
                    Tax.value = m;
                Tax.min = RoundCurr(m);
            }
            Net.value = NetFromGross(gross, CurrentRate);
            // Taking the tax as the difference leaves no stray cent: 10.00 at 20 % gives a net of
            // 8.33 and a tax of 1.67.
            Tax.value = gross - Net.value;
        }
        if (IsSplitAccount()) {
            Tax.enabled = row.BMM == QString(kBmmExpense) && mode == Mode::Insert;
            Rate.enabled = Tax.enabled;
        } else if (mode == Mode::Edit && row.BM1 == kBm1SplitPart) {
            Tax.enabled = false;
            Rate.enabled = ExpenseSide() && SplitHeadWithoutTax;
        } else {
            EnableTaxFields();
        }
    } else {
        Net.value = Tax.value = Money();
        Tax.enabled = InputVat.enabled = false;
    }
    // Overrides the split above: with the tax on the split head, or on an account of kind 0, the
    // whole gross is net.
    if (!SplitHeadWithoutTax || AccountKind == u'0') {
        SetProz(Money());
        Tax.value = Money();
        Net.value = gross - Tax.value;
    }
    row.BBR = gross;
    row.BST = Tax.value;
    row.BST_1 = InputVat.value;
    row.BNE = Net.value;
}

// The split for tax kinds E and G, where the tax is the field left open. It may reach the whole
// gross, so the rate limit rises to 100 and the tax limit to the gross itself.
void TBuchEntry::ImportSplit() {
    const Money gross = Gross.value;
    Rate.enabled = Tax.enabled = Net.enabled = false;
    Rate.max = kHundred;
    InputVat.value = Money();
    if (!gross.IsZero()) {
        Tax.enabled = Gross.enabled;
        if (gross >= Money())
            Tax.max = gross;
        else
            Tax.min = gross;
        Net.value = NetFromGross(gross, CurrentRate);
        Tax.value = gross - Net.value;
    } else {
        Tax.enabled = false;
    }
    row.BBR = gross;
    row.BST = Tax.value;
    row.BST_1 = InputVat.value;
    row.BNE = Net.value;
}

void TBuchEntry::SelfAssessedTax() {
    Money t;
    if (!Gross.value.IsZero()) {
        t = RoundCurr(PercentOfAmount(Gross.value, CurrentRate));
        InputVat.enabled = true;
    } else {
        InputVat.value = Money();
        InputVat.enabled = false;
    }
    // The limits run from zero to one cent beyond the tax, on the side of its sign: 200.00 allows
    // 0 to 200.01, and -200.00 allows -200.01 to 0.
    for (TAmountField* f : {&Tax, &InputVat}) {
        if (t > Money()) {
            f->min = Money();
            f->max = t + kCent;
        } else {
            f->min = t - kCent;
            f->max = Money();
        }
    }
    Tax.value = t;
    InputVat.value = t;
    if (InputVat.enabled && InputVat.value == Tax.value) {
        row.BST = t;
        row.BST_1 = t;
    }
    // Accounts with KL3 set keep the tax in BST but get 0 as its counterpart in BST_1.
    if (account_ && account_->KL3) {
        InputVat.value = Money();
        row.BST_1 = Money();
    }
}

// A rate set by the program, or one typed before there is a gross, changes only the field and
// CurrentRate; the row's PROZ and amounts stay.
void TBuchEntry::SetRate(Money rate, bool typed) {
    Rate.value = rate;
    CurrentRate = rate;
    if (!typed || Gross.value.IsZero())
        return;
    AmountsTakenOver = false;
    const Money gross = Gross.value;
    // The amount typed last stays fixed. After a net of 100.00 a rate of 10 % makes the gross
    // 110.00; after a gross of 110.00 it makes the net 100.00.
    if (IsUOrV(TaxKind) || IsSplitAccount()) {
        Money tax;
        if (NetEntry) {
            tax = TaxFromNet(Net.value, CurrentRate);
            Gross.value = Net.value + tax;
        } else {
            tax = TaxFromGross(gross, CurrentRate);
            Net.value = gross - tax;
        }
        Tax.value = tax;
        // The limit must grow with the result, because SetTax cuts a typed tax down to Tax.max.
        if (tax > Tax.max)
            Tax.max = RoundCurr(tax);
        row.BBR = Gross.value;
        row.BST = tax;
        row.BNE = Net.value;
    } else if (IsSelfAssessedKind(TaxKind)) {
        const Money exact = PercentOfAmount(gross, CurrentRate);
        Tax.max = exact + kCent;
        row.BST = RoundCurr(exact);
        InputVat.max = row.BST;
        row.BST_1 = account_ && account_->KL3 ? Money() : row.BST;
        Tax.value = row.BST;
        InputVat.value = row.BST_1;
    }
    row.PROZ = CurrentRate;
}

// Makes the net the leading amount: NetEntry keeps GrossSplit from replacing it until a gross is
// typed.
void TBuchEntry::SetNet(Money net, bool typed) {
    Net.value = RoundCurr(net);
    if (!typed)
        return;
    AmountsTakenOver = false;
    NetEntry = true;
    // the gross field holds cents: the gross follows the net to the cent
    Gross.value = RoundCurr(PercentOfAmount(Net.value, CurrentRate + kHundred));
    // The difference absorbs the rounding: 83.33 at 20 % gives 99.996, so the gross is 100.00 and
    // the tax 16.67.
    const Money t = Gross.value - Net.value;
    if (t < Money() && t < Tax.min)
        Tax.min = RoundCurr(t);
    if (t > Money() && t > Tax.max)
        Tax.max = RoundCurr(t);
    Tax.value = t;
    row.BBR = Gross.value;
    row.BST = t;
    row.BNE = Net.value;
    Rate.enabled = !Net.value.IsZero() && ExpenseSide();
    Tax.enabled = Rate.enabled;
    grossHandler = GrossHandler::Split;
}

void TBuchEntry::SetTax(Money tax, bool typed) {
    Tax.value = RoundCurr(tax);
    if (!typed)
        return;
    AmountsTakenOver = false;
    if (!IsSelfAssessedKind(TaxKind)) {
        const Money gross = Gross.value;
        if (gross > Money()) {
            if (Tax.value > Tax.max)
                Tax.value = Tax.max;
            Net.value = gross - Tax.value;
            CurrentRate = RateFromTaxAndNet(Tax.value, Net.value);
        } else if (gross < Money()) {
            // The tax takes the sign of the gross, so 20.00 typed for a gross of -120.00 counts as
            // -20.00.
            if (Tax.value > Money())
                Tax.value = -Tax.value;
            if (Tax.value < Tax.min)
                Tax.value = Tax.min;
            Net.value = gross - Tax.value;
            CurrentRate = RateFromTaxAndNet(Tax.value, Net.value);
        }
        if (CurrentRate > kHundred)
            CurrentRate = kHundred;
        SetProz(CurrentRate);
    }
    row.BST = Tax.value;
    row.BNE = Net.value;
    // Works on row.BST, so it has to follow the two assignments above.
    CheckTax();
}

// Raises InvalidInput when the tax does not lie between zero and the gross, then derives the rate
// from tax and net. A tax of 0 sets the rate to 0.
void TBuchEntry::CheckTax() {
    const Money gross = Gross.value;
    const Money tax = row.BST;
    const bool inside =
        gross >= Money() ? (tax >= Money() && tax <= gross) : (tax >= gross && tax <= Money());
    if (!inside)
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Ungültiger Betrag"));
    // These kinds keep the rate they already have.
    if (TaxKind == u'E' || TaxKind == u'G' || IsSelfAssessedKind(TaxKind))
        return;
    const Money net = gross - tax;
    Money r;
    if (tax > Money()) {
        // Stays at 100 unless the net exceeds the tax, so a gross consisting entirely of tax never
        // passes a net of 0 to Percentage.
        r = kHundred;
        if (!(net < tax) && net != tax)
            r = RoundCurr(Money::Percentage(tax, gross - tax));
    } else if (tax < Money()) {
        r = kHundred;
        if (!(net > tax) && net != tax)
            r = RoundCurr(Money::Percentage(tax, gross - tax));
    }
    SetProz(r);
}

// --- tax kind and direction --------------------------------------------------------------------------------

void TBuchEntry::SetTaxKind(QChar kind) {
    // Stores the kind, arranges the fields for it and then calculates as the kind requires. On
    // private accounts TaxKind becomes blank, so the switch below calculates nothing.
    row.BSZ = kind == u' ' ? QString() : QString(kind);
    const bool noTax = IsNoTaxVatCode(FirstOf(row.KMS));
    if (!IsPrivateKind(AccountKind)) {
        TaxKind = kind;
        VatCode = FirstOf(row.KMS);
        if (!IsSelfAssessedKind(TaxKind)) {
            InputVat.visible = false;
            Net.visible = Tax.visible = Rate.visible = !noTax;
            Uid.visible = noTax;
            GrossLabel = QStringLiteral("brutt&o");
        } else {
            InputVat.visible = true;
            Net.visible = false;
            Tax.visible = !noTax;
            Rate.visible = true;
            Uid.visible = false;
            // For self-assessed kinds the amount typed into the gross field contains no tax, hence
            // the other label.
            GrossLabel = QStringLiteral("nett&o");
        }
    } else {
        TaxKind = u' ';
        InputVat.visible = false; // private and transfer accounts have no tax kind
        if (!IsSplitAccount()) {
            Net.visible = Tax.visible = Rate.visible = Uid.visible = false;
            GrossLabel = QStringLiteral("brutt&o");
        } else {
            Net.visible = false;
            Tax.visible = row.BMM == QString(kBmmExpense);
            Rate.visible = Uid.visible = false;
        }
    }
    switch (TaxKind.unicode()) {
    case u'E':
    case u'G':
        Tax.tabStop = true;
        grossHandler = GrossHandler::ImportSplit;
        ImportSplit();
        break;
    case u'U':
        GrossChanged();
        break;
    case u'V':
        Net.enabled = Gross.enabled;
        Rate.enabled = true;
        Tax.tabStop = false;
        // Tax kinds E and G allow rates up to 100, so a rate above the normal maximum goes back to
        // that of the VAT code.
        if (CurrentRate > maxRate_) {
            const Money r = rateOfCode_(QString(VatCode));
            SetProz(r < Money() ? Money() : r);
        }
        Rate.max = maxRate_;
        grossHandler = GrossHandler::Split;
        GrossChanged();
        break;
    case u'W':
    case u'Y':
    case u'Z':
        Rate.enabled = true;
        // Shows the message and goes on with a rate of 0, so the tax calculated below is 0 as
        // well.
        if (!ValidSelfAssessedRate(true, CurrentRate))
            SetProz(Money());
        if (CurrentRate > maxRate_)
            SetProz(maxRate_);
        Rate.max = maxRate_;
        grossHandler = GrossHandler::Split;
        // Enables InputVat for any amount other than zero, which is why Y and Z lock that field
        // only afterwards.
        SelfAssessedTax();
        Tax.enabled = false;
        if (TaxKind != u'W')
            Net.enabled = InputVat.enabled = false;
        break;
    default: // X: its amounts follow at the next change of the gross and at posting
        break;
    }
}

void TBuchEntry::SetDirection(QChar bmm) {
    if (IsPrivateKind(AccountKind) || IsSplitAccount())
        row.BMM = QString(bmm);
    else
        row.BMM.clear();
}

bool TBuchEntry::ValidSelfAssessedRate(bool showMessage, Money rate) {
    // The qualifier is needed because this member hides the free function of the same name.
    if (::ValidSelfAssessedRate(rate))
        return true;
    if (showMessage) {
        ui::MessageRequest request;
        request.type = ui::MsgType::Error;
        request.text = QStringLiteral("Ungültiger Prozentsatz");
        ui::ShowMessage(request);
    }
    return false;
}

// Resets the rate before raising the error, so the field already holds an allowed value when the
// exception leaves. The message box is suppressed because the exception carries the text.
void TBuchEntry::LeaveRate() {
    if (IsSelfAssessedKind(TaxKind) && !ValidSelfAssessedRate(false, Rate.value)) {
        SetProz(Money());
        RaiseError(ErrorKind::InvalidInput, QStringLiteral("Ungültiger Prozentsatz"));
    }
}

// Writes fields and row directly, without a split. The flag then protects these totals from
// GrossSplit and the account presets until an amount or rate is typed.
void TBuchEntry::TakeOverTotals(const TKto& negated) {
    row.BBR = Gross.value = negated.BBR;
    row.BNE = Net.value = negated.BNE;
    row.BST = Tax.value = negated.BST;
    row.BST_1 = InputVat.value = negated.BST_1;
    SetProz(negated.PROZ);
    AmountsTakenOver = true;
}

// --- posting -----------------------------------------------------------------------------------------------

bool TBuchEntry::CanPost() const {
    if (!AccountFound || row.KNR.trimmed().isEmpty() || row.BTE.trimmed().isEmpty() || row.BBR.IsZero())
        return false;
    // With a no-tax VAT code the row needs a UID of at least 10 characters.
    if (IsNoTaxVatCode(FirstOf(row.KMS)) && row.UID.trimmed().size() < 10)
        return false;
    return true;
}

TBuchRec TBuchEntry::RowToPost() {
    if (IsSelfAssessedKind(TaxKind) && !ValidSelfAssessedRate(true, row.PROZ))
        SetProz(Money());
    // tax without rate or rate without tax: split once more (a private row carries no tax at all)
    const bool mismatch =
        (row.BST.IsZero() && row.PROZ > Money()) || (!row.BST.IsZero() && row.PROZ.IsZero());
    // every posting switches the gross field back to the gross split
    grossHandler = GrossHandler::Split;
    // The handler has just been reset, so this reaches GrossSplit for every tax kind, though not
    // over taken-over totals or a typed net. Corrections keep their amounts.
    if (mode == Mode::Insert && mismatch && !IsPrivateKind(AccountKind))
        GrossChanged();
    TBuchRec out = row;
    if (mode == Mode::Insert && IsSplitAccount())
        out.BST = Tax.value; // the split head's tax as the tax field holds it
    return out;
}

// --- booking date and VAT month ---------------------------------------------------------------------------

void TBuchEntry::SetFiscalYear(const QDate& firstDay, const QDate& lastDay) {
    firstDate_ = firstDay;
    lastDate_ = LastBookingDay(lastDay);
}

// The VAT month follows the date while none is set or its field is locked; otherwise a month
// already chosen stays.
void TBuchEntry::DateTyped(const QDate& date) {
    row.BDA = date;
    if (VatMonthValue == 0 || !VatMonth.enabled)
        VatMonthValue = date.month();
}

// A step that leaves the fiscal year answers false and changes nothing.
bool TBuchEntry::StepDate(const QDate& shown, int days) {
    const QDate d = shown.addDays(days);
    if (d < firstDate_ || d > lastDate_)
        return false;
    DateTyped(d);
    return true;
}

void TBuchEntry::LeaveDate(const QDate& date) {
    row.BDA = date;
    row.BMO = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    // Another date brings the VAT month to its month; one raised for the date left before stays, but
    // never below the date's month.
    if (date != vatMonthDate_ || VatMonthValue < date.month()) {
        // With 15 March and the VAT month raised to 4, leaving the same date again keeps 4, while
        // changing to 20 March brings it back to 3.
        VatMonthValue = date.month();
        vatMonthDate_ = date;
    }
    // An invoice date may not lie after the booking date, so moving the booking date back pulls it
    // along.
    if (row.BBD.isValid() && row.BBD > row.BDA)
        row.BBD = row.BDA;
}

// An invalid date has month 0, so the lower bound keeps the shown month at 1 or above.
int TBuchEntry::ShownVatMonth() const {
    return VatMonthValue > 0 ? VatMonthValue : std::max(1, row.BDA.month());
}

void TBuchEntry::SetVatMonth(int month) {
    if (month >= 1 && month <= 12)
        VatMonthValue = month;
}

// --- invoice date
// --------------------------------------------------------------------------------------------

QDate TBuchEntry::InvoiceDateProposal(const QDate& shown, const QDate& lastInvoiceDate) const {
    // A null date means that there is nothing to propose because the field already holds a date.
    if (shown > NoInvoiceDate())
        return {};
    return lastInvoiceDate.isValid() ? lastInvoiceDate : row.BDA;
}

// emptyShown is the date the field displays when it is empty. A real date after the booking date
// is refused and the row stays unchanged; an empty field is accepted and stored as a null date.
bool TBuchEntry::TakeInvoiceDate(const QDate& shown, const QDate& emptyShown) {
    if (shown > emptyShown && shown > row.BDA)
        return false;
    row.BBD = shown > emptyShown && shown > NoInvoiceDate() ? shown : QDate();
    return true;
}

// --- document number -------------------------------------------------------------------------------------

QString TBuchEntry::BelegNrText(int number) {
    // Right-aligned with blanks to four characters: 7 becomes three blanks and "7".
    return QStringLiteral("%1").arg(number, 4);
}

// Adds in 64 bits, so a large typed number cannot overflow before it is limited to 1 to 9999.
// Unreadable text counts as 0, and a step of 1 from there gives 1.
void TBuchEntry::StepBelegNr(const QString& shown, int step) {
    row.BBN = BelegNrText(int(std::clamp(qint64(shown.trimmed().toInt()) + step, qint64(1), qint64(9999))));
}

void TBuchEntry::LeaveBelegNr(const QString& shown) {
    if (shown.trimmed().isEmpty())
        row.BBN = BelegNrText(1);
}

// A correction keeps its number and only has it formatted anew. For a new row the proposal is
// asked for after BBA is set, so a callback that reads the row finds the new type.
void TBuchEntry::ChooseBelegType(const QString& code, const std::function<QString()>& proposal) {
    row.BBA = code;
    row.BBN = mode == Mode::Edit ? BelegNrText(row.BBN.trimmed().toInt()) : proposal();
}
