#pragma once

#include "core/model/FindRec.h"
#include "platform/base/Money.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace db {
class Connection;
}

// The client and year a year chooser shows, as hooks, so the context needs no widget.
struct TYearSource {
    std::function<int()> year;                      // the selected year, 0 without one
    std::function<QString()> fnr;                   // the client number
    std::function<QString()> pathMand;              // the client folder
    std::function<QString(QChar letter)> yearFile;  // 'R' booking types, 'O' accounts, else bookings
};

// Sums of one account's bookings.
struct TKto {
    QString KNR;
    Money BBR, BNE, BST, BST_1, BBR_H1, BBR_H2, BBR_SPL;
    Money PROZ; // the rate in percent; not set by the sums
    int RECS = 0;
};

// The tax context: VAT and beverage-tax rates and their texts, the stored sums of accounts and booking
// types, the automatic input-tax booking on investments, a new client's first year, the reset of window
// positions. Created by main() after the data module (CreateYContext), used through YContext().
class TY {
public:
    // Built-in rates, no help file, no year frame.
    TY();
    // The creation steps: attaches the help file (a missing one is reported), sets the built-in rates
    // and loads the rates of the data folder's VAT code table.
    void ContextCreate();
    // Empties ListLeft and ListRight and deletes the temporary query tables "_QSQL*.DBF" of the program
    // folder.
    ~TY();
    TY(const TY&) = delete;
    TY& operator=(const TY&) = delete;

    QString HelpSystem; // the help file; empty when it is missing
    double MaxRate = 20;
    std::array<double, 10> UStRates{};  // VAT codes "0".."9"
    std::array<double, 7> GetraRates{}; // beverage-tax categories "1".."6" (index 0 unused)

    // The main window's year chooser: its client folder, client number and selected year are those of the
    // sums, the table names and the code texts. Without one (tools, tests) they come from the data
    // module's client and ActYear. An empty source detaches it.
    void SetYearSource(TYearSource source) { yearSource_ = std::move(source); }
    bool HasYearSource() const { return bool(yearSource_.year); }
    int ActYear = 0;
    int FiscalYear() const; // the frame's selected year, else ActYear

    // Rates and texts; a code is one character.
    double GetUStRate(const QString& code) const;
    double GetGetraRate(const QString& code, const QString& kind) const;
    QString GetUStCodeText(const QString& code) const;
    QString GetUStCodeShort(const QString& code) const;
    QString GetUStCodeLong(const QString& code) const;
    QString GetUStRateText(const QString& code) const;
    QString GetUStRateTextDef(const QString& code) const;
    QString GetGetraText(const QString& code) const;
    void RaiseMaxRate(double rate);
    void SetBuiltInRates();
    // Reloads the rates from "AZUSTZ.DBF" of the data folder; without it the rates stay as they are.
    void LoadUStCodes();

    // Sums of the selected year of the year frame (raise "Kein Jahr gewählt" without one).
    void UpdateBelegSaldo(const QString& bba);
    Money SumBelegBuchungen(const QString& bba, int& count, Money& receipts, Money& payments);
    void UpdateKontoSaldo(const QString& knr);
    void SumKontoBuchungen(TKto& kto);
    void WriteKontoSaldo(const TKto& kto);
    // The input tax on investments of a month range of a fiscal year of the current client (its bookings
    // table in the client folder).
    Money SumInvestVSt(int year, int firstMonth, int lastMonth);
    void AddInvestVStBuchung(int year, int firstMonth, int lastMonth);

    // The same on named table files (full paths), each on one connection of its own.
    static Money SumBelegBuchungen(const QString& buchFile, const QString& bba, int& count, Money& receipts,
                                   Money& payments);
    static void UpdateBelegSaldo(const QString& belegFile, const QString& buchFile, const QString& bba);
    static void SumKontoBuchungen(const QString& buchFile, TKto& kto);
    static void WriteKontoSaldo(const QString& kontoFile, const TKto& kto);
    static void UpdateKontoSaldo(const QString& kontoFile, const QString& buchFile, const QString& knr);
    static Money SumInvestVSt(const QString& buchFile, int firstMonth, int lastMonth);
    static void AddInvestVStBuchung(const QString& buchFile, int year, int firstMonth, int lastMonth);

    // The folder and the four tables of a new client's first year, with their default rows; the
    // booking type "AA" gets the currency `curr`. True when all four tables exist.
    bool CreateNewClientYear(const QString& fnr, const QString& curr, int year);

    // Names of the current client's tables.
    QString GetFilePrefix() const; // "A" + client number
    QString GetYearMask() const;   // prefix + "????.DBF"
    QString GetBelegTableName(int year) const;
    QString GetBuchTableName(int year) const;
    // Deletes every file of the client folder named like the year's tables (any letter, any extension).
    bool DeleteYearFiles(int year);
    // STNR without "/", padded left with "0" to exactly seven characters.
    QString GetStNrPadded() const;

    // Clears the remembered window positions of the program's forms.
    void ResetFormPositions();

    // The journal filter last used for a printout, and the filter dialog's last confirmed input.
    TFilter LastFilter;
    TFindRec LastFind;

private:
    QString ClientNumber() const;
    QString ClientFolder() const;
    // A table of the selected year by its letter: the year frame's path, else the client folder and
    // ActYear.
    QString SelectedFile(QChar letter) const;

    TYearSource yearSource_;
};

// The single instance, made after the data module. CreateYContext makes it (replacing one made before) and
// runs ContextCreate; an exception of that step reaches the caller with the instance in place. YContext()
// raises when there is none.
TY& CreateYContext();
TY& YContext();
bool YContextExists();
void FreeYContext();

// The form names whose positions ResetFormPositions clears.
const QStringList& FormPositionNames();

// "Einnahmen/Ausgaben-Rechnung" for "E", "Überschuss-Rechnung" for "U", `otherwise` for any other code.
QString GetEinUebText(const QString& code, const QString& otherwise = {});
