/*
 * Places OK and cancel at the left and close at the right edge, centred on the frame's current
 * height, and repeats this on a resize.
 */
#include "core/frames/FrameBTN2.h"

#include "core/frames/FrameButtons.h"

#include <QPushButton>

TFrBTN2::TFrBTN2(QWidget* parent) : QFrame(parent) {
    setObjectName("FrBTN2");
    bnOK_ = frames::MakeButton(this, "BnOK", "Ok");
    bnOK_->setProperty("tag", 101);
    bnBrk_ = frames::MakeButton(this, "BnBrk", "A&bbruch");
    bnCls_ = frames::MakeButton(this, "BnCls", "S&chließen");
    bnCls_->setProperty("tag", 102);
    bnCls_->setFocusPolicy(Qt::ClickFocus);
    frames::MakeCloseButton(bnCls_);
    resize(400, 33);
    PlaceButtons();
}

void TFrBTN2::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    PlaceButtons();
}

void TFrBTN2::PlaceButtons() {
    // A frame 33 high and a button 25 high give (33 - 25) / 2 + 1 = 5.
    const int top = (height() - bnOK_->height()) / 2 + 1;
    bnOK_->move(4, top);
    bnBrk_->move(bnOK_->x() + bnOK_->width() + 2, top);
    bnCls_->move(width() - bnCls_->width() - 4, top);
}
