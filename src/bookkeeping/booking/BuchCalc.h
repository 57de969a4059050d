#pragma once

#include "platform/base/Money.h"

// The VAT arithmetic with which the booking form splits an amount into net and tax. Amounts, rate and
// result are money values (the rate 20 % is Money 20.0000); the intermediate steps run in extended
// precision and round to 1/10000 with ties to even, the result is cent-rounded by RoundCurr. The caller
// takes net = gross - tax (or gross = net + tax), so the three amounts of a booking always add up.

// The tax contained in a gross amount: net := gross × 100 / (rate + 100), tax := rate × net / 100.
// 0 for a gross of 0. A rate of -100 % throws AppException "Gleitkommadivision durch Null".
Money TaxFromGross(Money gross, Money rate);
// The tax on top of a net amount: net × rate / 100; 0 when the net or the rate is 0.
Money TaxFromNet(Money net, Money rate);
// The net amount contained in a gross amount: gross × 100 / (rate + 100); 0 for a gross of 0.
Money NetFromGross(Money gross, Money rate);

// amount × rate / 100 to 1/10000, not cent-rounded (the self-assessed tax before RoundCurr).
Money PercentOfAmount(Money amount, Money rate);
// The rate that a typed tax gives with its net: for both positive 100 when the tax exceeds the net, for
// both negative 100 when the tax lies below the net, else RoundCurr(tax / (net / 100)); 0 for mixed signs
// or a zero.
Money RateFromTaxAndNet(Money tax, Money net);
// The rates a self-assessed booking (tax kinds W to Z) may carry: 0, 4.9, 5, 10, 13 and 20.
bool ValidSelfAssessedRate(Money rate);
