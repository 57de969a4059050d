#include "xkeys/XProgramFixture.h"

#include <QDir>

namespace {

using testsupport::XTyping;

// Read-only path fields, changed only through their folder button.
class PathFieldKeysTest : public XProgramFixture {
protected:
    QString FocusIn(const QString& name) { return Await("focus", "focus " + name); }
    QString TextOf(const QString& name) { return Ask("text " + name).section(u' ', 2); }

    // Tabs through the dialog on top until the focus is in `field`.
    void TabTo(const QString& field) {
        for (int tab = 0; tab < 40 && Ask("focus") != "focus " + field; ++tab)
            ASSERT_TRUE(x_.Keys("Tab"));
        ASSERT_EQ(FocusIn(field), "focus " + field);
    }

    // From the read-only `field` of the dialog `form`, each way a keyboard user has opens the chooser
    // `chooser` (titled `chooserTitle`, a pattern), which takes the keyboard: Tab onto the folder button
    // (the tab stop right after the field) and Enter or Space, F4 and Alt+Down in the field. Escape closes
    // the chooser, the field keeps its text.
    void EachKeyOpensTheChooser(const QString& form, const QString& field, const QString& chooser,
                                const QString& chooserTitle) {
        struct Way {
            const char* keys;  // from the field
            const char* focus; // where the keys leave the focus before the chooser opens
        };
        const Way ways[] = {
            {"Tab Return", "Btn"}, {"Tab space", "Btn"}, {"F4", nullptr}, {"alt+Down", nullptr}};
        const QString text = TextOf(field);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.keys);
            TabTo(field);
            const QStringList keys = QString::fromLatin1(way.keys).split(u' ');
            if (way.focus) {
                ASSERT_TRUE(x_.Keys(keys.first()));
                ASSERT_EQ(FocusIn(way.focus), QStringLiteral("focus ") + way.focus)
                    << "the folder button follows the field";
            }
            ASSERT_TRUE(x_.Keys(keys.last()));
            ASSERT_EQ(Await("modal", "modal " + chooser), "modal " + chooser);
            ASSERT_TRUE(x_.WaitActive(chooserTitle)) << "active: " << x_.ActiveTitle().toStdString();
            ASSERT_TRUE(x_.Keys("Escape"));
            ASSERT_EQ(Await("modal", "modal " + form), "modal " + form);
            EXPECT_EQ(TextOf(field), text);
        }
    }
};

} // namespace

// "Mandanten einfügen": the source file's field opens the file dialog by keys.
TEST_F(PathFieldKeysTest, TheClientInsertsSourceFileIsChosenByKeys) {
    StartProgram();
    OpenWindow("M_MandAppend", "^Mandanten einfügen");
    ASSERT_EQ(Ask("modal"), "modal FmAppend");
    EachKeyOpensTheChooser("FmAppend", "EdBtnPath", "ODialog", "^Stammdatei suchen");
}

// The evaluation dialog's "Exportieren nach": with the PDF export chosen, its folder is chosen by keys, and
// a folder typed into the chooser becomes the folder of the export file.
TEST_F(PathFieldKeysTest, TheEvaluationDialogsExportFolderIsChosenByKeys) {
    // a year with a booking, which the evaluations can print
    PostOneBooking();
    StartProgram();
    OpenWindow("M_Journal", "^Auswertungen");
    ASSERT_EQ(Ask("modal"), "modal FmAswAZU");
    ASSERT_EQ(Ask("click ckbPDF"), "clicked ckbPDF");
    ASSERT_EQ(Await("state EdPathFile", "state EdPathFile enabled visible"),
              "state EdPathFile enabled visible")
        << Ask("state ckbPDF").toStdString() << "; " << Ask("text ckbPDF").toStdString();
    EachKeyOpensTheChooser("FmAswAZU", "EdPathFile", "FolderDialog", "^Wählen Sie das Exportverzeichnis");

    const QString folder = Root() + "pdf";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QFileInfo(TextOf("EdPathFile")).fileName();
    ASSERT_FALSE(name.isEmpty()) << TextOf("EdPathFile").toStdString();
    TabTo("EdPathFile");
    ASSERT_TRUE(x_.Keys("F4"));
    ASSERT_EQ(Await("modal", "modal FolderDialog"), "modal FolderDialog");
    ASSERT_TRUE(x_.WaitActive("^Wählen Sie das Exportverzeichnis"));
    ASSERT_TRUE(x_.Keys("ctrl+a"));
    ASSERT_TRUE(x_.Type(folder + "/")); // a folder without entries: no completion list comes up
    ASSERT_TRUE(x_.Keys("Return"));
    ASSERT_EQ(Await("modal", "modal FmAswAZU"), "modal FmAswAZU");
    EXPECT_EQ(TextOf("EdPathFile"), folder + "/" + name);
}
