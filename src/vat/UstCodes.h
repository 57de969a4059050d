#pragma once

#include <QChar>
#include <QString>
#include <array>
#include <vector>

class TY;

// The VAT code table "AZUSTZ.DBF" of the data folder, shared by all clients: the rates of the ten VAT codes
// "0".."9" (NUM 1) and of the seven beverage-tax codes "0".."6" (NUM 2), one row each, 17 rows in all.

// CREATE text of the table (the placeholder is the bare file name).
extern const char* const kCreateUStCodes;
// The table's file name in the data folder.
inline constexpr char kUStCodeFileName[] = "AZUSTZ.DBF";
// Rows of a new table.
constexpr int kUStCodeRows = 17;
// The highest rate the editor takes for a VAT or beverage-tax code.
constexpr double kMaxUStCodeRate = 50;

// The description text ZBE of a row: the template of its REC_NO (1 to 17) with the rate as "%2.2f%%" in the
// user's format, padded left to six characters and cut to six; empty for any other REC_NO.
QString UStCodeText(int recNo, double rate);

// The editable rates: VAT codes "1".."7" and beverage-tax codes "1".."6". Index 0 and the VAT codes "8"
// and "9" are not written.
struct TUStCodeRates {
    std::array<double, 10> ust{};  // by VAT code
    std::array<double, 7> getra{}; // by beverage-tax code
};
// The rates the tax context holds.
TUStCodeRates RatesOfContext(const TY& ty);

// Creates the table `file` with its 17 default rows, the rates taken from the tax context, when it does not
// exist. Answers whether the table exists afterwards; a failed creation answers false without a message.
bool CreateUStCodeTable(const QString& file, const TY& ty);

// Writes the editable rates into every row of an existing table and rebuilds every description text;
// rows of other codes keep their rates. A rate below 0 or above kMaxUStCodeRate raises (InvalidInput)
// before anything is written. Answers false when the table does not exist.
bool SaveUStCodes(const QString& file, const TUStCodeRates& rates);

// One VAT code as the table holds it.
struct TUStCode {
    QChar code;   // "0".."9"
    double rate;  // per cent
    QString text; // ZBE, trimmed
};
// The VAT codes (NUM 1 rows) of the data folder's table in code order, for lists of VAT codes. Without the
// table the ten codes with the tax context's rates and the default texts.
std::vector<TUStCode> ReadUStCodes(const QString& dataFolder, const TY& ty);
