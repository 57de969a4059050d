#pragma once

#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"
#include "reports/AswOptions.h"
#include "reports/rbReportForm.h"
#include "support/DataFolderFixture.h"
#include "support/PdfWords.h"
#include "support/PictureChecks.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QString>
#include <QVariant>
#include <gtest/gtest.h>

// One account of the fixture's chart.
struct ListAccount {
    const char* knr;
    const char* kbe;
    const char* kea = "1";
    const char* gnr = " 10";
    const char* kms = "";
    const char* ksz = "";
    const char* kkz = "";
    const char* km1 = "";
    bool kku = false;
    const char* kvs = "0";
};

// One booking: account, date, VAT month, gross and net amount, VAT code and UID.
struct ListBooking {
    const char* knr;
    QDate bda;
    double bbr;
    double bne = 0;
    const char* kms = "";
    const char* uid = "";
};

// A data folder with client "001", a restaurant with a tax office, beverage tax and a service percentage
// of 10, and its year 2024; the tax context with the built-in rates. Today is 15 June 2024.
class ListsFixture : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_; // the missing help file is reported at creation

    void SetUp() override {
        DataFolderFixture::SetUp();
        MakeDmAZU();
        AddMasterRow(DataDir() + "EAFSTAXY.DBF", "001",
                     {{"FIRMA", "Gasthof Alpha"},
                      {"FIRMA_2", "Inh. Anna Berg"},
                      {"STRASSE", "Hauptplatz 1"},
                      {"PLZ", "5020"},
                      {"ORT", "Salzburg"},
                      {"FI_NR", "91"},
                      {"FI_AMT", "Salzburg-Stadt"},
                      {"STNR", "123/4567"},
                      {"REF", "12"},
                      {"CURR", "EUR"},
                      {"BILAN_MON", "1"},
                      {"EIN_UEB", "E"},
                      {"BRU_NET", "N"},
                      {"SOLL_IST", "0"},
                      {"M_GAST", true},
                      {"BED_PROZ", 10.0},
                      {"FM3", true}});
        DmAZU().SelectMand("001");
        CreateYContext();
        ASSERT_TRUE(QDir().mkpath(ClientDir()));
        ASSERT_TRUE(CreateYearTables(ClientDir(), "001", 2024));
    }

    QString ClientDir() const { return DataDir() + "001/"; }
    QString YearFile(QChar letter, int year = 2024) const {
        return ClientDir() + BuildClientYearFileName("001", year, letter.toLatin1());
    }

    TAswOptions Options(int year = 2024) const {
        TAswOptions o;
        o.pathMand = ClientDir();
        o.fnr = "001";
        o.clientCaption = "[001] Gasthof Alpha";
        o.firmLines = {"Inh. Anna Berg", "Hauptplatz 1", "5020 Salzburg"};
        o.selYear = year;
        o.pathDat = DataDir();
        return o;
    }

    void AddAccounts(const std::vector<ListAccount>& accounts, int year = 2024) {
        db::Table t(YearFile('O', year));
        t.Open();
        for (const ListAccount& a : accounts) {
            t.Append();
            t.SetFieldValue("KNR", QString::fromUtf8(a.knr));
            t.SetFieldValue("KBE", QString::fromUtf8(a.kbe));
            t.SetFieldValue("KEA", QString::fromUtf8(a.kea));
            t.SetFieldValue("GNR", QString::fromUtf8(a.gnr));
            t.SetFieldValue("KMS", QString::fromUtf8(a.kms));
            t.SetFieldValue("KSZ", QString::fromUtf8(a.ksz));
            t.SetFieldValue("KKZ", QString::fromUtf8(a.kkz));
            t.SetFieldValue("KM1", QString::fromUtf8(a.km1));
            t.SetFieldValue("KKU", a.kku);
            t.SetFieldValue("KVS", QString::fromUtf8(a.kvs));
            t.Post();
        }
        t.Close();
    }

    void AddGroups(const std::vector<std::array<const char*, 3>>& groups, int year = 2024) {
        db::Table t(YearFile('P', year));
        t.Open();
        for (const auto& [gnr, gbe, gart] : groups) {
            t.Append();
            t.SetFieldValue("GNR", QString::fromUtf8(gnr));
            t.SetFieldValue("GBE", QString::fromUtf8(gbe));
            t.SetFieldValue("GART", QString::fromUtf8(gart));
            t.Post();
        }
        t.Close();
    }

    // The VAT month is the booking's month, as the booking form writes it ("%2d").
    void AddBookings(const std::vector<ListBooking>& bookings, int year = 2024) {
        db::Table t(YearFile('U', year));
        t.Open();
        int n = 0;
        for (const ListBooking& b : bookings) {
            t.Append();
            t.SetFieldValue("JAHR", QString::number(year));
            t.SetFieldValue("KNR", QString::fromUtf8(b.knr));
            t.SetFieldValue("BBA", "01");
            t.SetFieldValue("BBN", QString::number(++n).rightJustified(4, '0'));
            t.SetFieldValue("BDA", b.bda);
            t.SetFieldValue("BMO", QStringLiteral("%1").arg(b.bda.month(), 2));
            t.SetFieldValue("BBR", b.bbr);
            t.SetFieldValue("BNE", b.bne);
            t.SetFieldValue("KMS", QString::fromUtf8(b.kms));
            t.SetFieldValue("UID", QString::fromUtf8(b.uid));
            t.Post();
        }
        t.Close();
    }

    // The report as PDF, read back as text.
    QString Pdf(TrbReportForm& form, const QString& name) {
        const QString path = tmp_.path() + name;
        rpt::ExportPdf(form.GetReport(), path);
        return testsupport::PdfText(path);
    }

    // The preview of the report's first page at 100 %, as a picture for a person to look at, showing every
    // word of the report's first printed page whole at its place.
    static void SavePreview(TrbReportForm& form, const QString& name) {
        const QStringList faults = testsupport::PreviewPictureFaults(form.GetReport(), name, QSize(900, 1100),
                                                                     rpt::ZoomMode::Percent100);
        EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << "\n" << faults.join('\n').toStdString();
    }
};

// The line of the text that holds `needle`; empty when none.
inline QString ListLine(const QString& text, const QString& needle) {
    for (const QString& line : text.split('\n'))
        if (line.contains(needle))
            return line;
    return {};
}

// The words of a line, blanks collapsed.
inline QStringList Words(const QString& line) {
    return line.simplified().split(' ', Qt::SkipEmptyParts);
}
