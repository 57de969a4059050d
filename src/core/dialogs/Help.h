#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

class QObject;
class QWidget;

// The program's help is one HTML page in the help folder (PathRec.HelpFile). Each help context has its
// section with the id "h" and the number ("h2015"); a form without a context has its section under its own
// name ("FmExtra"). The help opens in the desktop's browser at the section.

// One help context: its number, the heading of its section and the forms that have it without saying so
// themselves (a form may also carry its context in the property "HelpContext").
struct THelpTopic {
    int context;
    QString title;
    QStringList forms;
};

// The contexts of the program: its overview (10), the forms' and the commands' contexts.
const std::vector<THelpTopic>& HelpTopics();
// The forms that have no context of their own and a section under their name.
const QStringList& HelpFormsWithoutContext();

inline constexpr int kHelpOverview = 10;

// The context of the window of `widget`: its property "HelpContext", else the context of its name in the
// topics; 0 when it has none.
int HelpContextOf(const QWidget* widget);
// The section id of the window of `widget`: "h" and its context, else its name when the help has a section
// for it, else the overview's.
QString HelpSectionOf(const QWidget* widget);

// The address of a section ("h2015") of the help file `helpFile`.
QUrl HelpUrl(const QString& helpFile, const QString& section);
// Opens the help at a section; says so when the program has no help file or no browser starts.
void ShowHelpSection(const QString& section);
void ShowHelpContext(int context);

// Makes F1 open the help at the section of the active window, in every window of the program. The main
// window's own F1 command takes precedence there.
void InstallHelpKey(QObject* application);
