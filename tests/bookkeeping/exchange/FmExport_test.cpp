/*
 * Runs the forms that export and import bookings, and the dialog that fetches depreciation sums,
 * both on their own and opened from the booking form. Bookings go into the fixture's year through
 * the poster; the export form writes them to a table in a temporary folder and marks them, and the
 * import form reads such a table back into the year. The tests compare labels, row colours, the
 * written table and the stored marks. Forms opened by a command are handled by a WhenShown object,
 * which must exist before the command is triggered.
 */
#include "../booking/FmBuchFixture.h"

#include "bookkeeping/exchange/FGetAfA.h"
#include "bookkeeping/exchange/FmExport.h"
#include "core/controls/BtnEdit.h"
#include "core/controls/ClrState.h"
#include "core/controls/SpinDblEdit.h"
#include "core/model/RegIni.h"
#include "platform/db/DbfFile.h"
#include "support/ProgramFixture.h"
#include "support/TinyDbfReader.h"
#include "support/WhenShown.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using testsupport::ScriptedMessages;
using testsupport::WhenShown;

namespace {

class FmExportTest : public FmBuchTest {
protected:
    // The folder and booking type are stored before a form is built, because the forms take their
    // starting values from these settings.
    void SetUp() override {
        FmBuchTest::SetUp();
        program_ = std::make_unique<InstalledProgram>();
        WriteParamIni("Exp_Path", exportFolder_.path(), "ZARN.INI");
        WriteParamIni("Exp_BBA", "01", "ZARN.INI");
    }

    // Serves both forms. The export form proposes exportFileName in the stored folder, and the
    // import form refuses a chosen file with another name.
    TExportFormSetup ExportSetup() {
        TExportFormSetup e;
        e.files = files_;
        e.clientFolder = QFileInfo(files_.buch).absolutePath() + "/";
        e.clientLabel = "[001] Testfirma";
        e.exportFileName = "A001Y24E.DBF";
        return e;
    }

    // Three bookings of type 01 posted through the booking form's poster.
    void PostThree() {
        // Each amount gets its own entry and poster, giving three separate rows on account 4000
        // with no split among them.
        for (const char* gross : {"10.00", "20.00", "30.00"}) {
            auto e = Start("4000", QDate(2024, 2, 1), "Ware");
            e.SetGross(M(gross), true);
            TBuchPoster(files_, e.MaxRate()).PostNew(e.RowToPost());
        }
    }

