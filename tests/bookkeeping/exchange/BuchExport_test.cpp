#include "../SplitFixture.h"
#include "platform/base/SystemErrorText.h"

#include "bookkeeping/booking/BuchSplit.h"
#include "bookkeeping/booking/BuchStorno.h"
#include "bookkeeping/exchange/BuchExport.h"
#include "platform/base/ScopeGuard.h"
#include "platform/db/DbfFile.h"
#include "support/TinyDbfReader.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <functional>
#include <map>
#include <utility>

using testsupport::ErrorOf;
using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

// The records of a table as stored (between the header and the end mark).
QByteArray StoredRecords(const QString& table) {
    auto file = db::DbfFile::Open(table, db::OpenMode::Shared, true);
    return ReadFile(table).mid(file->headerLength(), qsizetype(file->RecordCount()) * file->recordLength());
}

// What an export of `bba` must hold: the active, unmarked rows of the type, each read into a booking record
// and written from it into a new file of the export layout. Answers their record numbers in the year.
std::vector<uint32_t> WriteExpectedExport(const QString& buchFile, const QString& bba,
                                          const QString& target) {
    std::vector<uint32_t> recnos;
    if (!CreateTableFmt(target, kCreateBuchungen, false))
        return recnos;
    auto out = db::DbfFile::Open(target, db::OpenMode::Exclusive);
    auto in = db::DbfFile::Open(buchFile, db::OpenMode::Shared, true);
    QByteArray raw;
    for (uint32_t r = 1; r <= in->RecordCount(); ++r) {
        if (!in->ReadRecord(r, raw) || db::DbfFile::IsDeleted(raw.constData()))
            continue;
        TBuchRec rec;
        ReadBuchRecFromRecord(*in, raw.constData(), rec);
        if (rec.BM1 < kBm1Reversed && rec.BMZ.trimmed().isEmpty() && rec.BBA.trimmed() == bba) {
            out->Append(BuchRecValues(*out, rec));
            recnos.push_back(r);
        }
    }
    return recnos;
}

// The record numbers of the year's rows marked exported.
std::vector<uint32_t> MarkedRows(const QString& buchFile) {
    std::vector<uint32_t> marked;
    auto file = db::DbfFile::Open(buchFile, db::OpenMode::Shared, true);
    const int bmz = file->FieldIndex("BMZ");
    QByteArray raw;
    for (uint32_t r = 1; r <= file->RecordCount(); ++r)
        if (file->ReadRecord(r, raw) && file->RawView(raw.constData(), bmz) == "E")
            marked.push_back(r);
    return marked;
}

