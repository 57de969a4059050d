#pragma once

#include "platform/base/Money.h"

#include <QString>
#include <array>

// The figures of the VAT advance return ("UVA", form U30) for a period of one fiscal year, computed from
// that year's bookings table. The dialog, its upload files, the payment slip, the evaluation dialog's check
// and the return's report forms all take their figures from here.

// One money value per form code ("Kennzahl") 0 to 126. Codes the form does not use hold derived totals:
// 16 small-business total, 100 acquisition tax, 101 payable (negative: credit), 102 net turnover of the
// whole year, 103 deductible input tax, 104 input tax of the last three months, 106 tax of own
// consumption, 124 turnover at 4.9 %, 125 acquisitions at 4.9 %.
constexpr int kKZHigh = 126;
using TKZArray = std::array<Money, kKZHigh + 1>;

// The amount the small-business rule allows in a period (form code 016).
inline constexpr Money kSmallBusinessLimit = Money::FromScaled(30000LL * Money::kScale);

// Computes the return of the months FromMon to ToMon of the bookings table FileName (a full path to
// "A<client><X|Y><yy>U.DBF") into KZ, which is cleared first.
//   WithNetto      also slot 102, the net turnover of the whole year
//   WithBEA6       count bookings of account kind 6 (output VAT only)
//   SmallBusiness  apply the small-business rule (slot 16)
//   WithoutKZ021   leave out VAT code "L" in every year
//   WithVStSum     also slot 104, the input tax of the period's last three months
// Raises "Datei '%s' nicht vorhanden" for a missing file or a name that is not a bookings table of a
// client and year, and "Ungültiger Zeitraum" for months outside 1 to 12 or a first month after the last;
// KZ is then all zeros. Database errors propagate as they are.
void ComputeUVA(const QString& FileName, quint16 FromMon, quint16 ToMon, bool WithNetto, bool WithBEA6,
                bool SmallBusiness, bool WithoutKZ021, bool WithVStSum, TKZArray& KZ);

// True when every slot is 0.
bool IsKZArrayZero(const TKZArray& KZ);

// Tells the user when the taxed acquisitions (72 + 73 + 8 + 88 + 10 + 125) differ from all acquisitions
// less the tax-free ones (70 - 71); the caller goes on either way.
void CheckIGEBases(Money Taxed, Money Total);

// True when no tax-free acquisition (slot 71) was booked, or when the user confirms that one was.
bool ConfirmKZ071(Money Value);

// Texts of the form codes 0 to 100 for the preview listing; most are empty.
constexpr int kKZLabelHigh = 100;
extern const std::array<const char*, kKZLabelHigh + 1> KZLabel;
// The label of any code: the table for 0 to 100, and texts for the derived 4.9 % slots 124 and 125.
QString KZLabelText(int code);
