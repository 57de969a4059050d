#include "platform/ui/Activation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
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
        if (window_.isVisible() && !QApplication::activeWindow())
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

} // namespace

void TakeKeyboardWithoutWindowManager(QWidget& window) {
    new KeyboardTaker(window);
}

} // namespace ui
