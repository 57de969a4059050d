/*
 * Runs two VAT dialogs on files in a temporary folder. TFmUVAAcr computes a period's payable from
 * a bookings table and writes an XML file for the upload and an FDF file for a PDF reader;
 * TFmZMOnline writes the customers' sums as XML. The fixture lays out folders, bookings and a
 * dummy reader, and puts recorders in place of the functions that start programs and open URLs.
 * The tests take their input from Choice(), change widgets or call the handlers directly, and then
 * compare files, messages, recorded starts and, after reject(), the stored settings.
 */
#include "vat/B_UVAAcr.h"
#include "vat/B_ZMOnl.h"

#include "core/dialogs/FmSearchR.h"
#include "core/model/RegIni.h"
#include "platform/base/AppException.h"
#include "platform/system/Clock.h"
#include "platform/system/Drives.h"
#include "platform/system/Launcher.h"
#include "support/ProgramFixture.h"
#include "support/WhenShown.h"
#include "vat/UvaFdf.h"
#include "vat/UvaXml.h"
#include "vat/VatFilesSupport.h"
#include "vat/ZmXml.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::ScriptedMessages;

namespace {

// Holds what outlives a dialog: starts_, urls_ and flags_ collect what the dialogs hand out, so a
// second dialog in the same test can be checked against what the first one left. The lists grow
// during a test; a test that counts starts per round clears starts_ itself.
class VatDialogTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        // Long after January 2023, the period of Choice(), which therefore counts as over.
        // PeriodNotOverIsRefused moves the date back.
        sys::SetToday(QDate(2026, 12, 16));
        german_.emplace();
        QDir().mkpath(Client());
        QDir().mkpath(XmlFolder());
        QDir().mkpath(FormFolder());
        QDir().mkpath(tmp_.path() + "reader");
        // An empty file is enough: the reader only has to be found by its name, since the starter
        // set below records the request instead of running it.
        testsupport::WriteFile(tmp_.path() + "reader/AcroRd32.exe", "");
        testsupport::WriteFile(FormFolder() + UvaPdfFormName(2023, 1, false), "%PDF");
        std::vector<QVariantHash> bookings = vattest::January2023();
        // two customers with VAT identification numbers, one with two VAT codes
        for (auto [uid, kms, amount] :
             {std::tuple{"DE123456789", "9", 1234.99}, std::tuple{"DE123456789", "N", -10.5},
              std::tuple{"IT12345678901", "9", 500.0}}) {
            // The decimals of 1234.99 and -10.5 matter to the statement test, which expects them
            // cut off. These rows share the table with the January figures, so the payable of 330
            // in the first test holds with them included.
            QVariantHash row = vattest::Booking("U", kms, 0, amount, 0);
            row.insert(QStringLiteral("uid"), QString::fromLatin1(uid));
            bookings.push_back(row);
        }
        ASSERT_TRUE(vattest::WriteBookings(Client() + "A001Y23U.DBF", bookings));
        // The recorder answers true, which the dialog takes as "the reader has started". It
        // captures the fixture, so TearDown has to put the previous starter back before the
        // fixture is gone.
        previousStarter_ = sys::SetProgramStarter([this](const sys::LaunchRequest& r) {
            starts_.push_back(r);
            return true;
        });
        previousOpener_ = sys::SetUrlOpener([this](const QUrl& url) {
            urls_ << url.toString();
            return true;
        });
    }
    // Undoes SetUp and calls the base last, so that the base's own state still stands while the
    // replaced functions, the date and the number format are taken back.
    void TearDown() override {
        sys::SetProgramStarter(previousStarter_);
        sys::SetUrlOpener(previousOpener_);
        sys::SetToday(std::nullopt);
        german_.reset();
        ProgramFixture::TearDown();
    }

    // The folder names end with a slash because file names are appended to them directly.
    QString Client() const { return tmp_.path() + "data/001/"; }
    QString XmlFolder() const { return tmp_.path() + "online/"; }
    QString FormFolder() const { return tmp_.path() + "acro/"; }

    // Reads flags_ at the moment of the call, while saveFlags writes into it later. A new Choice()
    // therefore carries what an earlier dialog saved; one built before that dialog closed does
    // not.
    TUvaAcrChoice Choice() {
        TUvaAcrChoice c;
        c.mand.FNR = QStringLiteral("001");
        c.mand.FIRMA = QStringLiteral("Cafe Muster");
        // Together with STNR this makes the tax number the dialogs propose: "12" and "345/6782"
        // without the slash give "123456782", the text expected in edtKenn0.
        c.mand.FI_NR = QStringLiteral("12");
        c.mand.STNR = QStringLiteral("345/6782");
        c.mand.SOLL_IST = QStringLiteral("0");
        c.mand.CURR = QStringLiteral("EUR");
        c.mand.E_BEZEICH = QStringLiteral("Sparkasse");
        c.mand.E_BIC = QStringLiteral("SPKAAT2L");
        c.mand.E_IBAN = QStringLiteral("AT611904300234573201");
        c.mand.FM6 = flags_[0];
        c.mand.FM9 = flags_[1];
        c.mand.FM7 = flags_[2];
        c.year = 2023;
        c.bilMon = 1;
        c.pathMand = Client();
        c.buchTable = QStringLiteral("A001Y23U.DBF");
        c.clientYear = QStringLiteral(" 001 Cafe Muster  [2023]");
        c.datIniFile = Client() + "DAT001.INI";
        c.finanzOnlineDir = XmlFolder();
        c.formFolder = FormFolder();
        // The first folder does not exist, so finding the reader shows that the search goes on to
        // the next entry.
        c.readerFolders = {tmp_.path() + "nowhere/", tmp_.path() + "reader/"};
        c.onlineStartPage = QStringLiteral("https://example.org/start");
        // The order is FM6, FM9, FM7, not that of the numbers. The indices used above for c.mand
        // and the arrays compared in SettingsAndClientFlagsRoundTrip follow the same order and
        // have to change with it.
        c.saveFlags = [this](bool fm6, bool fm9, bool fm7) { flags_ = {fm6, fm9, fm7}; };
        return c;
    }

    // Optional, so that the German format begins after the base's SetUp and ends before its
    // TearDown instead of living as long as the fixture.
    std::optional<testsupport::GermanFormat> german_;
    std::vector<sys::LaunchRequest> starts_;
    QStringList urls_;
    std::array<bool, 3> flags_{false, false, false};
    sys::ProgramStarter previousStarter_;
    sys::UrlOpener previousOpener_;
};

