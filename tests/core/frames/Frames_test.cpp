/*
 * Checks the button bar frames TFrBTN0, TFrBTN1, TFrBTN2 and TFrBTN5 and the edit field TBtnEdit
 * as live Qt widgets. Captions can be read at once, but positions are valid only after show and
 * resize, and focus only in an active window with its events processed. TFrBTN5 carries the most
 * state: its check box switches between printing and PDF export, the focused button decides the
 * device type, and the path in the edit field supplies the export folder. Its folder dialog is
 * replaced by a function, so no test waits for a user.
 */
#include "core/controls/BtnEdit.h"
#include "core/frames/FrameBTN0.h"
#include "core/frames/FrameBTN1.h"
#include "core/frames/FrameBTN2.h"
#include "core/frames/FrameBTN5.h"
#include "core/model/PathRec.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Returns null if no child has that object name or if it is not a QPushButton, so the result has
// to be checked before use.
QPushButton* Button(QWidget& frame, const char* name) {
    return frame.findChild<QPushButton*>(name);
}

} // namespace

TEST(ButtonFramesTest, CaptionsNamesAndSettings) {
    TFrBTN1 f1;
    struct Case {
        QWidget* frame;
        const char* name;
        QString caption;
    } cases[] = {
        {&f1, "BnNew", "&Neu"},     {&f1, "BnEdt", "&Bearbeiten"}, {&f1, "BnOk", "&Ok"},
        {&f1, "BnDel", "&Löschen"}, {&f1, "BnCnl", "&Abbruch"},    {&f1, "BnClose", "Schließen"},
    };
    for (const auto& c : cases) {
        QPushButton* b = Button(*c.frame, c.name);
        // ASSERT ends the test here, as the next line dereferences the button.
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->text(), c.caption) << c.name;
    }
    // focusPolicy is a set of bits, so masking with TabFocus also accepts policies that add click
    // focus.
    EXPECT_FALSE(f1.BnNew()->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(f1.BnOk()->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(f1.BnOk()->toolTip(), " Eingabe bestätigen \n auch mit [Enter]-Taste ");
    EXPECT_EQ(f1.BnClose()->statusTip(), "Fenster schließen (auch mit Esc-Taste)");

    TFrBTN2 f2;
    EXPECT_EQ(f2.BnOK()->text(), "Ok");
    EXPECT_EQ(f2.BnBrk()->text(), "A&bbruch");
    EXPECT_EQ(f2.BnCls()->text(), "S&chließen");
    // "tag" is read as a Qt property by name; a missing one would give 0.
    EXPECT_EQ(f2.BnOK()->property("tag").toInt(), 101);
    EXPECT_EQ(f2.BnCls()->property("tag").toInt(), 102);

    TFrBTN0 f0;
    EXPECT_EQ(f0.BnPrev()->text(), "&Vorschau");
    EXPECT_EQ(f0.BnPrnt()->text(), "&Druck");
    EXPECT_EQ(f0.BnInfo()->text(), "&Information");
    EXPECT_FALSE(f0.BnInfo()->isEnabled());
    EXPECT_EQ(f0.BnInfo()->toolTip(), "Gesamtübersicht Mandant");
}

TEST(ButtonFramesTest, LayoutFollowsTheWidth) {
    // a hidden widget hears of its new size when it is shown
    TFrBTN1 f1;
    f1.show();
    f1.resize(600, 41);
    EXPECT_EQ(f1.BnNew()->x(), 4);
    EXPECT_EQ(f1.BnEdt()->x(), 4 + f1.BnNew()->width() + 2);
    // right() is x + width - 1, so adding 3 leaves the same gap of 2 pixels as between the first
    // two buttons.
    EXPECT_EQ(f1.BnDel()->x(), f1.BnEdt()->geometry().right() + 3);
    // BnOk and BnCnl occupy the places of BnNew and BnEdt, so the two pairs are meant to be seen
    // in turn.
    EXPECT_EQ(f1.BnOk()->x(), f1.BnNew()->x());
    EXPECT_EQ(f1.BnCnl()->x(), f1.BnEdt()->x());
    // A margin of 4 pixels stays at the right edge: at width 600 the last pixel of the button is
    // 595.
    EXPECT_EQ(f1.BnClose()->geometry().right(), 600 - 4 - 1);

    TFrBTN2 f2;
    f2.show();
    f2.resize(500, 40);
    // Centred in integer arithmetic and then one pixel lower: a button 25 high would start at 15 /
    // 2 + 1 = 8.
    EXPECT_EQ(f2.BnOK()->y(), (40 - f2.BnOK()->height()) / 2 + 1);
    EXPECT_EQ(f2.BnCls()->y(), f2.BnOK()->y());
    EXPECT_EQ(f2.BnCls()->geometry().right(), 500 - 4 - 1);

    TFrBTN5 f5;
    f5.show();
    f5.resize(700, 72);
    EXPECT_EQ(f5.BnCls()->geometry().right(), 700 - 4 - 1);
    EXPECT_EQ(f5.EdPathFile()->geometry().right(), 700 - 6 - 1);
    // Kept for the next resize: going from 700 to 900 the path field takes up the full 200 pixels,
    // while the close button keeps its width and moves along.
    const int wide = f5.EdPathFile()->width();
    f5.resize(900, 72);
    EXPECT_EQ(f5.BnCls()->geometry().right(), 900 - 4 - 1);
    EXPECT_EQ(f5.EdPathFile()->width(), wide + 200);
    EXPECT_EQ(f5.LbEdit()->x(), 8);
}

TEST(ButtonFramesTest, CloseButtonGivesCancel) {
    QDialog dialog;
    auto* frame = new TFrBTN2(&dialog);
    // show() instead of exec(), which would block before the click could be made.
    dialog.show();
    frame->BnCls()->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Rejected is also the value of result() before the click, so the closed dialog is what shows
    // that the button had an effect.
    EXPECT_FALSE(dialog.isVisible());
}

class OutputFrameTest : public ProgramFixture {};

TEST_F(OutputFrameTest, PdfSwitchSwapsTheButtons) {
    QWidget window;
    auto* frame = new TFrBTN5(&window);
    EXPECT_EQ(frame->CkbPDF()->text(), "Druck in PDF-Datei");
    EXPECT_EQ(frame->LbEdit()->text(), "Exportieren nach ");
    EXPECT_EQ(frame->EdPathFile()->HintBtn(), "Verzeichnis auswählen");
    EXPECT_TRUE(frame->EdPathFile()->isReadOnly());
    EXPECT_FALSE(frame->EdPathFile()->isEnabled());
    // hasFocus is true only in an active window, and the device type checked below depends on the
    // focus.
    testsupport::ActivateWindow(window);
    EXPECT_TRUE(frame->BnExport()->isHidden());

    // click() acts like the user and runs the connected handlers. PDF mode swaps print for export,
    // disables the preview and opens the path field.
    frame->CkbPDF()->click();
    EXPECT_FALSE(frame->BnExport()->isHidden());
    EXPECT_TRUE(frame->BnPrnt()->isHidden());
    EXPECT_FALSE(frame->BnPrev()->isEnabled());
    EXPECT_TRUE(frame->EdPathFile()->isEnabled());
    EXPECT_TRUE(frame->EdPathFile()->font().bold());

    frame->CkbPDF()->setFocus();
    // Lets pending focus events arrive before the device type is read.
    QApplication::processEvents();
    EXPECT_EQ(frame->GetDeviceType(), ""); // the check box is no output
    frame->CkbPDF()->click();
    QApplication::processEvents();
    EXPECT_TRUE(frame->BnExport()->isHidden());
    EXPECT_FALSE(frame->BnPrnt()->isHidden());
    EXPECT_FALSE(frame->EdPathFile()->font().bold());
    ASSERT_TRUE(frame->BnPrev()->hasFocus()) << "unchecking moves the focus to the preview button";
    EXPECT_EQ(frame->GetDeviceType(), "Screen");
    // GetDeviceType looks at the focus alone: moving it from preview to print turns "Screen" into
    // "Printer" without a click.
    frame->BnPrnt()->setFocus();
    EXPECT_EQ(frame->GetDeviceType(), "Printer");
}

TEST_F(OutputFrameTest, ExportFolderAndFileName) {
    TFrBTN5 frame;
    const QString folder = tmp_.path() + "export/";
    QDir().mkpath(folder);
    frame.EdPathFile()->setText(folder + "Journal.txt");
    EXPECT_EQ(frame.GetExportDir(), folder);
    frame.ExportName = "UVA_2024.xml";
    // Joins the current export folder with ExportName and replaces its extension, so UVA_2024.xml
    // becomes UVA_2024.PDF.
    frame.SetPDFFileName();
    EXPECT_EQ(frame.EdPathFile()->text(), folder + "UVA_2024.PDF");

    frame.EdPathFile()->setText(tmp_.path() + "gone/x.PDF"); // a folder that does not exist
    // A folder that is not there is replaced by ProgDrive instead of raising an error. The next
    // line makes sure that this comparison was not between two empty texts.
    EXPECT_EQ(frame.GetExportDir(), PathRec.ProgDrive);
    EXPECT_FALSE(PathRec.ProgDrive.isEmpty());

    QString asked;
    frame.EdPathFile()->setText(folder + "Liste.PDF");
    // Stands in for the folder dialog. It returns a path without a final slash, which the frame
    // has to add before the file name.
    frame.ChooseFolder = [&](const QString& caption, const QString&) {
        asked = caption;
        return tmp_.path() + "other";
    };
    frame.EdPathFileBtnClick();
    EXPECT_EQ(asked, "Wählen Sie das Exportverzeichnis\r\n" + folder);
    // The file name is taken from the edit field, so Liste.PDF replaces the UVA_2024.xml set
    // earlier.
    EXPECT_EQ(frame.ExportName, "Liste.PDF");
    EXPECT_EQ(frame.EdPathFile()->text(), tmp_.path() + "other/Liste.PDF");
    // An empty answer counts as cancelled and leaves the path as it was.
    frame.ChooseFolder = [](const QString&, const QString&) { return QString(); }; // cancelled
    frame.EdPathFileBtnClick();
    EXPECT_EQ(frame.EdPathFile()->text(), tmp_.path() + "other/Liste.PDF");
}

TEST(BtnEditTest, ButtonPlacementAndClick) {
    TBtnEdit edit;
    edit.show();
    edit.resize(150, 24);
    EXPECT_GE(edit.minimumHeight(), 1);
    // The button is 2 pixels narrower than the field is high, but not below 18: height 24 gives
    // 22, and height 18 gives 18 instead of 16.
    EXPECT_EQ(edit.Button()->width(), 24 - 2);
    edit.resize(150, 18);
    // A minimum height can hold back the resize above, so the limit is lifted and the size
    // requested again.
    edit.setMinimumHeight(0);
    edit.resize(150, 18);
    EXPECT_EQ(edit.Button()->width(), 18);
    // The last pixel of the field is width - 1, so one pixel stays free at the right.
    EXPECT_EQ(edit.Button()->geometry().right(), edit.width() - 2);
    int clicks = 0;
    QObject::connect(&edit, &TBtnEdit::BtnClicked, [&] { ++clicks; });
    edit.Button()->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(BtnEditGlyph(TDBBtnEditStyle::stCustom).isNull());
    EXPECT_FALSE(BtnEditGlyph(TDBBtnEditStyle::stPath).isNull());
    EXPECT_EQ(edit.Style(), TDBBtnEditStyle::stDown);
}
