#pragma once

#include "core/model/ClientYearTables.h"
#include "platform/db/Table.h"
#include "support/PdfWords.h"
#include "support/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QString>
#include <QVariant>
#include <vector>

// One booking of a fixture year, as the bookings table holds it.
struct JournalRow {
    const char* knr;
    const char* bba;
    const char* bbn;
    QDate bda;
    const char* bmo;
    const char* bte;
    double bbr;
    const char* bsz = "";
    double bst = 0;
    double bst1 = 0;
    double proz = 0;
    const char* bte2 = "";
    QDate bbd = {};
    const char* kms = "";
    const char* uid = "";
    int bm1 = 0;
    double bbrSpl = 0;
    const char* bart = "A";
    const char* bmm = "";
    double h1 = 0; // receipts and payments of the booking type (BBR_H1, BBR_H2)
    double h2 = 0;
    double bne = 0;       // net amount
    const char* bea = ""; // account kind of the booking
};

// Appends the rows in the given order (the order of entry) to the client's bookings table of the year.
inline void AppendBookings(const QString& clientDir, const QString& fnr, int year,
                           const std::vector<JournalRow>& rows) {
    db::Table t(clientDir + BuildClientYearFileName(fnr, year, 'U'));
    t.Open();
    for (const JournalRow& r : rows) {
        t.Append();
        t.SetFieldValue("JAHR", QString::number(year));
        t.SetFieldValue("KNR", QString::fromUtf8(r.knr));
        t.SetFieldValue("BBA", QString::fromUtf8(r.bba));
        t.SetFieldValue("BZZ", "-");
        t.SetFieldValue("BBN", QString::fromUtf8(r.bbn));
        t.SetFieldValue("BDA", r.bda);
        if (r.bbd.isValid())
            t.SetFieldValue("BBD", r.bbd);
        t.SetFieldValue("BMO", QString::fromUtf8(r.bmo));
        t.SetFieldValue("CHRON", r.bda.toString("yyyyMMdd") + QString::fromUtf8(r.bbn));
        t.SetFieldValue("BTE", QString::fromUtf8(r.bte));
        t.SetFieldValue("BTE_2", QString::fromUtf8(r.bte2));
        t.SetFieldValue("BBR", r.bbr);
        t.SetFieldValue("BST", r.bst);
        t.SetFieldValue("BST_1", r.bst1);
        t.SetFieldValue("BNE", r.bne);
        t.SetFieldValue("BBR_SPL", r.bbrSpl);
        t.SetFieldValue("PROZ", r.proz);
        t.SetFieldValue("BSZ", QString::fromUtf8(r.bsz));
        t.SetFieldValue("KMS", QString::fromUtf8(r.kms));
        t.SetFieldValue("UID", QString::fromUtf8(r.uid));
        t.SetFieldValue("BART", QString::fromUtf8(r.bart));
        t.SetFieldValue("BMM", QString::fromUtf8(r.bmm));
        t.SetFieldValue("BM1", r.bm1);
        t.SetFieldValue("BBR_H1", r.h1);
        t.SetFieldValue("BBR_H2", r.h2);
        t.SetFieldValue("BEA", QString::fromUtf8(r.bea));
        t.Post();
    }
    t.Close();
}

// The small year 2024: every tax kind of the summary, a second text line with invoice date, a booking of
// another VAT month, a split with its part, a second booking type; entered out of date order.
inline std::vector<JournalRow> FixtureYear2024() {
    return {
        {"5100",
         "01",
         "0003",
         QDate(2024, 3, 10),
         "04",
         "Wareneinkauf EU",
         200.00,
         "W",
         40.00,
         40.00,
         20.00,
         "",
         {},
         "B",
         "DE123456789"},
        {"4000", "01",
         "0001", QDate(2024, 1, 15),
         "01",   "Erlös Jänner",
         120.00, "U",
         20.00,  0,
         20.00,  "",
         {},     "",
         "",     0,
         0,      "A",
         "",     120.00,
         0},
        {"7600",
         "01",
         "0002",
         QDate(2024, 2, 20),
         "02",
         "Büromaterial",
         60.00,
         "V",
         10.00,
         0,
         20.00,
         "Papier",
         QDate(2024, 2, 18),
         "",
         "",
         0,
         0,
         "A",
         "",
         0,
         60.00},
        {"7340", "01", "0004", QDate(2024, 4, 5), "04", "Einfuhr Maschine", 75.00, "E", 15.00, 0, 20.00},
        {"7300", "01", "0005", QDate(2024, 4, 6), "04", "Einfuhr Zoll", 37.50, "G", 7.50, 0, 20.00},
        {"7200",
         "02",
         "0006",
         QDate(2024, 6, 30),
         "06",
         "Reparatur Leistung",
         15.00,
         "X",
         3.00,
         3.00,
         20.00,
         "",
         {},
         "9"},
        {"9991",
         "01",
         "0007",
         QDate(2024, 12, 31),
         "12",
         "Sammelrechnung",
         0,
         "",
         0,
         0,
         0,
         "",
         {},
         "",
         "",
         10,
         300.00,
         "A",
         "S"},
        {"7600",
         "01",
         "0007",
         QDate(2024, 12, 31),
         "12",
         "Teil Büro",
         120.00,
         "V",
         20.00,
         0,
         20.00,
         "",
         {},
         "",
         "",
         11},
    };
}

using testsupport::PdfText;

// The line of the text that contains `needle`; empty when none.
inline QString LineWith(const QString& text, const QString& needle) {
    for (const QString& line : text.split('\n'))
        if (line.contains(needle))
            return line;
    return {};
}
