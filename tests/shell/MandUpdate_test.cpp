#include "core/controls/ClrComboBox.h"
#include "core/frames/FrameYEAR.h"
#include "core/model/MandInfoFile.h"
#include "core/model/MandRec.h"
#include "core/model/SqlHelpers.h"
#include "platform/db/DbfFile.h"
#include "platform/db/TableReplace.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"
#include "yearend/FActY.h"
#include "yearend/TableStructure.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class MandUpdateTest : public MainWindowFixture {
protected:
    QString Master() const { return DataDir() + kMandantFileName; }
    // Starts the update as soon as its dialog shows.
    static testsupport::WhenShown<TFActY> PressStart() {
        return testsupport::WhenShown<TFActY>([](TFActY& fm) { fm.BnExec->click(); });
    }
};

} // namespace

// The menu item runs the client master update: the defaults written, the start month "12" converted, the
// count told; the booking command then lets the client in.
TEST_F(MandUpdateTest, TheMenuItemUpdatesEveryClientAndTellsHowMany) {
    AddMasterRow(Master(), "003", {{"FIRMA", "Gamma"}, {"BILAN_MON", "4"}});
    SqlUpdateFile(Master(), "BILAN_MON = '12', CURR = ''", "(fnr = '001')");
    SqlUpdateFile(Master(), "CURR = 'ATS'", "(fnr = '002')");
    TFmMainAZU fm;
    fm.FormActivate();
    ASSERT_EQ(fm.FNr(), "001");
    EXPECT_EQ(fm.BilMon(), 12);
    fm.Action("AcBuch")->trigger();
    ASSERT_EQ(boxes_.asked().size(), 1u);
    EXPECT_TRUE(boxes_.texts()[0].contains("'Mandanten aktualisieren'"));

    const auto start = PressStart();
    fm.Action("M_MandUpdate")->trigger();
    EXPECT_TRUE(start.shown());
    ASSERT_EQ(boxes_.asked().size(), 2u) << boxes_.texts().join('|').toStdString();
    EXPECT_EQ(boxes_.texts()[1], QString::fromUtf8("Es wurden 3 Datensätze bearbeitet"));
    EXPECT_EQ(boxes_.asked()[1].type, ui::MsgType::Information);
    // The current client's row is read anew, and the year chooser has its start month.
    EXPECT_EQ(fm.BilMon(), 1);
    EXPECT_EQ(DmAZU().Mand.BILAN_MON, "1");
    EXPECT_EQ(DmAZU().Mand.CURR, "EUR");
    EXPECT_EQ(fm.FrYEAR0()->CbYears()->count(), 3);
    TMandRec beta;
    LoadMandRec(DataDir(), "002", true, beta);
    EXPECT_EQ(beta.CURR, "ATS");
    // The data module's component is closed between commands, as before.
    EXPECT_FALSE(DmAZU().MasterTableOpen());
    // The client's information file holds its row as it is now.
    EXPECT_TRUE(testsupport::ReadFile(MandInfoFileName(DataDir(), "001")).contains("BILAN_MON=1\r\n"));
}

// A client master table of an older layout: the data module asks, and Yes runs the update.
TEST_F(MandUpdateTest, TheDataModulesQuestionRunsTheUpdate) {
    // The table as an older version left it: without FM9.
    const QString copy = DataDir() + "OLD.DBF";
    QFile::rename(Master(), copy);
    std::vector<db::FieldDef> fields = CurrentFields(TTableKind::Mandant);
    fields.pop_back();
    db::DbfFile::Create(Master(), fields);
    {
        auto from = db::DbfFile::Open(copy);
        auto to = db::DbfFile::Open(Master());
        QByteArray rec;
        for (uint32_t r = 1; r <= from->RecordCount(); ++r) {
            from->ReadRecord(r, rec);
            std::vector<QVariant> values;
            for (size_t f = 0; f < fields.size(); ++f)
                values.push_back(from->Value(rec.constData(), int(f)));
            to->Append(values);
        }
    }
    QFile::remove(copy);
    ASSERT_NE(TDmAZU::GetFileSignature(Master()), kSignatureMandant);

    boxes_.Push(ui::BtnYes);
    const auto start = PressStart();
    TFmMainAZU fm;
    fm.FormActivate();
    EXPECT_TRUE(start.shown());
    ASSERT_GE(boxes_.asked().size(), 2u) << boxes_.texts().join('|').toStdString();
    EXPECT_EQ(boxes_.asked()[0].caption, "Stammdaten aktualisieren");
    EXPECT_EQ(boxes_.texts()[1], QString::fromUtf8("Es wurden 2 Datensätze bearbeitet"));
    EXPECT_EQ(TDmAZU::GetFileSignature(Master()), kSignatureMandant);
    EXPECT_TRUE(QFileInfo::exists(db::OldCopyPath(Master())));
    EXPECT_EQ(fm.FNr(), "001");
    EXPECT_EQ(DmAZU().Mand.FIRMA, "Alpha GmbH");
    EXPECT_EQ(fm.FrYEAR0()->CbYears()->count(), 3);
}
