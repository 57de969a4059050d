#include "BookGenerator.h"
#include "bookkeeping/booking/BuchEntry.h"
#include "bookkeeping/booking/BuchPost.h"
#include "bookkeeping/booking/KontoChoice.h"
#include "bookkeeping/ledger/SumsMark.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DateUtils.h"
#include "core/model/PathRec.h"
#include "core/model/RegIni.h"
#include "core/model/RestoreJournal.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "platform/base/AppException.h"
#include "platform/base/Money.h"
#include "platform/base/ScopeGuard.h"
#include "platform/base/SystemErrorText.h"
#include "platform/db/CdxIndex.h"
#include "platform/db/TableReplace.h"
#include "platform/system/ProgramFolders.h"
#include "platform/system/Version.h"
#include "support/ChildProcess.h"
#include "yearend/Reorg.h"
#include "yearend/TableRepair.h"
#include "yearend/YearEndFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList CurrentFieldNames() {
    QStringList names;
    for (const db::FieldDef& f : CurrentFields(TTableKind::Buchungen))
        names << f.name;
    return names;
}

// A row given as "FIELD=value" items.
using TRow = QStringList;

class ReorgTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        WriteRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString());
    }

    QString Year(int year, QChar letter, const QString& fnr = "001") const {
        return DataDir() + fnr + "/" + BuildClientYearFileName(fnr, year, letter);
    }

    // A year of client 001: the system rows, booking type KA (opening balance 1 000.00), the income account
    // "12", the expense account 5000, the private account 2800 and the account 3000 without turnover, and
    // the bookings given.
    void MakeYear(int year, const std::vector<TRow>& bookings) {
        ASSERT_TRUE(CreateYearTables(ClientDir(), "001", year));
        auto add = [](const QString& path, const TRow& row) {
            auto file = db::DbfFile::Open(path);
            std::vector<QVariant> values(file->fields().size());
            for (const QString& item : row) {
                const int eq = int(item.indexOf('='));
                const int field = file->FieldIndex(item.left(eq));
                ASSERT_GE(field, 0) << item.toStdString();
                values[size_t(field)] = item.mid(eq + 1);
            }
            file->Append(values);
        };
        add(Year(year, 'R'), {"BBA=KA", "ABE_LANG=Kassa", "AART=T", "ASALDO=T", "ASA_A=1000.00", "ABR=77.00",
                              "AFWC=EUR", "SREC=9"});
        add(Year(year, 'O'), {"KNR=  12", "KBE=Erlöse", "KEA=1", "KMS=2", "KBR=5.00", "SREC=3"});
        add(Year(year, 'O'), {"KNR=5000", "KBE=Wareneinkauf", "KEA=2", "KMS=2", "KVS=1", "KSZ=V"});
        add(Year(year, 'O'), {"KNR=2800", "KBE=Privat", "KEA=5"});
        add(Year(year, 'O'), {"KNR=3000", "KBE=Zinsen", "KEA=0"});
        for (const TRow& b : bookings)
            add(Year(year, 'U'), b);
    }

    TReorgClient Client(const QString& fnr = "001", QList<int> years = {2024}) const {
        return {fnr, DataDir() + fnr + "/", years, years.first()};
    }

    // A run over client 001 whose questions are answered by `answers` (then No) and whose messages are kept.
    std::unique_ptr<TReorg> Engine(std::deque<bool> answers = {}, QList<int> years = {2024}) {
        TReorgSelector s;
        s.dataFolder = DataDir();
        s.tempFolder = PathRec.TempDir;
        s.current = [this, years] { return Client("001", years); };
        TReorgHooks h;
        h.ask = [this, answers](const QString& q) mutable {
            asked_ << q;
            if (answers.empty())
                return false;
            const bool a = answers.front();
            answers.pop_front();
            return a;
        };
        h.tell = [this](const QString& t) { told_ << t; };
        return std::make_unique<TReorg>(s, h);
    }

    // The value of a field of the live row `row` (1-based) of a table, as stored.
    QString Value(const QString& table, int row, const QString& field) const {
        const QStringList rows = RowsOf(table, {field});
        return row <= rows.size() ? rows[row - 1] : QStringLiteral("<no row %1>").arg(row);
    }
    // The value of a field of the row of a key table whose key column holds `key` (trimmed).
    QString KeyValue(const QString& table, const QString& keyField, const QString& key,
                     const QString& field) const {
        for (const QString& row : RowsOf(table, {keyField, field})) {
            const QStringList parts = row.split('|');
            if (parts[0].trimmed() == key)
                return parts[1];
        }
        return QStringLiteral("<no %1>").arg(key);
    }

    // A generated year 2024 of client 001, small: 20 accounts, 3 booking types, 50 bookings.
    bench::GeneratedYear SmallYear() const {
        bench::YearPlan plan;
        plan.year = 2024;
        plan.accounts = 20;
        plan.bookingTypes = 3;
        plan.bookings = 50;
        return bench::GenerateYear(DataDir(), plan);
    }

    QStringList asked_, told_;
};

// The hand-made year: a receipt, a split of two parts, an open split row and a reversed booking.
std::vector<TRow> HandYear() {
    return {
        // receipt of 100.00 on account 12, blank month, account number as typed
        {"KNR=12", "BBA=KA", "BBN=0007", "BDA=20240305", "BTE=Tageslosung", "BBR=100.00", "BST=16.6667",
         "BNE=83.33", "BBR_SPL=100.00", "BSZ=U", "BM1=0", "REC=17", "REC_NO=40"},
        // split head: payment of 300.00
        {"JAHR=2024", "KNR=9991", "BBA=KA", "BBN=0008", "BDA=20240310", "BMO= 3", "BTE=Einkauf", "BBR=0",
         "BST=50.0000", "BNE=0", "BART=A", "BBR_SPL=300.00", "BMM=A", "BSZ=V", "BM1=10", "BEA=2"},
        // its two parts
        {"JAHR=2024", "KNR=5000", "BBA=KA", "BBN=0008", "BDA=20240310", "BMO= 3", "BTE=Ware 1", "BBR=200.00",
         "BST=33.3333", "BNE=166.67", "BBR_SPL=200.00", "BSZ=V", "BM1=11"},
        {"JAHR=2024", "KNR=5000", "BBA=KA", "BBN=0008", "BDA=20240310", "BMO= 3", "BTE=Ware 2", "BBR=100.00",
         "BST=16.6667", "BNE=83.33", "BBR_SPL=100.00", "BSZ=V", "BM1=11"},
        // a row of a split never finished
        {"JAHR=2024", "KNR=5000", "BBA=KA", "BBN=0009", "BDA=20240311", "BTE=offen", "BBR=10.00", "BMZ=#",
         "BM1=11"},
        // a reversed booking and its counter row
        {"JAHR=2024", "KNR=5000", "BBA=KA", "BBN=0010", "BDA=20240312", "BTE=Irrtum", "BBR=50.00",
         "BST=8.3333", "BNE=41.67", "BBR_SPL=50.00", "BBR_H2=50.00", "BSZ=V", "BM1=98", "BZZ=!"},
        {"JAHR=2024", "KNR=5000", "BBA=KA", "BBN=0010", "BDA=20240312", "BTE=Irrtum", "BBR=-50.00",
         "BST=-8.3333", "BNE=-41.67", "BBR_SPL=-50.00", "BBR_H2=-50.00", "BSZ=V", "BM1=99", "BZZ=!"},
    };
}

TEST_F(ReorgTest, TheHandYearGetsEveryDerivedColumnAndSum) {
    MakeYear(2024, HandYear());
    auto reorg = Engine();
    EXPECT_TRUE(reorg->Run(ReorgReversals, false, true));
    ASSERT_EQ(told_.size(), 1);
    EXPECT_TRUE(
        told_[0].startsWith("1 Buchung entfernt (unvollständig)\r\n\r\nKA 0009  11.03.2024  5000  offen"))
        << told_[0].toStdString();
    EXPECT_TRUE(told_[0].contains("A001Y24U.OLD"));
    EXPECT_TRUE(asked_.isEmpty());

    const QString u = Year(2024, 'U');
    const QStringList fields{"JAHR",   "KNR",    "BZZ",     "BMO", "CHRON", "BBR", "BNE",
                             "BBR_H1", "BBR_H2", "BBR_SPL", "BEA", "BART",  "BSZ", "KMS",
                             "BFWC",   "REC",    "REC_NO",  "BM1", "BM2"};
    // hand arithmetic: the head keeps its tax as gross; parts carry nothing in the columns; REC is the
    // record number of the row or of its head
    EXPECT_EQ(RowsOf(u, fields),
              (QStringList{
                  "2024|  12|-| 3|202403050007|100.00|83.33|100.00|0.00|100.00|1|E|U|2|EUR|1|1|0|0",
                  "2024|9991|=| 3|202403100008|50.00|0.00|0.00|300.00|300.00|5|A|V||EUR|2|2|10|0",
                  "2024|5000|+| 3|202403100008|200.00|166.67|0.00|0.00|0.00|2|A|V|2|EUR|2|3|11|1",
                  "2024|5000|+| 3|202403100008|100.00|83.33|0.00|0.00|0.00|2|A|V|2|EUR|2|4|11|1",
              }));
    EXPECT_TRUE(QFile::exists(db::OldCopyPath(u))) << "the rows before stay as .OLD";
    EXPECT_EQ(RowsOf(db::OldCopyPath(u), {"BBN"}).size(), 7);

    const QString o = Year(2024, 'O');
    const QStringList sums{"KNR", "KBR", "KNE", "KST", "KBR_H", "KNE_H", "KST_H", "SREC", "KTE"};
    std::map<QString, QString> accounts;
    for (const QString& row : RowsOf(o, sums))
        accounts[row.section('|', 0, 0)] = row;
    EXPECT_EQ(accounts["  12"], "  12|100.00|83.33|16.67|100.00|83.33|16.67|1|Tageslosung");
    EXPECT_EQ(accounts["9991"], "9991|50.00|0.00|50.00|50.00|0.00|50.00|1|Einkauf");
    EXPECT_EQ(accounts["5000"], "5000|300.00|250.00|50.00|300.00|250.00|50.00|2|Ware 2");
    EXPECT_EQ(accounts["2800"], "2800|0.00|0.00|0.00|0.00|0.00|0.00|0|");
    // 1 000.00 + 100.00 received - 300.00 paid
    EXPECT_EQ(KeyValue(Year(2024, 'R'), "BBA", "KA", "ABR"), "800.00");
    EXPECT_EQ(KeyValue(Year(2024, 'R'), "BBA", "KA", "SREC"), "4");
    EXPECT_FALSE(SumsMarked(u));

    // A second run changes nothing.
    const auto snapshot = [&] {
        return RowsOf(u, CurrentFieldNames()) + RowsOf(o, sums) +
               RowsOf(Year(2024, 'R'), {"BBA", "ABR", "SREC"});
    };
    const QStringList first = snapshot();
    told_.clear();
    EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
    EXPECT_EQ(snapshot(), first);
    EXPECT_TRUE(told_.isEmpty());
}

