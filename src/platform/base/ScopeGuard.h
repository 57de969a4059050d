#pragma once

#include <utility>

// Runs a callable when the scope ends, on every way out (an exception included), unless it was dismissed:
//   ScopeGuard restore([&] { handlerOn_ = true; });
// The callable must not throw.
template <class F> class ScopeGuard {
public:
    explicit ScopeGuard(F onExit) : onExit_(std::move(onExit)) {}
    ~ScopeGuard() {
        if (active_)
            onExit_();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The scope ended the normal way and did the work itself: nothing runs at the end.
    void Dismiss() { active_ = false; }

private:
    F onExit_;
    bool active_ = true;
};