// Year 2024 of client 001 in folder A (the fixture's, with its bookings) and the same client year, with
// the same booking types and accounts, in a second data folder B.
class BuchExportTest : public SplitFixture {
protected:
    void SetUp() override {
        SplitFixture::SetUp();
        SqlInsertFile(files_.beleg,
                      "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                      "VALUES ('02','Bank',True,True,False,'',0.00,0.00,0.00,0.00,'EUR','0',0)");
        const QString dirB = otherFolder_.path() + "001/";
        ASSERT_TRUE(QDir().mkpath(dirB));
        other_ = ClientYear2024(dirB);
        for (const auto& [from, to] :
             {std::pair{files_.buch, other_.buch}, std::pair{files_.konto, other_.konto},
              std::pair{files_.beleg, other_.beleg}})
            ASSERT_TRUE(QFile::copy(from, to));
        exportFile_ = exportFolder_.file(BuildClientYearFileName("001", 2024, 'E'));
    }

    // Type 01: two ordinary rows, a split of two parts, a reversed row with its counter row and a split
    // still open; type 02: one row.
    void PostMixedYear() {
        PostOrdinary("1000", "120.00", "Erlös März");
        const TBuchRec head = PostHead(QChar('A'), "300.00");
        PostPart("4000", "100.00", head);
        PostPart("4300", "200.00", head);
        ClearOpenSplitMarks(files_.buch, head.REC);
        const TBuchRec reversed = PostOrdinary("4000", "50.00", "Fehlbuchung");
        ReverseBooking(files_, reversed);
        PostOrdinary("1000", "80.00", "Erlös April", QDate(2024, 4, 2));
        auto other = Start("1000", QDate(2024, 4, 3), "Bank");
        other.row.BBA = "02";
        other.SetGross(M("10.00"), true);
        Post(other);
        PostHead(QChar('E'), "40.00"); // a split still open: not exported
    }

    // Every account's and booking type's stored sums against a fresh aggregate of the year's rows.
    void ExpectSumsAddUp(const TYearFiles& files) {
        std::map<QString, std::pair<Money, int>> accounts;
        std::map<QString, std::pair<Money, int>> types;
        for (const TBuchRec& r : StoredRows(files.buch)) {
            accounts[r.KNR].first += r.BBR;
            ++accounts[r.KNR].second;
            types[r.BBA].first += r.BBR_H1 - r.BBR_H2;
            ++types[r.BBA].second;
        }
        for (const auto& [knr, sum] : accounts) {
            db::Table t(files.konto);
            t.Open();
            ASSERT_TRUE(t.Locate("KNR", knr)) << knr.toStdString();
            EXPECT_EQ(t.AsMoney("KBR"), sum.first) << knr.toStdString();
            EXPECT_EQ(t.AsInteger("SREC"), sum.second) << knr.toStdString();
        }
        for (const auto& [bba, sum] : types) {
            db::Table t(files.beleg);
            t.Open();
            ASSERT_TRUE(t.Locate("BBA", bba)) << bba.toStdString();
            EXPECT_EQ(t.AsMoney("ABR") - t.AsMoney("ASA_A"), sum.first) << bba.toStdString();
            EXPECT_EQ(t.AsInteger("SREC"), sum.second) << bba.toStdString();
        }
    }

    testsupport::TempFolder otherFolder_, exportFolder_;
    TYearFiles other_;
    QString exportFile_;
};

TEST_F(BuchExportTest, ExportWritesTheActiveUnexportedRowsOfTheTypeAndMarksExactlyThose) {
    ScriptedMessages quiet;
    PostMixedYear();
    EXPECT_EQ(CountExportRows(files_.buch, "01").notExported, 5);

    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile_), 5);

    // read back by an independent reader: the 33 columns and the rows, BMZ empty in the file
    const QJsonObject file = tinydbf::Read(exportFile_);
    ASSERT_FALSE(file.contains("error")) << file["error"].toString().toStdString();
    EXPECT_EQ(file["fields"].toArray().size(), 33);
    const QJsonArray records = file["records"].toArray();
    ASSERT_EQ(records.size(), 5);
    QStringList texts;
    for (const auto& r : records) {
        texts << r.toObject()["BTE"].toString();
        EXPECT_EQ(r.toObject()["BMZ"].toString(), "");
        EXPECT_EQ(r.toObject()["BBA"].toString(), "01");
    }
    EXPECT_EQ(texts, (QStringList{"Erlös März", "Sammelrechnung", "Teil 4000", "Teil 4300", "Erlös April"}));

    QStringList marked;
    for (const TBuchRec& r : StoredRows())
        if (r.BMZ == "E")
            marked << r.BTE;
    EXPECT_EQ(marked, texts);
    EXPECT_EQ(CountExportRows(files_.buch, "01").exported, 5);
    EXPECT_EQ(CountExportRows(files_.buch, "01").notExported, 0);
    EXPECT_EQ(CountExportRows(files_.buch, "02").notExported, 1);
    // nothing left to export: a second export writes an empty file
    EXPECT_EQ(ExportBookings(files_.buch, "01", exportFile_), 0);
    EXPECT_EQ(tinydbf::Read(exportFile_)["records"].toArray().size(), 0);
}