// The reversed bookings and their counter rows go when the box says so, whatever the kind of run; the
// incomplete split row goes always.
TEST_F(ReorgTest, ReversedBookingsGoOnlyWhenAsked) {
    const struct {
        int kind;
        bool killReversals;
        QStringList markers; // BM1 of the rows left, in file order
    } cases[] = {
        {ReorgReversals, true, {"0", "10", "11", "11"}},
        {ReorgReversals, false, {"0", "10", "11", "11", "98", "99"}},
        {ReorgYear, true, {"0", "10", "11", "11"}},
        {ReorgYear, false, {"0", "10", "11", "11", "98", "99"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " box " << c.killReversals);
        QDir(ClientDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(ClientDir()));
        MakeYear(2024, HandYear());
        EXPECT_TRUE(Engine()->Run(c.kind, false, c.killReversals));
        EXPECT_EQ(RowsOf(Year(2024, 'U'), {"BM1"}), c.markers);
        // the pair cancels itself: the sums are the same either way
        EXPECT_EQ(KeyValue(Year(2024, 'O'), "KNR", "5000", "KBR"), "300.00");
    }
}

// The single rules of the bookings pass, each on a year of its own. Expectations: "U<row>.<field>=<value>"
// for a booking row, "O <KNR>.<field>=<value>" for an account, "R <BBA>.<field>=<value>" for a booking
// type, "asked=<n>" for the number of questions.
TEST_F(ReorgTest, TheRulesOfTheBookingsPass) {
    const QStringList base{"BBA=KA", "BBN=0001", "BDA=20240305", "BM1=0"};
    const auto row = [&](QStringList items) {
        QStringList r = base;
        for (const QString& item : items) {
            const QString name = item.section('=', 0, 0) + "=";
            r.erase(std::remove_if(r.begin(), r.end(), [&](const QString& b) { return b.startsWith(name); }),
                    r.end());
            r << item;
        }
        return r;
    };
    const struct {
        const char* name;
        std::vector<TRow> rows;
        std::deque<bool> answers;
        QStringList expected;
    } cases[] = {
        {"a VAT month before the date's month is raised to it",
         {row({"KNR=5000", "BDA=20241215", "BMO=11", "BBR=10.00", "BBR_SPL=10.00"})},
         {},
         {"U1.BMO=12", "U1.CHRON=202412150001"}},
        {"a later VAT month stays, right-aligned",
         {row({"KNR=5000", "BMO=5", "BBR=10.00", "BBR_SPL=10.00"})},
         {},
         {"U1.BMO= 5"}},
        {"marker 20: the taxes swapped, an ordinary row",
         {row(
             {"KNR=5000", "BM1=20", "BSZ=W", "BBR=100.00", "BST=2.0000", "BST_1=20.0000", "BBR_SPL=100.00"})},
         {},
         {"U1.BST=20.0000", "U1.BST_1=2.0000", "U1.BM1=0", "U1.BZZ=-", "O 5000.KST=20.00"}},
        {"9998 without net gets gross minus tax and kind A",
         {row({"KNR=9998", "BBR=120.00", "BST=20.0000", "BNE=0", "BBR_SPL=120.00", "BART=E"})},
         {},
         {"U1.BNE=100.00", "U1.BART=A", "O 9998.KNE=100.00"}},
        {"a private payment lowers the expense column, the balance rises",
         {row({"KNR=2800", "BMM=A", "BBR=-100.00", "BNE=-100.00", "BBR_SPL=100.00", "BSZ=V", "KMS=2"})},
         {},
         {"U1.BBR_H2=-100.00", "U1.BBR_H1=0.00", "U1.BSZ=", "U1.KMS=", "U1.BEA=5", "R KA.ABR=1100.00"}},
        {"the tax sum of intra-community acquisitions is the sum of their tax, as postings keep it",
         {row({"KNR=5000", "BSZ=W", "BBR=100.00", "BST=20.0000", "BST_1=0", "BNE=100.00", "BBR_SPL=100.00"})},
         {},
         {"U1.BST_1=0.0000", "O 5000.KST=20.00", "O 5000.KNE=100.00"}},
        {"reverse charge without deductible tax gets its tax as deductible",
         {row({"KNR=5000", "BSZ=X", "BBR=100.00", "BST=20.0000", "BST_1=0", "BBR_SPL=100.00"})},
         {},
         {"U1.BST_1=20.0000", "U1.BSZ=X", "U1.BBR_H2=100.00", "O 5000.KST=20.00"}},
        {"input VAT rows keep no deductible tax; turnover tax on expenses becomes input VAT",
         {row({"KNR=5000", "BSZ=U", "BBR=100.00", "BST=16.6667", "BST_1=3.0000", "BBR_SPL=100.00"})},
         {},
         {"U1.BST_1=0.0000", "U1.BSZ=V", "U1.BM2=1"}},
        {"income without turnover has no tax kind and no VAT code",
         {row({"KNR=3000", "BSZ=U", "KMS=2", "BBR=5.00", "BNE=5.00", "BBR_SPL=5.00"})},
         {},
         {"U1.BSZ=", "U1.KMS=", "U1.BBR_H1=5.00", "U1.BEA=0", "U1.BART=E"}},
        {"year, currency, kind and account number put right",
         {row({"KNR=5", "BBR=1.00", "BBR_SPL=1.00", "BFWC=ATS", "BM2=", "BM3="})},
         {true},
         {"U1.JAHR=2024", "U1.KNR=   5", "U1.BFWC=EUR", "U1.BM3=0", "asked=1"}},
        {"a missing account asked and created",
         {row({"KNR=4711", "BART=A", "BEA=2", "KMS=2", "BSZ=V", "BBR=50.00", "BST=8.3333", "BNE=41.67",
               "BBR_SPL=50.00"})},
         {true},
         {"asked=1", "O 4711.KBE=Fehlendes Konto", "O 4711.GNR=  2", "O 4711.KKZ=   0", "O 4711.KEA=2",
          "O 4711.KBR=50.00", "O 4711.SREC=1", "U1.BBR_H2=50.00"}},
        {"a missing account refused twice is asked once and counts nowhere",
         {row({"KNR=4711", "BBR=50.00", "BBR_SPL=50.00", "BEA=2"}),
          row({"KNR=4711", "BBN=0002", "BBR=60.00", "BBR_SPL=60.00", "BEA=2"})},
         {false},
         {"asked=1", "O 4711.KBE=<no 4711>", "U2.KNR=4711", "U2.REC_NO=2", "R KA.ABR=890.00"}},
        {"a missing booking type asked and created",
         {row({"KNR=  12", "BBA=ZZ", "BBR=10.00", "BBR_SPL=10.00"})},
         {true},
         {"asked=1", "R ZZ.ABE_LANG=Fehlender Belegkreis", "R ZZ.AFWC=EUR", "R ZZ.ABR=10.00", "R ZZ.SREC=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(ClientDir()).entryList(QDir::Files))
            QFile::remove(ClientDir() + f);
        MakeYear(2024, c.rows);
        asked_.clear();
        Engine(c.answers)->Run(ReorgYear, false, false);
        for (const QString& e : c.expected) {
            const QString want = e.section('=', 1);
            const QString where = e.section('=', 0, 0);
            if (where == "asked") {
                EXPECT_EQ(asked_.size(), want.toInt()) << asked_.join("\n").toStdString();
            } else if (where.startsWith("U")) {
                EXPECT_EQ(
                    Value(Year(2024, 'U'), where.mid(1).section('.', 0, 0).toInt(), where.section('.', 1)),
                    want)
                    << e.toStdString();
            } else {
                const QChar table = where[0];
                const QString key = where.mid(2).section('.', 0, 0);
                EXPECT_EQ(
                    KeyValue(Year(2024, table), table == 'O' ? "KNR" : "BBA", key, where.section('.', 1)),
                    want)
                    << e.toStdString();
            }
        }
    }
}

TEST_F(ReorgTest, TheQuestionOfAMissingAccountNamesClientYearAndAccount) {
    MakeYear(2024, {{"KNR=4711", "BBA=KA", "BBN=0001", "BDA=20240305", "BM1=0", "BBR=1.00", "BBR_SPL=1.00"},
                    {"KNR=  12", "BBA=QQ", "BBN=0002", "BDA=20240305", "BM1=0", "BBR=1.00", "BBR_SPL=1.00"}});
    auto reorg = Engine();
    reorg->Run(ReorgYear, false, false);
    EXPECT_EQ(asked_,
              (QStringList{
                  "Mand. 001 Jahr 2024 \r\n\r\n Konto 4711 ist nicht vorhanden\r\n\r\nSoll das Konto aus der "
                  "Buchungsdatei heraus angelegt werden",
                  "Mand. 001 Jahr 2024 \r\n\r\n Belegkreis QQ ist nicht vorhanden\r\n\r\nSoll der Belegkreis "
                  "aus der Buchungsdatei heraus angelegt werden"}));
    EXPECT_EQ(reorg->refusals(), (QStringList{"Mand. 001 Jahr 2024 - Konto 4711 ist nicht vorhanden",
                                              "Mand. 001 Jahr 2024 - Belegkreis QQ ist nicht vorhanden"}));
}

TEST_F(ReorgTest, RowsWithoutAccountTypeOrDateAndRowsMarked21Go) {
    MakeYear(2024, {{"KNR=  12", "BBA=KA", "BBN=0001", "BDA=20240305", "BM1=0", "BBR=1.00", "BBR_SPL=1.00"},
                    {"BBA=KA", "BBN=0002", "BDA=20240305", "BM1=0", "BTE=ohne Konto"},
                    {"KNR=  12", "BBN=0003", "BDA=20240305", "BM1=0", "BTE=ohne Belegkreis"},
                    {"KNR=  12", "BBA=KA", "BBN=0004", "BM1=0", "BTE=ohne Datum"},
                    {"KNR=  12", "BBA=KA", "BBN=0005", "BDA=20240305", "BM1=21", "BTE=unvollständig"},
                    {"KNR=  12", "BBA=KA", "BBN=0006", "BDA=20240306", "BM1=98", "BTE=storniert"}});
    Engine()->Run(ReorgYear, false, false);
    ASSERT_EQ(told_.size(), 1);
    EXPECT_TRUE(told_[0].startsWith("4 Buchungen entfernt (unvollständig)")) << told_[0].toStdString();
    for (const char* text : {"ohne Konto", "ohne Belegkreis", "ohne Datum", "unvollständig"})
        EXPECT_TRUE(told_[0].contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(RowsOf(Year(2024, 'U'), {"BBN", "REC_NO"}), (QStringList{"0001|1", "0006|2"}))
        << "a reversed row stays without the deletion of reversals";
}

// The live rows of a table as YearEndFixture::RowsOf gives them.
struct TRowsReader : YearEndFixture {
    using YearEndFixture::RowsOf;
};
QStringList YearEndFixtureRows(const QString& path, const QStringList& fields) {
    return TRowsReader::RowsOf(path, fields);
}

// Where two copies of a table part: the first live row and the fields in which they differ, or the count
// of rows; empty when every field of every live row is alike (the bytes may part elsewhere then).
std::string FirstRowApart(const QString& here, const QString& there) {
    QStringList fields;
    for (const db::FieldDef& f : db::DbfFile::Open(here, db::OpenMode::Shared, true)->fields())
        fields << f.name;
    const QStringList a = YearEndFixtureRows(here, fields), b = YearEndFixtureRows(there, fields);
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] == b[i])
            continue;
        const QStringList x = a[i].split('|'), y = b[i].split('|');
        QStringList apart;
        for (qsizetype f = 0; f < std::min(x.size(), y.size()); ++f)
            if (x[f] != y[f])
                apart << QStringLiteral("%1 '%2' against '%3'").arg(fields[f], x[f], y[f]);
        return QStringLiteral(": row %1, %2").arg(i + 1).arg(apart.join(", ")).toStdString();
    }
    if (a.size() != b.size())
        return QStringLiteral(": %1 rows against %2").arg(a.size()).arg(b.size()).toStdString();
    return {};
}

// The sums of a year's accounts and booking types as the rows of its bookings give them, by hand: the
// accounts' gross, net and tax sums (the tax of four decimals summed, then rounded once) and counts, the
// booking types' opening balance plus receipts minus payments and counts.
QStringList SumsByRows(const QString& u, const QString& o, const QString& r) {
    QHash<QString, Money> bbr, bne, bst, net;
    QHash<QString, int> accountRows, typeRows;
    for (const QString& row :
         YearEndFixtureRows(u, {"KNR", "BBA", "BBR", "BNE", "BST", "BBR_H1", "BBR_H2"})) {
        const QStringList v = row.split('|');
        const auto m = [](const QString& t) { return Money::TryFromDecimalText(t).value_or(Money()); };
        bbr[v[0]] += m(v[2]);
        bne[v[0]] += m(v[3]);
        bst[v[0]] += m(v[4]);
        ++accountRows[v[0]];
        net[v[1]] += m(v[5]) - m(v[6]);
        ++typeRows[v[1]];
    }
    QStringList out;
    for (const QString& row : YearEndFixtureRows(o, {"KNR", "KBR", "KNE", "KST", "SREC"})) {
        const QString k = row.section('|', 0, 0);
        const auto two = [](Money m) {
            return Money::FromScaled((m.Scaled() + (m.Scaled() >= 0 ? 50 : -50)) / 100 * 100)
                .ToDecimalText(2);
        };
        out << QStringLiteral("%1|%2|%3|%4|%5 <- %6")
                   .arg(k, two(bbr.value(k)), two(bne.value(k)), two(bst.value(k)))
                   .arg(accountRows.value(k))
                   .arg(row);
    }
    for (const QString& row : YearEndFixtureRows(r, {"BBA", "ASA_A", "ABR", "SREC"})) {
        const QStringList v = row.split('|');
        const Money opening = Money::TryFromDecimalText(v[1]).value_or(Money());
        out << QStringLiteral("%1|%2|%3 <- %4|%5|%6")
                   .arg(v[0], (opening + net.value(v[0])).ToDecimalText(2))
                   .arg(typeRows.value(v[0]))
                   .arg(v[0], v[2], v[3]);
    }
    return out;
}

// Each line of SumsByRows holds the sums by hand before "<-" and the stored ones after it.
void ExpectSumsAsRowsGive(const QStringList& lines) {
    for (const QString& line : lines) {
        const QString want = line.section(" <- ", 0, 0), stored = line.section(" <- ", 1);
        QStringList s = stored.split('|');
        for (QString& v : s)
            if (v.isEmpty())
                v = "0.00"; // a blank sum of an account without rows
        QStringList w = want.split('|');
        if (w.size() == 5 && w[4] == "0") // an account without rows: its sums stay as the repair left them
            continue;
        if (s.size() == 5 && s[4] == "0.00")
            s[4] = "0";
        if (s.size() == 3 && s[2] == "0.00")
            s[2] = "0";
        EXPECT_EQ(w, s) << line.toStdString();
    }
}

TEST_F(ReorgTest, AYearKeptByPostingsIsLeftAsItWas) {
    CreateYContext();
    // The accounts and booking types of a generated year; its bookings entered again through postings.
    bench::YearPlan plan;
    plan.client = "002";
    plan.year = 2023;
    plan.accounts = 25;
    plan.bookingTypes = 4;
    plan.bookings = 400;
    plan.seed = 11;
    const bench::GeneratedYear g = bench::GenerateYear(DataDir(), plan);
    const QStringList generated = RowsOf(g.bookings, {"KNR", "BBA", "BDA", "BBR", "BMM", "BBN", "BTE"});
    QFile::remove(g.bookings);
    DeleteIndexFiles(g.bookings);
    ASSERT_TRUE(CreateTableFmt(g.bookings, kCreateBuchungen, false));
    const TYearFiles files = bench::YearFilesOf(g);
    // The generator's master rows as the program keeps them.
    RepairAccountGroupsFile(g.groups);
    RepairBookingTypesFile(g.types);
    RepairAccountsFile(g.accounts, g.groups);
    TBuchPoster poster(files, Money::FromDouble(YContext().MaxRate));
    int posted = 0;
    for (const QString& line : generated) {
        const QStringList v = line.split('|');
        TBuchEntry e(Money::FromDouble(YContext().MaxRate),
                     [](const QString& code) { return Money::FromDouble(YContext().GetUStRate(code)); });
        TBuchRec row;
        row.JAHR = "2023";
        row.BBA = v[1];
        row.BBN = v[5];
        row.BDA = QDate::fromString(v[2], "yyyyMMdd");
        row.BMO = MakeBmo(row.BDA.month());
        row.BFWC = "EUR";
        e.StartNew(row);
        e.ChangeAccount(v[0], LoadKontoRec(files.konto, v[0]));
        e.row.BTE = v[6].isEmpty() ? QStringLiteral("Buchung") : v[6];
        e.row.UID = "ATU12345678";
        Money gross = Money::TryFromDecimalText(v[3]).value_or(Money());
        if (!v[4].isEmpty()) {
            e.SetDirection(v[4][0]);
            if (v[4] == "A")
                gross = gross.Abs();
        }
        e.SetGross(gross, true);
        try {
            poster.PostNew(e.RowToPost());
            ++posted;
        } catch (const AppException& ex) {
            ADD_FAILURE() << "refused: " << ex.message().toStdString() << " " << line.toStdString();
        }
    }
    ASSERT_GT(posted, 300);

    const QStringList fields = CurrentFieldNames();
    const QStringList rowsBefore = RowsOf(files.buch, fields);
    const QStringList accountsBefore = RowsOf(files.konto, {"KNR", "KBR", "KNE", "KST", "SREC"});
    const QStringList typesBefore = RowsOf(files.beleg, {"BBA", "ABR", "SREC"});
    TReorgSelector s;
    s.tempFolder = PathRec.TempDir;
    s.current = [&] { return TReorgClient{"002", DataDir() + "002/", {2023}, 2023}; };
    TReorgHooks h;
    h.ask = [](const QString&) { return false; };
    h.tell = [this](const QString& t) { told_ << t; };
    TReorg reorg(s, h);
    EXPECT_TRUE(reorg.Run(ReorgYear, false, false));
    EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
    EXPECT_EQ(RowsOf(files.buch, fields), rowsBefore);
    // Accounts without bookings keep blank sums after postings; the repair writes zeros.
    QStringList accountsAfter = RowsOf(files.konto, {"KNR", "KBR", "KNE", "KST", "SREC"});
    QStringList expected = accountsBefore;
    for (QString& a : expected) {
        const QStringList p = a.split('|');
        if (p[4].isEmpty() || p[4] == "0")
            a = p[0] + "|0.00|0.00|0.00|0";
    }
    EXPECT_EQ(accountsAfter, expected);
    EXPECT_EQ(RowsOf(files.beleg, {"BBA", "ABR", "SREC"}), typesBefore);
}

// The child reorganises the year and reports each step of rows; the parent kills it at a random moment.
TEST_F(ReorgTest, AKilledRunLeavesTheMarkAndTheNextOpeningRecomputesEverySum) {
    const uint32_t seed = testsupport::KillSeed();
    QRandomGenerator random(seed);
    int marked = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QDir(ClientDir()).removeRecursively();
        bench::YearPlan plan;
        plan.year = 2023;
        plan.accounts = 30;
        plan.bookings = 3000;
        plan.seed = seed + uint32_t(round);
        const bench::GeneratedYear g = bench::GenerateYear(DataDir(), plan);
        const TYearFiles files = bench::YearFilesOf(g);
        // the year as a reorganisation leaves it: every sum as its rows give it
        {
            TReorgSelector s;
            s.tempFolder = PathRec.TempDir;
            s.current = [&] { return TReorgClient{"001", ClientDir(), {2023}, 2023}; };
            ASSERT_TRUE(TReorg(s, {}).Run(ReorgYear, false, false));
            ExpectSumsAsRowsGive(SumsByRows(files.buch, files.konto, files.beleg));
            auto u = db::DbfFile::Open(files.buch);
            // a row for the pass to put right that leaves the sums as they are
            u->Update(7, {{u->FieldIndex("BZZ"), "?"}, {u->FieldIndex("CHRON"), ""}});
        }
        // the same year reorganised by a whole run, in a folder of its own
        const QString whole = DataDir() + "whole/";
        QDir(whole).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(whole));
        const QStringList tables = QDir(ClientDir()).entryList({"*.DBF"}, QDir::Files);
        ASSERT_EQ(tables.size(), 4);
        for (const QString& name : tables)
            ASSERT_TRUE(QFile::copy(ClientDir() + name, whole + name));
        {
            TReorgSelector s;
            s.tempFolder = PathRec.TempDir;
            s.current = [&] { return TReorgClient{"001", whole, {2023}, 2023}; };
            ASSERT_TRUE(TReorg(s, {}).Run(ReorgYear, false, false));
        }
        const int killAfterRows = int(random.bounded(3000u));
        testsupport::Child child([&](int fd) {
            TReorgSelector s;
            s.tempFolder = PathRec.TempDir;
            s.current = [&] { return TReorgClient{"001", ClientDir(), {2023}, 2023}; };
            TReorgHooks h;
            h.ask = [](const QString&) { return false; };
            h.tell = [](const QString&) {};
            h.step = [fd](TReorgStep step, TReorgMarker, const QString&) {
                testsupport::Report(fd, -int(step));
            };
            h.rows = [fd](int done, int) { testsupport::Report(fd, done); };
            TReorg(s, h).Run(ReorgYear, false, false);
            testsupport::Report(fd, 1 << 30);
        });
        int value = 0, rows = 0, steps = 0;
        // killed after a step of the nine before the pass, within the pass after a number of rows, or as
        // soon as the run has marked the year for its writes
        const int killAtStep = int(random.bounded(24u));
        if (killAtStep >= 18) {
            while (!QFileInfo::exists(SumsMarkPath(files.buch)) && !(child.Poll(value) && value == (1 << 30)))
                QThread::usleep(50);
        } else {
            while (child.Read(value)) {
                if (value < 0)
                    ++steps;
                else if (value < (1 << 30))
                    rows = value;
                if (killAtStep < 9 ? steps >= killAtStep : (steps >= 9 && rows >= killAfterRows))
                    break;
            }
        }
        child.Kill();
        child.Wait();
        if (SumsMarked(files.buch))
            ++marked;
        RepairMarkedYear(files);
        EXPECT_FALSE(SumsMarked(files.buch));
        ExpectSumsAsRowsGive(SumsByRows(files.buch, files.konto, files.beleg));
        EXPECT_GE(RowsOf(files.buch, {"BBN"}).size(), 2990);
        // the run done again after the opening ends where the whole run ended, to the byte (the running
        // balances of the types that keep one included, which no balance run has touched)
        {
            TReorgSelector s;
            s.tempFolder = PathRec.TempDir;
            s.current = [&] { return TReorgClient{"001", ClientDir(), {2023}, 2023}; };
            ASSERT_TRUE(TReorg(s, {}).Run(ReorgYear, false, false));
        }
        for (const QString& name : tables)
            EXPECT_TRUE(testsupport::ReadFile(ClientDir() + name) == testsupport::ReadFile(whole + name))
                << name.toStdString() << FirstRowApart(ClientDir() + name, whole + name);
    }
    std::printf("%d of 6 runs left the mark\n", marked);
}

