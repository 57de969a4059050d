#include "platform/ui/Activation.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

constexpr int kLookMs = 200; // how often a showing window looks for a new frame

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
        if (window_.isVisible() && !QApplication::activeWindow())
            window_.activateWindow();
    }
    // A frame that came since the last look: a window manager started and took the keyboard.
    void Look() {
        const bool framed = Framed();
        if (framed && !framed_)
            TakeIfNobodyHas();
        framed_ = framed;
    }

    QWidget& window_;
    QTimer timer_;
    bool framed_ = false; // the window had a frame at the last look
};

} // namespace

void TakeKeyboardWithoutWindowManager(QWidget& window) {
    new KeyboardTaker(window);
}

} // namespace ui
