#include "support/DataFolderFixture.h"

#include "bookkeeping/booking/FmBuch.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/ClientYearTables.h"
#include "core/model/DmAZU.h"
#include "core/model/RegIni.h"
#include "core/model/SqlHelpers.h"
#include "core/model/YContext.h"
#include "support/TestSupport.h"

#include "core/model/RegIni.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableView>
#include <QTimer>

namespace {

// Client 001 with the fiscal year 2024 chosen in a year frame as the main window holds it; today is
// 15 June 2024.
class ShowBuchTest : public DataFolderFixture {
protected:
    testsupport::ScriptedMessages messages_; // made first: the set-up may report a missing help file
    void SetUp() override {
        DataFolderFixture::SetUp();
        TDmAZU& dm = MakeDmAZU();
        AddMasterRow(DataDir() + "EAFSTAXY.DBF", "001", {{"FIRMA", "Alpha GmbH"}, {"BILAN_MON", "1"}});
        client_ = DataDir() + "001/";
        ASSERT_TRUE(QDir().mkpath(client_));
        ASSERT_TRUE(CreateYearTables(client_, "001", 2024));
        dm.SelectMand("001");
        CreateYContext();
        year_.SetArt('A');
        year_.SetFNr("001");
        year_.SetPathMand(client_);
        year_.SetBilMon(1);
        year_.Fill();
        ASSERT_EQ(year_.Year(), 2024);
    }

    QString client_;
    TFrYEAR year_;
};

TEST_F(ShowBuchTest, OpensOnTheTablesOfTheChosenYearOrReportsWhatIsMissing) {
    const auto& messages = messages_;
    SqlDeleteFile(year_.GetBelegFilePath(), "");
    ShowBuch(nullptr, year_);
    EXPECT_TRUE(messages.texts().contains("KEIN Konten angelegt und\r\nKEIN Belegkreis angelegt!"))
        << messages.texts().join("|").toStdString();

    SqlInsertFile(year_.GetBelegFilePath(),
                  "(BBA,ABE_LANG,AART,ACO,ASALDO,ANR,ABR,ABR_H,ASA_A,ASA_H,AFWC,AM1,SREC) "
                  "VALUES ('01','Kassa',True,True,False,'',0,0,0,0,'EUR','0',0)");
    if (SqlCountFile(year_.GetKontoFilePath(), "") == 0)
        SqlInsertFile(year_.GetKontoFilePath(), "(knr,kbe,kart,kms,ksz,kvs,kea) VALUES "
                                                "('4000','Wareneinkauf','A','2','V','0','2')");
    QString title, status;
    int textWidth = 0;
    // the form runs modally: read it and close it from inside its loop
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* fm = qobject_cast<TFmBuch*>(w);
            if (!fm || !fm->isVisible())
                continue;
            title = fm->windowTitle();
            status = fm->StatusText(3);
            auto* grid = fm->findChild<QTableView*>("GrJournal");
            textWidth = grid->columnWidth(4);
            grid->setColumnWidth(4, 333);
            fm->close();
        }
    });
    closer.start(50);
    ShowBuch(nullptr, year_);
    EXPECT_EQ(title.toStdString(), "Buchungserfassung von 01.01.2024 - 15.06.2024 [001 Alpha GmbH] (EUR)");
    EXPECT_TRUE(status.endsWith(year_.GetBuchTableName(), Qt::CaseInsensitive)) << status.toStdString();
    EXPECT_NE(textWidth, 333);

    // the window's place is kept where "Grundeinstellungen wiederherstellen" clears it
    EXPECT_GT(ReadRegValue(RegCurrentUser, "\\Software\\zarnWERK\\AZUw\\Form_FmBuch", "XSize", 0).toInt(), 0);

    // the journal's column widths come back in the next session
    ShowBuch(nullptr, year_);
    EXPECT_EQ(textWidth, 333);
}

} // namespace
