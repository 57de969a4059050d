#pragma once

#include "platform/base/Money.h"

#include <QString>
#include <optional>

struct TKto;

// The columns of one account that a booking takes over.
struct TKontoRec {
    QString KNR, KBE, KART, KMS, KSZ, KVS, KEA, KTE, KM2;
    Money KBR_VOR;
    bool KL1 = false, KL2 = false, KL3 = false;
};

// The account "%4d"-formatted `knr` of a chart of accounts by a key lookup; nullopt when it is missing.
std::optional<TKontoRec> LoadKontoRec(const QString& kontoFile, const QString& knr);

// A typed account number as stored ("%4d" of a whole number); empty for anything else.
QString KnrFromText(const QString& text);

// Turns an account's sums into the amounts of a transfer of its balance: false when the account has no
// booking in the year; raises "Verschiedene Umsatzsteuerschlüssel vorhanden" when its bookings carry
// more than one tax kind. The rate tax × 100 / (gross − tax), cent-rounded and at most `maxRate`, is 0
// without tax, for accounts above 9990 and when gross and tax sums are equal (no net to divide by).
// Gross, net, tax and input-VAT sums are negated; the rate goes into kto.PROZ.
bool NegateKontoTotals(TKto& kto, const QString& buchFile, Money maxRate);

// The condition of the account list for the account field's text.
QString KontoListCondition(const QString& text, bool kindLetterSearch, bool accountExists);
