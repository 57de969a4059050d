#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace testsupport {

// Runs `act` on the first visible window of type W as soon as one shows (a modal window or a drop-down
// list that runs its own loop); records whether one did.
template <class W> class WhenShown {
public:
    explicit WhenShown(std::function<void(W&)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* window = qobject_cast<W*>(w); window && window->isVisible()) {
                    shown_ = true;
                    timer_.stop();
                    act_(*window);
                    return;
                }
            }
        });
        timer_.start();
    }
    bool shown() const { return shown_; }

private:
    std::function<void(W&)> act_;
    QTimer timer_;
    bool shown_ = false;
};

} // namespace testsupport