// The period's figures, the signed code 067 and the payable the files declare; both files are written, the
// upload file valid against the schema, and the reader and the browser start with argument lists.
TEST_F(VatDialogTest, ComputesPeriodShowsPayableAndWritesBothFiles) {
    ScriptedMessages messages;
    // The old file lies at the very path the new one gets. It must be gone once the dialog is
    // shown, and the same path is read again after BnFileClick.
    const QString stale = XmlFolder() + UvaXmlFileName("001", "Cafe Muster", 2023, 1);
    testsupport::WriteFile(stale, "old");
    TFmUVAAcr dlg(Choice(), 1);
    dlg.show();
    EXPECT_FALSE(QFile::exists(stale)) << "the online page deletes the period's old file";
    EXPECT_FALSE(dlg.tsOnline->BnParser->isEnabled());
    EXPECT_EQ(dlg.tsOnline->edtKenn0->text(), QStringLiteral("123456782"));
    EXPECT_EQ(dlg.EdPathAcro->text(), tmp_.path() + "reader/AcroRd32.exe");
    EXPECT_EQ(dlg.edKZ067->text(), QStringLiteral("-100,00"));
    EXPECT_EQ(dlg.PnZahllast->text(), QStringLiteral("Zahllast   330,00 EUR"));
    EXPECT_EQ(dlg.Payable(), vattest::M("330"));
    testsupport::SavePicture(dlg, QStringLiteral("FmUVAAcr-online"));

    dlg.edKZ090->setText(QStringLiteral("1.010,50"));
    // The handler is called directly because setText does not emit textEdited, as typing would.
    // The payable then grows by the entered amount: 330,00 + 1.010,50 = 1.340,50.
    dlg.EdKZChange();
    EXPECT_EQ(dlg.PnZahllast->text(), QStringLiteral("Zahllast   1.340,50 EUR"));

    dlg.tsOnline->ckbInternet->setChecked(true);
    ASSERT_TRUE(dlg.BnFileClick()) << messages.texts().join(" | ").toStdString();
    EXPECT_EQ(vattest::SchemaErrors(QStringLiteral("u30-2022.xsd"), stale), "");
    const QByteArray xml = ReadFile(stale);
    // The upload file wants a decimal point and no grouping: the field's "1.010,50" becomes
    // 1010.50. The FDF file further down keeps the comma but drops the grouping as well, so
    // 1.340,50 becomes 1340,50.
    EXPECT_TRUE(xml.contains("<KZ090 type=\"kz\">1010.50</KZ090>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<KZ067 type=\"kz\">-100.00</KZ067>")) << xml.toStdString();
    const QStringList preview = dlg.mmUSt->toPlainText().split(u'\n');
    EXPECT_TRUE(preview.last().startsWith(QStringLiteral("Zahllast "))) << preview.last().toStdString();
    EXPECT_TRUE(preview.last().endsWith(QStringLiteral(" 1.340,50"))) << preview.last().toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), stale);
    EXPECT_TRUE(dlg.tsOnline->BnParser->isEnabled());
    // Comparing the whole list also shows that the page was opened just once.
    EXPECT_EQ(urls_, QStringList{QStringLiteral("https://example.org/start")});

    dlg.PgCtrl->setCurrentWidget(dlg.tsForm); // recomputes, keeping the entered amounts
    EXPECT_EQ(dlg.PnZahllast->text(), QStringLiteral("Zahllast   1.340,50 EUR"));
    EXPECT_TRUE(dlg.BnExec->isEnabled());
    ASSERT_TRUE(dlg.BnExecClick()) << messages.texts().join(" | ").toStdString();
    const QByteArray fdf = ReadFile(FormFolder() + UvaFdfName());
    EXPECT_TRUE(fdf.contains("<< /V (1340,50) /T (Zahl095)>>")) << fdf.toStdString();
    // An assertion that ends the test, since starts_[0] is read next. Program and argument are
    // checked apart: the path of the form is passed as one list entry, not as part of a command
    // line.
    ASSERT_EQ(starts_.size(), 1u);
    EXPECT_EQ(starts_[0].program, tmp_.path() + "reader/AcroRd32.exe");
    EXPECT_EQ(starts_[0].arguments.size(), 1);
    testsupport::SavePicture(dlg, QStringLiteral("FmUVAAcr-form"));
    dlg.reject();
}