// A disk too full for the export file: the message names the file the user chose, not the private table it
// was being built in, and no row is marked.
TEST_F(BuchExportTest, AFullDiskNamesTheExportFile) {
    ScriptedMessages quiet;
    PostMixedYear();
    QString error;
    {
        const testsupport::FileSizeLimit full(1500); // the empty table's header, not its five rows
        error = testsupport::ErrorOf([&] { ExportBookings(files_.buch, "01", exportFile_); });
    }
    EXPECT_EQ(error, QStringLiteral("Schreibfehler in Tabelle '%1': %2")
                         .arg(QDir::toNativeSeparators(exportFile_), SystemErrorText(EFBIG)));
    EXPECT_EQ(CountExportRows(files_.buch, "01").notExported, 5);
    EXPECT_FALSE(QFileInfo::exists(exportFile_));
}

TEST_F(BuchExportTest, UnmarkingTakesASplitHeadWithItsPartsAndLeavesPartsAndOtherRowsAlone) {
    ScriptedMessages quiet;
    PostMixedYear();
    ExportBookings(files_.buch, "01", exportFile_);
    auto list = ListExportRows(files_.buch, "01");
    ASSERT_EQ(list.size(), 6u); // the reversed row and its counter row are not listed
    EXPECT_EQ(list.back().rec.BMZ, "#");

    EXPECT_TRUE(UnmarkExportRow(files_.buch, list, 2).empty()) << "a part alone";
    EXPECT_EQ(UnmarkExportRow(files_.buch, list, 1), (std::vector<size_t>{1, 2, 3})) << "the head";
    EXPECT_TRUE(UnmarkExportRow(files_.buch, list, 1).empty()) << "no longer marked";
    EXPECT_EQ(UnmarkExportRow(files_.buch, list, 4), (std::vector<size_t>{4}));
    EXPECT_EQ(CountExportRows(files_.buch, "01").exported, 1);
    EXPECT_EQ(CountExportRows(files_.buch, "01").notExported, 4);

    // the next export replaces the file with the unmarked rows only
    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile_), 4);
    EXPECT_EQ(tinydbf::Read(exportFile_)["records"].toArray().size(), 4);

    // clearing every mark takes those of every booking type
    ExportBookings(files_.buch, "02", exportFile_);
    EXPECT_EQ(ClearAllExportMarks(files_.buch), 6);
    EXPECT_EQ(CountExportRows(files_.buch, "02").exported, 0);
}

TEST_F(BuchExportTest, ImportGivesNewNumbersFollowsTheSplitGroupRecomputesAndEmptiesTheFile) {
    ScriptedMessages quiet;
    PostMixedYear();
    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile_), 5);
    // B has bookings of its own already
    {
        TYearFiles a = files_;
        files_ = other_;
        PostOrdinary("1000", "7.00", "B eins");
        PostOrdinary("4000", "3.00", "B zwei");
        files_ = a;
    }
    const auto before = StoredRows(other_.buch);
    const TExportFileInfo info = ReadExportFile(exportFile_, other_.buch, 2024);
    EXPECT_EQ(info.rows, 5);
    EXPECT_EQ(info.bba, "01");

    ASSERT_EQ(ImportBookings(other_, exportFile_), 5);

    const auto rows = StoredRows(other_.buch);
    ASSERT_EQ(rows.size(), before.size() + 5);
    QSet<qint32> recNos;
    for (const TBuchRec& r : rows)
        EXPECT_FALSE(std::exchange(recNos, recNos + QSet<qint32>{r.REC_NO}).contains(r.REC_NO));
    const auto exported = StoredRows(files_.buch);
    std::vector<TBuchRec> imported(rows.begin() + qsizetype(before.size()), rows.end());
    // new running numbers after B's, group numbers the new record numbers, the parts with their head
    for (size_t i = 0; i < imported.size(); ++i) {
        EXPECT_EQ(imported[i].REC_NO, 3 + qint32(i));
        EXPECT_TRUE(imported[i].BMZ.isEmpty());
    }
    EXPECT_EQ(imported[0].REC, 3);
    EXPECT_EQ(imported[1].REC, 4);
    EXPECT_EQ(imported[2].REC, 4);
    EXPECT_EQ(imported[3].REC, 4);
    EXPECT_EQ(imported[4].REC, 7);
    EXPECT_EQ(imported[2].BTE, "Teil 4000");
    EXPECT_EQ(imported[4].BBR, M("80.00"));
    ExpectSumsAddUp(other_);
    // the file is emptied
    EXPECT_EQ(tinydbf::Read(exportFile_)["records"].toArray().size(), 0);
    EXPECT_EQ(ReadExportFile(exportFile_, other_.buch, 2024).rows, 0);
}

