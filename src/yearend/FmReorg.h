#pragma once

#include "yearend/Reorg.h"

#include <QDialog>
#include <QString>
#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// What the reorganisation window gets of the main window's choice: the selector the run drives, the
// header text, the years of the list and the way back to the choice of show time.
struct TReorgChoice {
    TReorgSelector selector;
    std::function<QString()> headerText; // the client and year as the main window shows them
    int oldestYear = 0, newestYear = 0;
    bool showHints = true;
    std::function<void()> restore; // gives the choosers back their items of show time, silently
};

// The reorganisation window: the six steps with their markers, the choice of all years and of deleting
// reversed bookings, the progress of rows and clients. Esc asks whether to stop; the year in progress is
// finished first.
class TFmReorg : public QDialog {
    Q_OBJECT
public:
    TFmReorg(QWidget* parent, int kind, bool autoStart, TReorgChoice choice);
    ~TFmReorg() override;

    // Runs the reorganisation as "&Start" does; answers whether it was complete.
    bool Start();
    // The action "&Abbrechen": asks, and on Yes lets the run end after its year.
    void Abort();
    bool IsRunning() const { return running_; }
    bool IsComplete() const { return complete_; }

    QFrame* PnFNr = nullptr;
    QLabel* LbTxt = nullptr;
    QLabel* LbYear = nullptr;
    std::array<QLabel*, 6> LbStep{};     // "LbStep1" .. "LbStep6"
    std::array<QLabel*, 6> ShRed{};      // the running markers "ShRed1" ..
    std::array<QLabel*, 6> ShGreen{};    // the done markers "ShGreen1" ..
    std::array<QLabel*, 6> LbStepFile{}; // the table worked on "LbFile2" .. "LbFile5"
    QCheckBox* ckbAll = nullptr;
    QCheckBox* ckbKill = nullptr;
    QLabel* LbCountMand = nullptr;
    QProgressBar* PbRows = nullptr;
    QProgressBar* PbMand = nullptr;
    QLabel* LbEsc = nullptr;
    QPushButton* BnOk = nullptr;
    QPushButton* BnClose = nullptr;
    QAction* AcAbort = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetMarker(TReorgStep step, TReorgMarker marker, const QString& file);
    void RefreshHeader();

    int kind_;
    bool autoStart_;
    bool started_ = false;
    bool running_ = true; // cleared by a confirmed stop
    bool complete_ = false;
    TReorgChoice choice_;
    QLabel* pnText_ = nullptr;
};

// Shows the reorganisation of the kind (TReorgKind) modally; with `autoStart` it starts by itself.
// Answers whether a run was complete.
bool ShowReorg(QWidget* parent, int kind, bool autoStart, const TReorgChoice& choice);
