/*
 * Checks that the texts Qt supplies itself appear in German: standard buttons, month and day
 * names, and the folder dialog. The fixture installs the translation for each test and skips the
 * test if its file is missing. The system information dialog is tested without the fixture, since
 * its captions are its own.
 */
#include "core/dialogs/FmSysInfo.h"
#include "core/dialogs/FolderChooser.h"
#include "core/dialogs/GermanQtTexts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The German translation of Qt's own texts, installed for one test.
class GermanQtTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString file = QtTranslationsFolder() + "/" + kGermanQtTexts + ".qm";
        // A skip in SetUp also keeps the test body from running, so a machine without the
        // translation reports no failure.
        if (!QFileInfo::exists(file))
            GTEST_SKIP() << file.toStdString() << " is missing (Debian package qt6-translations-l10n)";
        translator_ = InstallGermanQtTexts();
        ASSERT_NE(translator_, nullptr) << file.toStdString() << " does not load";
    }

    // Must live as long as the test: a QTranslator that is destroyed is removed from the
    // application, and the texts fall back to English.
    std::unique_ptr<QTranslator> translator_;
};

TEST_F(GermanQtTextsTest, StandardButtonsSpeakGerman) {
    // The & in "&Ja" and "&Nein" belongs to the text: it marks the shortcut letter.
    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {
        {QDialogButtonBox::Cancel, "Abbrechen"}, {QDialogButtonBox::Open, "Öffnen"},
        {QDialogButtonBox::Save, "Speichern"},   {QDialogButtonBox::Close, "Schließen"},
        {QDialogButtonBox::Yes, "&Ja"},          {QDialogButtonBox::No, "&Nein"},
    };
    for (const auto& c : cases) {
        QDialogButtonBox box(c.button);
        EXPECT_EQ(box.button(c.button)->text(), QString::fromUtf8(c.text));
    }
}

// The file dialog's dates and the calendar take their month and day names from the default locale.
TEST_F(GermanQtTextsTest, MonthAndDayNamesAreGerman) {
    EXPECT_EQ(QLocale().monthName(3), QString::fromUtf8("März"));
    // Qt counts days from Monday as 1, so 2 is Tuesday.
    EXPECT_EQ(QLocale().dayName(2), "Dienstag");
    EXPECT_EQ(QLocale().monthName(1), QString::fromUtf8("Jänner")); // as written in Austria
    EXPECT_EQ(QLocale().decimalPoint(), ",");
}

TEST_F(GermanQtTextsTest, TheFolderDialogSpeaksGermanAndShowsItsCaptionOnOneLine) {
    QString title, lookIn, cancel;
    // The dialog runs modally; it is read and cancelled once the event loop shows it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        lookIn = dialog->labelText(QFileDialog::LookIn);
        cancel = dialog->labelText(QFileDialog::Reject);
        testsupport::SavePicture(*dialog, "FolderDialog");
        // Ends the modal dialog and lets SelectFolder return false.
        dialog->reject();
    });
    QString folder = QDir::tempPath();
    // The cancelled call leaves folder unchanged, so it can still serve for the expected title.
    // The line break in the caption becomes one blank there.
    EXPECT_FALSE(SelectFolder("Wählen Sie das Exportverzeichnis\r\n" + folder, folder));
    EXPECT_EQ(title, "Wählen Sie das Exportverzeichnis " + folder);
    EXPECT_EQ(lookIn, "Suchen in:");
    EXPECT_EQ(cancel, "Abbrechen");
}

// Its own captions, German with or without Qt's translation.
TEST(SystemInformation, SpeaksGerman) {
    TFmSysInfo dialog;
    testsupport::SavePicture(dialog, "FmSysInfo");
    EXPECT_EQ(dialog.windowTitle(), "Systeminformation");
    auto* grid = dialog.findChild<QTableWidget*>("GrInfo");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Angabe");
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Wert");
    QStringList captions;
    // Collected from top to bottom, so the comparison covers the order of the rows as well as
    // their number and wording.
    for (int r = 0; r < grid->rowCount(); ++r)
        captions << grid->item(r, 0)->text();
    EXPECT_EQ(captions, QStringList({"Betriebssystem", "Kernel", "Prozessor", "Rechnername", "Benutzer",
                                     "Arbeitsspeicher gesamt", "Arbeitsspeicher frei", "Programmversion",
                                     "Qt-Version", "Programmordner", "Datenordner", "Parameterordner",
                                     "Listenordner", "Formularordner", "Temporärer Ordner"}));
    QStringList buttons;
    // Finds buttons at any depth of the dialog, so an added one would fail the test too.
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        buttons << button->text();
    EXPECT_EQ(buttons, QStringList({"Schließen"}));
}

} // namespace
