/*
 * Lays out a row of four buttons, three from the left and close at the right edge, and does so
 * again on a resize; apart from close, clicks are left to the owner.
 */
#include "core/frames/FrameBTN0.h"

#include "core/frames/FrameButtons.h"

#include <QPushButton>

namespace {
constexpr int kTop = 8;
}

TFrBTN0::TFrBTN0(QWidget* parent) : QFrame(parent) {
    setObjectName("FrBTN0");
    bnPrev_ = frames::MakeButton(this, "BnPrev", "&Vorschau");
    bnPrnt_ = frames::MakeButton(this, "BnPrnt", "&Druck");
    bnPrnt_->setProperty("tag", 1);
    bnInfo_ = frames::MakeButton(this, "BnInfo", "&Information", "Gesamtübersicht Mandant|");
    bnInfo_->setEnabled(false);
    bnCls_ = frames::MakeButton(this, "BnCls", "Schließen");
    // Escape clicks the button, and the click closes the window, hence both helpers.
    frames::MakeCancelButton(bnCls_);
    frames::MakeCloseButton(bnCls_);
    resize(400, 41);
    PlaceButtons();
}

void TFrBTN0::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    PlaceButtons();
}

void TFrBTN0::PlaceButtons() {
    bnPrev_->move(4, kTop);
    bnPrnt_->move(bnPrev_->x() + bnPrev_->width() + 2, kTop);
    bnInfo_->move(bnPrnt_->x() + bnPrnt_->width() + 2, kTop);
    bnCls_->move(width() - bnCls_->width() - 4, kTop);
}
