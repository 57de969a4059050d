#include "platform/base/SystemErrorText.h"
#include "support/ChildProcess.h"
#include "support/SmallDisk.h"
#include "yearend/NewYear.h"
#include "yearend/PrevYear.h"
#include "yearend/Renumber.h"
#include "yearend/Reorg.h"
#include "yearend/YearEndFixture.h"

#include <functional>
#include <unistd.h>

using testsupport::ReadFile;

namespace {

// Year-end operations stopped by a full disk, a read-only folder or a read-only table: each message is read
// against the tables on disk, and it names only tables the user knows.
class FailureMessagesTest : public YearEndFixture {
protected:
    static QString Year(const QString& folder, int year, QChar letter) {
        return folder + BuildClientYearFileName("001", year, letter);
    }

    // A year whose sums the reorganisation puts right: account 4000 claims a turnover it has no booking for.
    void MakeYear(const QString& folder, int year) const {
        QDir().mkpath(folder);
        const QString y = QString::number(year);
        MakeTable(Year(folder, year, 'P'), CurrentFields(TTableKind::Gliederung),
                  {{"GNR=  0", "GBE=keine", "GART=0"},
                   {"GNR=  1", "GBE=EINNAHMEN", "GART=E"},
                   {"GNR=  2", "GBE=AUSGABEN", "GART=A"},
                   {"GNR= 10", "GBE=Handel", "GART=E"}});
        MakeTable(Year(folder, year, 'O'), CurrentFields(TTableKind::Konten),
                  {{"KNR=4000", "KBE=Erlöse", "GNR= 10", "KEA=1", "KBR=10.00", "SREC=1"},
                   {"KNR=5000", "KBE=Wareneinkauf", "GNR=  2", "KEA=2"}});
        MakeTable(Year(folder, year, 'R'), CurrentFields(TTableKind::Belegart),
                  {{"BBA=KA", "ABE_LANG=Kassa", "AART=T", "ASA_A=100.00", "AFWC=EUR"}});
        std::vector<QStringList> bookings;
        for (int i = 1; i <= 40; ++i)
            bookings.push_back({"JAHR=" + y, "KNR=5000", "BBA=KA",
                                QStringLiteral("BBN=%1").arg(i, 4, 10, QChar('0')), "BDA=" + y + "0301",
                                "BBR=1.00", "BTE=Einkauf", QStringLiteral("REC_NO=%1").arg(i)});
        MakeTable(Year(folder, year, 'U'), CurrentFields(TTableKind::Buchungen), bookings);
    }

    // The bytes of the year's four tables.
    static QList<QByteArray> Bytes(const QString& folder, int year) {
        QList<QByteArray> bytes;
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            bytes << (QFileInfo::exists(Year(folder, year, letter)) ? ReadFile(Year(folder, year, letter))
                                                                    : QByteArray());
        return bytes;
    }

    // The message `action` raises, run in a process of its own: the system rows the repairs make once per
    // process are made anew in each.
    QString MessageOf(const std::function<void()>& action) const {
        const QString file = DataDir() + "message.txt";
        QFile::remove(file);
        testsupport::Child child(
            [&](int) { testsupport::WriteFile(file, testsupport::ErrorOf(action).toUtf8()); });
        child.Wait();
        return QString::fromUtf8(ReadFile(file));
    }

    // A reorganisation of the year 2024 of client 001 in `folder`, every question answered No.
    static void Reorganise(const QString& folder) {
        TReorgSelector s;
        s.tempFolder = PathRec.TempDir;
        s.current = [folder] { return TReorgClient{"001", folder, {2024}, 2024}; };
        TReorgHooks h;
        h.ask = [](const QString&) { return false; };
        h.tell = [](const QString&) {};
        TReorg(s, h).ReorganiseYear("001", folder, 2024, false);
    }
};

// No message names a private file of the program (a temporary table, a file in the making).
void ExpectNoPrivateName(const QString& message) {
    EXPECT_FALSE(message.contains("$$")) << message.toStdString();
    EXPECT_FALSE(message.contains(".new-")) << message.toStdString();
}

} // namespace