    std::unique_ptr<InstalledProgram> program_;
    testsupport::TempFolder exportFolder_;
};

// Aqua marks an exported row. Only the first cell is looked at, and it must exist, since the grid
// returns null for a cell without an item.
bool RowIsAqua(QTableWidget* grid, int row) {
    return grid->item(row, 0)->background().color() == QColor(0, 255, 255);
}

TEST_F(FmExportTest, ExportMarksTheRowsAndSpaceUnmarksOneForTheNextExport) {
    // The answers are used up in order: OK for the first export's report, Yes to overwriting the
    // file, OK for the second report. One more message in between would shift them.
    ScriptedMessages answers({ui::BtnOk, ui::BtnYes, ui::BtnOk});
    PostThree();
    TFmExport fm(ExportSetup());
    testsupport::ActivateWindow(fm);
    EXPECT_EQ(fm.windowTitle(), "Buchungen exportieren");
    EXPECT_EQ(fm.PnBeleg->text(), " 3 Buchungen");
    EXPECT_EQ(fm.lbExportIs->text(), "Keine Buchung exportiert");
    EXPECT_EQ(fm.lbExportNon->text(), "3 Buchungen nicht exportiert");
    EXPECT_EQ(fm.BtnEdit1->text(), exportFolder_.path() + "A001Y24E.DBF");
    ASSERT_TRUE(fm.BnExport->isEnabled());

    fm.BnExport->click();
    EXPECT_EQ(answers.texts().last(), "3 Buchungen wurden exportiert");
    EXPECT_EQ(fm.lbExportIs->text(), "3 Buchungen exportiert");
    EXPECT_EQ(fm.lbExportNon->text(), "Alle Buchungen exportiert");
    // With all three rows marked nothing is left to export, so the button goes off until a row is
    // unmarked.
    EXPECT_FALSE(fm.BnExport->isEnabled());
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(RowIsAqua(fm.grdExp, r)) << r;
    testsupport::SavePicture(fm, "FmExport");

    // Space acts on the selected row. Unmarking the middle one shows that its neighbours do not
    // decide the result: the count of open rows goes from 0 to 1.
    fm.grdExp->selectRow(1);
    QTest::keyClick(fm.grdExp, Qt::Key_Space);
    EXPECT_FALSE(RowIsAqua(fm.grdExp, 1));
    EXPECT_EQ(fm.lbExportNon->text(), "1 Buchungen nicht exportiert");
    EXPECT_TRUE(fm.BnExport->isEnabled());

    fm.BnExport->click(); // the file exists: asked, Yes
    EXPECT_TRUE(answers.texts().contains("Vorhandene Datei überschreiben?"));
    EXPECT_EQ(answers.texts().last(), "1 Buchungen wurden exportiert");
    // One record, not four: the second export replaces the file with the newly unmarked row
    // instead of appending to the first three.
    EXPECT_EQ(tinydbf::Read(exportFolder_.file("A001Y24E.DBF"))["records"].toArray().size(), 1);
}

TEST_F(FmExportTest, AMissingExportFolderIsRefusedAndNothingIsMarked) {
    ScriptedMessages answers;
    PostThree();
    TFmExport fm(ExportSetup());
    fm.BtnEdit1->setText("/no/such/folder/A001Y24E.DBF");
    fm.BnExport->click();
    // Comparing the whole list also proves that no success report followed the refusal.
    EXPECT_EQ(answers.texts(), QStringList{"Pfad '/no/such/folder' nicht vorhanden"});
    EXPECT_EQ(CountExportRows(files_.buch, "01").exported, 0);
}

TEST_F(FmExportTest, ImportShowsTheFileAndTakesItIntoTheYear) {
    ScriptedMessages answers;
    PostThree();
    ExportBookings(files_.buch, "01", exportFolder_.file("A001Y24E.DBF"));
    // Takes the marks off the year's rows again, while the file keeps its three records for the
    // import.
    ClearAllExportMarks(files_.buch);
    TFmImport fm(ExportSetup());
    testsupport::ActivateWindow(fm);
    EXPECT_EQ(fm.PnBeleg->text(), "3 Buchungen Belegkreis : [01]");
    EXPECT_FALSE(fm.LbDate->text().isEmpty());
    EXPECT_EQ(fm.grdImp->rowCount(), 3);
    testsupport::SavePicture(fm, "FmImport");

    // a chosen file of another name is refused and the choice offered again
    QStringList offered;
    // Takes the place of the file dialog. The first answer names the file of another year and is
    // refused; the empty second answer means cancelled and ends the choice, leaving the file
    // already loaded for the import below.
    fm.chooseFile = [&](const QString&, const QString& expected) {
        offered << expected;
        return offered.size() == 1 ? QString("/tmp/A001Y23E.DBF") : QString();
    };
    fm.ChooseFile();
    EXPECT_EQ(offered.size(), 2);
    EXPECT_TRUE(answers.texts().contains("Dateiname ungültig"));

    fm.BnImport->click();
    EXPECT_TRUE(fm.Imported());
    EXPECT_EQ(fm.Bba(), "01");
    EXPECT_EQ(answers.texts().last(), "Alle Buchungen wurden importiert");
    // The three bookings already in the year stay and the three from the file are added, so the
    // account's stored row count must also reach 6.
    EXPECT_EQ(StoredRows().size(), 6u);
    EXPECT_EQ(Sums("4000").srec, 6);
}

TEST_F(FmExportTest, TheBookingFormsCommandsOpenTheForms) {
    ScriptedMessages answers;
    PostThree();
    auto fm = Open();
    // Both flags stay false if a command opens nothing, so a form that fails to appear is noticed
    // after the blocks.
    bool exportShown = false, importShown = false;
    {
        WhenShown<TFmExport> close([&](TFmExport& f) {
            // The row count is taken while the form is open; reject then closes it without
            // exporting.
            exportShown = f.grdExp->rowCount() == 3;
            f.reject();
        });
        fm->findChild<QAction*>("AcExport")->trigger();
    }
    {
        WhenShown<TFmImport> close([&](TFmImport& f) {
            importShown = true;
            f.reject();
        });
        fm->findChild<QAction*>("AcImport")->trigger();
    }
    EXPECT_TRUE(exportShown);
    EXPECT_TRUE(importShown);
    EXPECT_TRUE(fm->findChild<QAction*>("AcExport")->isEnabled());
    EXPECT_TRUE(fm->findChild<QAction*>("AcImport")->isEnabled());
}

// A field as a line edit is on X11, where it takes Ctrl+E (the end of the line) before the window's
// shortcuts; the offscreen platform's keys leave it to them. Set below the form's own filter, as the field's
// own handling comes after the form's.
class X11LineEditKeys : public QObject {
public:
    // Qt asks the filter installed last first. Taking the form's filter off and putting it back
    // after this one lets the form see each event before this object does, as it would with a
    // field's own handling.
    void Under(TFmBuch& fm, QWidget* field) {
        field->removeEventFilter(&fm);
        field->installEventFilter(this);
        field->installEventFilter(&fm);
    }

protected:
    // Accepting a ShortcutOverride tells Qt that the field wants the key itself, so the window's
    // shortcut does not fire. Every other event passes on unchanged.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::ShortcutOverride ||
            static_cast<QKeyEvent*>(e)->keyCombination() != QKeyCombination(Qt::ControlModifier, Qt::Key_E))
            return false;
        e->accept();
        return true;
    }
};