TEST_F(BuchExportTest, AFileThatIsNotAnExportOfThisYearIsRefusedBeforeAnythingIsWritten) {
    ScriptedMessages quiet;
    PostMixedYear();
    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile_), 5);
    const QByteArray good = ReadFile(exportFile_);
    const QByteArray bookingsB = ReadFile(other_.buch);
    const QByteArray typesB = ReadFile(other_.beleg);

    const struct {
        const char* name;
        std::function<void()> spoil;
        QString expected;
    } cases[] = {
        {"accounts layout",
         [&] {
             QFile::remove(exportFile_);
             QFile::copy(files_.konto, exportFile_);
         },
         "keine Exportdatei dieses Jahres"},
        {"another year", [&] { SqlUpdateFile(exportFile_, "jahr = '2023'", "(bte = 'Teil 4300')"); },
         "Satz 4 gehört zum Jahr '2023'"},
        {"truncated",
         [&] {
             QFile f(exportFile_);
             f.resize(f.size() / 2);
         },
         "keine Exportdatei dieses Jahres"},
        {"garbage",
         [&] {
             QFile f(exportFile_);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(700, 'x'));
         },
         "keine Exportdatei dieses Jahres"},
        {"booking type missing in the year",
         [&] {
             // only the second row carries it: every row is checked, not just the first
             SqlUpdateFile(exportFile_, "bba = '07'", "(bte = 'Sammelrechnung')");
         },
         "Belegkreis '07' nicht vorhanden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(exportFile_);
        {
            QFile f(exportFile_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(good);
        }
        c.spoil();
        const QByteArray spoilt = ReadFile(exportFile_);
        EXPECT_TRUE(ErrorOf([&] { ImportBookings(other_, exportFile_); }).contains(c.expected))
            << ErrorOf([&] { ImportBookings(other_, exportFile_); }).toStdString();
        EXPECT_EQ(ReadFile(other_.buch), bookingsB);
        EXPECT_EQ(ReadFile(other_.beleg), typesB);
        EXPECT_EQ(ReadFile(exportFile_), spoilt);
    }
}

