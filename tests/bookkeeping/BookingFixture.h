#pragma once

#include "bookkeeping/ledger/BelegRec.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "support/TestSupport.h"
#include "support/TestWorker.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const Money& m, std::ostream* os) {
    *os << m.ToDecimalText(4).toStdString();
}

inline void PrintTo(const TBuchRec& r, std::ostream* os) {
    *os << QStringList{r.JAHR,
                       r.KNR,
                       r.BBA,
                       r.BZZ,
                       r.BBN,
                       r.BDA.toString(Qt::ISODate),
                       r.BBD.toString(Qt::ISODate),
                       r.BMO,
                       r.CHRON,
                       r.BTE,
                       r.BTE_2,
                       r.BBR.ToDecimalText(),
                       r.BST.ToDecimalText(),
                       r.BST_1.ToDecimalText(),
                       r.BNE.ToDecimalText(),
                       r.BBR_H1.ToDecimalText(),
                       r.BBR_H2.ToDecimalText(),
                       r.BBR_SPL.ToDecimalText(),
                       r.BSA.ToDecimalText(),
                       r.KMS,
                       r.PROZ.ToDecimalText(),
                       r.BSZ,
                       r.BMZ,
                       r.BEA,
                       r.BART,
                       r.BFWC,
                       r.BMM,
                       r.UID,
                       QString::number(r.REC),
                       QString::number(r.REC_NO),
                       QString::number(r.BM1),
                       QString::number(r.BM2),
                       QString::number(r.BM3)}
               .join('|')
               .toStdString();
}

inline Money M(const char* text) {
    return Money::FromDecimalText(QString::fromLatin1(text));
}

// The rows of a bookings file in record order.
inline std::vector<TBuchRec> StoredBookings(const QString& buchFile) {
    std::vector<TBuchRec> rows;
    db::Table t(buchFile);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        TBuchRec r;
        ReadBuchRecFromTable(t, r);
        rows.push_back(r);
    }
    return rows;
}

