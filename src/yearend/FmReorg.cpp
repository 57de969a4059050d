/*
 * Puts a modal window around TReorg and lets it report its progress there. ShowReorg builds the
 * dialog, and the run begins either from the start button or, with autoStart, from the first show
 * event. Start hands TReorg a set of callbacks that move markers, bars and labels, and each of
 * them lets pending events through, so the window stays alive although the run blocks the same
 * thread. A stop travels the other way: Abort clears running_, which the run asks for through its
 * hooks. One dialog serves one run, because started_ is never reset.
 */
#include "yearend/FmReorg.h"

#include "platform/base/AppException.h"
#include "platform/ui/MessageService.h"
#include "platform/ui/WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int kLeastHeight = 393;
constexpr int kWidth = 430;
constexpr int kMarkerSize = 12;

// Entry i belongs to step i + 1. The texts hold umlauts as UTF-8 bytes, so they have to go through
// QString::fromUtf8; a Latin-1 conversion would garble them.
const char* const kStepTexts[6] = {"Temporäre Dateien löschen",  "Gliederungsdatei bearbeiten",
                                   "Belegartendatei bearbeiten", "Kontendatei bearbeiten",
                                   "Buchungsdatei bearbeiten",   "Stammdatei aktualisieren"};

// The marker starts hidden and is shown by SetMarker alone. The parent given here is provisional,
// since the constructor moves each marker into its place widget afterwards.
QLabel* Marker(QWidget* parent, const QString& name, const char* colour) {
    auto* m = new QLabel(parent);
    m->setObjectName(name);
    m->setFixedSize(kMarkerSize, kMarkerSize);
    m->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040; border-radius: 6px;")
                         .arg(QLatin1String(colour)));
    m->hide();
    return m;
}

void Bold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

// Lets the window repaint and hear Esc while the run works.
void Breathe() {
    // TReorg works on the window's own thread, so a key press or click waits until a hook comes
    // through here. This is how Esc reaches Abort in the middle of a run.
    QApplication::processEvents();
}

} // namespace

