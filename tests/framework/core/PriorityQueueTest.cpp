/*
 * Checks the heap behind PriorityQueue through its public calls: pop order, array layout, pointer
 * elements and the empty case. Item supplies the CompareTo that orders the queue, and its name
 * tells apart items whose keys are equal. Drain empties a queue into one string, so a whole pop
 * order is compared at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framework/core/PriorityQueue.h"
#include "platform/base/Errors.h"

using KX::PriorityQueue;

namespace {

struct Item {
    int key;
    std::string name;
    int CompareTo(const Item& other) const { return (key > other.key) - (key < other.key); }
};

std::string Drain(PriorityQueue<Item>& queue) {
    std::string out;
    while (!queue.Empty())
        out += queue.Pop().name;
    return out;
}

// Equal keys are not first in, first out. For ABC the array is A, B, C; popping A puts the last
// item, C, at the root, and since B is not smaller nothing is swapped, so C leaves before B.
TEST(PriorityQueue, EqualItemsLeaveInTheOrderTheSiftRulesGive) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AB", "AB"}, {"ABC", "ACB"}, {"ABCD", "ADCB"}, {"ABCDE", "AEDCB"}, {"ABCDEF", "AFEDCB"},
    };
    for (const auto& c : cases) {
        PriorityQueue<Item> queue;
        for (const char* p = c.in; *p; ++p)
            queue.Push({1, std::string(1, *p)});
        EXPECT_EQ(Drain(queue), c.out) << c.in;
    }
}

TEST(PriorityQueue, KeepsTheHeapInArrayOrder) {
    PriorityQueue<Item> queue;
    // Pushing 1 onto 3, 5, 8 places it under 5, and it swaps with 5 and then with 3, which gives
    // 1, 3, 8, 5.
    for (int key : {5, 3, 8, 1})
        queue.Push({key, std::to_string(key)});
    std::vector<int> keys;
    for (const auto& item : queue.Items())
        keys.push_back(item.key);
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 8, 5}));
    EXPECT_EQ(queue.First().key, 1);
    EXPECT_EQ(queue.Count(), 4);
}

TEST(PriorityQueue, PopsAscendingForAnyInput) {
    std::mt19937 random(7);
    // 500 keys drawn from 100 values must contain duplicates.
    std::vector<int> keys(500);
    for (auto& key : keys)
        key = static_cast<int>(random() % 100);
    PriorityQueue<Item> queue;
    for (int key : keys)
        queue.Push({key, {}});
    std::vector<int> popped;
    while (!queue.Empty())
        popped.push_back(queue.Pop().key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(popped, keys);
}

TEST(PriorityQueue, OrdersPointersByTheirTargets) {
    Item low{1, "low"}, high{2, "high"};
    PriorityQueue<Item*> queue;
    // The larger item goes in first, so insertion order would fail here.
    queue.Push(&high);
    queue.Push(&low);
    EXPECT_EQ(queue.Pop(), &low);
    EXPECT_EQ(queue.Pop(), &high);
}

TEST(PriorityQueue, FirstAndPopOfAnEmptyQueueAreIndexErrors) {
    PriorityQueue<Item> queue;
    EXPECT_TRUE(queue.Empty());
    EXPECT_THROW(queue.First(), Base::IndexOutOfRangeException);
    EXPECT_THROW(queue.Pop(), Base::IndexOutOfRangeException);
}

} // namespace
