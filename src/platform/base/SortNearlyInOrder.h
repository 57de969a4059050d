#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Sorts `items` by `before` (a strict weak order): by insertion while they come nearly in order (a year's
// bookings of one account in record order are, save for a few booked late), where that costs about a pass;
// by std::sort once the items moved exceed a few passes. Insertion keeps equal items in their order; the
// fallback does not, so `before` should leave no two items equal where the order of equals matters.
template <typename T, typename Before> void SortNearlyInOrder(std::vector<T>& items, Before before) {
    size_t movesLeft = 8 * items.size() + 64;
    for (size_t i = 1; i < items.size(); ++i) {
        if (!before(items[i], items[i - 1]))
            continue;
        const T item = items[i];
        size_t j = i;
        for (; j > 0 && before(item, items[j - 1]); --j)
            items[j] = items[j - 1];
        items[j] = item;
        if (i - j > movesLeft) {
            std::sort(items.begin(), items.end(), before);
            return;
        }
        movesLeft -= i - j;
    }
}
