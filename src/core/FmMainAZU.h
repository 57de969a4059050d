#pragma once

#include <QMainWindow>
#include <QPoint>
#include <functional>

// The main window. For now its caption, the version guard and the place where the general reorganisation
// command hooks in.
class TFmMainAZU : public QMainWindow {
    Q_OBJECT
public:
    explicit TFmMainAZU(QWidget* parent = nullptr);

    // True when the calling command may go on. After a program update (SysRec.NewVersion) asks whether to run
    // the general reorganisation now: Yes runs it and answers true, No answers false.
    bool NewVersionGuard();
    // Where the guard's question stands: 20 pixels right of the window's left edge, 30 below its tool bar.
    QPoint GuardQuestionPos() const;

    // The general reorganisation command ("Generalreorganisation...").
    void SetGeneralReorganisation(std::function<void()> run) { generalReorganisation_ = std::move(run); }

private:
    std::function<void()> generalReorganisation_;
};