TEST_F(ReorgTest, AllClientsRunEveryYearOldestFirstAndRecordTheVersionOnlyWhenComplete) {
    sys::SetExeVersionForTest(sys::ProductVersion{3, 5, 0, 1});
    const ScopeGuard version([] { sys::SetExeVersionForTest(std::nullopt); });
    bench::FolderPlan plan;
    plan.clients = 3;
    plan.years = 2;
    plan.accounts = 8;
    plan.bookings = 20;
    bench::GenerateDataFolder(DataDir(), plan);
    const QStringList fnrs{"001", "002", "003"};
    const auto yearsOf = [&](const QString& fnr) {
        QList<int> years = FindClientYears(DataDir() + fnr + "/", fnr);
        std::sort(years.begin(), years.end(), std::greater<int>());
        return years;
    };
    const QList<int> years = yearsOf("001");
    ASSERT_EQ(years.size(), 2);
    // every year has a row for the run to put right, so its bookings are kept as ".OLD" when it runs
    for (const QString& fnr : fnrs)
        for (int y : years) {
            auto u = db::DbfFile::Open(Year(y, 'U', fnr));
            u->Update(1, {{u->FieldIndex("BBR_H1"), "4711.00"}});
        }
    const auto recorded = [] {
        return ReadRegValue(RegDefaultRoot, GetRegKey(), "vers_" + GetExeName4(), QString()).toString();
    };
    const auto oldCopies = [&] {
        QStringList found;
        for (const QString& fnr : fnrs)
            for (int y : years)
                if (QFile::exists(db::OldCopyPath(Year(y, 'U', fnr))))
                    found << QStringLiteral("%1/%2").arg(fnr).arg(y);
        return found;
    };
    // One run of all clients, its selector moving through the list as the main window does.
    struct TRun {
        int client = 0, year = 0;
        QStringList order, told;
        int masters = 0;
        std::function<bool()> running;
    };
    const auto run = [&](TRun& r) {
        TReorgSelector s;
        s.dataFolder = DataDir();
        s.tempFolder = PathRec.TempDir;
        s.clientCount = int(fnrs.size());
        s.current = [&] {
            const QString fnr = fnrs[r.client];
            return TReorgClient{fnr, DataDir() + fnr + "/", yearsOf(fnr),
                                r.year ? r.year : yearsOf(fnr).first()};
        };
        s.selectClient = [&](int i) {
            r.client = i;
            r.year = 0;
        };
        s.selectYear = [&](int y) { r.year = y; };
        s.updateMaster = [&] { ++r.masters; };
        TReorgHooks h;
        h.ask = [](const QString&) { return false; };
        h.tell = [&](const QString& t) { r.told << t; };
        h.year = [&](int y) { r.order << QStringLiteral("%1/%2").arg(fnrs[r.client]).arg(y); };
        h.running = [&] { return !r.running || r.running(); };
        return TReorg(s, h).Run(ReorgAllClients, true, true);
    };

    // Stopped after the first year: the year in hand is finished, no further client, nothing recorded.
    TRun stopped;
    stopped.running = [&] { return stopped.order.size() < 1; };
    EXPECT_FALSE(run(stopped));
    EXPECT_EQ(stopped.order, QStringList{QStringLiteral("001/%1").arg(years[1])});
    EXPECT_EQ(oldCopies(), QStringList{QStringLiteral("001/%1").arg(years[1])});
    EXPECT_EQ(recorded(), "");

    // A table held by another process: its year is skipped with a message naming the file, the others run.
    const QString held = Year(years[0], 'O', "002");
    {
        testsupport::Child holder([&](int fd) {
            auto file = db::DbfFile::Open(held);
            testsupport::Report(fd, 1);
            ::pause();
        });
        int ready = 0;
        ASSERT_TRUE(holder.Read(ready));
        TRun skipping;
        EXPECT_FALSE(run(skipping));
        ASSERT_EQ(skipping.told.size(), 1);
        EXPECT_TRUE(skipping.told[0].contains(QFileInfo(held).fileName())) << skipping.told[0].toStdString();
        EXPECT_EQ(skipping.order.size(), 6);
        EXPECT_FALSE(oldCopies().contains(QStringLiteral("002/%1").arg(years[0])));
        EXPECT_EQ(oldCopies().size(), 5);
        EXPECT_EQ(recorded(), "") << "a run with a year skipped records nothing";
    }

    // Complete: every year of every client, the oldest first; the version recorded.
    TRun complete;
    EXPECT_TRUE(run(complete));
    EXPECT_EQ(complete.masters, 1);
    QStringList expectedOrder;
    for (const QString& fnr : fnrs)
        expectedOrder << QStringLiteral("%1/%2").arg(fnr).arg(years[1])
                      << QStringLiteral("%1/%2").arg(fnr).arg(years[0]);
    EXPECT_EQ(complete.order, expectedOrder);
    EXPECT_EQ(oldCopies().size(), 6);
    EXPECT_EQ(recorded(), GetShortVersion());
    EXPECT_EQ(complete.year, years[0]) << "each client's chosen year is given back";
}