// Ctrl+E and Ctrl+I open the export and import from the account field and the text lines, also where the
// field claims Ctrl+E for itself.
TEST_F(FmExportTest, CtrlEAndCtrlIOpenTheirFormsFromTheEntryFields) {
    ScriptedMessages answers;
    PostThree();
    auto fm = Open();
    X11LineEditKeys x11;
    for (const char* name : {"EdKNR", "EdBTE", "EdBTE_2"}) {
        SCOPED_TRACE(name);
        QWidget* field = Child<QWidget>(*fm, name);
        x11.Under(*fm, field);
        // Both keys are tried in each of the three fields, six openings in all, so a key that
        // works in one field only is caught by name.
        for (const bool exportKey : {true, false}) {
            testsupport::ActivateWindow(*fm); // back from the form before
            field->setFocus();
            // Lets the focus change take effect before the key is sent; otherwise the key could be
            // tested from the wrong field.
            QApplication::processEvents();
            ASSERT_TRUE(field->hasFocus());
            bool shown = false;
            if (exportKey) {
                WhenShown<TFmExport> close([&](TFmExport& f) {
                    shown = true;
                    f.reject();
                });
                QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
            } else {
                WhenShown<TFmImport> close([&](TFmImport& f) {
                    shown = true;
                    f.reject();
                });
                QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier);
            }
            EXPECT_TRUE(shown) << (exportKey ? "Ctrl+E" : "Ctrl+I");
        }
    }
    // The import form, too, has to open without a message, although this test has written no
    // export file.
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
}

// The sibling depreciation program's data folder beside ours (".../AZU/..." taken as ".../OBV/...") with
// its client master table and the asset register of 2024.
class FGetAfATest : public FmBuchTest {
protected:
    // The folder name AZU in the path matters, because the sibling's folder is derived from it.
    // The register starts empty and each test adds the assets it needs.
    void SetUp() override {
        FmBuchTest::SetUp();
        dataFolder_ = root_.path() + "AZU/DATEN/";
        const QString obv = root_.path() + "OBV/DATEN/";
        ASSERT_TRUE(QDir().mkpath(dataFolder_));
        ASSERT_TRUE(QDir().mkpath(obv + "001"));
        db::DbfFile::Create(obv + "EAFSTAXY.DBF",
                            {db::FieldDef::Char("FNR", 3), db::FieldDef::Char("FIRMA", 30)});
        // The company name stored here is what the dialog shows after the client number in its
        // heading.
        db::DbfFile::Open(obv + "EAFSTAXY.DBF")->Append({QString("001"), QString("Tischlerei Huber")});
        register_ = obv + "001/F001Y24U.DBF";
        db::DbfFile::Create(register_,
                            {db::FieldDef::Char("INVENT_NR", 5), db::FieldDef::Numeric("AFA_BETRAG", 12, 2),
                             db::FieldDef::Numeric("REST_ABSCH", 12, 2)});
    }
    // Every asset gets the same inventory number, since the tests look only at the sums of the two
    // amounts.
    void AddAsset(double afa, double rest) {
        db::DbfFile::Open(register_)->Append({QString("1"), afa, rest});
    }

    testsupport::TempFolder root_;
    QString dataFolder_, register_;
};

TEST_F(FGetAfATest, TheSiblingFolderIsFoundBesideOurs) {
    const TAfaFiles f = SiblingAfaFiles(dataFolder_, "001", 2024);
    EXPECT_EQ(f.dataFolder, root_.path() + "OBV/DATEN/");
    EXPECT_EQ(f.clientFolder, root_.path() + "OBV/DATEN/001/");
    EXPECT_EQ(f.assetFile, "F001Y24U.DBF");
    EXPECT_TRUE(f.Exist());
    // A folder ending in -ADS follows another rule: the suffix is dropped and the rest of the path
    // keeps its spelling. Only the path is worked out here, so the folder need not exist.
    EXPECT_EQ(SiblingAfaFiles("/srv/Zarn/azu-ADS/daten/", "002", 2005).dataFolder, "/srv/Zarn/azu/daten/");
    // The client table is there but only the register of 2024 was created, so a missing register
    // alone makes Exist false.
    EXPECT_FALSE(SiblingAfaFiles(dataFolder_, "001", 2023).Exist());
}

