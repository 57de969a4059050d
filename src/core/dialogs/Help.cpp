/*
 * Finds the help section that belongs to a window and opens the help page there in the browser.
 * F1, caught by a filter on the whole application, leads from the widget to its window, from the
 * window's property or object name to a section id, and from that to the fragment of a file URL.
 * The form names in the two tables are compared with the windows' object names, so renaming a form
 * means changing its entry too.
 */
#include "core/dialogs/Help.h"

#include "core/model/PathRec.h"
#include "core/model/YContext.h"
#include "platform/system/Format.h"
#include "platform/system/Launcher.h"
#include "platform/ui/MessageService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

QString Section(int context) {
    return QStringLiteral("h") + QString::number(context);
}

// F1 in a window that has no command of its own for it.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application also sees keys sent to objects that are no widgets, such as
        // the native window. Those pass through until the key reaches a widget, which the cast
        // below relies on. F1 with Shift or another modifier passes as well.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1 ||
            static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier || !watched->isWidgetType())
            return false;
        // The first widget that gets the key (the focus widget) takes it, so it travels no further.
        ShowHelpSection(HelpSectionOf(static_cast<QWidget*>(watched)));
        return true;
    }
};

} // namespace

const std::vector<THelpTopic>& HelpTopics() {
    // HelpContextOf takes the first topic that lists a form, so a form belongs in one list only.
    // Topics with an empty list are never found through a window's name, only by their number.
    static const std::vector<THelpTopic> topics = {
        {kHelpOverview, QStringLiteral("Übersicht"), {}},
        {1010, QStringLiteral("Buchungserfassung"), {QStringLiteral("FmBuch")}},
        {1015, QStringLiteral("Filter setzen"), {QStringLiteral("FmFilter")}},
        {1020, QStringLiteral("Stammdatei und Programme suchen"), {}},
        {2010, QStringLiteral("Mandanten bearbeiten"), {}},
        {2015, QStringLiteral("Jahres-Info"), {}},
        {2020, QStringLiteral("Kontenstamm neu/bearbeiten"), {QStringLiteral("FmKonto")}},
        {2030, QStringLiteral("Gliederung neu/bearbeiten"), {QStringLiteral("FmGlied")}},
        {2040, QStringLiteral("Belegkreis neu/bearbeiten"), {QStringLiteral("FmBeleg")}},
        {3020, QStringLiteral("Jahresübertrag"), {}},
        {3030, QStringLiteral("Ältestes Jahr löschen"), {}},
        {3040, QStringLiteral("Buchungen löschen"), {}},
        {3050, QStringLiteral("Belegnummer neu"), {}},
        {5010, QStringLiteral("Hotline (Programminformation)"), {}},
        {5020, QStringLiteral("Hotline und Unterstützung"), {}},
        {8010, QStringLiteral("Auswertungen"), {QStringLiteral("FmAswAZU")}},
        {8030,
         QStringLiteral("Hauptfenster, Finanzamt-Daten und Export"),
         {QStringLiteral("FmMainAZU"), QStringLiteral("FmUVAAcr"), QStringLiteral("FmZMOnline")}},
    };
    return topics;
}

const QStringList& HelpFormsWithoutContext() {
    static const QStringList forms = {QStringLiteral("FmExtra"),    QStringLiteral("FmSysInfo"),
                                      QStringLiteral("FmPassw"),    QStringLiteral("FmZahlsch"),
                                      QStringLiteral("FmMovUCode"), QStringLiteral("FmSetSaldo")};
    return forms;
}

int HelpContextOf(const QWidget* widget) {
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return 0;
    bool ok = false;
    // A missing property or one that is no number leaves ok false; like a zero or negative value
    // it falls through to the table.
    if (const int own = window->property("HelpContext").toInt(&ok); ok && own > 0)
        return own;
    for (const THelpTopic& topic : HelpTopics())
        if (topic.forms.contains(window->objectName()))
            return topic.context;
    return 0;
}

QString HelpSectionOf(const QWidget* widget) {
    // FmKonto gives "h2020", FmExtra has no context and gives "FmExtra", and an unknown form or a
    // null widget gives "h10".
    if (const int context = HelpContextOf(widget); context > 0)
        return Section(context);
    if (widget && HelpFormsWithoutContext().contains(widget->window()->objectName()))
        return widget->window()->objectName();
    return Section(kHelpOverview);
}

QUrl HelpUrl(const QString& helpFile, const QString& section) {
    QUrl url = QUrl::fromLocalFile(helpFile);
    url.setFragment(section);
    return url;
}

void ShowHelpSection(const QString& section) {
    // YContext() is called only once it exists; before that, F1 ends in the same message as an
    // empty help path.
    const QString help = YContextExists() ? YContext().HelpSystem : QString();
    if (help.isEmpty()) {
        ui::ShowErrorBox(txt::Format(QStringLiteral("Hilfedatei '%s' nicht gefunden"), {PathRec.HelpFile}));
        return;
    }
    if (!sys::OpenInBrowser(HelpUrl(help, section)))
        ui::ShowErrorBox(
            QStringLiteral("Die Hilfe kann nicht geöffnet werden: kein Web-Browser gefunden.\r\n(") + help +
            u')');
}

void ShowHelpContext(int context) {
    // The number is not looked up in HelpTopics(), so the caller must pass one that has a section
    // in the page.
    ShowHelpSection(Section(context));
}

void InstallHelpKey(QObject* application) {
    static HelpKeyFilter* filter = nullptr;
    // A second call installs nothing; two filters would mean creating a needless object. The
    // application passed first owns the filter.
    if (!filter) {
        filter = new HelpKeyFilter(application);
        application->installEventFilter(filter);
    }
}
