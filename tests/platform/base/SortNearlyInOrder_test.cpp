/*
 * Sorts the same items with SortNearlyInOrder and std::sort and compares the results place by
 * place, then checks one short list against a result written out by hand. An Item carries its
 * place before the sort, so the checks see not only the order of the keys but also which of
 * several equal items came where.
 */
#include "platform/base/SortNearlyInOrder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Item {
    int key;
    int at; // the item's place before the sort: breaks ties
};

// With the place as tie-break no two items are equal, so there is just one right result, although
// std::sort does not promise to keep equal items in order.
bool Before(const Item& a, const Item& b) {
    return a.key != b.key ? a.key < b.key : a.at < b.at;
}

std::vector<Item> Items(const std::vector<int>& keys) {
    std::vector<Item> items;
    for (size_t i = 0; i < keys.size(); ++i)
        items.push_back({keys[i], int(i)});
    return items;
}

// Orders of every kind the insertion meets, and those that send it to the fallback, against std::sort.
TEST(SortNearlyInOrder, SortsAsStdSortDoesInEveryOrder) {
    // The fixed seed gives the same jittered and random keys on every run.
    std::mt19937 rng(7);
    auto keys = [&](size_t n, auto key) {
        std::vector<int> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(key(int(i)));
        return out;
    };
    // In "a few booked late" item 97 gets key 57 and so belongs right behind item 57.
    const std::vector<std::pair<std::string, std::vector<int>>> cases = {
        {"empty", {}},
        {"one", {5}},
        {"in order", keys(1000, [](int i) { return i; })},
        {"all equal", keys(300, [](int) { return 4; })},
        {"a few booked late", keys(2000, [](int i) { return i % 97 == 0 ? i - 40 : i; })},
        {"neighbours swapped", keys(2000, [](int i) { return i ^ 1; })},
        {"days jittered", keys(3000, [&](int i) { return i / 8 + int(rng() % 5); })},
        {"the last first", keys(1500, [](int i) { return i == 1499 ? -1 : i; })},
        {"descending", keys(1500, [](int i) { return -i; })},
        {"random", keys(2500, [&](int) { return int(rng() % 100); })},
    };
    for (const auto& [what, k] : cases) {
        SCOPED_TRACE(what);
        std::vector<Item> got = Items(k), want = Items(k);
        SortNearlyInOrder(got, Before);
        std::sort(want.begin(), want.end(), Before);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i].key, want[i].key) << "at " << i;
            ASSERT_EQ(got[i].at, want[i].at) << "at " << i;
        }
    }
}

// Nearly in order, equal keys keep their order without a tie-break.
TEST(SortNearlyInOrder, InsertionKeepsEqualKeysInTheirOrder) {
    std::vector<Item> items = Items({1, 3, 3, 2, 3, 2, 5, 4, 4, 1});
    // Compares keys alone, so the order among equal keys comes from the sort: the 1 from place 9
    // must end behind the 1 from place 0.
    SortNearlyInOrder(items, [](const Item& a, const Item& b) { return a.key < b.key; });
    const std::vector<std::pair<int, int>> want = {{1, 0}, {1, 9}, {2, 3}, {2, 5}, {3, 1},
                                                   {3, 2}, {3, 4}, {4, 7}, {4, 8}, {5, 6}};
    ASSERT_EQ(items.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(items[i].key, want[i].first) << "at " << i;
        EXPECT_EQ(items[i].at, want[i].second) << "at " << i;
    }
}

} // namespace
