#include "core/dialogs/FormPosition.h"

#include "core/model/RegIni.h"
#include "platform/base/AppException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>

QRect PlaceOnScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty())
        return frame;
    const int width = std::min(frame.width(), available.width());
    const int height = std::min(frame.height(), available.height());
    const int left = std::clamp(frame.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(frame.top(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height);
}

TFormPosition::TFormPosition(QWidget* form) : QObject(form), form_(form) {
    setObjectName("FmPos");
    const QSize screen = ScreenSize();
    left_ = std::max(0, (screen.width() - form->width()) / 2);
    top_ = std::max(0, (screen.height() - form->height()) / 2);
    form->installEventFilter(this);
}

TFormPosition::~TFormPosition() {
    // the form may still be here: freed by its opener after hiding, or this component alone deleted
    if (form_ && active_ && Changed()) {
        try {
            Save();
        } catch (const AppException&) {
            // nothing to tell anyone while things go away
        }
    }
    if (form_)
        form_->removeEventFilter(this);
}

QString TFormPosition::GetIniFileName() const {
    if (!iniFileName_.isEmpty())
        return iniFileName_;
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.path() + "/" + exe.completeBaseName() + ".INI";
}

QString TFormPosition::GetRegFileName() const {
    return regFileName_.isEmpty() ? QStringLiteral("\\Software\\FormPos\\") : regFileName_;
}

QString TFormPosition::SectionName() const {
    QString name = form_ ? form_->objectName() : QString();
    if (name.isEmpty() && form_) {
        name = QString::fromLatin1(form_->metaObject()->className());
        if (name.startsWith('T'))
            name = name.mid(1);
    }
    return "Form_" + name;
}

QSize TFormPosition::ScreenSize() const {
    QScreen* screen = form_ && form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    // all screens side by side; the position counts from their common top-left corner
    const QRect all = screen->virtualGeometry();
    return QSize(all.right() + 1, all.bottom() + 1);
}

int TFormPosition::PresentState() const {
    if (!form_)
        return 0;
    if (form_->windowState() & Qt::WindowMinimized)
        return 1;
    if (form_->windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

bool TFormPosition::Changed() const {
    return form_->x() != left_ || form_->y() != top_ || PresentState() != state_ ||
           form_->width() != width_ || form_->height() != height_;
}

void TFormPosition::Remember(int state) {
    left_ = form_->x();
    top_ = form_->y();
    width_ = form_->width();
    height_ = form_->height();
    state_ = state;
}

void TFormPosition::Restore() {
    if (!active_ || !form_)
        return;
    if (OnRestore)
        OnRestore(this);
    const QString section = SectionName();
    try {
        if (depot_ == TDepot::dpRegistry) {
            const QString key = GetRegFileName() + section;
            state_ = ReadRegValue(RegCurrentUser, key, "XYMax", state_).toInt();
            if (state_ != 2) {
                left_ = ReadRegValue(RegCurrentUser, key, "XPos", left_).toInt();
                top_ = ReadRegValue(RegCurrentUser, key, "YPos", top_).toInt();
                width_ = ReadRegValue(RegCurrentUser, key, "XSize", width_).toInt();
                height_ = ReadRegValue(RegCurrentUser, key, "YSize", height_).toInt();
            }
        } else {
            const QString file = GetIniFileName();
            state_ = ReadIniValue(file, "XYMax", state_, section).toInt();
            if (state_ != 2) {
                left_ = ReadIniValue(file, "XPos", left_, section).toInt();
                top_ = ReadIniValue(file, "YPos", top_, section).toInt();
                width_ = ReadIniValue(file, "XSize", width_, section).toInt();
                height_ = ReadIniValue(file, "YSize", height_, section).toInt();
            }
        }
    } catch (const AppException&) {
        // a store that cannot be read leaves the window as it is
    }

    if (state_ == 0)
        form_->setWindowState(form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    else if (state_ == 1)
        form_->setWindowState(form_->windowState() | Qt::WindowMinimized);
    else if (state_ == 2 && nowMax_)
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);

    if (width_ != 0 || height_ != 0 || left_ != 0) {
        // a size of 0 (nothing stored yet) keeps the form's own size
        const QSize size(width_ > 0 ? width_ : form_->width(), height_ > 0 ? height_ : form_->height());
        if (state_ != 2) {
            Place(QPoint(left_, top_), size);
            left_ = form_->x();
            top_ = form_->y();
        }
        width_ = form_->width();
        height_ = form_->height();
    } else {
        if (state_ != 2)
            Place(form_->pos(), form_->size());
        Remember(state_);
    }
}

namespace {

// What the frame adds to the form's inside. Before a window is first mapped the window system may not know
// its frame yet; a decorated window then counts with a title bar and borders, so that its frame still fits.
QSize FrameExtra(const QWidget& form) {
    const QSize known = form.frameGeometry().size() - form.size();
    if (!known.isEmpty() || !form.isWindow() || (form.windowFlags() & Qt::FramelessWindowHint))
        return known;
    const int title = form.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &form);
    const int border = form.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &form);
    return QSize(2 * border, title + 2 * border);
}

} // namespace

void TFormPosition::Place(const QPoint& pos, const QSize& size) {
    // the position is the frame's, the size the inside's: the frame must fit on the screen
    const QSize frame = FrameExtra(*form_);
    const QRect bounds(pos, size + frame);
    QScreen* screen = QGuiApplication::screenAt(bounds.center());
    if (!screen)
        screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize inside = PlaceOnScreen(bounds, area).size() - frame;
    if (inside != form_->size())
        form_->resize(inside);
    // A form whose minimum size exceeds the screen stays larger: its top left corner comes onto the screen.
    const QPoint corner = PlaceOnScreen(QRect(pos, form_->size() + frame), area).topLeft();
    if (corner != form_->pos())
        form_->move(corner);
}

void TFormPosition::Save() {
    if (!form_)
        return;
    if (OnSave)
        OnSave(this);
    const int state = PresentState();
    const QString section = SectionName();
    try {
        if (depot_ == TDepot::dpRegistry) {
            const QString key = GetRegFileName() + section;
            WriteRegValue(RegCurrentUser, key, "XYMax", state);
            if (state != 2) {
                WriteRegValue(RegCurrentUser, key, "XPos", form_->x());
                WriteRegValue(RegCurrentUser, key, "YPos", form_->y());
                WriteRegValue(RegCurrentUser, key, "XSize", form_->width());
                WriteRegValue(RegCurrentUser, key, "YSize", form_->height());
            }
        } else {
            const QString file = GetIniFileName();
            WriteIniValue(file, "XYMax", state, section);
            if (state != 2) {
                WriteIniValue(file, "XPos", form_->x(), section);
                WriteIniValue(file, "YPos", form_->y(), section);
                WriteIniValue(file, "XSize", form_->width(), section);
                WriteIniValue(file, "YSize", form_->height(), section);
            }
        }
    } catch (const AppException&) {
        // a store that cannot be written keeps nothing, without a message
    }
    Remember(state);
}

bool TFormPosition::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_) {
        switch (e->type()) {
        case QEvent::Show:
            if (e->spontaneous())
                break;
            if (active_)
                Restore();
            else if (!(form_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                Place(form_->pos(), form_->size()); // nothing to restore, but on the screen all the same
            break;
        case QEvent::Close:
            if (active_)
                Save();
            break;
        case QEvent::Hide:
            if (!e->spontaneous() && active_ && Changed())
                Save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}

TFormPosition* AttachFormPosition(QWidget* form, const QString& name) {
    auto* pos = new TFormPosition(form);
    pos->setObjectName(name);
    pos->SetDepot(TDepot::dpRegistry);
    pos->SetRegFileName(kFormPosRegKey);
    return pos;
}
