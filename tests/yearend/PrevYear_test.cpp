#include "core/frames/FrameYEAR.h"
#include "platform/db/TableReplace.h"
#include "support/ChildProcess.h"
#include "support/SmallDisk.h"
#include "yearend/FmVorY.h"
#include "yearend/PrevYear.h"
#include "yearend/YearEndFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <random>
#include <unistd.h>

using testsupport::ReadFile;

namespace {

class PrevYearTest : public YearEndFixture {
protected:
    QString Year(int year, QChar letter) const { return File(BuildClientYearFileName("001", year, letter)); }

    // A complete year with sums and counters of its own and a booking.
    void MakeYear(int year, const QString& currency, const QString& kea4711 = "2") {
        MakeTable(Year(year, 'P'), CurrentFields(TTableKind::Gliederung),
                  {{"GNR=  0", "GBE=keine", "GART=0"},
                   {"GNR=  1", "GBE=EINNAHMEN", "GART=E", "GEIN=10.00"},
                   {"GNR=  2", "GBE=AUSGABEN", "GART=A", "SREC=9"},
                   {"GNR= 10", "GBE=Handel", "GART=1", "GEIN=10.00"}});
        MakeTable(Year(year, 'O'), CurrentFields(TTableKind::Konten),
                  {{"KNR=4000", "KBE=Erlöse", "GNR= 10", "KEA=1", "KBR=10.00", "SREC=1"},
                   {"KNR=4711", "KBE=Miete", "GNR=  2", "KEA=" + kea4711, "KBR=20.00"},
                   {"KNR=9991", "GNR=  2", "KEA=5"},
                   {"KNR=9997", "GNR=  2", "KEA=5"},
                   {"KNR=9998", "GNR=  2", "KEA=5"},
                   {"KNR=9999", "GNR=  0", "KEA=5"}});
        MakeTable(
            Year(year, 'R'), CurrentFields(TTableKind::Belegart),
            {{"BBA=01", "ABE_LANG=Kassa", "AART=T", "ASA_A=50.00", "ABR=60.00", "AFWC=" + currency, "SREC=1"},
             {"BBA=AA", "AFWC=" + currency}});
        MakeTable(Year(year, 'U'), CurrentFields(TTableKind::Buchungen),
                  {{"JAHR=" + QString::number(year), "KNR=4000", "BBA=01", "BBR=10.00"}});
    }

    TPrevYearJob Job(int oldest) const { return {ClientDir(), "001", oldest, "Vorjahr erstellen..."}; }

    QStringList Bytes(int year) const {
        QStringList bytes;
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            bytes << (QFileInfo::exists(Year(year, letter))
                          ? QString::fromLatin1(ReadFile(Year(year, letter)).toBase64())
                          : QString());
        return bytes;
    }
};

} // namespace

// With 2004 to 2006 the year 2003 is made from 2004: copies repaired for their year, an empty bookings
// table; from 2002 into 2001 the booking types carry schilling.
TEST_F(PrevYearTest, ThePreviousYearIsMadeFromTheOldest) {
    for (int year : {2004, 2005, 2006})
        MakeYear(year, "EUR");
    const QStringList source = Bytes(2004);
    ASSERT_TRUE(CreatePrevYear(Job(2004)));
    EXPECT_EQ(FindClientYears(ClientDir(), "001"), (QList<int>{2006, 2005, 2004, 2003}));
    EXPECT_EQ(Bytes(2004), source);
    EXPECT_EQ(RowsOf(Year(2003, 'P'), {"GNR", "GART", "GEIN", "SREC"}),
              (QStringList{"  0|0|0.00|1", "  1|E|0.00|0", "  2|A|0.00|4", " 10|E|0.00|1"}));
    EXPECT_EQ(RowsOf(Year(2003, 'O'), {"KNR", "KBR", "SREC"}),
              (QStringList{"4000|0.00|0", "4711|0.00|0", "9991|0.00|0", "9997|0.00|0", "9998|0.00|0",
                           "9999|0.00|0"}));
    EXPECT_EQ(RowsOf(Year(2003, 'R'), {"BBA", "ABR", "ASA_A", "AFWC", "SREC"}),
              (QStringList{"01|50.00|50.00|EUR|0", "AA|0.00|0.00|EUR|0"}));
    EXPECT_TRUE(RowsOf(Year(2003, 'U'), {"KNR"}).isEmpty());
    EXPECT_TRUE(db::DbfFile::Open(Year(2003, 'U'))->tableFlags() & 0x01);
    EXPECT_TRUE(boxes_.asked().empty());

    MakeYear(2002, "EUR");
    ASSERT_TRUE(CreatePrevYear(Job(2002)));
    EXPECT_EQ(RowsOf(Year(2001, 'R'), {"BBA", "AFWC"}), (QStringList{"01|ATS", "AA|ATS"}));
}