// The choice is moved into choice_, so the body must read choice_ and not the emptied parameter.
// The kind only sets up the check boxes and titles here; Start reads the boxes again when the run
// begins.
TFmReorg::TFmReorg(QWidget* parent, int kind, bool autoStart, TReorgChoice choice)
    : QDialog(parent), kind_(kind), autoStart_(autoStart), choice_(std::move(choice)) {
    setObjectName(QStringLiteral("FmReorg"));
    setWindowTitle(QStringLiteral("Reorganisation"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    PnFNr = new QFrame(this);
    PnFNr->setObjectName(QStringLiteral("PnFNr"));
    PnFNr->setFrameShape(QFrame::Panel);
    PnFNr->setFrameShadow(QFrame::Raised);
    pnText_ = new QLabel(PnFNr);
    pnText_->setObjectName(QStringLiteral("LbFNr"));
    Bold(pnText_);
    auto* pnLayout = new QHBoxLayout(PnFNr);
    pnLayout->setContentsMargins(6, 4, 6, 4);
    pnLayout->addWidget(pnText_);

    LbTxt = new QLabel(QStringLiteral("Die Reorganisation kann bei größeren Datenmengen einige Zeit dauern"),
                       this);
    LbTxt->setObjectName(QStringLiteral("LbTxt"));
    LbTxt->setWordWrap(true);
    LbYear = new QLabel(this);
    LbYear->setObjectName(QStringLiteral("LbYear"));
    Bold(LbYear);

    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(8);
    for (int i = 0; i < 6; ++i) {
        const QString n = QString::number(i + 1);
        ShRed[size_t(i)] = Marker(this, QStringLiteral("ShRed") + n, "#e00000");
        ShGreen[size_t(i)] = Marker(this, QStringLiteral("ShGreen") + n, "#00b000");
        LbStep[size_t(i)] = new QLabel(QString::fromUtf8(kStepTexts[i]), this);
        LbStep[size_t(i)]->setObjectName(QStringLiteral("LbStep") + n);
        LbStepFile[size_t(i)] = new QLabel(this);
        LbStepFile[size_t(i)]->setObjectName(QStringLiteral("LbFile") + n);
        // the two markers share one place
        auto* place = new QWidget(this);
        place->setFixedSize(kMarkerSize, kMarkerSize);
        // The place has no layout, so both markers sit at its corner (0, 0) and cover the same
        // spot. Its fixed size keeps the row from shifting while both are hidden.
        ShRed[size_t(i)]->setParent(place);
        ShGreen[size_t(i)]->setParent(place);
        steps->addWidget(place, i, 0);
        steps->addWidget(LbStep[size_t(i)], i, 1);
        steps->addWidget(LbStepFile[size_t(i)], i, 2);
    }
    steps->setColumnStretch(2, 1);
    // The sixth step is shown only when all clients are reorganised; for the other kinds the label
    // stays hidden, but its array entry exists, so SetMarker needs no special case.
    LbStep[5]->setVisible(kind_ == ReorgAllClients);

    ckbAll = new QCheckBox(
        QStringLiteral("Alle Jahre von %1 bis %2").arg(choice_.oldestYear).arg(choice_.newestYear), this);
    ckbAll->setObjectName(QStringLiteral("ckbAll"));
    // With a single year in the list, for example 2005 to 2005, all years and the one year are the
    // same, so there is nothing to choose.
    ckbAll->setEnabled(choice_.oldestYear != choice_.newestYear);
    ckbKill = new QCheckBox(QStringLiteral("&Stornobuchungen löschen"), this);
    ckbKill->setObjectName(QStringLiteral("ckbKill"));
    LbCountMand = new QLabel(this);
    LbCountMand->setObjectName(QStringLiteral("LbCountMand"));
    Bold(LbCountMand);
    if (choice_.showHints) {
        ckbAll->setToolTip(QStringLiteral("Eine Reorganisation für alle Jahre durchführen"));
        ckbKill->setToolTip(QStringLiteral(" Mit der Reorganisation auch die Stornobuchungen löschen "));
    }

    PbRows = new QProgressBar(this);
    PbRows->setObjectName(QStringLiteral("PbRows"));
    PbRows->setTextVisible(false);
    PbRows->setValue(0);
    PbMand = new QProgressBar(this);
    PbMand->setObjectName(QStringLiteral("PbMand"));
    PbMand->setTextVisible(false);
    PbMand->hide();

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("PnBottom"));
    bottom->setFrameShape(QFrame::Panel);
    bottom->setFrameShadow(QFrame::Raised);
    LbEsc = new QLabel(QStringLiteral("Mit [ESC] Vorgang abbrechen"), bottom);
    LbEsc->setObjectName(QStringLiteral("LbEsc"));
    LbEsc->hide();
    BnOk = new QPushButton(QStringLiteral("&Start"), bottom);
    BnOk->setObjectName(QStringLiteral("BnOk"));
    BnOk->setDefault(true);
    BnClose = new QPushButton(QStringLiteral("&Schließen"), bottom);
    BnClose->setObjectName(QStringLiteral("BnClose"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 4, 6, 4);
    bottomLayout->addWidget(LbEsc);
    bottomLayout->addStretch();
    bottomLayout->addWidget(BnOk);
    bottomLayout->addWidget(BnClose);

    // The action is created here but joins the window only in Start. Until then its Esc shortcut
    // is not active, and Esc reaches keyPressEvent, which closes the window.
    AcAbort = new QAction(QStringLiteral("&Abbrechen"), this);
    AcAbort->setObjectName(QStringLiteral("AcAbort"));
    AcAbort->setShortcut(QKeySequence(Qt::Key_Escape));
    if (choice_.showHints)
        AcAbort->setToolTip(QStringLiteral(" Reorganisation abbrechen "));
    connect(AcAbort, &QAction::triggered, this, [this] { Abort(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PnFNr);
    layout->addWidget(LbTxt);
    layout->addWidget(LbYear);
    layout->addLayout(steps);
    layout->addWidget(ckbAll);
    layout->addWidget(ckbKill);
    layout->addWidget(LbCountMand);
    layout->addStretch();
    layout->addWidget(PbRows);
    layout->addWidget(PbMand);
    layout->addWidget(bottom);

    // A hidden or disabled box still counts, because Start passes its checked state to the run.
    // ReorgAllClients therefore checks ckbAll before hiding it, while ReorgReversals hides it
    // unchecked and so stays with one year.
    switch (kind_) {
    case ReorgReversals:
        ckbKill->setChecked(true);
        Bold(ckbKill);
        ckbAll->hide();
        break;
    case ReorgAllYears:
        ckbAll->setChecked(true);
        break;
    case ReorgAllClients:
        ckbAll->setChecked(true);
        ckbAll->hide();
        // Deleting reversed bookings for every client would pass their passwords.
        ckbKill->setEnabled(false);
        setWindowTitle(
            choice_.selector.clientCount == 1
                ? QStringLiteral("Reorganisation von einem MANDANTEN")
                : QStringLiteral("Reorganisation von allen %1 MANDANTEN").arg(choice_.selector.clientCount));
        LbCountMand->setText(QStringLiteral("Mandant 1 von %1").arg(choice_.selector.clientCount));
        break;
    default:
        break;
    }

    connect(BnOk, &QPushButton::clicked, this, [this] { Start(); });
    connect(BnClose, &QPushButton::clicked, this, &QDialog::reject);
    RefreshHeader();
    // This comes after the kind has hidden or shown its widgets, so that the size hint fits what
    // is visible. The window opens at 393 pixels or more and cannot be made lower.
    resize(kWidth, std::max(kLeastHeight, sizeHint().height()));
    setMinimumHeight(kLeastHeight);
}

TFmReorg::~TFmReorg() = default;

// The text is asked for anew at each call because the current client and year change during a run.
// An empty headerText gives an empty panel; calling it unchecked would throw.
void TFmReorg::RefreshHeader() {
    pnText_->setText(choice_.headerText ? choice_.headerText() : QString());
}

// Steps count from 1 and the arrays from 0, so step 3 uses index 2. At most one of the two markers
// is visible, and Hidden clears both along with the file name. The first and last steps show no
// file name.
void TFmReorg::SetMarker(TReorgStep step, TReorgMarker marker, const QString& file) {
    const size_t i = size_t(int(step) - 1);
    ShRed[i]->setVisible(marker == TReorgMarker::Running);
    ShGreen[i]->setVisible(marker == TReorgMarker::Done);
    if (step != TReorgStep::TempFiles && step != TReorgStep::Master)
        LbStepFile[i]->setText(marker == TReorgMarker::Hidden ? QString() : file);
    // A step that starts or is hidden empties the row bar, while a finished one leaves the bar
    // where its last row put it.
    if (marker != TReorgMarker::Done)
        PbRows->setValue(0);
    Breathe();
}

void TFmReorg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The zero timer defers the run until the event loop is reached, so exec is already running
    // and the window can appear first. Should a second show event queue another call, Start
    // refuses it through started_.
    if (autoStart_ && !started_)
        QTimer::singleShot(0, this, [this] { Start(); });
}

void TFmReorg::keyPressEvent(QKeyEvent* event) {
    // During a run the shortcut of AcAbort normally takes Esc first. After a confirmed stop that
    // action is disabled, so the key arrives here and Abort returns at once; the window must not
    // close while the run is still finishing.
    if (event->key() == Qt::Key_Escape) {
        // Esc stops a run; without one it closes the window.
        if (started_ && !BnClose->isEnabled())
            Abort();
        else
            reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The question is asked from within the hook that let the key through, so the run stands still
// until it is answered. No is the default, which keeps a stray Enter from stopping the work.
void TFmReorg::Abort() {
    if (!AcAbort->isEnabled())
        return;
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.text = QStringLiteral("Vorgang wirklich abbrechen");
    ask.caption = QStringLiteral("Reorganisation..");
    ask.buttons = ui::BtnYes | ui::BtnNo;
    ask.defaultButton = ui::BtnNo;
    if (ui::ShowMessage(ask) != ui::BtnYes)
        return;
    // This only sets the flag that the run polls. Disabling the action keeps the question from
    // coming up again while the run winds down.
    running_ = false;
    AcAbort->setEnabled(false);
}

// A second call returns false without touching anything, even after the first run has ended. Close
// stays disabled for the length of the run, and keyPressEvent takes that as the sign that a run is
// active.
bool TFmReorg::Start() {
    if (started_)
        return false;
    started_ = true;
    addAction(AcAbort);
    BnOk->setEnabled(false);
    BnClose->setEnabled(false);
    LbEsc->show();
    bool complete = false;
    bool failed = false;
    {
        ui::WaitCursor wait;
        TReorgHooks hooks;
        hooks.step = [this](TReorgStep step, TReorgMarker marker, const QString& file) {
            SetMarker(step, marker, file);
        };
        hooks.rows = [this](int done, int total) {
            // A maximum of 0 would turn the bar into a busy indicator, so an empty table gets 1.
            // The value is capped because QProgressBar ignores one beyond its maximum: 12 of 10
            // rows shows as 10.
            PbRows->setMaximum(std::max(total, 1));
            PbRows->setValue(std::min(done, std::max(total, 1)));
            Breathe();
        };
        hooks.year = [this](int year) {
            LbYear->setText(QStringLiteral("Bearbeitetes Jahr %1").arg(year));
            RefreshHeader();
            Breathe();
        };
        hooks.client = [this](int index, int count) {
            LbCountMand->setText(QStringLiteral("Mandant %1 von %2").arg(index + 1).arg(count));
            PbMand->setValue(index);
            RefreshHeader();
            Breathe();
        };
        hooks.running = [this] { return running_; };
        TReorg run(choice_.selector, hooks);
        if (kind_ == ReorgAllClients) {
            LbTxt->hide();
            ckbKill->hide();
            // The hook passes a client index counted from 0, so three clients give the range 0 to
            // 2 and the bar is full once the third one begins.
            PbMand->setRange(0, std::max(0, choice_.selector.clientCount - 1));
            PbMand->show();
        }
        try {
            complete = run.Run(kind_, ckbAll->isChecked(), ckbKill->isChecked());
            if (complete && ckbAll->isChecked())
                LbYear->setText(QStringLiteral("Alle Jahre OK"));
        } catch (const AppException& e) {
            failed = true;
            ui::ShowErrorBox(e.message());
        }
        if (kind_ == ReorgAllClients) {
            PbMand->hide();
            LbTxt->show();
            ckbKill->show();
        }
        RefreshHeader();
    }
    removeAction(AcAbort);
    complete_ = complete;
    LbEsc->hide();
    BnClose->setEnabled(true);
    if (choice_.showHints)
        BnClose->setToolTip(QStringLiteral("Fenster schließen"));
    BnClose->setFocus();
    // A stopped run over several years stays open to show how far it came; every other run closes.
    const bool severalYears = kind_ == ReorgAllClients || ckbAll->isChecked();
    // A single year that was stopped still closes the window, while a stopped run over several
    // years or a failed run leaves it open. After a failure without a stop, LbYear keeps the year
    // last worked on.
    if (!failed && (running_ || !severalYears))
        accept();
    else if (!running_)
        LbYear->setText(QStringLiteral("Abgebrochen"));
    return complete;
}

// The answer comes from IsComplete and not from exec, because the dialog is also accepted after a
// stopped run of one year, which need not be complete.
bool ShowReorg(QWidget* parent, int kind, bool autoStart, const TReorgChoice& choice) {
    TFmReorg form(parent, kind, autoStart, choice);
    form.exec();
    // The temporary files of the run go again, and the main window gets its choice of show time back.
    if (choice.selector.current) {
        const TReorgClient client = choice.selector.current();
        if (!client.fnr.isEmpty()) {
            TReorg cleanup(choice.selector, {});
            cleanup.DeleteTempFiles(client.folder, client.fnr);
        }
    }
    // The choosers are put back last, since the cleanup above asks the selector for the client
    // that is current after the run.
    if (choice.restore)
        choice.restore();
    return form.IsComplete();
}