TEST_F(FGetAfATest, EachChoiceTakesItsSumAndTextAndAZeroSumCannotBeTakenOver) {
    // The two assets add up to 100.50 + 200.00 = 300.50 and -120.25 + 0.25 = -120.00, together
    // 180.50.
    AddAsset(100.50, -120.25);
    AddAsset(200.00, 0.25);
    TFGetAfA dialog(SiblingAfaFiles(dataFolder_, "001", 2024), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Abschreibungsbeträge übernehmen");
    EXPECT_EQ(dialog.PnTop->text(), "001 - Tischlerei Huber");
    const struct {
        QRadioButton* button;
        TSpinDblEdit* edit;
        const char* amount;
        const char* text;
        bool ok;
    } cases[] = {
        {dialog.RbAfa, dialog.EdAfa, "300.50", "Abschreibungen 2024", true},
        {dialog.RbRest, dialog.EdRest, "-120.00", "Restbuchwerte 2024", true},
        {dialog.RbTotal, dialog.EdTotal, "180.50", "AfA und Restbuchwerte 2024", true},
    };
    for (const auto& c : cases) {
        c.button->setChecked(true);
        EXPECT_EQ(dialog.Amount(), M(c.amount)) << c.text;
        EXPECT_EQ(dialog.BookingText(2024), c.text);
        // The negative remainder can be taken over as well; only a sum of zero switches the button
        // off.
        EXPECT_EQ(dialog.BnOk->isEnabled(), c.ok) << c.text;
        EXPECT_EQ(BackgroundColor(c.edit), clr::Cream()) << c.text;
    }
    // The total is the chosen one by now, so the red comes from the field's own sum and not from
    // its being selected.
    EXPECT_EQ(FontColor(dialog.EdRest), QColor(Qt::red)); // a negative sum
    testsupport::SavePicture(dialog, "FGetAfA");

    // an empty register: nothing to take over
    QFile::remove(register_);
    // The new register has no rows, and the dialog has to open on it with a zero sum. It also
    // lacks the inventory number, which the sums do not need.
    db::DbfFile::Create(
        register_, {db::FieldDef::Numeric("AFA_BETRAG", 12, 2), db::FieldDef::Numeric("REST_ABSCH", 12, 2)});
    TFGetAfA empty(SiblingAfaFiles(dataFolder_, "001", 2024), nullptr);
    EXPECT_TRUE(empty.Amount().IsZero());
    EXPECT_FALSE(empty.BnOk->isEnabled());
}

TEST_F(FGetAfATest, TheBookingFormPutsTheSumIntoTheGrossAndTheTextIntoTheFirstLine) {
    ScriptedMessages answers;
    AddAsset(100.50, 0);
    TBuchFormSetup setup = FormSetup();
    setup.fnr = "001";
    setup.dataFolder = dataFolder_;
    TFmBuch fm(setup);
    testsupport::ActivateWindow(fm);
    Type(fm, "EdKNR", "4000");
    auto* obv = fm.findChild<QAction*>("AcOBV");
    // The focus is first put on a text line so that the command's change from disabled to enabled
    // can be seen when the gross field takes over.
    Child<QWidget>(fm, "EdBTE")->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(obv->isEnabled()); // only while the gross field has the focus
    auto* gross = Child<TSpinDblEdit>(fm, "EdBBR");
    gross->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(obv->isEnabled());
    {
        // No choice is made in the dialog, so it must start on the depreciation sum. The total is
        // also 100.50 here, and only the booking text tells the two apart.
        WhenShown<TFGetAfA> take([](TFGetAfA& d) { d.BnOk->click(); });
        fm.findChild<QAction*>("AcOBV")->trigger();
        EXPECT_TRUE(take.shown());
    }
    EXPECT_EQ(fm.Entry().row.BBR, M("100.50"));
    EXPECT_EQ(Child<QLineEdit>(fm, "EdBTE")->text(), "Abschreibungen 2024");

    // This folder has no sibling data beside it, so the command has to answer with a message
    // instead of opening the dialog.
    setup.dataFolder = root_.path() + "elsewhere/";
    TFmBuch other(setup);
    testsupport::ActivateWindow(other);
    Child<TSpinDblEdit>(other, "EdBBR")->setFocus();
    QApplication::processEvents();
    other.findChild<QAction*>("AcOBV")->trigger();
    EXPECT_EQ(answers.texts().last(), "Dateien für AfA-Daten nicht vorhanden");
}

} // namespace