// The old bookings that cannot be kept as ".OLD" (a folder of that name is in the way): the run says that
// the table is replaced and the old one not kept, never that it stays as ".OLD".
TEST_F(ReorgTest, OldBookingsThatCannotBeKeptAreSaid) {
    MakeYear(2024, HandYear());
    const QString u = Year(2024, 'U');
    testsupport::WriteFile(db::OldCopyPath(u) + "/inside", "in the way");
    auto reorg = Engine();
    const QString error = testsupport::ErrorOf([&] { reorg->Run(ReorgReversals, false, true); });
    EXPECT_EQ(error,
              QStringLiteral("Die Tabelle '%1' ist ersetzt, die bisherige aber nicht als '%2' aufbewahrt: %3")
                  .arg(u, db::OldCopyPath(u), SystemErrorText(EISDIR)));
    EXPECT_TRUE(told_.isEmpty()) << told_.join("|").toStdString();
    EXPECT_EQ(RowsOf(u, {"BBN"}).size(), 4) << "the repaired rows are in";
}

TEST_F(ReorgTest, OnlyTheProgramsTemporaryFilesThatNobodyHoldsGo) {
    ASSERT_TRUE(QDir().mkpath(PathRec.TempDir));
    const QString ownHost = TempTableHost();
    const QString ownTable = QStringLiteral("_TMP_%1_%2.DBF").arg(ownHost).arg(::getpid());
    const struct {
        QString path;
        bool stays;
    } files[] = {
        {PathRec.TempDir + "$$A1B2C3", false},     // a name's reservation
        {PathRec.TempDir + "$$A1B2C3.DBF", false}, // a rebuild's table
        {PathRec.TempDir + "$$A1B2C3.tmp", false},
        {PathRec.TempDir + "$$HELD01.DBF", true}, // held by a running process
        {PathRec.TempDir + "keep.txt", true},
        {ClientDir() + "_ABC.DBF", false},
        {ClientDir() + "B001WXYZ.DBF", false},
        {ClientDir() + "B002WXYZ.DBF", true},      // another client's
        {ClientDir() + "_TMP_nohost_1.DBF", true}, // another workstation's
        {ClientDir() + ownTable, true},            // this process's, running
        {ClientDir() + QStringLiteral("_TMP_%1_999999999.DBF").arg(ownHost), false}, // a dead one's
        {ClientDir() + "A001Y24U.DBF", true},
    };
    for (const auto& f : files) {
        QFile file(f.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << f.path.toStdString();
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // made a moment ago: perhaps another workstation's, between taking the name and opening the file
    const QString young = ClientDir() + "$$YOUNG1.DBF";
    QFile(young).open(QIODevice::WriteOnly);
    testsupport::Child holder([&](int fd) {
        QFile held(PathRec.TempDir + "$$HELD01.DBF");
        if (!held.open(QIODevice::ReadOnly))
            ::_exit(4);
        testsupport::Report(fd, 1);
        ::pause();
    });
    int ready = 0;
    ASSERT_TRUE(holder.Read(ready));
    Engine()->DeleteTempFiles(ClientDir(), "001");
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(f.path), f.stays) << f.path.toStdString();
    EXPECT_TRUE(QFile::exists(young));
}

// The cleanup knows the restore's private files: a stale staged file goes, a restore cut short is completed
// first, and the files of a restore still running stay, however old.
TEST_F(ReorgTest, TheCleanupCompletesCutRestoresAndLeavesRunningOnes) {
    const auto makeOld = [](const QString& path, const QByteArray& bytes) {
        testsupport::WriteFile(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    };
    const QString stale = ClientDir() + RestoreStagedName("A001Y22U.DBF");
    makeOld(stale, "staged, never journalled");
    // cut short: its journal is there and nobody holds it
    makeOld(ClientDir() + "DAT001.INI", "old settings");
    makeOld(ClientDir() + RestoreStagedName("DAT001.INI"), "restored settings");
    { TRestoreJournal cut(ClientDir(), "DAT001.INI", {{RestoreStagedName("DAT001.INI"), "DAT001.INI"}}); }
    makeOld(ClientDir() + RestoreJournalName("DAT001.INI"),
            testsupport::ReadFile(ClientDir() + RestoreJournalName("DAT001.INI")));
    // running: this journal is held by its writer
    const QString running = ClientDir() + RestoreStagedName("A001Y23U.DBF");
    makeOld(running, "being restored");
    TRestoreJournal live(ClientDir(), "A001Y23", {{RestoreStagedName("A001Y23U.DBF"), "A001Y23U.DBF"}});
    makeOld(ClientDir() + RestoreJournalName("A001Y23"),
            testsupport::ReadFile(ClientDir() + RestoreJournalName("A001Y23")));
    Engine()->DeleteTempFiles(ClientDir(), "001");
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(testsupport::ReadFile(ClientDir() + "DAT001.INI"), "restored settings");
    EXPECT_FALSE(QFileInfo::exists(ClientDir() + RestoreJournalName("DAT001.INI")));
    EXPECT_FALSE(QFileInfo::exists(ClientDir() + RestoreStagedName("DAT001.INI")));
    EXPECT_EQ(testsupport::ReadFile(running), "being restored");
    EXPECT_TRUE(QFileInfo::exists(ClientDir() + RestoreJournalName("A001Y23")));
}

TEST_F(ReorgTest, BookingsOfAnOlderLayoutAreBroughtIntoTheCurrentOne) {
    MakeYear(2024, {});
    const QString u = Year(2024, 'U');
    QFile::remove(u);
    DeleteIndexFiles(u);
    // without the sort key, with the old currency amount
    MakeTable(u, OldLayout(TTableKind::Buchungen, {"CHRON"}, {db::FieldDef::Numeric("BFW", 15, 2)}),
              {{"KNR=12", "BBA=KA", "BBN=0003", "BDA=20240402", "BBR=10.00", "BBR_SPL=10.00", "BM1=0",
                "BFW=137.60"},
               {"KNR=12", "BBA=KA", "BBN=0004", "BDA=20240403", "BBR=5.00", "BBR_SPL=5.00", "BM1=0"}});
    ASSERT_NE(db::DbfFile::Open(u, db::OpenMode::Shared, true)->signature(), kSignatureBuchungen);
    EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
    EXPECT_EQ(db::DbfFile::Open(u, db::OpenMode::Shared, true)->signature(), kSignatureBuchungen);
    EXPECT_EQ(RowsOf(u, {"KNR", "CHRON", "BMO", "BBR_H1", "REC_NO", "REC"}),
              (QStringList{"  12|202404020003| 4|10.00|1|1", "  12|202404030004| 4|5.00|2|2"}));
    EXPECT_EQ(KeyValue(Year(2024, 'R'), "BBA", "KA", "ABR"), "1015.00");
    EXPECT_EQ(KeyValue(Year(2024, 'O'), "KNR", "12", "KBR"), "15.00");
}

// The identity of a file as the file system has it: a replaced or rewritten file shows another.
QString Identity(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("<missing>");
    return QStringLiteral("%1/%2.%3/%4")
        .arg(qulonglong(st.st_ino))
        .arg(qlonglong(st.st_mtim.tv_sec))
        .arg(qlonglong(st.st_mtim.tv_nsec))
        .arg(qlonglong(st.st_size));
}

// The stored bytes of a field of record `recno`, and the same written in place behind the program's back.
QByteArray StoredField(const QString& table, uint32_t recno, const QString& field) {
    auto file = db::DbfFile::Open(table);
    QByteArray record;
    const int f = file->FieldIndex(field);
    if (f < 0 || !file->ReadRecord(recno, record))
        return "<none>";
    return record.mid(file->fields()[size_t(f)].offset, file->fields()[size_t(f)].width);
}
bool StoreField(const QString& table, uint32_t recno, const QString& field, QByteArray bytes) {
    qint64 at = 0;
    {
        auto file = db::DbfFile::Open(table);
        const int f = file->FieldIndex(field);
        if (f < 0 || bytes.size() > file->fields()[size_t(f)].width)
            return false;
        bytes = bytes.leftJustified(file->fields()[size_t(f)].width);
        at = file->headerLength() + qint64(recno - 1) * file->recordLength() +
             file->fields()[size_t(f)].offset;
    }
    QFile f(table);
    return f.open(QIODevice::ReadWrite) && f.seek(at) && f.write(bytes) == bytes.size();
}

// A derived number is judged by the value its bytes hold, however they are written: bytes that only look
// like the right value are put right, other bytes of the right value stay, and a value set on the way is the
// one the later rules of the row read.
TEST_F(ReorgTest, ADerivedNumberIsJudgedByTheValueItsBytesHold) {
    const std::vector<TRow> rows{
        // 1: an expense, 2: a private payment, 3: a split head, 4: its part, 5: tax kinds swapped later
        {"KNR=5000", "BBA=KA", "BBN=0001", "BDA=20240305", "BM1=0", "BBR=100.00", "BST=16.6667", "BNE=83.33",
         "BBR_SPL=100.00", "BSZ=V"},
        {"KNR=2800", "BBA=KA", "BBN=0002", "BDA=20240306", "BM1=0", "BMM=A", "BBR=-100.00", "BNE=-100.00",
         "BBR_SPL=100.00"},
        {"KNR=9991", "BBA=KA", "BBN=0003", "BDA=20240307", "BM1=10", "BBR=0", "BST=10.0000", "BBR_SPL=60.00",
         "BMM=A", "BSZ=V"},
        {"KNR=5000", "BBA=KA", "BBN=0003", "BDA=20240307", "BM1=11", "BBR=60.00", "BST=10.0000", "BNE=50.00",
         "BBR_SPL=60.00", "BSZ=V"},
        {"KNR=  12", "BBA=KA", "BBN=0004", "BDA=20240308", "BM1=0", "BSZ=W", "BBR=100.00", "BST=20.0000",
         "BST_1=2.0000", "BBR_SPL=100.00"},
    };
    const struct {
        const char* name;
        uint32_t row;
        QStringList stored;   // FIELD=bytes written into the row
        bool written;         // the bookings table is replaced
        QStringList expected; // U.FIELD=bytes of the row afterwards, or O <account>.FIELD=value
    } cases[] = {
        {"0 left-aligned is 0", 1, {"BBR_H1=0.00"}, false, {"U.BBR_H1=0.00           "}},
        {"0 with a third decimal is no 0", 1, {"BBR_H1=          0.001"}, true, {"U.BBR_H1=           0.00"}},
        {"an expense column of one decimal less holds the gross",
         1,
         {"BBR_H2=          100.0"},
         false,
         {"U.BBR_H2=          100.0"}},
        {"an expense column wrong by a cent",
         1,
         {"BBR_H2=         100.01"},
         true,
         {"U.BBR_H2=         100.00"}},
        {"a private payment's expense column holding the split amount, not its negative",
         2,
         {"BBR_H2=         100.00"},
         true,
         {"U.BBR_H2=        -100.00"}},
        {"a running number with a leading zero", 1, {"REC_NO=    01"}, false, {"U.REC_NO=    01"}},
        {"a running number left-aligned", 2, {"REC_NO=2"}, false, {"U.REC_NO=2     "}},
        {"a running number of another row", 2, {"REC_NO=     1"}, true, {"U.REC_NO=     2"}},
        {"a split part's group of another row", 4, {"REC=    4"}, true, {"U.REC=    3"}},
        {"a split head marked as an ordinary row becomes a head",
         3,
         {"BM1= 0", "BZZ=-"},
         true,
         {"U.BM1=10", "U.BZZ==", "U.REC=    3"}},
        {"swapped taxes are summed as swapped",
         5,
         {"BM1=20", "BST=         2.0000", "BST_1=        20.0000"},
         true,
         {"U.BST=        20.0000", "U.BST_1=         2.0000", "U.BM1= 0", "O   12.KST=20.00"}},
        {"the deductible tax of another self-assessed kind",
         5,
         {"BSZ=X", "BST_1=        20.0000"},
         false,
         {"U.BST_1=        20.0000"}},
        {"a zero deductible tax of reverse charge takes the tax",
         5,
         {"BSZ=X", "BST_1=         0.0000"},
         true,
         {"U.BST_1=        20.0000"}},
    };
    const QString u = Year(2024, 'U');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // the year as the program keeps it
        for (const QString& f : QDir(ClientDir()).entryList(QDir::Files))
            QFile::remove(ClientDir() + f);
        MakeYear(2024, rows);
        ASSERT_TRUE(Engine()->Run(ReorgYear, false, false));
        QFile::remove(db::OldCopyPath(u));
        for (const QString& item : c.stored)
            ASSERT_TRUE(StoreField(u, c.row, item.section('=', 0, 0), item.section('=', 1).toLatin1()));
        const QString identity = Identity(u);
        QThread::msleep(20);
        EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
        EXPECT_EQ(Identity(u) != identity, c.written);
        for (const QString& e : c.expected) {
            const QString where = e.section('=', 0, 0);
            const QString want = e.section('=', 1);
            if (where.startsWith("U."))
                EXPECT_EQ(QString::fromLatin1(StoredField(u, c.row, where.mid(2))), want) << e.toStdString();
            else
                EXPECT_EQ(KeyValue(Year(2024, 'O'), "KNR", where.mid(2).section('.', 0, 0).trimmed(),
                                   where.section('.', 1)),
                          want)
                    << e.toStdString();
        }
    }
}

// A booking's date is read as a calendar date: a day its month does not have refuses the row.
TEST_F(ReorgTest, ABookingsDateMustBeADayOfTheCalendar) {
    const struct {
        const char* date;
        bool valid;
    } cases[] = {
        {"20240229", true},  {"20000229", true},  {"20241231", true},  {"20240131", true},
        {"20240930", true},  {"00011231", true},  {"20230229", false}, {"21000229", false},
        {"20240431", false}, {"20240230", false}, {"20241301", false}, {"20240001", false},
        {"20240100", false}, {"00000105", false}, {"2024 305", false}, {"2024031A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        for (const QString& f : QDir(ClientDir()).entryList(QDir::Files))
            QFile::remove(ClientDir() + f);
        MakeYear(2024,
                 {{"KNR=5000", "BBA=KA", "BBN=0001", "BDA=20240305", "BM1=0", "BBR=10.00", "BBR_SPL=10.00"}});
        ASSERT_TRUE(StoreField(Year(2024, 'U'), 1, "BDA", c.date));
        QString error;
        try {
            Engine()->Run(ReorgYear, false, false);
        } catch (const AppException& e) {
            error = e.message();
        }
        if (c.valid) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(Value(Year(2024, 'U'), 1, "CHRON"), QString(c.date) + "0001");
        } else {
            EXPECT_TRUE(error.contains("Feld BDA")) << error.toStdString();
        }
    }
}

// A generated year of 3 000 bookings, reorganised once: as the program keeps it.
class ReorgKeptYearTest : public ReorgTest {
protected:
    void SetUp() override {
        ReorgTest::SetUp();
        bench::YearPlan plan;
        plan.year = 2023;
        plan.accounts = 30;
        plan.bookingTypes = 4;
        plan.bookings = 3000;
        plan.seed = 5;
        g_ = bench::GenerateYear(DataDir(), plan);
        ASSERT_TRUE(Run());
        for (const QString& t : Tables())
            QFile::remove(db::OldCopyPath(t));
        told_.clear();
    }

    bool Run() {
        TReorgSelector s;
        s.tempFolder = PathRec.TempDir;
        s.current = [this] { return TReorgClient{"001", ClientDir(), {2023}, 2023}; };
        TReorgHooks h;
        h.ask = [this](const QString& q) {
            asked_ << q;
            return false;
        };
        h.tell = [this](const QString& t) { told_ << t; };
        return TReorg(s, h).Run(ReorgYear, false, false);
    }

    QStringList Tables() const { return {g_.groups, g_.types, g_.accounts, g_.bookings}; }
    // The identities of the four tables and their index files.
    QStringList Identities() const {
        QStringList ids;
        for (const QString& t : Tables())
            ids << Identity(t) << Identity(db::cdx::PathFor(t));
        return ids;
    }
    QStringList OldCopies() const {
        QStringList found;
        for (const QString& t : Tables())
            if (QFile::exists(db::OldCopyPath(t)))
                found << QFileInfo(t).fileName();
        return found;
    }

    bench::GeneratedYear g_;
};

TEST_F(ReorgKeptYearTest, AYearThatIsRightIsOnlyRead) {
    const QStringList before = Identities();
    const QStringList rows = RowsOf(g_.bookings, CurrentFieldNames());
    QThread::msleep(20); // a rewrite within the same tick of the file clock would still show in the inode
    EXPECT_TRUE(Run());
    EXPECT_EQ(Identities(), before) << "no table and no index file written";
    EXPECT_EQ(OldCopies(), QStringList());
    EXPECT_FALSE(SumsMarked(g_.bookings));
    EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
    EXPECT_EQ(RowsOf(g_.bookings, CurrentFieldNames()), rows);

    // A year left marked by a killed writer, otherwise right: the mark goes, nothing else changes.
    MarkSumsOpen(g_.bookings);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(SumsMarked(g_.bookings));
    EXPECT_EQ(Identities(), before);
}

// One value of one row changed behind the program's back: the run puts it back, replacing that table alone
// (kept as ".OLD"), and leaves the others as they were.
TEST_F(ReorgKeptYearTest, ASingleWrongValueInABigTableIsPutRight) {
    const struct {
        const char* name;
        int table; // in Tables()
        QString keyField, key, field, wrong;
        bool bookings; // the bookings table is replaced (kept as ".OLD")
    } cases[] = {
        {"a derived column of a booking", 3, "REC_NO", "1500", "BBR_H1", "4711.00", true},
        {"the sort key of a booking", 3, "REC_NO", "2999", "CHRON", "199901010000", true},
        {"the running number of a booking", 3, "REC_NO", "17", "REC_NO", "18", true},
        {"an account's gross sum", 2, "KNR", "9999", "KBR", "1.00", false},
        {"an account's count", 2, "KNR", "9991", "SREC", "77", false},
        {"a booking type's balance", 1, "BBA", "AA", "ABR", "-3.00", false},
        {"a group's count of accounts", 0, "GNR", "2", "SREC", "0", false},
        // values the repairs of the small tables put back
        {"a group's kind as a digit", 0, "GNR", "1", "GART", "1", false},
        {"a system group's lock", 0, "GNR", "2", "SDEL", "F", false},
        {"a group's sum", 0, "GNR", "0", "GAUS", "12.50", false},
        {"a booking type's currency", 1, "BBA", "AA", "AFWC", "ATS", false},
        {"a booking type's flag left empty", 1, "BBA", "AA", "AART", "", false},
        {"a booking type's amount left empty", 1, "BBA", "AA", "ASA_H", "", false},
        {"an account's kind letter", 2, "KNR", "9999", "KART", "A", false},
        {"a private account's direction left empty", 2, "KNR", "9999", "KM2", "", false},
        {"a private account's form code", 2, "KNR", "9999", "KKZ", "   0", false},
        {"a private account's VAT code", 2, "KNR", "9999", "KMS", "2", false},
        {"an account's group that does not exist", 2, "KNR", "9999", "GNR", " 77", false},
        {"an account's input-tax kind", 2, "KNR", "9991", "KVS", "7", false},
        {"an account's flag left empty", 2, "KNR", "9991", "KL1", "", false},
        {"an account's proposed amount left empty", 2, "KNR", "9991", "KBR_VOR", "", false},
        {"an account's last text", 2, "KNR", "4000", "KTE", "nicht der letzte", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = Tables()[c.table];
        const QStringList allRows = RowsOf(table, AllColumns(*TableKindOf(table)));
        // the row of the key, by its place among the live rows
        const QStringList keys = RowsOf(table, {c.keyField});
        const qsizetype at =
            std::find_if(keys.begin(), keys.end(), [&](const QString& k) { return k.trimmed() == c.key; }) -
            keys.begin();
        ASSERT_LT(at, keys.size());
        {
            auto file = db::DbfFile::Open(table);
            ASSERT_NE(Value(table, int(at + 1), c.field), c.wrong) << "the case must change something";
            file->Update(uint32_t(at + 1), {{file->FieldIndex(c.field), c.wrong}});
        }
        ASSERT_EQ(Value(table, int(at + 1), c.field), c.wrong);
        QStringList before = Identities();
        QThread::msleep(20);
        EXPECT_TRUE(Run());
        EXPECT_EQ(RowsOf(table, AllColumns(*TableKindOf(table))), allRows);
        const QStringList after = Identities();
        for (int t = 0; t < 4; ++t) {
            if (t == c.table) {
                EXPECT_NE(after[2 * t], before[2 * t]) << "the table is replaced";
            } else {
                EXPECT_EQ(after[2 * t], before[2 * t]) << "the table " << t << " stays as it was";
            }
        }
        EXPECT_EQ(OldCopies(), c.bookings ? QStringList{QFileInfo(g_.bookings).fileName()} : QStringList());
        if (c.bookings) {
            EXPECT_EQ(Value(db::OldCopyPath(g_.bookings), int(at + 1), c.field), c.wrong);
        }
        EXPECT_FALSE(SumsMarked(g_.bookings));
        auto file = db::DbfFile::Open(table);
        EXPECT_TRUE(file->IndexMatches());
        file.reset();
        for (const QString& t : Tables())
            QFile::remove(db::OldCopyPath(t));
    }
}

// Of two accounts of one number the last takes the sums and the first is left at zero, however the two
// were stored.
TEST_F(ReorgKeptYearTest, OfTwoAccountsOfOneNumberTheLastHoldsTheSums) {
    const QStringList numbers = RowsOf(g_.accounts, {"KNR"});
    const qsizetype at = numbers.indexOf("4000");
    ASSERT_GE(at, 0);
    const QString sums = Value(g_.accounts, int(at + 1), "KBR");
    const QString count = Value(g_.accounts, int(at + 1), "SREC");
    ASSERT_NE(sums, "0.00");
    {
        auto file = db::DbfFile::Open(g_.accounts);
        QByteArray record;
        ASSERT_TRUE(file->ReadRecord(uint32_t(at + 1), record));
        file->AppendRecords(record); // the same row, sums and all, once more at the end
    }
    {
        // its group counts it: nothing else is wrong with the year
        const QString group = Value(g_.accounts, int(at + 1), "GNR");
        const QStringList groups = RowsOf(g_.groups, {"GNR"});
        const qsizetype row = groups.indexOf(group);
        ASSERT_GE(row, 0);
        auto file = db::DbfFile::Open(g_.groups);
        file->Update(uint32_t(row + 1),
                     {{file->FieldIndex("SREC"), Value(g_.groups, int(row + 1), "SREC").toInt() + 1}});
    }
    QThread::msleep(20);
    EXPECT_TRUE(Run());
    const QStringList kbr = RowsOf(g_.accounts, {"KNR", "KBR", "SREC"});
    EXPECT_EQ(kbr[at], "4000|0.00|0");
    EXPECT_EQ(kbr.last(), "4000|" + sums + "|" + count);
    for (const QString& t : Tables())
        QFile::remove(db::OldCopyPath(t));
}

// Bytes the program never writes for a value (a number not in its place, a text padded with zero bytes) are
// written anew in the program's form, although they read as the same value.
TEST_F(ReorgKeptYearTest, ValuesStoredInAnotherFormAreWrittenInTheProgramsForm) {
    const auto blanksToZeros = [](QByteArray b) {
        for (qsizetype i = b.size(); i > 0 && b[i - 1] == ' '; --i)
            b[i - 1] = '\0';
        return b;
    };
    const struct {
        const char* name;
        int table; // in Tables()
        QString field;
        std::function<QByteArray(const QByteArray& bytes)> other; // the same value in other bytes
    } cases[] = {
        {"an amount left-aligned", 2, "KBR_VOR",
         [](const QByteArray& b) { return b.trimmed().leftJustified(15); }},
        {"an amount with a leading zero", 1, "ASA_H",
         [](const QByteArray& b) { return ("0" + b.trimmed()).rightJustified(15); }},
        {"a count with decimals", 0, "SREC",
         [](const QByteArray& b) { return (b.trimmed() + ".0").rightJustified(5); }},
        {"a text padded with zero bytes", 2, "KBE", blanksToZeros},
        {"a logical in lower case", 1, "AART", [](const QByteArray& b) { return b.toLower(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = Tables()[c.table];
        QByteArray before;
        qint64 at = 0;
        QByteArray stored;
        {
            auto file = db::DbfFile::Open(table);
            const uint32_t recno = file->RecordCount();
            ASSERT_TRUE(file->ReadRecord(recno, before));
            const int field = file->FieldIndex(c.field);
            ASSERT_GE(field, 0);
            const db::FieldDef& f = file->fields()[size_t(field)];
            stored = c.other(before.mid(f.offset, f.width));
            ASSERT_EQ(stored.size(), f.width);
            ASSERT_NE(before.mid(f.offset, f.width), stored) << "the case must change the bytes";
            at = file->headerLength() + qint64(recno - 1) * file->recordLength() + f.offset;
        }
        {
            QFile f(table);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.seek(at));
            ASSERT_EQ(f.write(stored), stored.size());
        }
        const QString identity = Identity(table);
        QThread::msleep(20);
        EXPECT_TRUE(Run());
        EXPECT_NE(Identity(table), identity) << "the table is written";
        auto file = db::DbfFile::Open(table);
        QByteArray after;
        ASSERT_TRUE(file->ReadRecord(file->RecordCount(), after));
        EXPECT_EQ(after, before);
        EXPECT_TRUE(file->IndexMatches());
        file.reset();
        for (const QString& t : Tables())
            QFile::remove(db::OldCopyPath(t));
    }
}

// An index file that is missing, damaged or out of date is rebuilt; its table stays as it was.
TEST_F(ReorgKeptYearTest, AWrongIndexIsRebuiltWithoutReplacingItsTable) {
    const QString cdx = db::cdx::PathFor(g_.bookings);
    QFile kept(cdx);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray before = kept.readAll();
    kept.close();
    // row 5 moved in the sort key through the program, its index kept current
    const QString bda = Value(g_.bookings, 5, "BDA");
    {
        auto file = db::DbfFile::Open(g_.bookings);
        file->Update(5, {{file->FieldIndex("BBN"), "9876"}, {file->FieldIndex("CHRON"), bda + "9876"}});
    }
    const auto write = [&](const QByteArray& bytes) {
        QFile f(cdx);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"nothing wrong", [] {}},
        {"missing", [&] { QFile::remove(cdx); }},
        {"of the state before the change", [&] { write(before); }},
        {"cut short", [&] { write(before.left(1000)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const QString table = Identity(g_.bookings);
        const bool spoilt = !db::DbfFile::Open(g_.bookings)->IndexMatches();
        EXPECT_EQ(spoilt, std::string(c.name) != "nothing wrong");
        const QString index = Identity(cdx);
        QThread::msleep(20);
        EXPECT_TRUE(Run());
        EXPECT_EQ(Identity(g_.bookings), table);
        EXPECT_EQ(Identity(cdx) != index, spoilt) << "the index file is written only when it is wrong";
        EXPECT_EQ(OldCopies(), QStringList());
        auto file = db::DbfFile::Open(g_.bookings);
        EXPECT_TRUE(file->IndexMatches());
        std::vector<uint32_t> found;
        ASSERT_TRUE(file->TagEqual("CHRON", bda + "9876", found));
        EXPECT_EQ(found, std::vector<uint32_t>{5});
    }
}

// The book generator writes a year as postings and the program's repairs leave it (sums, counts, codes of
// every kind of account): the first reorganisation of a generated folder writes nothing.
TEST_F(ReorgTest, AGeneratedYearIsAsTheProgramKeepsIt) {
    bench::FolderPlan plan;
    plan.clients = 2;
    plan.years = 2;
    plan.accounts = 40; // every kind of account
    plan.bookings = 300;
    bench::GenerateDataFolder(DataDir(), plan);
    std::map<QString, QString> before; // file -> identity
    for (const QString& fnr : {QStringLiteral("001"), QStringLiteral("002")})
        for (const QFileInfo& file : QDir(DataDir() + fnr).entryInfoList(QDir::Files))
            before[file.absoluteFilePath()] = Identity(file.absoluteFilePath());
    ASSERT_EQ(before.size(), 2u * 2u * 8u) << "four tables and their index files a year";
    QThread::msleep(20); // a rewrite within the same tick of the file clock would still show in the inode
    for (const QString& fnr : {QStringLiteral("001"), QStringLiteral("002")}) {
        const QList<int> years = FindClientYears(DataDir() + fnr + "/", fnr);
        ASSERT_EQ(years.size(), 2);
        TReorgSelector s;
        s.tempFolder = PathRec.TempDir;
        s.current = [&] { return TReorgClient{fnr, DataDir() + fnr + "/", years, years.first()}; };
        TReorgHooks h;
        h.ask = [this](const QString& q) {
            asked_ << q;
            return false;
        };
        h.tell = [this](const QString& t) { told_ << t; };
        EXPECT_TRUE(TReorg(s, h).Run(ReorgAllYears, true, false));
    }
    EXPECT_TRUE(asked_.isEmpty()) << asked_.join("\n").toStdString();
    EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
    std::map<QString, QString> after;
    for (const auto& [path, identity] : before)
        after[path] = Identity(path);
    EXPECT_EQ(after, before) << "no table and no index file written";
    for (const auto& [path, identity] : before)
        EXPECT_FALSE(QFile::exists(db::OldCopyPath(path))) << path.toStdString();
}

// A year whose files are named in lower case, its sums mark too, is found and put right as any other: its
// tables are only read and the mark goes.
TEST_F(ReorgTest, AYearNamedInLowerCaseIsFoundWithItsMark) {
    const bench::GeneratedYear g = SmallYear();
    QStringList tables;
    for (const QString& t : {g.groups, g.types, g.accounts, g.bookings}) {
        const QFileInfo dbf(t), cdx(db::cdx::PathFor(t));
        for (const QFileInfo& f : {dbf, cdx})
            ASSERT_TRUE(QFile::rename(f.filePath(), f.path() + "/" + f.fileName().toLower()));
        tables << dbf.path() + "/" + dbf.fileName().toLower();
    }
    const QString mark = ClientDir() + QFileInfo(g.bookings).completeBaseName().toLower() + ".sum";
    {
        QFile f(mark);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(SumsMarked(tables[3]));
    QStringList before;
    for (const QString& t : tables)
        before << Identity(t);
    QThread::msleep(20);
    EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
    EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
    QStringList after;
    for (const QString& t : tables)
        after << Identity(t);
    EXPECT_EQ(after, before) << "the tables are only read";
    EXPECT_FALSE(QFile::exists(mark));
    EXPECT_FALSE(SumsMarked(tables[3]));
}

// A run lists a client folder that has not changed for a while once for all its years and runs; a folder
// changed since is listed anew: a sums mark put there in other case after a run is found by the next.
TEST_F(ReorgTest, AFolderChangedSinceTheLastListingIsListedAnew) {
    const bench::GeneratedYear g = SmallYear();
    // the folder as one left alone for an hour
    const timespec hourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ClientDir()).constData(), times, 0), 0);
    const auto engine = Engine();
    EXPECT_TRUE(engine->ReorganiseYear("001", ClientDir(), 2024, false));
    EXPECT_TRUE(engine->ReorganiseYear("001", ClientDir(), 2024, false)); // the listing kept
    const QString mark = ClientDir() + QFileInfo(g.bookings).completeBaseName().toLower() + ".sum";
    {
        QFile f(mark);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(SumsMarked(g.bookings));
    EXPECT_TRUE(engine->ReorganiseYear("001", ClientDir(), 2024, false));
    EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
    EXPECT_FALSE(QFile::exists(mark)) << "the mark made after the listing is found and goes";
    EXPECT_FALSE(SumsMarked(g.bookings));
}

// A new year's system rows are stored as the program inserts them, which the repairs complete (help sums,
// flags, counts, 9997's direction): the first reorganisation of a new year, either way the program makes one,
// puts them right once, and the next only reads the year.
TEST_F(ReorgTest, ANewYearIsPutRightOnceAndThenOnlyRead) {
    MakeDmAZU();
    const struct {
        const char* name;
        std::function<bool()> make;
    } cases[] = {
        {"the first year the year chooser makes",
         [this] { return CreateYearTables(ClientDir(), "001", 2024); }},
        {"a new client's first year", [] { return TY().CreateNewClientYear("001", "EUR", 2024); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QFileInfo& file : QDir(ClientDir()).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::remove(file.absoluteFilePath()));
        ASSERT_TRUE(c.make());
        EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
        std::map<QString, QString> before; // file -> identity
        for (const QFileInfo& file : QDir(ClientDir()).entryInfoList(QDir::Files))
            before[file.fileName()] = Identity(file.absoluteFilePath());
        ASSERT_GE(before.size(), 8u) << "four tables and their index files";
        QThread::msleep(20); // a rewrite within the same tick of the file clock would still show in the inode
        told_.clear();
        EXPECT_TRUE(Engine()->Run(ReorgYear, false, false));
        EXPECT_TRUE(told_.isEmpty()) << told_.join("\n").toStdString();
        std::map<QString, QString> after;
        for (const QFileInfo& file : QDir(ClientDir()).entryInfoList(QDir::Files))
            after[file.fileName()] = Identity(file.absoluteFilePath());
        EXPECT_EQ(after, before) << "no file written, none added (no \".OLD\")";
    }
}

} // namespace

// A reorganisation syncs once per run, not per row: a year of 400 bookings whose sums are wrong is put
// right with as many syncs as one of 20.
TEST_F(ReorgTest, ARunSyncsAsOftenForManyRowsAsForFew) {
    std::vector<qsizetype> syncs;
    // The first run of a process also makes the system rows once, in scratch tables of its own.
    for (const int bookings : {5, 20, 400}) {
        SCOPED_TRACE(bookings);
        bench::YearPlan plan;
        plan.client = QStringLiteral("%1").arg(bookings, 3, 10, QChar('0'));
        plan.year = 2024;
        plan.accounts = 20;
        plan.bookingTypes = 3;
        plan.bookings = bookings;
        const bench::GeneratedYear g = bench::GenerateYear(DataDir(), plan);
        const TYearFiles files = bench::YearFilesOf(g);
        SqlUpdateFile(files.konto, "kbr = 1", "");
        const QString folder = DataDir() + plan.client + "/";
        TReorgSelector s;
        s.tempFolder = PathRec.TempDir;
        s.current = [&] { return TReorgClient{plan.client, folder, {2024}, 2024}; };
        TReorgHooks h;
        h.ask = [](const QString&) { return false; };
        h.tell = [](const QString&) {};
        TReorg reorg(s, h);
        testsupport::StoreTrace trace(folder, SumsMarkPath(files.buch));
        EXPECT_TRUE(reorg.Run(ReorgYear, false, false));
        const auto& events = trace.events();
        syncs.push_back(std::count_if(events.begin(), events.end(),
                                      [](const auto& e) { return e.what.startsWith("sync"); }));
        EXPECT_GT(syncs.back(), 0) << "the sums are written anew";
    }
    EXPECT_EQ(syncs[1], syncs[2]);
}
