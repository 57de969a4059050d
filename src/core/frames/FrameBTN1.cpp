/*
 * Places new, edit and delete from the left and close at the right edge, with OK and cancel on top
 * of new and edit, and repeats this on a resize.
 */
#include "core/frames/FrameBTN1.h"

#include "core/frames/FrameButtons.h"

#include <QPushButton>

namespace {
constexpr int kTop = 8;
}

TFrBTN1::TFrBTN1(QWidget* parent) : QFrame(parent) {
    setObjectName("FrBTN1");
    bnNew_ = frames::MakeButton(this, "BnNew", "&Neu");
    // Click focus keeps the button out of the Tab order; OK and cancel stay in it.
    bnNew_->setFocusPolicy(Qt::ClickFocus);
    bnEdt_ = frames::MakeButton(this, "BnEdt", "&Bearbeiten");
    bnEdt_->setFocusPolicy(Qt::ClickFocus);
    bnOk_ = frames::MakeButton(this, "BnOk", "&Ok", " Eingabe bestätigen \r auch mit [Enter]-Taste |");
    bnDel_ = frames::MakeButton(this, "BnDel", "&Löschen");
    bnDel_->setFocusPolicy(Qt::ClickFocus);
    bnCnl_ = frames::MakeButton(this, "BnCnl", "&Abbruch", " Eingabe abbrechen \r auch mit [ESC]-Taste |");
    frames::MakeCancelButton(bnCnl_);
    bnClose_ = frames::MakeButton(
        this, "BnClose", "Schließen",
        " Fenster schließen \r (auch mit Esc-Taste) |Fenster schließen (auch mit Esc-Taste)");
    bnClose_->setFocusPolicy(Qt::ClickFocus);
    // Listens for Escape as cancel does, but reacts just while visible and enabled.
    frames::MakeCancelButton(bnClose_);
    frames::MakeCloseButton(bnClose_);
    resize(480, 41);
    PlaceButtons();
}

void TFrBTN1::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    PlaceButtons();
}

void TFrBTN1::PlaceButtons() {
    bnNew_->move(4, kTop);
    bnEdt_->move(bnNew_->x() + bnNew_->width() + 2, kTop);
    bnDel_->move(bnEdt_->x() + bnEdt_->width() + 2, kTop);
    bnClose_->move(width() - bnClose_->width() - 4, kTop);
    // OK and cancel copy the positions of new and edit, so those two must be moved first.
    bnOk_->move(bnNew_->x(), kTop);
    bnCnl_->move(bnEdt_->x(), kTop);
}
