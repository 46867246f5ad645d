/*
 * Pins down which orders the shuffle can give: the input's first element comes out last, and the
 * others may fall in either order before it. The tests repeat the random call and compare whole
 * results, so they depend on no seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/core/MathExtention.h"

using KX::MathExtention;
using Strings = std::vector<std::string>;

namespace {

TEST(MathExtention, DisorderItemsOfOneOrTwoHasOneOutcome) {
    EXPECT_TRUE(MathExtention::DisorderItems(Strings{}).empty());
    for (int run = 0; run < 20; ++run) {
        EXPECT_EQ(MathExtention::DisorderItems(Strings{"a"}), Strings{"a"});
        EXPECT_EQ(MathExtention::DisorderItems(Strings{"a", "b"}), (Strings{"b", "a"}));
    }
}

TEST(MathExtention, DisorderItemsNeverEndsWithAnythingButTheFirstElement) {
    std::set<Strings> seen;
    // With two possible orders, 200 runs make it practically certain that both turn up, while any
    // third order would make the sets differ.
    for (int run = 0; run < 200; ++run)
        seen.insert(MathExtention::DisorderItems(Strings{"a", "b", "c"}));
    EXPECT_EQ(seen, (std::set<Strings>{{"b", "c", "a"}, {"c", "b", "a"}}));
}

TEST(MathExtention, DisorderItemsIsAPermutationAndLeavesTheInputAlone) {
    std::vector<int> input(50);
    for (int i = 0; i < 50; ++i)
        input[i] = i;
    const auto copy = input;
    auto result = MathExtention::DisorderItems(input);
    EXPECT_EQ(input, copy);
    EXPECT_EQ(result.back(), 0);
    // Cannot fail by chance: the result ends in 0 and the input in 49.
    EXPECT_NE(result, input);
    std::sort(result.begin(), result.end());
    EXPECT_EQ(result, input);
}

} // namespace
