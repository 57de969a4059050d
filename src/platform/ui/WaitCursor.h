#pragma once

// Shows the hourglass while it lives; the previous cursor comes back also when an exception leaves the scope.
namespace ui {

class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // How many hourglass cursors were shown so far (tests check that a helper did or did not show one).
    static int ShownCount();

private:
    bool active_ = false;
};

} // namespace ui