// Rows stored in other forms than this program writes (a blank amount or group number, leading zeros, a
// negative zero, NUL padding, an impossible invoice date, a blank booking marker or state) go into the
// export file as the booking record reads and writes them; rows in the usual form are copied as they are.
TEST_F(BuchExportTest, RowsStoredInOtherFormsAreExportedAsTheBookingRecordWritesThem) {
    ScriptedMessages quiet;
    PostMixedYear();
    for (const char* text : {"zehn", "elf", "zwölf", "dreizehn"})
        PostOrdinary("1000", "1.00", text); // records 10 to 13
    const auto right = [](const char* text, int width) { return QByteArray(text).rightJustified(width); };
    // one field of each row in another form, NUL padding in one more
    const struct {
        uint32_t recno;
        const char* field;
        QByteArray bytes;
    } stored[] = {
        {1, "BST", QByteArray(15, ' ')},
        {2, "BBR", right("0000300.00", 15)},
        {3, "BNE", right("-0.00", 15)},
        {4, "BBD", "20240231"},
        {7, "BTE", QByteArray("Erl\x94s April") + QByteArray(19, '\0')},
        {7, "BBD", QByteArray(8, '\0')},
        {7, "UID", QByteArray("ATU12345678").leftJustified(14, '\0')},
        {10, "REC", QByteArray(5, ' ')},
        {11, "PROZ", QByteArray(" 20.0 ")},
        {12, "BM1", QByteArray(2, ' ')},
        {13, "BMZ", QByteArray(1, '\0')},
    };
    for (const auto& f : stored)
        StoreFieldBytes(files_.buch, f.recno, f.field, f.bytes);
    const QString expected = exportFolder_.file("EXPECTED.DBF");
    const std::vector<uint32_t> rows = WriteExpectedExport(files_.buch, "01", expected);
    ASSERT_EQ(rows, (std::vector<uint32_t>{1, 2, 3, 4, 7, 10, 11, 12, 13}));

    ASSERT_EQ(ExportBookings(files_.buch, "01", exportFile_), 9);
    EXPECT_EQ(StoredRecords(exportFile_), StoredRecords(expected));
    EXPECT_EQ(MarkedRows(files_.buch), rows);
}

// A generated year, many blocks of rows: the export of the busiest booking type holds exactly its rows as
// the booking record writes them, exactly those are marked, and nothing is left for a second export.
TEST(BuchExportYear, TheBusiestTypeOfAYearIsExportedAndMarkedWhole) {
    ScriptedMessages quiet;
    testsupport::TempFolder folder;
    const bench::GeneratedYear year = GenerateYear2024(folder.path(), 4000);
    QString busiest;
    for (auto it = year.bookingsPerType.begin(); it != year.bookingsPerType.end(); ++it)
        if (busiest.isEmpty() || it.value() > year.bookingsPerType.value(busiest))
            busiest = it.key();
    const std::vector<uint32_t> rows =
        WriteExpectedExport(year.bookings, busiest, folder.file("EXPECTED.DBF"));
    ASSERT_EQ(int(rows.size()), year.bookingsPerType.value(busiest));
    ASSERT_GT(rows.size(), 1000u); // more than one block of records

    const QString target = folder.file("A001Y24E.DBF");
    ASSERT_EQ(ExportBookings(year.bookings, busiest, target), int(rows.size()));
    EXPECT_EQ(StoredRecords(target), StoredRecords(folder.file("EXPECTED.DBF")));
    EXPECT_EQ(MarkedRows(year.bookings), rows);
    EXPECT_EQ(ExportBookings(year.bookings, busiest, target), 0);
    EXPECT_TRUE(StoredRecords(target).isEmpty());
}

