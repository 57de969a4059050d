#include "core/FmMainAZU.h"

#include "core/PathRec.h"
#include "platform/ui/MessageService.h"

#include <QToolBar>

TFmMainAZU::TFmMainAZU(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FmMainAZU"));
    setWindowTitle(QStringLiteral("EINNAHMEN/AUSGABEN-RECHNUNG"));
    resize(900, 600); // until the window has content of its own
}

QPoint TFmMainAZU::GuardQuestionPos() const {
    const QWidget* panel = centralWidget();
    const QToolBar* toolBar = findChild<QToolBar*>();
    const int panelTop = panel ? panel->y() : 0;
    const int toolBarHeight = toolBar && toolBar->isVisible() ? toolBar->height() : 0;
    return {frameGeometry().left() + 20, frameGeometry().top() + panelTop + toolBarHeight + 30};
}

bool TFmMainAZU::NewVersionGuard() {
    if (!SysRec.NewVersion)
        return true;
    ui::MessageRequest ask;
    ask.type = ui::MsgType::Confirmation;
    ask.text = QStringLiteral(
        "\r\nACHTUNG !\r\n\r\nNeue Version\r\nVor dem Weiterarbeiten \"Generalreorganisation\" "
        "durchführen\r\n\r\nJetzt durchführen ?");
    ask.buttons = ui::BtnYes | ui::BtnNo;
    ask.defaultButton = ui::BtnYes;
    ask.pos = GuardQuestionPos();
    if (ui::ShowMessage(ask) != ui::BtnYes)
        return false;
    if (generalReorganisation_)
        generalReorganisation_();
    return true;
}