// A bookings table that the year holds already goes only when the user says so; No changes nothing.
TEST_F(PrevYearTest, BookingsOfThatYearGoOnlyWhenTheUserSaysSo) {
    MakeYear(2004, "EUR");
    MakeTable(Year(2003, 'U'), CurrentFields(TTableKind::Buchungen),
              {{"JAHR=2003", "KNR=4000", "BBR=1.00"}, {"JAHR=2003", "KNR=4000", "BBR=2.00"}});
    MakeTable(Year(2003, 'O'), CurrentFields(TTableKind::Konten), {{"KNR=4000"}});
    const QStringList before = Bytes(2003);
    boxes_.Push(ui::BtnNo);
    EXPECT_FALSE(CreatePrevYear(Job(2004)));
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_EQ(boxes_.asked()[0].text,
              QString::fromUtf8("Im Jahr 2003 sind bereits 2 Buchungen vorhanden!\r\nDiese Buchungen gehen "
                                "verloren!\r\n\r\nSoll das Vorjahr trotzdem erstellt werden?"));
    EXPECT_EQ(boxes_.asked()[0].defaultButton, ui::BtnNo);
    EXPECT_EQ(boxes_.asked()[0].caption, "Vorjahr erstellen...");
    EXPECT_EQ(Bytes(2003), before);

    const QByteArray bookings = ReadFile(Year(2003, 'U'));
    boxes_.Push(ui::BtnYes);
    EXPECT_TRUE(CreatePrevYear(Job(2004)));
    EXPECT_TRUE(RowsOf(Year(2003, 'U'), {"KNR"}).isEmpty());
    EXPECT_EQ(ReadFile(db::OldCopyPath(Year(2003, 'U'))), bookings) << "kept aside";
    EXPECT_EQ(RowsOf(Year(2003, 'O'), {"KNR"}).size(), 6);
    // An empty bookings table goes without a question.
    EXPECT_TRUE(CreatePrevYear(Job(2004)));
    EXPECT_EQ(boxes_.asked().size(), 2u);
}

// A repair that refuses leaves the year as it was: it is not listed, none of its tables stays.
TEST_F(PrevYearTest, ARefusedRepairLeavesNoHalfMadeYear) {
    MakeYear(2004, "EUR", "9"); // 4711 of a kind that does not exist
    const QString error = testsupport::ErrorOf([&] { CreatePrevYear(Job(2004)); });
    EXPECT_TRUE(error.contains("Ungültige Kurz-Kontoart")) << error.toStdString();
    EXPECT_TRUE(error.contains("Das Jahr 2003 wurde nicht erstellt")) << error.toStdString();
    EXPECT_EQ(FindClientYears(ClientDir(), "001"), QList<int>{2004});
    EXPECT_EQ(Bytes(2003), (QStringList{"", "", "", ""}));
    // A table of that year held by another workstation refuses before anything changes.
    for (QChar letter : {u'P', u'O', u'R', u'U'})
        QFile::remove(Year(2004, letter));
    MakeYear(2004, "EUR");
    MakeTable(Year(2003, 'R'), CurrentFields(TTableKind::Belegart), {{"BBA=01"}});
    const QStringList before = Bytes(2003);
    const auto other = db::DbfFile::Open(Year(2003, 'R'));
    EXPECT_TRUE(testsupport::ErrorOf([&] { CreatePrevYear(Job(2004)); }).contains("A001Y03R.DBF"));
    EXPECT_EQ(Bytes(2003), before);
}

