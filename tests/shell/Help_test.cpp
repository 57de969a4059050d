#include "bookkeeping/masterdata/GliedRules.h"
#include "core/dialogs/AboutSplash.h"
#include "core/dialogs/FmExtra.h"
#include "core/dialogs/Help.h"
#include "core/model/YContext.h"
#include "platform/db/Table.h"
#include "platform/system/Launcher.h"
#include "reports/JournalFixture.h"
#include "shell/FmMainAZU.h"
#include "shell/MainWindowFixture.h"
#include "support/WhenShown.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

const QString kShippedHelp = QStringLiteral(AZU_SOURCE_DIR "/install/HELP/AZUw.html");

// The ids of the sections of a help file.
QSet<QString> SectionIds(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    QSet<QString> ids;
    static const QRegularExpression section(QStringLiteral("<section id=\"([^\"]+)\""));
    for (const QRegularExpressionMatch& m : section.globalMatch(html))
        ids.insert(m.captured(1));
    return ids;
}

// The words of a section of a help file: tags removed, entities of the file resolved, runs of white space
// made one blank.
QString SectionText(const QString& path, const QString& id) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype start = html.indexOf(QStringLiteral("<section id=\"%1\"").arg(id));
    if (start < 0)
        return {};
    QString text = html.mid(start, html.indexOf(QStringLiteral("</section>"), start) - start);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    text.replace(tag, QStringLiteral(" ")).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

// The main window on the fixture's data folder with the shipped help in the program folder and the starts
// of other programs recorded; the browser is a program every machine has.
class HelpTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        QDir().mkpath(Home("HELP"));
        ASSERT_TRUE(QFile::copy(kShippedHelp, Home("HELP/AZUw.html")));
        StartAs("AZUw");
        SysRec.NewVersion = false;
        ASSERT_EQ(PathRec.HelpFile, Home("HELP/AZUw.html"));
        CreateYContext();
        ASSERT_TRUE(boxes_.asked().empty()) << "the start finds the help";
        AppendBookings(ClientDir("001"), "001", 2024, FixtureYear2024());
        // What the booking form and the client editor need to open: a booking type, the tax offices.
        db::Table beleg(ClientDir("001") + BuildClientYearFileName("001", 2024, 'R'));
        beleg.Open();
        beleg.Append();
        beleg.SetFieldValue("BBA", "01");
        beleg.SetFieldValue("ABE_LANG", "Kassa");
        beleg.Post();
        testsupport::WriteFile(PathRec.ListDir + "Finanz0.TXT", "Finanzamt Nord#01\r\n");
        previous_ = sys::SetProgramStarter([this](const sys::LaunchRequest& r) {
            started_.push_back(r);
            return true;
        });
        InstallHelpKey(qApp);
    }
    void TearDown() override {
        sys::SetProgramStarter(previous_);
        MainWindowFixture::TearDown();
    }
    // The section the last browser start was asked to show; empty without one.
    QString ShownSection() const {
        if (started_.empty() || started_.back().arguments.isEmpty())
            return {};
        const QUrl url(started_.back().arguments.back());
        EXPECT_EQ(url.toLocalFile(), PathRec.HelpFile);
        return url.fragment();
    }

    ScopedEnv browser_{"BROWSER", QString("true")};
    std::vector<sys::LaunchRequest> started_;

private:
    sys::ProgramStarter previous_;
};

TEST(HelpFile, EveryHelpContextAndFormHasItsSection) {
    const QSet<QString> ids = SectionIds(kShippedHelp);
    ASSERT_FALSE(ids.isEmpty()) << kShippedHelp.toStdString();
    for (const THelpTopic& topic : HelpTopics())
        EXPECT_TRUE(ids.contains(QString("h%1").arg(topic.context))) << topic.context;
    for (const QString& form : HelpFormsWithoutContext())
        EXPECT_TRUE(ids.contains(form)) << form.toStdString();
    // The build ships the same file beside the program, where a start from the build finds it.
    QFile shipped(kShippedHelp);
    QFile built(QFileInfo(AZU_EXE_PATH).absolutePath() + "/HELP/AZUw.html");
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(built.open(QIODevice::ReadOnly)) << built.fileName().toStdString();
    EXPECT_EQ(shipped.readAll(), built.readAll());
}

TEST_F(HelpTest, EachFormTheMainWindowOpensHasItsSectionInTheHelp) {
    // The contexts that the forms carry, as the program opens them.
    const std::map<QString, QString> expected = {
        {"AcBuch", "h1010"},        {"AcKonto", "h2020"},    {"M_Glied", "h2030"},
        {"M_Beleg", "h2040"},       {"AcMandEdit", "h2010"}, {"AcMandInfo", "h2015"},
        {"AcHotline", "h5010"},     {"M_Journal", "h8010"},  {"M_Einstellungen", "FmExtra"},
        {"M_SysInfo", "FmSysInfo"},
    };
    const QSet<QString> ids = SectionIds(PathRec.HelpFile);
    TFmMainAZU fm;
    fm.FormActivate();
    EXPECT_EQ(HelpSectionOf(&fm), "h8030");
    for (const auto& [action, section] : expected) {
        SCOPED_TRACE(action.toStdString());
        QString found;
        const qsizetype before = boxes_.texts().size();
        testsupport::WhenShown<QDialog> look([&](QDialog& form) {
            found = HelpSectionOf(&form);
            form.reject();
        });
        fm.Action(action.toUtf8().constData())->trigger();
        EXPECT_TRUE(look.shown()) << boxes_.texts().mid(before).join(" | ").toStdString();
        EXPECT_EQ(found, section);
        EXPECT_TRUE(ids.contains(found));
    }
}