// Whatever is typed into an entry field, only an amount within the schema's limits reaches a file;
// anything else is refused with a message naming the field, and no file is written.
TEST_F(VatDialogTest, BadInputIsRefusedWithAMessageAndNoFile) {
    // Each text breaks the format in its own way: letters, three decimals, a letter after the
    // number, twelve digits before the comma, a doubled sign, an exponent, a sign at the end,
    // misplaced grouping dots, nothing at all. A single leading minus is valid, as the -100,00
    // used below shows.
    const char* const bad[] = {"abc", "1,234",    "12,5x", "100000000000,00", "--5", "1e5",
                               "5-",  "1.2.3,00", ""};
    ScriptedMessages messages;
    TFmUVAAcr dlg(Choice(), 1);
    dlg.show();
    for (QLineEdit* edit : {dlg.edKZ090, dlg.edKZ067}) {
        for (const char* text : bad) {
            SCOPED_TRACE(edit->objectName().toStdString() + " " + text);
            // Both fields go back to valid amounts in each round, so a refusal can only come from
            // the one text set next and not from the round before.
            dlg.edKZ090->setText(QStringLiteral("0,00"));
            dlg.edKZ067->setText(QStringLiteral("-100,00"));
            edit->setText(QString::fromLatin1(text));
            const qsizetype before = messages.texts().size();
            EXPECT_FALSE(dlg.BnFileClick());
            EXPECT_FALSE(dlg.BnExecClick());
            // One message from each of the two buttons. The count is compared with the one before
            // the clicks because the messages pile up over the rounds.
            ASSERT_EQ(messages.texts().size(), before + 2);
            EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("Ungültiger Betrag")));
            // The object names end in the three digits of the code, so the message for edKZ090 has
            // to contain "090".
            EXPECT_TRUE(messages.texts().last().contains(edit->objectName().right(3)));
            EXPECT_EQ(vattest::FilesIn(XmlFolder()), QStringList{});
            EXPECT_FALSE(QFile::exists(FormFolder() + UvaFdfName()));
        }
    }
    // an advisor code of nine characters that is no tax number
    dlg.edKZ090->setText(QStringLiteral("0,00"));
    dlg.edKZ067->setText(QStringLiteral("-100,00"));
    // Nine characters are enough to enable the box, so this code is refused only when the file is
    // to be written. With eight characters, as further down, the box is already disabled.
    dlg.tsOnline->edtKenn1->setText(QStringLiteral("12345678X"));
    ASSERT_TRUE(dlg.tsOnline->ckbKenn->isEnabled());
    dlg.tsOnline->ckbKenn->setChecked(true);
    EXPECT_FALSE(dlg.BnFileClick());
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Keine oder ungültige Kennung vorhanden"));
    EXPECT_EQ(vattest::FilesIn(XmlFolder()), QStringList{});
    dlg.tsOnline->edtKenn1->setText(QStringLiteral("12345678"));
    EXPECT_FALSE(dlg.tsOnline->ckbKenn->isEnabled());
    dlg.reject();
}

