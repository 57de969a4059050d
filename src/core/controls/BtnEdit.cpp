#include "core/controls/BtnEdit.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolButton>

QIcon BtnEditGlyph(TDBBtnEditStyle style, int size) {
    if (style == TDBBtnEditStyle::stCustom)
        return {};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(Qt::black);
    const qreal s = size;
    switch (style) {
    case TDBBtnEditStyle::stArrow:
        p.drawLine(QPointF(s * .2, s * .5), QPointF(s * .8, s * .5));
        p.drawPolygon(
            QPolygonF({QPointF(s * .55, s * .25), QPointF(s * .85, s * .5), QPointF(s * .55, s * .75)}));
        break;
    case TDBBtnEditStyle::stCheck:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::darkGreen, 2));
        p.drawPolyline(
            QPolygonF({QPointF(s * .2, s * .55), QPointF(s * .42, s * .78), QPointF(s * .82, s * .25)}));
        break;
    case TDBBtnEditStyle::stMinus:
        p.drawRect(QRectF(s * .2, s * .45, s * .6, s * .1));
        break;
    case TDBBtnEditStyle::stPlus:
        p.drawRect(QRectF(s * .2, s * .45, s * .6, s * .1));
        p.drawRect(QRectF(s * .45, s * .2, s * .1, s * .6));
        break;
    case TDBBtnEditStyle::stOpen:
    case TDBBtnEditStyle::stPath:
        p.setBrush(QColor(240, 200, 80));
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawRect(QRectF(s * .1, s * .3, s * .8, s * .55));
        p.drawRect(QRectF(s * .1, s * .2, s * .35, s * .1));
        if (style == TDBBtnEditStyle::stPath) {
            p.setBrush(Qt::black);
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(s * (.3 + .2 * i), s * .62), s * .05, s * .05);
        }
        break;
    case TDBBtnEditStyle::stSave:
        p.setBrush(QColor(60, 90, 160));
        p.drawRect(QRectF(s * .15, s * .15, s * .7, s * .7));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(s * .3, s * .15, s * .4, s * .25));
        break;
    case TDBBtnEditStyle::stDown:
    case TDBBtnEditStyle::stCustom:
        p.drawPolygon(
            QPolygonF({QPointF(s * .25, s * .4), QPointF(s * .75, s * .4), QPointF(s * .5, s * .68)}));
        break;
    }
    return QIcon(pm);
}

TBtnEdit::TBtnEdit(QWidget* parent) : TClrControl<QLineEdit>(parent) {
    button_ = new QToolButton(this);
    button_->setObjectName("Btn");
    button_->setCursor(Qt::ArrowCursor);
    connect(button_, &QToolButton::clicked, this, &TBtnEdit::BtnClick);
    UpdateButtonFocus();
    SetStyle(TDBBtnEditStyle::stDown);
    setMinimumHeight(MinHeight());
    PlaceButton();
    Recolour();
}

void TBtnEdit::SetStyle(TDBBtnEditStyle style) {
    style_ = style;
    button_->setIcon(style == TDBBtnEditStyle::stCustom ? customGlyph_ : BtnEditGlyph(style));
}

void TBtnEdit::SetGlyph(const QIcon& glyph) {
    customGlyph_ = glyph;
    if (style_ == TDBBtnEditStyle::stCustom)
        button_->setIcon(glyph);
}

QString TBtnEdit::HintBtn() const {
    return button_->toolTip();
}

void TBtnEdit::SetHintBtn(const QString& hint) {
    button_->setToolTip(hint);
}

void TBtnEdit::SetAction(QAction* action) {
    button_->setDefaultAction(action);
    SetStyle(style_); // the action must not take the glyph away
}

int TBtnEdit::MinHeight() const {
    constexpr int kBorderHeight = 1; // the system's border height
    const int fontHeight = fontMetrics().height();
    const int systemFontHeight = QFontMetrics(QApplication::font()).height();
    return 4 * kBorderHeight + fontHeight + std::min(fontHeight, systemFontHeight) / 4 - 5;
}

void TBtnEdit::BtnClick() {
    if (dialog_) {
        dialog_->selectFile(text());
        if (dialog_->exec() == QDialog::Accepted && !dialog_->selectedFiles().isEmpty()) {
            setText(dialog_->selectedFiles().first());
            emit DialogTextChosen();
        }
        return;
    }
    emit BtnClicked();
}

void TBtnEdit::PlaceButton() {
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int width = height() >= 20 ? height() - 2 : 18;
    button_->setGeometry(inner.right() + 1 - width, inner.top(), width, inner.height());
    setTextMargins(0, 0, width + 2, 0);
}

void TBtnEdit::resizeEvent(QResizeEvent* e) {
    TClrControl::resizeEvent(e);
    if (height() < MinHeight())
        setMinimumHeight(MinHeight());
    PlaceButton();
}

void TBtnEdit::changeEvent(QEvent* e) {
    TClrControl::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        setMinimumHeight(MinHeight());
    else if (e->type() == QEvent::ReadOnlyChange)
        UpdateButtonFocus();
}

void TBtnEdit::UpdateButtonFocus() {
    // made right after the edit, the button follows it in the focus chain
    button_->setFocusPolicy(isReadOnly() ? Qt::TabFocus : Qt::NoFocus);
}

void TBtnEdit::keyPressEvent(QKeyEvent* e) {
    const Qt::KeyboardModifiers modifiers = e->modifiers() & ~Qt::KeypadModifier;
    const bool opens = (e->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                       (e->key() == Qt::Key_Down && modifiers == Qt::AltModifier);
    if (opens && isReadOnly() && button_->isEnabled()) {
        if (!e->isAutoRepeat())
            button_->click();
        return;
    }
    TClrControl::keyPressEvent(e);
}

void TBtnEdit::focusInEvent(QFocusEvent* e) {
    TClrControl::focusInEvent(e);
    if (autoSelect_ && !(QApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
}
