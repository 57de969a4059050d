/*
 * Counts how often a guard's callback runs when its scope ends normally, by an exception or after
 * Dismiss.
 */
#include "platform/base/ScopeGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(ScopeGuard, RunsOnEveryWayOutUnlessDismissed) {
    int runs = 0;
    {
        const ScopeGuard guard([&runs] { ++runs; });
        EXPECT_EQ(runs, 0) << "not before the end of the scope";
    }
    EXPECT_EQ(runs, 1);
    try {
        const ScopeGuard guard([&runs] { ++runs; });
        // Unwinding destroys the guard before the handler is entered, so the count is already 2
        // afterwards.
        throw std::runtime_error("out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, 2) << "also when an exception leaves the scope";
    {
        ScopeGuard guard([&runs] { ++runs; });
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 2) << "a dismissed guard does nothing";
}

} // namespace