TEST_F(PrevYearTest, TheDialog) {
    MakeYear(2004, "EUR");
    TFmVorY fm(Job(2004), "001 Alpha GmbH  2004");
    fm.show();
    EXPECT_EQ(fm.windowTitle(), "Vorjahr erstellen...");
    EXPECT_EQ(fm.size(), QSize(377, 226));
    EXPECT_EQ(fm.PnFNr->text(), "001 Alpha GmbH  2004");
    EXPECT_EQ(fm.LbTxt->text(), "VORJAHR 2003\r\n\r\n aus 2004 erstellen");
    EXPECT_EQ(fm.BnOK->text(), "&OK");
    EXPECT_EQ(fm.BnCls->text(), "Abbruch");
    EXPECT_TRUE(fm.BnOK->isDefault());
    EXPECT_FALSE(testsupport::SavePicture(fm, "FmVorY").isEmpty());
    fm.BnOK->click();
    EXPECT_TRUE(fm.Done());
    EXPECT_FALSE(fm.isVisible());
    EXPECT_EQ(FindClientYears(ClientDir(), "001"), (QList<int>{2004, 2003}));
}

// A creation killed at a random moment: the oldest year is unchanged, and the new year is listed only once
// every table of it is repaired (no sums of the year it was copied from, the currency of its own year).
TEST_F(PrevYearTest, KilledAtARandomMomentTheYearIsListedOnlyComplete) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<QStringList> accounts;
    for (int i = 1; i <= 2500; ++i)
        accounts.push_back(
            {QStringLiteral("KNR=%1").arg(1000 + i), "GNR=  1", "KEA=1", "KBR=12.34", "SREC=2"});
    MakeTable(Year(2002, 'P'), CurrentFields(TTableKind::Gliederung), {{"GNR=  1", "GART=E", "GEIN=9.00"}});
    MakeTable(Year(2002, 'O'), CurrentFields(TTableKind::Konten), accounts);
    MakeTable(Year(2002, 'R'), CurrentFields(TTableKind::Belegart),
              {{"BBA=01", "ASA_A=5.00", "ABR=80.00", "AFWC=EUR", "SREC=3"}});
    MakeTable(Year(2002, 'U'), CurrentFields(TTableKind::Buchungen), {});
    const QStringList source = Bytes(2002);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(CreatePrevYear(Job(2002)));
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        for (const QString& name : QDir(ClientDir()).entryList(QDir::Files | QDir::Hidden))
            if (name.contains("Y01", Qt::CaseInsensitive))
                QFile::remove(ClientDir() + name);
        {
            testsupport::Child child([&](int) { CreatePrevYear(Job(2002)); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        EXPECT_EQ(Bytes(2002), source);
        if (FindClientYears(ClientDir(), "001").contains(2001)) {
            EXPECT_EQ(RowsOf(Year(2001, 'R'), {"BBA", "ABR", "AFWC", "SREC"}),
                      (QStringList{"01|5.00|ATS|0", "AA|0.00|ATS|0"}));
            const QStringList rows = RowsOf(Year(2001, 'O'), {"KBR", "SREC"});
            EXPECT_EQ(rows.size(), 2504);
            EXPECT_EQ(rows.count("0.00|0"), 2504);
        }
    }
}

// The previous year made over an existing one with its bookings on a disk with little room left: at every
// size of free room the year is afterwards, once the client is opened again, either exactly as it was or
// exactly the year a run with room makes; the message of a refusal says that it stayed as it was.
TEST_F(PrevYearTest, OnAFullDiskTheYearStaysAsItWasOrIsMadeWhole) {
    testsupport::SmallDisk disk(2 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    std::vector<QStringList> accounts, bookings;
    for (int i = 0; i < 60; ++i)
        accounts.push_back(
            {QStringLiteral("KNR=%1").arg(4000 + i), "GNR= 10", "KEA=1", "KBR=12.34", "SREC=2"});
    for (int i = 0; i < 800; ++i)
        bookings.push_back({"JAHR=2023", QStringLiteral("KNR=%1").arg(4000 + i % 60), "BBA=01", "BBR=1.00"});
    MakeYear(2024, "EUR");
    MakeYear(2023, "EUR");
    // the two tables made anew with their rows
    for (const QString& table : {Year(2024, 'O'), Year(2023, 'U')}) {
        QFile::remove(table);
        QFile::remove(table.left(table.size() - 3) + "CDX");
    }
    MakeTable(Year(2024, 'O'), CurrentFields(TTableKind::Konten), accounts);
    MakeTable(Year(2023, 'U'), CurrentFields(TTableKind::Buchungen), bookings);
    const QStringList before = Bytes(2023);
    const QString client = disk.path() + "001/";
    const auto fresh = [&] {
        QDir(client).removeRecursively();
        QDir().mkpath(client);
        for (int year : {2023, 2024})
            for (QChar letter : {u'P', u'O', u'R', u'U'})
                ASSERT_TRUE(
                    QFile::copy(Year(year, letter), client + QFileInfo(Year(year, letter)).fileName()));
    };
    const auto bytesThere = [&] {
        QStringList bytes;
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            bytes << QString::fromLatin1(
                ReadFile(client + BuildClientYearFileName("001", 2023, letter)).toBase64());
        return bytes;
    };
    // Every row of every table of the year, all fields (a table whose index could not be built yet differs
    // from one with its index in the index flag only).
    const auto rowsThere = [&] {
        QStringList rows;
        for (QChar letter : {u'P', u'O', u'R', u'U'}) {
            const QString path = client + BuildClientYearFileName("001", 2023, letter);
            QStringList names;
            {
                const auto file = db::DbfFile::Open(path, db::OpenMode::Shared, true);
                for (const db::FieldDef& f : file->fields())
                    names << f.name;
            }
            rows << QString(letter) << names.join('|') << RowsOf(path, names);
        }
        return rows;
    };
    // The year made with room to spare.
    fresh();
    boxes_.Push(ui::BtnYes);
    ASSERT_TRUE(CreatePrevYear({client, "001", 2024, "Vorjahr erstellen..."}));
    ASSERT_NE(bytesThere(), before);
    const QStringList made = rowsThere();

    int stayed = 0, completed = 0;
    for (const qint64 free : {0, 4096, 8192, 12288, 16384, 24576, 32768, 49152, 65536, 131072, 262144}) {
        SCOPED_TRACE(testing::Message() << free << " bytes free");
        fresh();
        disk.LeaveFree(free);
        boxes_.Push(ui::BtnYes);
        const QString error = testsupport::ErrorOf([&] {
            CreatePrevYear({client, "001", 2024, "Vorjahr erstellen..."});
        });
        disk.FreeAll();
        EXPECT_TRUE(FindClientYears(client, "001").contains(2023));
        if (bytesThere() == before) {
            ++stayed;
            EXPECT_TRUE(error.contains("Das Jahr 2023 wurde nicht erstellt, es bleibt, wie es war."))
                << error.toStdString();
        } else {
            ++completed;
            EXPECT_EQ(rowsThere(), made) << error.toStdString();
        }
    }
    EXPECT_GT(stayed, 0);
    EXPECT_GT(completed, 0);
}
