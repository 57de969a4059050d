#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// A test that started the program (AZU_READY_SIGNAL set) works it as a user would, through commands on the
// program's standard input, one a line, each answered by one line on standard output:
//   "modal"          "modal <name>": the object name of the modal dialog on top, "modal -" without one
//   "state <name>"   "state <name> enabled|disabled visible|hidden", "missing <name>" when there is none
//   "click <name>"   "clicked <name>", then clicks the button or triggers the action of that name (of the
//                    modal dialog on top, else of any window); "missing <name>" when there is none
//   "focus"          "focus <name>": the widget with the keyboard focus (the nearest one with a
//                    name), "focus -" without one
//   "popup"          "popup <name>": the open popup (a pick list; a drop-down's list answers with the
//                    drop-down's name), "popup -" without one
//   "text <name>"    "text <name> <text>": what the widget shows (an edit's or a drop-down's text,
//                    "checked" or "unchecked" of a check box or radio button, a label's text)
// The answer comes before the click, so a click that opens a dialog does not hold it back.
class ScriptedInput : public QObject {
public:
    ScriptedInput();

private:
    void ReadLines();
    void Run(const QByteArray& line);

    QSocketNotifier* notifier_ = nullptr;
    QByteArray pending_; // read, not yet a whole line
};
