#include "platform/ui/Activation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

constexpr int kLookMs = 200;    // how often a showing window looks for a new frame
constexpr int kSettleMs = 3000; // how long a window manager that just started may take the keyboard away

// Watches its window while it shows.
class KeyboardTaker : public QObject {
public:
    explicit KeyboardTaker(QWidget& window) : QObject(&window), window_(window) {
        timer_.setInterval(kLookMs);
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            if (event->type() == QEvent::Show) {
                framed_ = Framed();
                timer_.start();
                QTimer::singleShot(0, this, [this] { TakeIfNobodyHas(); });
            } else if (event->type() == QEvent::Hide) {
                timer_.stop();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Framed() const {
        const QWindow* handle = window_.windowHandle();
        return handle && handle->frameMargins().top() > 0;
    }
    void TakeIfNobodyHas() {
        if (!window_.isVisible())
            return;
        const QWidget* active = QApplication::activeWindow();
        const QWidget* modal = QApplication::activeModalWidget();
        // a window under a modal dialog leaves the keyboard to the dialog
        if (modal && modal != &window_)
            return;
        if (!active || (modal == &window_ && active != &window_))
            window_.activateWindow();
    }
    // A frame that came since the last look: a window manager started, and takes the keyboard to itself
    // while it starts.
    void Look() {
        const bool framed = Framed();
        if (framed && !framed_)
            framedAt_.start();
        framed_ = framed;
        if (framedAt_.isValid() && framedAt_.elapsed() < kSettleMs)
            TakeIfNobodyHas();
    }

    QWidget& window_;
    QTimer timer_;
    bool framed_ = false;    // the window had a frame at the last look
    QElapsedTimer framedAt_; // since the frame came
};

// Remembers, for each window that shows, the window that opened it; hands the keyboard back to it when the
// window hides.
class KeyboardBackToOpener : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
            return false;
        if (type == QEvent::Show) {
            QWidget* opener = QApplication::activeWindow();
            if ((!opener || opener == window) && window->parentWidget())
                opener = window->parentWidget()->window();
            if (opener && opener != window)
                openers_.insert(window, opener);
            else
                openers_.remove(window);
        } else if (!event->spontaneous()) {
            const QPointer<QWidget> opener = openers_.take(window);
            // after the hiding is done and the keyboard went where it goes; a modal dialog still open
            // keeps it, as its windows beneath cannot take it
            QTimer::singleShot(0, this, [opener] {
                const QWidget* active = QApplication::activeWindow();
                if (active && active->isVisible())
                    return;
                QWidget* to = QApplication::activeModalWidget();
                if (!to)
                    to = opener;
                if (to && to->isVisible())
                    to->activateWindow();
            });
        }
        return false;
    }

private:
    QHash<const QWidget*, QPointer<QWidget>> openers_; // of the windows that show
};

} // namespace

void InstallKeyboardBackToOpener(QObject* application) {
    application->installEventFilter(new KeyboardBackToOpener(application));
}

void TakeKeyboardWithoutWindowManager(QWidget& window) {
    new KeyboardTaker(window);
}

} // namespace ui
