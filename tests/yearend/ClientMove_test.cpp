#include "bookkeeping/ledger/SumsMark.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "yearend/FmMove.h"
#include "yearend/YearEndFixture.h"

#include "support/ChildProcess.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

class ClientMoveTest : public YearEndFixture {
protected:
    void SetUp() override {
        YearEndFixture::SetUp();
        master_ = DataDir() + "EAFSTAXY.DBF";
        ASSERT_TRUE(CreateTableFmt(master_, kCreateMandant, false));
        AddMasterRow(master_, "007");
        AddMasterRow(master_, "003");
        client_ = DataDir() + "007/";
        QDir().mkpath(client_);
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            MakeTable(client_ + BuildClientYearFileName("007", 2005, letter),
                      CurrentFields(letter == u'P'   ? TTableKind::Gliederung
                                    : letter == u'O' ? TTableKind::Konten
                                    : letter == u'R' ? TTableKind::Belegart
                                                     : TTableKind::Buchungen),
                      {});
        testsupport::WriteFile(client_ + "A007Y05U.CDX", "index");
        testsupport::WriteFile(client_ + "A007Y05O.OLD", "old copy");
        MarkSumsOpen(client_ + "A007Y05U.DBF");
        testsupport::WriteFile(client_ + "DAT007.INI", "[AZU]\r\n");
        testsupport::WriteFile(client_ + "A007AZUW.DBF", "[EAFSTAXY.007]\r\nFNR=007\r\n");
        testsupport::WriteFile(client_ + "NOTES.TXT", "stays");
    }

    // Every file below the data folder with its bytes.
    std::map<QString, QByteArray> Snapshot() const {
        std::map<QString, QByteArray> files;
        QDirIterator it(DataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files[path.mid(DataDir().size())] = ReadFile(path);
        }
        return files;
    }

    QString master_, client_;
};

} // namespace

// 007 becomes 012: every file of the client under the new number in the new folder, the index detached,
// the client's row changed; what is not the client's stays.
TEST_F(ClientMoveTest, TheClientMovesToItsNewNumber) {
    const QByteArray buch = ReadFile(client_ + "A007Y05U.DBF");
    MoveClientFiles(DataDir(), "007", "012");
    const QString to = DataDir() + "012/";
    EXPECT_EQ(QDir(to).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"A012AZUW.DBF", "A012Y05O.DBF", "A012Y05O.OLD", "A012Y05P.DBF", "A012Y05R.DBF",
                           "A012Y05U.DBF", "A012Y05U.SUM", "DAT012.INI"}));
    EXPECT_EQ(QDir(client_).entryList(QDir::Files | QDir::Hidden), QStringList{"NOTES.TXT"});
    EXPECT_EQ(ReadFile(to + "A012Y05U.DBF").size(), buch.size());
    EXPECT_TRUE(SumsMarked(to + "A012Y05U.DBF"));
    EXPECT_TRUE(SqlExistsFile(master_, "FNR", "012"));
    EXPECT_FALSE(SqlExistsFile(master_, "FNR", "007"));
}

