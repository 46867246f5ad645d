/*
 * Checks that CloneExtend::DeepClone copies a value by way of its JSON form. What the JSON
 * conversion of a type lists is therefore copied, nested containers included, and other members
 * keep their defaults. Values that JSON cannot carry raise the library's own exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/CloneExtend.h"

using KX::CloneExtend;

namespace {

struct Reward {
    std::string item;
    int count = 0;
    bool operator==(const Reward&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Reward, item, count)

struct Quest {
    int id = 0;
    double weight = 0;
    std::vector<Reward> rewards;
    std::map<std::string, int> flags;
    // Not written by the record, so not copied.
    int cached = 0;
    bool operator==(const Quest&) const = default;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Quest, id, weight, rewards, flags)

TEST(CloneExtend, DeepCloneCopiesWhatTheRecordWritesAndNothingElse) {
    Quest quest{7, 0.1, {{"gem", 3}, {"coin", 100}}, {{"daily", 1}}, 42};
    Quest clone = CloneExtend::DeepClone(quest);
    EXPECT_EQ(clone.cached, 0);
    // Evens out the one member that is not copied, so the comparison below covers the others,
    // including 0.1 without loss.
    clone.cached = 42;
    EXPECT_EQ(clone, quest);

    // Changing the clone's containers must leave the source alone, which shows that they share no
    // storage.
    clone.rewards[0].count = 9;
    clone.flags["weekly"] = 2;
    EXPECT_EQ(quest.rewards[0].count, 3);
    EXPECT_EQ(quest.flags.size(), 1u);
}

TEST(CloneExtend, DeepCloneRaisesTheJsonLibrarysErrors) {
    // NaN is written as null, which does not read back as a number.
    Quest notANumber{1, std::nan(""), {}, {}, 0};
    EXPECT_THROW(CloneExtend::DeepClone(notANumber), nlohmann::json::type_error);
    // These bytes are not valid UTF-8, which the library refuses to write.
    Reward badText{std::string("\xff\xfe"), 1};
    EXPECT_THROW(CloneExtend::DeepClone(badText), nlohmann::json::type_error);
}

} // namespace
