#include "platform/base/Parts.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

int Cores() {
    return par::UsableCores();
}

TEST(Parts, EveryPartRunsOnceAndAllHaveEndedOnReturn) {
    for (int parts = 1; parts <= 7; ++parts) {
        SCOPED_TRACE(parts);
        std::vector<std::atomic<int>> runs(static_cast<size_t>(parts));
        par::RunParts(parts, [&](int part) { ++runs[size_t(part)]; });
        for (const auto& r : runs)
            EXPECT_EQ(r.load(), 1);
    }
}

// Parts within parts, and many callers at once, find the kept threads busy: the parts left over run on the
// caller's thread, so every part runs and nothing waits for ever.
TEST(Parts, NestedAndConcurrentCallsRunEveryPart) {
    std::atomic<int> inner{0};
    par::RunParts(4, [&](int) { par::RunParts(3, [&](int) { ++inner; }); });
    EXPECT_EQ(inner.load(), 12);

    std::atomic<int> runs{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 8; ++c)
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                par::RunParts(4, [&](int) { ++runs; });
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(runs.load(), 8 * 20 * 4);
}

// A single pass in part order meets the lowest part's error first: that is the one the caller sees, and the
// other parts still end before RunParts returns (none is left running on shared data).
TEST(Parts, TheLowestFailingPartsErrorIsRethrownAfterAllEnded) {
    const struct {
        std::vector<int> failing;
        int expected; // -1: none throws
    } cases[] = {{{}, -1}, {{0}, 0}, {{3}, 3}, {{4, 1}, 1}, {{2, 3, 4}, 2}};
    for (const auto& c : cases) {
        std::atomic<int> ended{0};
        int caught = -1;
        try {
            par::RunParts(5, [&](int part) {
                ++ended;
                for (const int f : c.failing)
                    if (f == part)
                        throw std::runtime_error(std::to_string(part));
            });
        } catch (const std::runtime_error& e) {
            caught = std::stoi(e.what());
        }
        EXPECT_EQ(caught, c.expected);
        EXPECT_EQ(ended.load(), 5);
    }
}

TEST(Parts, ThePartCountFollowsTheWorkTheCapAndTheCores) {
    const struct {
        qint64 units, perPart;
        int most, expected;
    } cases[] = {
        {0, 100, 4, 1},
        {1, 100, 4, 1},
        {100, 100, 4, 1},
        {101, 100, 4, std::min(2, Cores())},
        {1000, 100, 4, std::min(4, Cores())},
        {1000, 100, 1, 1},
        {1000, 0, 3, std::min(3, Cores())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(par::PartsFor(c.units, c.perPart, c.most), c.expected) << c.units << "/" << c.perPart;
}

// A process held to fewer cores than the machine has splits its work into no more parts than it may run at
// once: held to one, it runs every job whole.
TEST(Parts, ThePartCountFollowsTheCoresTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    EXPECT_EQ(par::UsableCores(), int(allowed.size()));
    for (const size_t held : {size_t(1), size_t(2)}) {
        if (held > allowed.size())
            continue;
        SCOPED_TRACE(held);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < held; ++i)
            CPU_SET(allowed[i], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(some), &some), 0);
        const int cores = par::UsableCores();
        const int parts = par::PartsFor(1000, 100, 4);
        ASSERT_EQ(::sched_setaffinity(0, sizeof(all), &all), 0);
        EXPECT_EQ(cores, int(held));
        EXPECT_EQ(parts, int(held));
    }
}

TEST(Parts, ForcedPartsSplitSmallWorkAndEndWithTheirScope) {
    {
        const par::ForcedParts forced(3);
        EXPECT_EQ(par::PartsFor(10, 1000), 3);
        EXPECT_EQ(par::PartsFor(2, 1000), 2); // never more parts than units
        {
            const par::ForcedParts inner(5);
            EXPECT_EQ(par::PartsFor(10, 1000), 5);
        }
        EXPECT_EQ(par::PartsFor(10, 1000), 3);
    }
    EXPECT_EQ(par::PartsFor(10, 1000), 1);
}

} // namespace
