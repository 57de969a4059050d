/*
 * Updates the client master table from a modal dialog with a single button that first starts the
 * run and afterwards closes the dialog. ShowActY sets the folder and kind before it shows the
 * dialog; a click leads through BnExecClick to Run, which hands both to UpdateMandMaster. The
 * progress callback moves the bar and keeps the latest figure in count_, which ShowActY answers
 * once the dialog has closed. A run that ends well closes the dialog by itself, otherwise it stays
 * open for the user to close.
 */
#include "yearend/FActY.h"

#include "core/dialogs/MessageBoxes.h"
#include "core/model/MandRec.h"
#include "platform/ui/WaitCursor.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The button's text is also the dialog's state: BnExecClick compares it with this constant to tell
// a start from a close.
const QString kStart = QStringLiteral("&Start");
const QString kClose = QStringLiteral("&Schließen");
constexpr int kLeastWidth = 280; // of the window, for a short path

} // namespace

TFActY::TFActY(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FActY"));
    setWindowTitle(QStringLiteral("Mandantenstamm "));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setPlainText(QStringLiteral("Hier wird die Stammdatei aktualisiert \nund auf den neuesten Stand \n"
                                      "gebracht"));
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setFocusPolicy(Qt::NoFocus);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette windowColour = Memo->palette();
    windowColour.setColor(QPalette::Base, palette().color(QPalette::Window));
    Memo->setPalette(windowColour);
    const QFontMetrics lines(Memo->font());
    // Three line heights, the document margin above and below, and 2 pixels. Both scroll bars are
    // off, so a text of more than three lines would be cut.
    Memo->setFixedHeight(lines.lineSpacing() * 3 + 2 * int(Memo->document()->documentMargin()) + 2);

    LbTbYName = new QLabel(this);
    LbTbYName->setObjectName(QStringLiteral("LbTbYName"));
    QFont bold = LbTbYName->font();
    bold.setBold(true);
    LbTbYName->setFont(bold);

    BnExec = new QPushButton(kStart, this);
    BnExec->setObjectName(QStringLiteral("BnExec"));
    BnExec->setDefault(true);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Memo);
    layout->addWidget(LbTbYName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BnExec);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar);
    // The window follows its size hint, so it grows when Run shows the hidden progress bar or a
    // longer path widens the label.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BnExec, &QPushButton::clicked, this, [this] { BnExecClick(); });
    // Must come after the layout is installed, since SetConnectPath reads the layout's margins.
    SetConnectPath({});
}

void TFActY::SetConnectPath(const QString& folder) {
    folder_ = NormalDataFolder(folder);
    LbTbYName->setText(QStringLiteral(" %1%2 ").arg(folder_, QLatin1String(kMandantFileName)));
    // The window is as wide as the path and a margin of 28 pixels.
    const QMargins margins = layout()->contentsMargins();
    const int wide = LbTbYName->fontMetrics().horizontalAdvance(LbTbYName->text()) + 28;
    // The label lies inside the margins, so they are taken off the window's width: with margins of
    // 9 a side, a text of 172 gives 200, is raised to 280 and leaves the label 262.
    LbTbYName->setMinimumWidth(std::max(wide, kLeastWidth) - margins.left() - margins.right());
}

void TFActY::BnExecClick() {
    if (BnExec->text() != kStart) {
        reject();
        return;
    }
    const bool done = ShowingErrors([this] { Run(); });
    // Changed after a failed run too, so one dialog never starts the update twice: the next click
    // only rejects.
    BnExec->setText(kClose);
    BnExec->setDefault(false);
    BnExec->setAutoDefault(false);
    if (done)
        accept();
}

void TFActY::Run() {
    const ui::WaitCursor wait;
    ProgressBar->setValue(0);
    ProgressBar->show();
    count_ = 0;
    UpdateMandMaster(folder_, kind_, [this](int done, int total) {
        // An empty table reports a total of 0, and a bar with the range 0 to 0 would show the busy
        // animation. The maximum is set before the value because the bar ignores a value outside
        // its range.
        ProgressBar->setMaximum(std::max(total, 1));
        ProgressBar->setValue(done);
        // Kept at each report, so a run that breaks off still answers the rows reported up to
        // then.
        count_ = done;
    });
}

int ShowActY(QWidget* parent, const QString& dataFolder, const QString& kind) {
    TFActY fm(parent);
    fm.SetConnectPath(dataFolder);
    fm.SetArt(kind);
    fm.exec();
    return fm.Count();
}