// Refusals before the first write: the year is as it was, and the message says so.
TEST_F(FailureMessagesTest, ARefusalBeforeTheFirstWriteSaysTheYearStaysAsItWas) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        std::function<void(const QString& folder)> run;
        const char* says;
        bool folderReadOnly; // else the bookings table is
    } cases[] = {
        {"a reorganisation in a read-only folder", [](const QString& folder) { Reorganise(folder); },
         "Das Jahr 2024 wurde nicht reorganisiert, es bleibt, wie es war.", true},
        {"a renumbering of a read-only bookings table",
         [](const QString& folder) {
             RenumberBookings(
                 {Year(folder, 2024, 'U'), Year(folder, 2024, 'O'), Year(folder, 2024, 'R'), 2024, {}, {}},
                 {"KA", 2024, 1, 12, TNumbering::Continuous, 100});
         },
         "Die Buchungen wurden nicht neu nummeriert, keine Belegnummer wurde geändert.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(ClientDir()).removeRecursively();
        MakeYear(ClientDir(), 2024);
        const QList<QByteArray> before = Bytes(ClientDir(), 2024);
        QString message;
        if (c.folderReadOnly) {
            // root is not stopped by permissions: the folder is made immutable for it
            ASSERT_TRUE(QFile::setPermissions(ClientDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            ASSERT_TRUE(!root || testsupport::SetImmutable(ClientDir(), true));
            message = MessageOf([&] { c.run(ClientDir()); });
            if (root)
                testsupport::SetImmutable(ClientDir(), false);
            QFile::setPermissions(ClientDir(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            testsupport::UnwritableFile unwritable(Year(ClientDir(), 2024, 'U'));
            ASSERT_TRUE(unwritable.ok());
            message = MessageOf([&] { c.run(ClientDir()); });
        }
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.says))) << message.toStdString();
        ExpectNoPrivateName(message);
        EXPECT_EQ(Bytes(ClientDir(), 2024), before);
    }
}

// A reorganisation, the making of a previous year and a rollover on a disk with little room left: at every
// size of free room the message names only tables the user knows, and where the year is as it was, it says
// so.
TEST_F(FailureMessagesTest, OnAFullDiskTheMessagesNameTheUsersTables) {
    testsupport::SmallDisk disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString client = disk.path() + "001/";
    const struct {
        const char* what;
        int year; // the year that stays as it was or is made
        std::function<void()> run;
    } cases[] = {
        {"the reorganisation", 2024, [&] { Reorganise(client); }},
        {"the previous year", 2023,
         [&] {
             CreatePrevYear({client, "001", 2024, "Vorjahr erstellen..."});
         }},
        {"the rollover", 2025,
         [&] {
             TNewYearJob job;
             job.clientFolder = client;
             job.fnr = "001";
             job.year = 2024;
             job.currency = job.mandCurrency = "EUR";
             job.updateMand = [](const QString&) {};
             RunNewYear(job);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int refused = 0;
        for (const qint64 free : {0, 4096, 8192, 12288, 16384, 24576, 32768, 65536}) {
            SCOPED_TRACE(testing::Message() << free << " bytes free");
            QDir(client).removeRecursively();
            MakeYear(client, 2024);
            if (c.year == 2023)
                MakeYear(client, 2023);
            const QList<QByteArray> before = Bytes(client, c.year);
            disk.LeaveFree(free);
            if (c.year == 2023)
                boxes_.Push(ui::BtnYes); // the year there is made anew
            const QString message = MessageOf(c.run);
            disk.FreeAll();
            if (message.isEmpty())
                continue;
            ++refused;
            ExpectNoPrivateName(message);
            if (Bytes(client, c.year) == before) {
                EXPECT_TRUE(message.contains("bleibt, wie es war") || message.contains("bleibt, wie sie war"))
                    << message.toStdString();
            }
        }
        EXPECT_GT(refused, 0);
    }
}
