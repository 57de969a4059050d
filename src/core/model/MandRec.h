#pragma once

#include <QString>
#include <vector>

// The client master table "EAFSTAXY.DBF": one row per client, 47 columns, and the record that holds one
// row in the program.

// CREATE text of the client master table (the placeholder is the bare file name).
extern const char* const kCreateMandant;
// Field count + record length of that layout (47 + 496).
constexpr int kSignatureMandant = 543;
// The table's file name in the data folder.
inline constexpr char kMandantFileName[] = "EAFSTAXY.DBF";

struct TMandRec {
    QString FNR;       // 3: client number "001".."999", also the client's folder
    QString FIRMA;     // 30
    QString FIRMA_2;   // 30
    QString FIRMA_3;   // 30
    QString FNR_H;     // 1: marker of the year rollover
    QString STRASSE;   // 30
    QString PLZ;       // 4
    QString ORT;       // 15
    QString TELEFON;   // 20
    QString FAX;       // 20
    QString EMAIL;     // 45
    QString E_BIC;     // 11: the client's own bank
    QString E_IBAN;    // 24
    QString E_BEZEICH; // 40
    QString F_BIC;     // 11: a second bank
    QString F_IBAN;    // 24
    QString F_BEZEICH; // 40
    QString FI_NR;     // 2: tax-office number
    QString FI_AMT;    // 36: tax-office name
    QString STNR;      // 8: tax number
    QString REF;       // 5: tax-office department
    QString UID_NR;    // 11
    QString BILAN_MON; // 2: first month of the fiscal year; empty or "12" before the master update
    QString LAST_YEAR; // 4: newest fiscal year with tables
    int CHANGE_Y = 0;  // year in which the fiscal year changed
    QString BRU_NET;   // 1: "B" gross, "N" net VAT system
    QString EIN_UEB;   // 1: "E" income/expenditure, "U" surplus statement
    QString SOLL_IST;  // 1: "0" monthly, "1" quarterly VAT period
    QString CURR;      // 3: "ATS" or "EUR"
    double KUM_PROZ = 0;
    bool M_TEILW = false;
    bool M_KONTO = false;
    bool ERI_W = false;
    bool M_GAST = false;
    double BED_PROZ = 0;
    int P_COUNT = 0;
    QString PASSW; // 12: scrambled password, empty without one
    bool FM0 = false, FM1 = false, FM2 = false, FM3 = false, FM4 = false;
    bool FM5 = false, FM6 = false, FM7 = false, FM8 = false, FM9 = false;

    // Derived when a row is loaded.
    QString FnrFirma;    // FNR + " " + FIRMA, at most 34
    QString PlzOrt;      // PLZ + " " + ORT, at most 20
    QString GewinnText;  // "Gewinn" / "Einnahmenüberschuss"
    QString VerlustText; // "Verlust" / "Werbungskostenüberschuss"
    int BilanMonth = 12; // BILAN_MON as a number, 12 when empty
};

// One column of the client master table and the member of TMandRec that holds it.
struct TMandColumn {
    const char* name;
    char type; // 'C', 'N', 'L'
    int width;
    int decimals;
    QString TMandRec::*text = nullptr;
    int TMandRec::*integer = nullptr;
    double TMandRec::*real = nullptr;
    bool TMandRec::*logical = nullptr;
};

// The 47 columns in table order.
const std::vector<TMandColumn>& MandColumns();

// Fills FnrFirma, PlzOrt, GewinnText, VerlustText and BilanMonth from the columns. A BILAN_MON that is
// empty, not a number or no month gives 12.
void FillMandDerived(TMandRec& rec);

// True for a client number of exactly three digits "001" to "999", the only numbers that may name a
// client folder.
bool IsValidFNr(const QString& fnr);

// Reads the row of client `fnr` from the client master table in `folder` into `rec`; returns at once when
// `rec` holds that client already and `force` is false. Without a row `rec` stays as it was. Columns that
// a table of another layout lacks are left empty. Engine errors reach the caller.
void LoadMandRec(const QString& folder, const QString& fnr, bool force, TMandRec& rec);
// Writes `rec` into the row of client `fnr` (every column but CHANGE_Y; BILAN_MON from BilanMonth).
// Without a row nothing is written. Answers whether a row was written.
bool SaveMandRec(const QString& folder, const QString& fnr, const TMandRec& rec);