// A client year 2024 with one booking type "01" (balance kept, counter on, opening balance 1000.00) and a
// small chart: income with and without turnover, expenses with the tax kinds V, W, E, G, X, Y, Z, a
// private account, a customer account and the system accounts.
class BookingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QString dir = folder_.path() + "001/";
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(CreateYearTables(dir, "001", 2024));
        files_ = ClientYear2024(dir);
        SqlInsertFile(files_.beleg,
                      "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                      "VALUES ('01','Kassa',True,True,False,'',0.00,0.00,1000.00,0.00,'EUR','0',0)");
        //          KNR     name        KART KMS KSZ KVS KEA KM2 KL3
        AddAccount("1000", "Erlöse 20%", "E", "2", "U", "0", "1", "", false);
        AddAccount("1100", "Zinsen", "E", "0", "U", "0", "0", "", false);
        AddAccount("1200", "ig Lieferung", "K", "9", "U", "0", "1", "", false);
        AddAccount("4000", "Wareneinkauf", "A", "2", "V", "0", "2", "", false);
        AddAccount("4100", "ig Erwerb", "A", "2", "W", "0", "2", "", false);
        AddAccount("4110", "ig Erwerb ohne VSt", "A", "2", "W", "0", "2", "", true);
        AddAccount("4200", "Einfuhr", "A", "2", "E", "0", "2", "", false);
        AddAccount("4300", "Kfz", "A", "2", "V", "1", "2", "", false);
        AddAccount("5000", "Privat", "P", "0", "", "0", "5", "A", false);
    }

    void AddAccount(const char* knr, const char* name, const char* kart, const char* kms, const char* ksz,
                    const char* kvs, const char* kea, const char* km2, bool kl3) {
        SqlInsertFile(
            files_.konto,
            QString("(knr,kbe,kart,kms,ksz,kvs,kea,gnr,kkz,kbr,kne,kst,kbr_vor,km2,kl1,kl2,kl3,sdel,srec)"
                    " VALUES ('%1','%2','%3','%4','%5','%6','%7','  1','',0,0,0,0,'%8',False,False,%9,"
                    "False,0)")
                .arg(knr, QString::fromUtf8(name), kart, kms, ksz, kvs, kea, km2, kl3 ? "True" : "False"));
    }

    // An entry model with the built-in rates (20 % highest).
    TBuchEntry NewEntry() {
        return TBuchEntry(Money::FromDouble(tax_.MaxRate),
                          [this](const QString& code) { return Money::FromDouble(tax_.GetUStRate(code)); });
    }

    // A new entry row on account `knr` of type 01 dated `date`, through the entry defaults.
    TBuchEntry Start(const char* knr, const QDate& date, const char* text, bool splitActive = false) {
        TEntryDefaults defaults;
        GetEntryDefaults(files_, splitActive, defaults);
        TBuchRec row = NewEntryRow(files_, defaults, splitActive);
        row.BBA = "01";
        row.BDA = date;
        row.BMO = MakeBmo(date.month());
        TBuchEntry e = NewEntry();
        e.SplitActive = splitActive;
        e.StartNew(row);
        e.ChangeAccount(knr, LoadKontoRec(files_.konto, knr));
        e.row.BTE = text;
        return e;
    }

    // The rows of the fixture's bookings, or of another bookings file.
    std::vector<TBuchRec> StoredRows(const QString& buchFile = {}) {
        return StoredBookings(buchFile.isEmpty() ? files_.buch : buchFile);
    }

    struct AccountSums {
        Money kbr, kne, kst;
        int srec = 0;
    };
    AccountSums Sums(const char* knr) {
        db::Table t(files_.konto);
        t.Open();
        EXPECT_TRUE(t.Locate("KNR", knr));
        return {t.AsMoney("KBR"), t.AsMoney("KNE"), t.AsMoney("KST"), int(t.AsInteger("SREC"))};
    }
    QString AccountText(const char* knr, const char* field) {
        db::Table t(files_.konto);
        t.Open();
        EXPECT_TRUE(t.Locate("KNR", knr));
        return t.AsString(field);
    }
    Money Balance(const char* bba, int* count = nullptr) {
        db::Table t(files_.beleg);
        t.Open();
        EXPECT_TRUE(t.Locate("BBA", bba));
        if (count)
            *count = int(t.AsInteger("SREC"));
        return t.AsMoney("ABR");
    }

    // The sums of every account of `rows` (and of `alsoAccounts`, which may have none) and the balance and
    // count of booking type 01 (opening balance 1000.00) equal those the rows add up to.
    void ExpectSumsOf(const std::vector<TBuchRec>& rows,
                      std::initializer_list<const char*> alsoAccounts = {}) {
        std::map<QString, AccountSums> expected;
        for (const char* knr : alsoAccounts)
            expected[QString::fromLatin1(knr)] = {};
        Money receipts, payments;
        for (const auto& r : rows) {
            AccountSums& s = expected[r.KNR];
            s.kbr += r.BBR;
            s.kne += r.BNE;
            s.kst += r.BST;
            ++s.srec;
            receipts += r.BBR_H1;
            payments += r.BBR_H2;
        }
        for (const auto& [knr, want] : expected) {
            SCOPED_TRACE(knr.toStdString());
            const AccountSums got = Sums(knr.toLatin1().constData());
            EXPECT_EQ(got.kbr, want.kbr);
            EXPECT_EQ(got.kne, want.kne);
            EXPECT_EQ(got.kst, want.kst);
            EXPECT_EQ(got.srec, want.srec);
        }
        int typeCount = 0;
        EXPECT_EQ(Balance("01", &typeCount), M("1000.00") + receipts - payments);
        EXPECT_EQ(typeCount, int(rows.size()));
    }

    // What of the year's stored sums differs from a fresh aggregate of its rows, one line each (empty when
    // nothing): every account of the chart (KBR, KNE, KST, SREC), every booking type (ABR as ASA_A plus
    // receipts less payments, SREC) and, for each type that keeps a balance, every row's BSA as the running
    // balance from ASA_A in CHRON order (rows of the same CHRON in file order); without `runningBalances`
    // the BSA are left out.
    std::vector<std::string> SumsOutOfStep(bool runningBalances = true) {
        const std::vector<TBuchRec> rows = StoredRows();
        std::vector<std::string> out;
        const auto differ = [&out](const QString& what, const QString& stored, const QString& fresh) {
            if (stored != fresh)
                out.push_back(
                    QString("%1: %2 stored, %3 from the rows").arg(what, stored, fresh).toStdString());
        };
        db::Table konto(files_.konto);
        konto.Open();
        for (konto.First(); !konto.Eof(); konto.Next()) {
            const QString knr = konto.AsString("KNR");
            AccountSums fresh;
            for (const TBuchRec& r : rows)
                if (r.KNR == knr) {
                    fresh.kbr += r.BBR;
                    fresh.kne += r.BNE;
                    fresh.kst += r.BST;
                    ++fresh.srec;
                }
            differ(knr + " KBR", konto.AsMoney("KBR").ToDecimalText(2), fresh.kbr.ToDecimalText(2));
            differ(knr + " KNE", konto.AsMoney("KNE").ToDecimalText(2), fresh.kne.ToDecimalText(2));
            differ(knr + " KST", konto.AsMoney("KST").ToDecimalText(2), fresh.kst.ToDecimalText(2));
            differ(knr + " SREC", QString::number(konto.AsInteger("SREC")), QString::number(fresh.srec));
        }
        db::Table beleg(files_.beleg);
        beleg.Open();
        for (beleg.First(); !beleg.Eof(); beleg.Next()) {
            const QString bba = beleg.AsString("BBA");
            std::vector<const TBuchRec*> ofType;
            for (const TBuchRec& r : rows)
                if (r.BBA == bba)
                    ofType.push_back(&r);
            Money balance = beleg.AsMoney("ASA_A");
            for (const TBuchRec* r : ofType)
                balance += r->BBR_H1 - r->BBR_H2;
            differ(bba + " ABR", beleg.AsMoney("ABR").ToDecimalText(2), balance.ToDecimalText(2));
            differ(bba + " SREC", QString::number(beleg.AsInteger("SREC")), QString::number(ofType.size()));
            if (!runningBalances || !beleg.AsBool("AART"))
                continue;
            std::stable_sort(ofType.begin(), ofType.end(),
                             [](const TBuchRec* a, const TBuchRec* b) { return a->CHRON < b->CHRON; });
            Money running = beleg.AsMoney("ASA_A");
            for (const TBuchRec* r : ofType) {
                running += r->BBR_H1 - r->BBR_H2;
                differ(QString("%1 BSA of %2").arg(bba, r->BTE), r->BSA.ToDecimalText(2),
                       running.ToDecimalText(2));
            }
        }
        return out;
    }

    testsupport::TempFolder folder_;
    TYearFiles files_;
    TY tax_; // built-in rates
};
