#include "core/dialogs/FormPosition.h"

#include "core/model/RegIni.h"
#include "platform/base/AppException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kRightMargin = 20; // a window must show this much of its left part
constexpr int kBottomMargin = 50;

} // namespace

QRect FitOnScreen(const QRect& bounds, const QSize& screen) {
    int left = bounds.left(), top = bounds.top();
    const int width = bounds.width(), height = bounds.height();
    if (left + kRightMargin >= screen.width())
        left = width < screen.width() ? screen.width() - width : 0;
    if (top + kBottomMargin >= screen.height())
        top = height < screen.height() ? screen.height() - height : 0;
    // a window lying left of or above every screen could not be reached with the mouse at all
    if (left + width < kRightMargin)
        left = 0;
    if (top < 0)
        top = 0;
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
        // the position is the frame's, the size the inside's: the frame must fit on the screen
        const QSize frame = form_->frameGeometry().size() - form_->size();
        const QRect fit = FitOnScreen(QRect(QPoint(left_, top_), size + frame), ScreenSize());
        left_ = fit.left();
        top_ = fit.top();
        if (state_ != 2) {
            if (size != form_->size())
                form_->resize(size);
            if (fit.topLeft() != form_->pos())
                form_->move(fit.topLeft());
        }
        width_ = form_->width();
        height_ = form_->height();
    } else {
        Remember(state_);
    }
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
            if (!e->spontaneous())
                Restore();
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