// The first dialog sets the values, the second has to show them and then changes some, and the
// stored values are checked after each of the two has closed.
TEST_F(VatDialogTest, SettingsAndClientFlagsRoundTrip) {
    ScriptedMessages messages;
    {
        TFmUVAAcr dlg(Choice(), 0);
        dlg.show();
        EXPECT_FALSE(dlg.ckbCloseWin->isChecked());
        dlg.ckbCloseWin->setChecked(true);
        dlg.ckbNotKZ021->setChecked(true);
        // The code is entered before the box is ticked, since the box is enabled only while the
        // code has its nine characters.
        dlg.tsOnline->edtKenn1->setText(QStringLiteral("123456782"));
        dlg.tsOnline->ckbKenn->setChecked(true);
        dlg.ckbU31->setChecked(true);
        dlg.tsOnline->ckbFM6->setChecked(true);
        ASSERT_TRUE(dlg.ckbFM9->isEnabled());
        dlg.ckbFM9->setChecked(true);
        dlg.reject();
    }
    // The third flag is still false here; it becomes true through ckbInternet in the second
    // dialog.
    EXPECT_EQ(flags_, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(ReadRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"), QString()).toString(),
              tmp_.path() + "reader/AcroRd32.exe");
    {
        TFmUVAAcr dlg(Choice(), 1);
        dlg.show();
        EXPECT_TRUE(dlg.ckbCloseWin->isChecked());
        EXPECT_TRUE(dlg.ckbNotKZ021->isChecked());
        EXPECT_EQ(dlg.tsOnline->edtKenn1->text(), QStringLiteral("123456782"));
        EXPECT_TRUE(dlg.tsOnline->ckbKenn->isChecked());
        EXPECT_TRUE(dlg.ckbU31->isChecked());
        EXPECT_TRUE(dlg.tsOnline->ckbFM6->isChecked());
        EXPECT_EQ(dlg.XmlPath(), XmlFolder() + UvaXmlFileName("001", "Cafe Muster", 2023, 1));
        dlg.tsOnline->ckbInternet->setChecked(true);
        // A code one digit short disables ckbKenn. On closing, an empty code and an unticked box
        // are stored instead of the incomplete entry, as the last checks show.
        dlg.tsOnline->edtKenn1->setText(QStringLiteral("12345678"));
        dlg.reject();
    }
    EXPECT_EQ(flags_, (std::array<bool, 3>{true, true, true}));
    // The defaults "x" and, below, true are the opposite of what is expected, so a missing entry
    // would fail the check instead of passing for a stored one.
    EXPECT_EQ(ReadParamIni(QStringLiteral("edtKenn1"), QStringLiteral("x"), QStringLiteral("ZARN.INI"), true)
                  .toString(),
              QString());
    EXPECT_FALSE(ReadIniValue(Client() + "DAT001.INI", QStringLiteral("ckbKenn"), true).toBool());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

// A period that is not over yet gives no upload file.
TEST_F(VatDialogTest, PeriodNotOverIsRefused) {
    // The last day of the period itself: even then January 2023 does not count as over. The date
    // is changed before the dialog is made.
    sys::SetToday(QDate(2023, 1, 31));
    ScriptedMessages messages;
    TFmUVAAcr dlg(Choice(), 1);
    dlg.show();
    EXPECT_FALSE(dlg.BnFileClick());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Ungültiger Zeitraum")});
    EXPECT_EQ(vattest::FilesIn(XmlFolder()), QStringList{});
    dlg.reject();
}

// "&Fenster sofort schließen ": ticked, the dialog closes once the reader shows the form.
TEST_F(VatDialogTest, ClosesAfterTheReaderStartedWhenTicked) {
    // Closing needs both the tick and a started reader. In the third case the reader does not
    // start: BnExecClick still answers true, but the dialog stays open.
    const struct {
        bool closeWin;
        bool readerStarts;
        bool staysOpen;
    } cases[] = {{false, true, true}, {true, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.closeWin) + " " + std::to_string(c.readerStarts));
        ScriptedMessages messages;
        // This starter refers to the round's own c, so it is taken out again before the round
        // ends. What is put back is the fixture's recorder, which TearDown then replaces.
        const auto starter = sys::SetProgramStarter([&](const sys::LaunchRequest& r) {
            starts_.push_back(r);
            return c.readerStarts;
        });
        starts_.clear();
        TFmUVAAcr dlg(Choice(), 0);
        dlg.show();
        dlg.ckbCloseWin->setChecked(c.closeWin);
        EXPECT_TRUE(dlg.BnExecClick()) << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(starts_.size(), 1u);
        EXPECT_EQ(dlg.isVisible(), c.staysOpen);
        sys::SetProgramStarter(starter);
        dlg.reject();
        // The default is the opposite of the expected value, so only an entry that was really
        // stored passes.
        EXPECT_EQ(
            ReadParamIni(QStringLiteral("FmUVAAcr_ckbCloseWin"), !c.closeWin, QStringLiteral("ZARN.INI"))
                .toBool(),
            c.closeWin);
    }
}

// The reader is searched from the button, the pop-up item and Ctrl+S alike; the viewer found becomes the
// reader of the form.
TEST_F(VatDialogTest, TheReaderSearchTakesAViewerOfThisPlatform) {
    // The drive lister below names "platte/" as the only drive, so the search has to come upon the
    // viewer in usr/bin beneath it. The execute permission makes the file look like an installed
    // program.
    const QString viewer = tmp_.path() + "platte/usr/bin/okular";
    testsupport::WriteFile(viewer, "#!/bin/sh\n");
    QFile::setPermissions(viewer, QFile::permissions(viewer) | QFileDevice::ExeOwner);
    const auto lister = sys::SetDriveLister([this] { return QStringList{tmp_.path() + "platte/"}; });
    TUvaAcrChoice choice = Choice();
    choice.readerFolders = {tmp_.path() + "nowhere/"}; // no reader yet
    const std::function<void(TFmUVAAcr&)> ways[] = {
        [](TFmUVAAcr& dlg) { dlg.BnSele->click(); },
        [](TFmUVAAcr& dlg) { dlg.M_AcroSearch->trigger(); },
        [](TFmUVAAcr& dlg) {
            // A shortcut is triggered only in the active window, so the dialog is activated before
            // the key is sent.
            testsupport::ActivateWindow(dlg);
            QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier);
        },
    };
    int way = 0;
    for (const auto& search : ways) {
        // The trace shows the value before the increment, so the first round is traced as 0 while
        // way is already 1; this is why the picture is taken at way == 1.
        SCOPED_TRACE(way++);
        ScriptedMessages messages;
        starts_.clear();
        DeleteRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro")); // the last way's find
        TFmUVAAcr dlg(choice, 0);
        dlg.show();
        EXPECT_TRUE(dlg.MmMsg->isVisibleTo(&dlg)) << "the reader is missing";
        EXPECT_FALSE(dlg.BnSele->isHidden());
        EXPECT_EQ(dlg.M_AcroSearch->text(), QStringLiteral("Druckprogramm (Acrobat) suchen..."));
        EXPECT_EQ(dlg.M_AcroSearch->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        EXPECT_TRUE(dlg.actions().contains(dlg.M_AcroSearch));
        EXPECT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
        if (way == 1)
            testsupport::SavePicture(dlg, QStringLiteral("FmUVAAcr-no-reader"));
        bool searched = false;
        // Has to exist before search(dlg) is called: the search dialog is opened and answered
        // within that call, and searched is checked as soon as it returns.
        testsupport::WhenShown<TFmSearchR> answer([&](TFmSearchR& found) {
            searched = true;
            found.AcStart->trigger();
            found.AcTake->trigger();
        });
        search(dlg);
        EXPECT_TRUE(searched);
        EXPECT_EQ(dlg.EdPathAcro->text(), viewer);
        EXPECT_EQ(dlg.ReaderProgram(), viewer);
        EXPECT_FALSE(dlg.MmMsg->isVisibleTo(&dlg)) << dlg.MmMsg->toPlainText().toStdString();
        EXPECT_TRUE(dlg.BnSele->isHidden());
        EXPECT_TRUE(dlg.BnExecClick()) << messages.texts().join(" | ").toStdString();
        ASSERT_EQ(starts_.size(), 1u);
        EXPECT_EQ(starts_[0].program, viewer);
        dlg.reject();
        // Closing leaves the viewer in Path_Acro, where the next round would find it without any
        // search; hence the deletion at the start of each round.
        EXPECT_EQ(
            ReadRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"), QString()).toString(),
            viewer);
    }
    sys::SetDriveLister(lister);
}

// Without a reader the dialog says what the main window's form commands say: the setting and the viewers
// the search looks for, not an empty folder.
TEST_F(VatDialogTest, AMissingReaderIsNamedByItsSetting) {
    // The end of both messages. They are compared as whole lines, so a change to the names or
    // order of the viewers in the dialog's text has to be repeated here.
    const QString searched = QStringLiteral(
        ". \"Hilfsprogramme / Druckprogramm (Acrobat) suchen...\" sucht nach evince, okular, atril, xreader, "
        "qpdfview, zathura, mupdf, xpdf, xdg-open, acroread und stellt das gewählte ein.");
    const QString gone = tmp_.path() + "weg/okular";
    const struct {
        const char* name;
        QString setting; // "Path_Acro"
        QString said;    // the line of the message
    } cases[] = {
        {"nothing set", QString(),
         QStringLiteral(" Kein Programm für die PDF-Formulare eingestellt (Einstellung \"Path_Acro\" leer)") +
             searched},
        {"a program that is gone", gone,
         QStringLiteral(" Das Programm '%1' (Einstellung \"Path_Acro\") nicht gefunden").arg(gone) +
             searched},
    };
    TUvaAcrChoice choice = Choice();
    // With no reader in the folders either, the dialog cannot fall back on one, and the message
    // depends on the setting alone.
    choice.readerFolders = {tmp_.path() + "nowhere/"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "Nothing set" is made by removing the entry, so nothing from an earlier round remains;
        // the second case names a file that was not created.
        if (c.setting.isEmpty())
            DeleteRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"));
        else
            WriteRegValue(RegDefaultRoot, GetRegKey(), QStringLiteral("Path_Acro"), c.setting);
        ScriptedMessages messages;
        TFmUVAAcr dlg(choice, 0);
        dlg.show();
        const QStringList lines = dlg.MmMsg->toPlainText().split(u'\n');
        EXPECT_TRUE(lines.contains(c.said)) << lines.join(" | ").toStdString();
        EXPECT_FALSE(dlg.MmMsg->toPlainText().contains(QStringLiteral("im Verzeichnis (")));
        EXPECT_FALSE(dlg.BnSele->isHidden());
        dlg.reject();
    }
}

// The constructor itself throws when the tax office number is empty, so no dialog comes into being
// and there is nothing to show or close. ErrorOf gives the text of the exception.
TEST_F(VatDialogTest, InvalidTaxOfficeEndsTheOpening) {
    TUvaAcrChoice c = Choice();
    c.mand.FI_NR = QString();
    EXPECT_EQ(testsupport::ErrorOf([&] { TFmUVAAcr dlg(c, 0); }),
              QStringLiteral("Keine oder ungültige Finanzamt-Nummer"));
}

// The statement lists each customer's period sum per VAT code, truncated to whole units; an invalid
// advisor code writes nothing; kind and flag settings come back at the next opening.
TEST_F(VatDialogTest, StatementWritesTheCustomersSumsAndKeepsItsSettings) {
    ScriptedMessages messages;
    const QString path = XmlFolder() + ZmXmlFileName("001", "Cafe Muster", 2023, 1);
    {
        TFmZMOnline dlg(Choice());
        dlg.show();
        EXPECT_EQ(dlg.tsOnline->edtKenn0->text(), QStringLiteral("123456782"));
        EXPECT_EQ(dlg.XmlPath(), path);
        // Any choice would do, as long as the second dialog is checked for the same id at the end.
        dlg.rgZM->button(4)->setChecked(true);

        dlg.tsOnline->edtKenn1->setText(QStringLiteral("12345678X"));
        dlg.tsOnline->ckbKenn->setChecked(true);
        EXPECT_FALSE(dlg.BnFileClick());
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Keine oder ungültige Kennung vorhanden"));
        EXPECT_EQ(vattest::FilesIn(XmlFolder()), QStringList{});
        EXPECT_FALSE(dlg.tsOnline->BnParser->isEnabled());

        dlg.tsOnline->edtKenn1->setText(QStringLiteral("123456782"));
        dlg.tsOnline->ckbFM6->setChecked(true);
        ASSERT_TRUE(dlg.BnFileClick()) << messages.texts().join(" | ").toStdString();
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Datei\r\n%1\r\nerstellt").arg(path));
        const QByteArray xml = ReadFile(path);
        // One entry for each VAT code of the customer, 9 and N, not one total. The sums are cut
        // towards zero: 1234.99 gives 1234 and -10.5 gives -10, where rounding down would give
        // -11.
        EXPECT_EQ(xml.count("<UID_MS>DE123456789</UID_MS>"), 2) << xml.toStdString();
        EXPECT_TRUE(xml.contains("<SUM_BGL type=\"kz\">1234</SUM_BGL>")) << xml.toStdString();
        EXPECT_TRUE(xml.contains("<SUM_BGL type=\"kz\">-10</SUM_BGL>")) << xml.toStdString();
        EXPECT_TRUE(xml.contains("<IDENTIFIKATIONSBEGRIFF>123456782</IDENTIFIKATIONSBEGRIFF>"));
        EXPECT_TRUE(dlg.tsOnline->BnParser->isEnabled());
        EXPECT_EQ(QApplication::clipboard()->text(), path);
        testsupport::SavePicture(dlg, QStringLiteral("FmZMOnline"));

        QTest::mouseDClick(dlg.tsOnline->EdPathXML, Qt::LeftButton); // the file is there: the service starts
        EXPECT_EQ(urls_, QStringList{QStringLiteral("https://example.org/start")});

        // Called directly, as a new choice of the period would do. Without the file, the double
        // click now brings a message instead of the start page, so urls_ stays at one entry.
        dlg.FrMONTH1CbZeitChange(); // choosing the period again deletes its file
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(dlg.tsOnline->BnParser->isEnabled());
        QTest::mouseDClick(dlg.tsOnline->EdPathXML, Qt::LeftButton);
        EXPECT_EQ(messages.texts().last(), QStringLiteral("Datei '%1' nicht vorhanden").arg(path));
        EXPECT_EQ(urls_.size(), 1);
        dlg.reject();
    }
    // Index 0 is FM6, ticked above. The dialog below needs a new Choice() to receive it; the kind
    // of statement and the tick of ckbKenn are not part of Choice() and have to come from the
    // stored settings.
    EXPECT_TRUE(flags_[0]);
    TFmZMOnline again(Choice());
    EXPECT_EQ(again.rgZM->checkedId(), 4);
    EXPECT_TRUE(again.tsOnline->ckbKenn->isChecked());
    EXPECT_TRUE(again.tsOnline->ckbFM6->isChecked());
    again.reject();
}

} // namespace