TEST_F(HelpTest, F1AndTheHelpMenuOpenTheBrowserAtTheSection) {
    TFmMainAZU fm;
    fm.FormActivate();
    fm.Action("AcHelp")->trigger();
    EXPECT_EQ(ShownSection(), "h10") << "the help command opens the overview";
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].program, QStandardPaths::findExecutable("true"));
    EXPECT_EQ(started_[0].arguments.size(), 1) << "the address is one argument of its own";

    // F1 in a form with a context, and in one that has its section by name.
    for (const auto& [action, section] :
         {std::pair{"AcHotline", "h5010"}, std::pair{"M_Einstellungen", "FmExtra"}}) {
        SCOPED_TRACE(action);
        testsupport::WhenShown<QDialog> press([](QDialog& form) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_F1);
            form.reject();
        });
        fm.Action(action)->trigger();
        EXPECT_TRUE(press.shown());
        EXPECT_EQ(ShownSection(), section);
    }
    EXPECT_EQ(started_.size(), 3u);
    EXPECT_TRUE(boxes_.asked().empty());
}

// The help says what the program does: the booking form's journal and entry where the form has them, the
// account groups that every year's tables bring along and the numbers left for the user's own.
TEST_F(HelpTest, TheHelpDescribesTheBookingFormAndTheGivenGroupsAsTheProgramHasThem) {
    const QString groupsHelp = SectionText(kShippedHelp, "h2030");
    db::Table groups(ClientDir("001") + BuildClientYearFileName("001", 2024, 'P'));
    groups.Open();
    int given = 0;
    for (groups.First(); !groups.Eof(); groups.Next()) {
        const int gnr = groups.AsString("GNR").trimmed().toInt();
        if (gnr >= kGliedMin)
            continue;
        ++given;
        const QString named = QString::fromUtf8("%1 („%2“)").arg(gnr).arg(groups.AsString("GBE").trimmed());
        EXPECT_TRUE(groupsHelp.contains(named)) << named.toStdString() << " in: " << groupsHelp.toStdString();
    }
    EXPECT_EQ(given, 3);
    EXPECT_TRUE(groupsHelp.contains(QStringLiteral("%1 bis %2").arg(kGliedMin).arg(kGliedMax)))
        << groupsHelp.toStdString();

    TFmMainAZU fm;
    fm.FormActivate();
    bool journalAbove = false;
    testsupport::WhenShown<QDialog> look([&](QDialog& form) {
        const QWidget* journal = form.findChild<QWidget*>("PcJournal");
        const QWidget* entry = form.findChild<QWidget*>("GbBeleg");
        if (journal && entry)
            journalAbove = journal->mapTo(&form, QPoint()).y() < entry->mapTo(&form, QPoint()).y();
        form.reject();
    });
    fm.Action("AcBuch")->trigger();
    ASSERT_TRUE(look.shown()) << boxes_.texts().join(" | ").toStdString();
    EXPECT_TRUE(journalAbove) << "the form as it is built";
    const QString bookingHelp = SectionText(kShippedHelp, "h1010");
    const QString journal = journalAbove ? "Oben zeigt das Journal" : "Unten zeigt das Journal";
    const QString entry = journalAbove ? "Unten wird gebucht" : "Oben wird gebucht";
    EXPECT_TRUE(bookingHelp.contains(journal)) << bookingHelp.toStdString();
    EXPECT_TRUE(bookingHelp.contains(entry)) << bookingHelp.toStdString();
}

// A desktop without a graphical browser: only the desktop's opener, which would start and show nothing. F1
// says that no browser is found.
TEST_F(HelpTest, WithoutABrowserF1SaysSo) {
    const testsupport::TempFolder bin;
    testsupport::WriteFile(bin.file("xdg-open"), "#!/bin/sh\n");
    QFile::setPermissions(bin.file("xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ScopedEnv path("PATH", bin.path());
    ScopedEnv browser("BROWSER", std::nullopt);
    std::vector<QUrl> opened;
    const sys::UrlOpener previous = sys::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    TFmMainAZU fm;
    fm.FormActivate();
    QTest::keyClick(&fm, Qt::Key_F1);
    sys::SetUrlOpener(previous);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes_.texts(),
              QStringList{
                  QString::fromUtf8("Die Hilfe kann nicht geöffnet werden: kein Web-Browser gefunden.\r\n(") +
                  PathRec.HelpFile + ")"});
}

TEST_F(HelpTest, WithoutTheHelpFileTheHelpSaysSo) {
    QFile::remove(Home("HELP/AZUw.html"));
    StartAs("AZUw");
    CreateYContext();
    const QString missing = QString("Hilfedatei '%1' nicht gefunden").arg(Home("HELP/AZUw.html"));
    EXPECT_EQ(boxes_.texts(), QStringList{missing});
    ShowHelpContext(2015);
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(boxes_.texts(), (QStringList{missing, missing}));
}

} // namespace
