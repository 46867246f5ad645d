#include <gtest/gtest.h>

#include "framework/core/IdGenerator.h"

namespace {

// Taken while the program starts, before any test could ask for ids.
const std::int32_t firstId = KX::IdGenerator::Generator();
const std::int32_t secondId = KX::IdGenerator::Generator();

TEST(IdGenerator, StartsAtOneAndCountsUp) {
    EXPECT_EQ(firstId, 1);
    EXPECT_EQ(secondId, 2);
    const std::int32_t next = KX::IdGenerator::Generator();
    EXPECT_GT(next, secondId);
    EXPECT_EQ(KX::IdGenerator::Generator(), next + 1);
}

} // namespace