TEST(BuchExportNames, TheFileChoiceMustBeTheYearsExportFileInAnySpelling) {
    const struct {
        const char* chosen;
        bool ok;
    } cases[] = {
        {"/media/usb/A001Y24E.DBF", true},
        {"/media/usb/a001y24e.dbf", true},
        {"/media/usb/A001Y23E.DBF", false},
        {"/media/usb/A001Y24U.DBF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsExportFileName(c.chosen, "A001Y24E.DBF"), c.ok) << c.chosen;
}

#ifdef AZU_TEST_WORKER
// What a test does while an export of it stands halfway: its rows are in the new file, the marks not yet
// written, the year's writers' lock held. Called once, at the first write into a file other than `year`.
struct ExportPause {
    QString year;
    std::function<void()> action;
};
ExportPause* g_exportPause = nullptr;

void PauseExport(db::ChangeStep step, const QString& path) {
    if (step != db::ChangeStep::AppendRowWritten || !g_exportPause || path == g_exportPause->year)
        return;
    ExportPause* pause = std::exchange(g_exportPause, nullptr);
    pause->action();
}

// Another workstation posts into the year during each export: the export stops halfway, the workstation is
// asked for one booking, finds the year's writers' lock taken and waits; its booking lands after the
// export, unmarked, and goes into the next export. Every row is in exactly one export file, and is marked
// exactly when written into one.
TEST_F(BuchExportTest, RowsPostedDuringAnExportStayUnmarkedUntilTheyAreExported) {
    ScriptedMessages quiet;
    constexpr int kBookings = 60;
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AZU_TEST_POST_STEPS"), QStringLiteral("1"));
    worker.setProcessEnvironment(env);
    worker.start(QStringLiteral(AZU_TEST_WORKER),
                 {"post", QFileInfo(files_.buch).path(), "1", QString::number(kBookings)});
    ASSERT_TRUE(worker.waitForStarted(-1));
    worker.write("\n");
    const auto nextLine = [&worker] {
        while (!worker.canReadLine())
            if (!worker.waitForReadyRead(30000))
                return QString();
        return QString::fromUtf8(worker.readLine()).trimmed();
    };
    const auto askToPost = [&] {
        worker.write("\n");
        return nextLine();
    };
    const auto storedMark = [this](const QString& text) {
        for (const TBuchRec& r : StoredRows())
            if (r.BTE == text)
                return r.BMZ;
        return QStringLiteral("missing");
    };
    db::SetChangeStepHook(PauseExport);
    const ScopeGuard unhook([] {
        db::SetChangeStepHook(nullptr);
        g_exportPause = nullptr;
    });

    // The first booking with no export running: the lock is free.
    ASSERT_EQ(askToPost().toStdString(), "asked W1-0 free");
    ASSERT_EQ(nextLine().toStdString(), "W1-0");
    std::map<qint32, int> exportedRecNos;
    for (int i = 1; i <= kBookings; ++i) {
        // moments on one counter: the export's start and end, the posting's request and its report
        int clock = 0;
        int exportStart = 0, asked = 0, exportEnd = 0;
        QString answer;
        ExportPause pause{files_.buch, [&] {
                              asked = ++clock;
                              answer = askToPost();
                          }};
        if (i < kBookings)
            g_exportPause = &pause;
        const QString target = exportFolder_.file(QStringLiteral("run%1.DBF").arg(i));
        exportStart = ++clock;
        const int exported = ExportBookings(files_.buch, "01", target);
        exportEnd = ++clock;
        g_exportPause = nullptr;

        // exactly the booking posted during the export before
        const QJsonArray records = tinydbf::Read(target)["records"].toArray();
        ASSERT_EQ(exported, 1) << "export " << i;
        ASSERT_EQ(records.size(), 1) << "export " << i;
        EXPECT_EQ(records[0].toObject()["BTE"].toString(), WorkerText(1, i - 1));
        ++exportedRecNos[records[0].toObject()["REC_NO"].toString().toInt()];
        if (i == kBookings)
            break;
        const QString text = WorkerText(1, i);
        EXPECT_EQ(answer.toStdString(), ("asked " + text + " busy").toStdString())
            << "the posting began while the export held the year";
        EXPECT_LT(exportStart, asked);
        EXPECT_LT(asked, exportEnd);
        ASSERT_EQ(nextLine().toStdString(), text.toStdString())
            << worker.readAllStandardError().toStdString();
        EXPECT_LT(exportEnd, ++clock);
        EXPECT_EQ(storedMark(text), "") << "posted after the export chose its rows";
        EXPECT_EQ(storedMark(WorkerText(1, i - 1)), "E");
    }
    ASSERT_TRUE(worker.waitForFinished(-1));
    ASSERT_EQ(worker.exitCode(), 0) << worker.readAllStandardError().toStdString();

    const auto rows = StoredRows();
    ASSERT_EQ(rows.size(), size_t(kBookings));
    for (const TBuchRec& r : rows) {
        EXPECT_EQ(r.BMZ, "E") << r.REC_NO;
        EXPECT_EQ(exportedRecNos[r.REC_NO], 1) << r.REC_NO;
    }
    EXPECT_EQ(exportedRecNos.size(), size_t(kBookings));
}
#endif

} // namespace
