#pragma once

#include "platform/base/Money.h"

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace db {
class DbfFile;
class Query;
class Table;
} // namespace db

// Row marker BZZ.
constexpr QChar kBzzOrdinary = u'-';
constexpr QChar kBzzSplitHead = u'=';
constexpr QChar kBzzSplitPart = u'+';
constexpr QChar kBzzReversed = u'!';

// Booking marker BM1. A row is active below kBm1Reversed.
constexpr int kBm1Ordinary = 0;
constexpr int kBm1SplitHead = 10;
constexpr int kBm1SplitPart = 11;
// An older row whose tax and deductible tax may stand in each other's columns; the reorganisation puts
// them in order and makes it an ordinary row.
constexpr int kBm1SwappedTaxes = 20;
constexpr int kBm1Incomplete = 21;
constexpr int kBm1Reversed = 98;
constexpr int kBm1Counter = 99;
inline const QString BuchActiveCondition = QStringLiteral("(BM1 < 98)");

// State BMZ: "#" on the rows of a split that is not complete yet, "E" exported.
constexpr QChar kBmzOpenSplit = u'#';
constexpr QChar kBmzExported = u'E';

// Directions BMM of private/transfer bookings and split heads.
constexpr QChar kBmmIncome = u'E';
constexpr QChar kBmmExpense = u'A';

// Split account as stored in KNR.
inline const QString KnrSplit = QStringLiteral("9991");

// One booking row in memory. Texts are held at most as wide as their column; dates are null when empty;
// amounts and PROZ are money values (1/10000).
struct TBuchRec {
    QString JAHR, KNR, BBA, BZZ, BBN;
    QDate BDA, BBD;
    QString BMO, CHRON, BTE, BTE_2;
    Money BBR, BST, BST_1, BNE, BBR_H1, BBR_H2, BBR_SPL, BSA;
    QString KMS;
    Money PROZ;
    QString BSZ, BMZ, BEA, BART, BFWC, BMM, UID;
    qint32 REC = 0, REC_NO = 0, BM1 = 0, BM2 = 0, BM3 = 0;

    bool operator==(const TBuchRec&) const = default;
};

// Cuts every text of the record to the width of its column.
void CutBuchRecTexts(TBuchRec& rec);

// Copies the current row of an open bookings table / query / raw record into rec.
void ReadBuchRecFromTable(const db::Table& table, TBuchRec& rec);
void ReadBuchRecFromQuery(const db::Query& query, TBuchRec& rec);
void ReadBuchRecFromRecord(const db::DbfFile& file, const char* record, TBuchRec& rec);

// Appends a row written from rec (an empty BBD stays empty) and posts it; with `returnToPrevious` the
// table stands afterwards on the row it stood on before.
void AppendBuchRec(db::Table& table, const TBuchRec& rec, bool returnToPrevious);
// Edits the current row, writes every column from rec and posts it.
void UpdateBuchRec(db::Table& table, const TBuchRec& rec);

// The column values of rec by field index of the file, as the DbfFile writes them. Amounts go as exact
// decimal text; every value is checked against its column (a number that does not fit throws).
std::vector<QVariant> BuchRecValues(const db::DbfFile& file, const TBuchRec& rec);

// The account kind groups, by the kind digit (first non-blank character of BEA / KEA).
bool IsIncomeKind(QChar kind);  // 0 1 6 7
bool IsExpenseKind(QChar kind); // 2 3 4
bool IsPrivateKind(QChar kind); // 5
// VAT codes without tax: 9 L B S N.
bool IsNoTaxVatCode(QChar code);
// Self-assessed tax kinds: W X Y Z.
bool IsSelfAssessedKind(QChar kind);

// CHRON of a booking: the date as yyyymmdd followed by the document number.
QString MakeChron(const QDate& date, const QString& bbn);
// The document reference of the journal: BBA + BZZ + BBN.
QString BelegReference(const TBuchRec& rec);