// Each refusal changes nothing and says why.
TEST_F(ClientMoveTest, RefusalsChangeNothing) {
    std::unique_ptr<db::DbfFile> held;
    const struct Case {
        const char* name;
        const char* newFnr;
        std::function<void()> before;
        const char* says;
    } cases[] = {
        {"000 is no client", "000", [] {}, "Ungültige Mandantennummer"},
        {"not three digits", "12", [] {}, "Ungültige Mandantennummer"},
        {"stale files of 012", "012",
         [&] {
             QDir().mkpath(DataDir() + "012");
             testsupport::WriteFile(DataDir() + "012/A012Y04U.DBF", "stale");
         },
         "liegen schon Dateien des Mandanten 012"},
        {"a table held elsewhere", "013",
         [&] { held = db::DbfFile::Open(client_ + "A007Y05O.DBF", db::OpenMode::Exclusive); },
         "A007Y05O.DBF"},
        {"no row of the client", "014", [&] { SqlDeleteFile(master_, "(fnr = '007')"); },
         "Der Mandant wurde nicht verschoben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const auto before = Snapshot();
        const QString error = ErrorOf([&] { MoveClientFiles(DataDir(), "007", c.newFnr); });
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_EQ(Snapshot(), before);
        held.reset();
    }
}

// The form: "&Ok" only for three digits other than the old number; a number taken is refused.
TEST_F(ClientMoveTest, TheFormTakesOnlyAFreeNewNumber) {
    TFmMove form(DataDir(), "007", "[007] Alpha GmbH");
    const struct {
        const char* typed;
        bool ok;
    } entries[] = {{"007", false}, {"01", false}, {"012", true}};
    for (const auto& e : entries) {
        form.EdFNrNew->setText(e.typed);
        EXPECT_EQ(form.BnOk->isEnabled(), e.ok) << e.typed;
    }
    const auto before = Snapshot();
    ScriptedMessages messages;
    form.EdFNrNew->setText("003");
    form.BnOk->click();
    EXPECT_EQ(messages.texts(), QStringList{"Mandantenummer breits vergeben."});
    EXPECT_EQ(form.EdFNrNew->text(), "");
    EXPECT_EQ(Snapshot(), before);
    form.EdFNrNew->setText("012");
    form.BnOk->click();
    EXPECT_EQ(form.NewFnr(), "012");
    EXPECT_TRUE(QFileInfo::exists(DataDir() + "012/DAT012.INI"));
}

// A move killed at any moment leaves the client whole under exactly one number: the number of its row.
TEST_F(ClientMoveTest, AKilledMoveLeavesTheClientUnderOneNumber) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<QStringList> rows;
    for (int i = 1; i <= 2000; ++i)
        rows.push_back({"JAHR=2005", "KNR=4000", "BBA=01", QString("REC_NO=%1").arg(i)});
    QFile::remove(client_ + "A007Y05U.DBF");
    QFile::remove(client_ + "A007Y05U.CDX");
    MakeTable(client_ + "A007Y05U.DBF", CurrentFields(TTableKind::Buchungen), rows);
    const QStringList columns = {"JAHR", "KNR", "BBA", "REC_NO"};
    const QStringList bookings = RowsOf(client_ + "A007Y05U.DBF", columns);
    const auto before = Snapshot();
    QElapsedTimer clock;
    clock.start();
    MoveClientFiles(DataDir(), "007", "012");
    const int runMicroseconds = int(clock.nsecsElapsed() / 1000);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        // Back to client 007 as it was.
        QDir(DataDir() + "007").removeRecursively();
        QDir(DataDir() + "012").removeRecursively();
        QDir(DataDir() + ".012.move~").removeRecursively();
        for (const auto& [name, bytes] : before)
            if (name.startsWith("007/"))
                testsupport::WriteFile(DataDir() + name, bytes);
        SqlUpdateFile(master_, "fnr = '007'", "(fnr = '012')");
        {
            testsupport::Child child([&](int) { MoveClientFiles(DataDir(), "007", "012"); });
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, runMicroseconds)(rng)));
            child.Kill();
            child.Wait();
        }
        const bool moved = SqlExistsFile(master_, "FNR", "012");
        EXPECT_NE(moved, SqlExistsFile(master_, "FNR", "007"));
        const QString fnr = moved ? "012" : "007";
        const QString folder = DataDir() + fnr + "/";
        for (QChar letter : {u'P', u'O', u'R', u'U'})
            EXPECT_TRUE(QFileInfo::exists(folder + BuildClientYearFileName(fnr, 2005, letter)))
                << letter.toLatin1();
        EXPECT_EQ(RowsOf(folder + BuildClientYearFileName(fnr, 2005, 'U'), columns), bookings);
        EXPECT_TRUE(QFileInfo::exists(folder + "DAT" + fnr + ".INI"));
        EXPECT_TRUE(SumsMarked(folder + BuildClientYearFileName(fnr, 2005, 'U')));
    }
}
