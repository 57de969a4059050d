#pragma once

#include "platform/base/Money.h"
#include "reports/rbReportForm.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Schilling per euro: a schilling year evaluated in euro divides every amount by it.
inline constexpr double kSchillingPerEuro = 13.7603;

// The period radio of the evaluation dialog that is selected.
enum class TPeriodKind { AllYear, MinMax, SinMon, SinQua, Datum };

// What a report form reads of the evaluation dialog: the client and year, the period, the shared appearance
// and the options of the report's page. The dialog fills one from its controls before each output; tests
// and the benchmark fill one by hand.
struct TAswOptions {
    // --- client and year ---
    QString pathMand;      // client folder with trailing '/'
    QString fnr;           // client number
    QString clientCaption; // the main window's full client text (also in the e-mail subject)
    QStringList firmLines; // FIRMA_2, FIRMA_3, STRASSE, postcode with town: those not empty
    int selYear = 0;
    int prevYear = 0; // next older year that has tables; 0 when none
    int buchCount = 0;
    int gliedCount = 0;

    // --- period ---
    TPeriodKind period = TPeriodKind::AllYear;
    int minMonth = 1; // of the range, month or quarter chosen
    int maxMonth = 12;
    QDate dateFrom; // the date pickers; used only with TPeriodKind::Datum
    QDate dateTo;

    // --- shared appearance ("FmExtra_" settings) ---
    TReportAppearance appearance;

    // --- journal page ---
    bool eingJour = false; // "&Eingabejournal": order of entry
    bool withSumm = true;  // "&mit Steuersummen"
    bool withBMO = false;  // "&Datum mit USt-Monat"
    QString belegSQL;      // condition of the chosen booking type, empty for all types
    QString belegTxt;      // name of the chosen booking type

    // --- income/expenditure statement page ---
    QString notBelegSQL;   // "(u.bba <> '%s')": the booking type left out, empty for all types
    QString notBelegArt;   // code of the booking type left out, empty for all types
    QString notBelegTxt;   // the chooser's text of the type left out
    bool bttoAZU = false;  // "&brutto"
    bool withKNR = false;  // "mit &Kontonummern"
    bool vorSpal = false;  // "mit &Vorspalte"
    bool withDeck = false; // "mit &Deckblatt"
    bool euroAZU = false;  // "Auswertung in EURO" (years before 2002)
    bool withGNR = false;  // "mit &Gliederungsnummer"
    int minGNR = 1, maxGNR = 999;
    bool surplusStatement = false; // " &Einkunftsart ": "Überschuss-Rechnung"

    // --- form-codes page ---
    bool bttoKKZ = false; // "&brutto"
    int kzMinGNR = 1, kzMaxGNR = 999;
    QString zusatz; // the free text line

    // --- account statements page ---
    int kontoChoice = 2; // 0 the range, 1 one account, 2 all accounts
    int minKnr = 1, maxKnr = 9999, sinKnr = 1;
    QString kontoArtCondition; // "AND (u.bea ...)" of the account-kind filter, empty for all kinds
    bool kontoSingle = false;  // "&Jedes Konto ein Blatt"

    // --- previous-year comparison page ---
    bool bttoVor = false;  // "&brutto"
    bool euroVor = false;  // "Auswertung in EURO"
    QString firma;         // FIRMA of the client row
    QString stNrText;      // tax office and tax number; empty without tax office
    QString ref;           // REF of the client row: the tax office's team
    QString finanzamtText; // the tax office for the year; empty without tax office

    // --- VAT page ---
    Money ustVZ;               // prepayments made (negative) or credits received (positive)
    bool ustVZEnabled = false; // the prepayment box is open: the return is reconciled with the year
    bool withBEA6 = false;     // "MIT Umsätze Kontoart 6 (Kunden)"
    bool kz016 = false;        // small-business rule, form code 016
    bool notKZ021 = false;     // "OHNE Umsätze innergem. Leistungen Kennzahl [021]"
    QString quarterName;       // "Jänner-März" of the quarter chosen; empty for a month

    // --- booking-type page ---
    QString bookTypeArt; // chosen type, empty for all
    QString bookTypeSQL;
    QString bookTypeTxt;
    bool belegWithSaldo = false; // the chosen type keeps a balance
    Money asaH;                  // opening balance at the period start
    bool withBelSum = false;     // "&mit Einnahmen/Ausgaben-Summen"
    bool withSum = false;        // "Nur Jahres-Summen und -Salden"

    // --- recapitulative statement, client list and chart-of-accounts pages ---
    int zmArt = 0;              // rgZM: the kind of turnover
    QString zmArtText;          // rgZM: that item's text
    int manList = 0;            // rgManList: 0 large list, 1 large list a client a page, 2 small list
    QString pathDat;            // the data folder, home of the client master table
    bool clientsByName = false; // the main window's client chooser lists by name
    int ktoSort = 1;            // rgKtoSort: 0 number, 1 group, 2 account kind, 3 form code
    // --- balance list page ---
    bool grupSal = false;    // "mit Kontoart-Gruppierung"
    bool with0Saldo = false; // "Konten mit 0-Saldo NICHT drucken"
    bool euroSal = false;    // "&Werte auf EURO umrechnen" (enabled and ticked: a schilling year in euro)
    int ktoArt = 0;          // " Saldensummen ": 0 none, 1 by kind digit, 2 by kind letter

    // --- goods-receipt book page ---
    int minWKnr = 1, maxWKnr = 9990; // account range
    int wbNum = 1;                   // "Warenbuchnummer ab"

    // Account range of the statements: the range, the single account for both, or 1 to 9999.
    int GetMinKnr() const;
    int GetMaxKnr() const;

    // "EUR" for years after 2001, else "ATS".
    QString YearCurrency() const;
    // Bare name of the chosen year's bookings table.
    QString BuchTable() const;

    int GetMinMonth() const;
    int GetMaxMonth() const;
    QString GetMinMonthStr() const; // "%2d"
    QString GetMaxMonthStr() const;
    // With the date radio the pickers; else the months of the period, the end cut to today while ahead.
    QDateTime GetDateFrom() const;
    QDateTime GetDateTo() const;
    // End of the period's last month, not cut to today.
    QDateTime GetMonthEnd() const;
    // The period's first and last day as the bookings' dates are filtered: with the date radio the pickers,
    // else the first day of the first month and the last day of the last month (also when it lies ahead).
    QDate PeriodFirstDay() const;
    QDate PeriodLastDay() const;
    // A finished year chosen whole.
    bool IsFullYear() const;
    // "1. Jänner 2024 bis 31. März 2024".
    QString GetPeriodText() const;
    // "März 2024" for one month that is over; else "1. März bis 15. März 2024".
    QString GetPeriodTextShort() const;
    // "Jänner bis 31. März 2024" for a quarter; empty otherwise.
    QString GetQuarterText() const;
};
