/*
 * Puts a window back where it stood and writes its bounds away again. The event filter on the form
 * drives this: showing leads to Restore, closing to Save, and hiding to Save only when something
 * differs; the destructor stores changes that are still open. The remembered bounds and state
 * serve both as defaults when reading and as the yardstick for Changed(), so Restore and Save
 * refresh them. The flags placing_ and centred_ let the filter tell its own moves from those of
 * others.
 */
#include "core/dialogs/FormPosition.h"

#include "core/model/RegIni.h"
#include "platform/base/AppException.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWidget>
#include <algorithm>

TFormPosition::TFormPosition(QWidget* form) : QObject(form), form_(form) {
    setObjectName("FmPos");
    const QSize screen = ScreenSize();
    // On a screen 1920 wide a form of 640 gets left 640; a form wider than the screen gets 0.
    // width_ and height_ stay 0, which Restore reads as "no size known".
    left_ = std::max(0, (screen.width() - form->width()) / 2);
    top_ = std::max(0, (screen.height() - form->height()) / 2);
    form->installEventFilter(this);
}

TFormPosition::~TFormPosition() {
    // the form may still be here: freed by its opener after hiding, or this component alone deleted
    if (form_ && active_ && Changed()) {
        try {
            // In a destructor a virtual call stays within this class, so an override of Save in a
            // derived class is not reached here.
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
    // completeBaseName drops only the last suffix: "/opt/x/prog.v2.exe" gives
    // "/opt/x/prog.v2.INI".
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.path() + "/" + exe.completeBaseName() + ".INI";
}

QString TFormPosition::GetRegFileName() const {
    return regFileName_.isEmpty() ? QStringLiteral("\\Software\\FormPos\\") : regFileName_;
}

QString TFormPosition::SectionName() const {
    // The name is part of the storage key, so a renamed form no longer finds its stored bounds.
    // Without an object name the class name serves, less a leading T: TFmKonto gives
    // "Form_FmKonto".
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
    // QRect::right() is x + width - 1, hence the + 1: two screens of 1920 side by side from 0 give
    // a width of 3840.
    return QSize(all.right() + 1, all.bottom() + 1);
}

int TFormPosition::PresentState() const {
    if (!form_)
        return 0;
    // Minimised is tested first, so a window that carries both flags counts as 1.
    if (form_->windowState() & Qt::WindowMinimized)
        return 1;
    if (form_->windowState() & Qt::WindowMaximized)
        return 2;
    return 0;
}

// Callers check form_ first. Before the first Restore or Save the remembered size is 0 by 0, so a
// form of any real size counts as changed.
bool TFormPosition::Changed() const {
    const QRect inside = form_->geometry();
    return inside.x() != left_ || inside.y() != top_ || PresentState() != state_ ||
           inside.width() != width_ || inside.height() != height_;
}

void TFormPosition::Remember(int state) {
    const QRect inside = form_->geometry();
    left_ = inside.x();
    top_ = inside.y();
    width_ = inside.width();
    height_ = inside.height();
    state_ = state;
}

void TFormPosition::Restore() {
    if (!active_ || !form_)
        return;
    // The handler runs before depot, file and key are read, so it can still set them for this
    // restore. OnSave has the same place in Save.
    if (OnRestore)
        OnRestore(this);
    const QString section = SectionName();
    const QRect guessed = Remembered();
    try {
        if (depot_ == TDepot::dpRegistry) {
            const QString key = GetRegFileName() + section;
            state_ = ReadRegValue(RegCurrentUser, key, "XYMax", state_).toInt();
            // Save writes no bounds for a maximised window; those in the store then come from an
            // earlier state and are not read.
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

    // State 2 without nowMax_ matches no branch, so the window keeps its present state.
    if (state_ == 0)
        form_->setWindowState(form_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    else if (state_ == 1)
        form_->setWindowState(form_->windowState() | Qt::WindowMinimized);
    else if (state_ == 2 && nowMax_)
        form_->setWindowState(form_->windowState() | Qt::WindowMaximized);

    // Nothing stored: the constructor's guess centred a size the form has not yet, so the form's real size
    // is centred instead.
    unplaced_ = unplaced_ && Remembered() == guessed;
    // With a guess of left 640, top 300 and no size, an empty store changes nothing and the form
    // is centred. Stored values 100, 80, 800, 600 differ from the guess, so unplaced_ turns false
    // and the next branch places the form there.
    if (unplaced_ && width_ == 0 && height_ == 0) {
        if (state_ != 2)
            Centre();
        Remember(state_);
    } else if (width_ != 0 || height_ != 0 || left_ != 0) {
        // a size of 0 (nothing stored yet) keeps the form's own size
        const QSize size(width_ > 0 ? width_ : form_->width(), height_ > 0 ? height_ : form_->height());
        if (state_ != 2) {
            Place(QRect(QPoint(left_, top_), size));
            // Place may shift or shrink the form to fit the screen. Reading the real bounds back
            // keeps Changed() from taking that correction for a move by the user.
            left_ = form_->geometry().x();
            top_ = form_->geometry().y();
        }
        width_ = form_->width();
        height_ = form_->height();
    } else {
        // Reached when something was restored or saved before, but left and size are all 0: the
        // form keeps its own bounds and is only brought onto the screen.
        if (state_ != 2)
            Place(form_->geometry());
        Remember(state_);
    }
}

void TFormPosition::Place(const QRect& inside) {
    // While the flag is up, eventFilter ignores the moves and resizes caused here. Without it a
    // Resize would start another placing and a Move would clear centred_. The rollback object
    // resets the flag on every way out.
    const QScopedValueRollback<bool> placing(placing_, true);
    PlaceWindowOnScreen(*form_, inside);
}

void TFormPosition::Centre() {
    const QScopedValueRollback<bool> placing(placing_, true);
    CentreWindowOnScreen(*form_);
    centred_ = true;
}

void TFormPosition::Save() {
    if (!form_)
        return;
    if (OnSave)
        OnSave(this);
    const int state = PresentState();
    const QString section = SectionName();
    const QRect inside = form_->geometry();
    try {
        if (depot_ == TDepot::dpRegistry) {
            const QString key = GetRegFileName() + section;
            WriteRegValue(RegCurrentUser, key, "XYMax", state);
            if (state != 2) {
                WriteRegValue(RegCurrentUser, key, "XPos", inside.x());
                WriteRegValue(RegCurrentUser, key, "YPos", inside.y());
                WriteRegValue(RegCurrentUser, key, "XSize", inside.width());
                WriteRegValue(RegCurrentUser, key, "YSize", inside.height());
            }
        } else {
            const QString file = GetIniFileName();
            WriteIniValue(file, "XYMax", state, section);
            if (state != 2) {
                WriteIniValue(file, "XPos", inside.x(), section);
                WriteIniValue(file, "YPos", inside.y(), section);
                WriteIniValue(file, "XSize", inside.width(), section);
                WriteIniValue(file, "YSize", inside.height(), section);
            }
        }
    } catch (const AppException&) {
        // a store that cannot be written keeps nothing, without a message
    }
    // Remembered even when writing failed, so the Hide that follows a Close finds nothing changed
    // and does not save again.
    Remember(state);
    unplaced_ = false;
}

bool TFormPosition::eventFilter(QObject* watched, QEvent* e) {
    if (watched == form_) {
        switch (e->type()) {
        case QEvent::Show:
            // A spontaneous Show comes from the window system, for instance after minimising;
            // restoring then would undo what the user has moved since.
            if (e->spontaneous())
                break;
            if (active_)
                Restore();
            else if (form_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
                break;
            else if (unplaced_ && !form_->testAttribute(Qt::WA_Moved))
                Centre(); // nothing to restore and placed by nobody: as a first showing with nothing stored
            else
                Place(form_->geometry()); // nothing to restore, but on the screen all the same
            break;
        case QEvent::Move:
            // A move from elsewhere ends the centring: later size changes only keep the form on
            // the screen.
            if (!placing_)
                centred_ = false;
            break;
        case QEvent::Resize:
            // The program gave the showing form another size (its window system's resizes are the user's):
            // the form stays on the screen, and centred when it was.
            if (!placing_ && !e->spontaneous() && form_->isVisible() &&
                !(form_->windowState() &
                  (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
                if (centred_)
                    Centre();
                else
                    Place(form_->geometry());
            }
            break;
        case QEvent::Close:
            // Saves without asking Changed(). The filter runs before the form's own close
            // handling, so the bounds are stored even if the form then refuses to close.
            if (active_)
                Save();
            break;
        case QEvent::Hide:
            centred_ = false;
            if (!e->spontaneous() && active_ && Changed())
                Save();
            break;
        default:
            break;
        }
    }
    // The base class answers false, so the form still gets each event itself.
    return QObject::eventFilter(watched, e);
}

TFormPosition* AttachFormPosition(QWidget* form, const QString& name) {
    auto* pos = new TFormPosition(form);
    pos->setObjectName(name);
    pos->SetDepot(TDepot::dpRegistry);
    // The key has to end in a backslash, because Save and Restore append the section name without
    // a separator.
    pos->SetRegFileName(kFormPosRegKey);
    return pos;
}
