/*
 * Checks a dictionary that keeps its values in a list, in insertion order, beside a map for lookup
 * by key. Each change has to reach both, so the tests compare the two after adding, removing and
 * clearing. A duplicate key is logged as an error and leaves both untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/GameDictionary.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::LogType;

namespace {

class GameDictionaryTest : public KXTest::EngineFixture {
protected:
    GameDictionaryTest() {
        dictionary.Add(1, "a");
        dictionary.Add(2, "b");
        dictionary.Add(3, "c");
    }
    // The list and the map hold the same values.
    void ExpectInStep() {
        // Equal sizes are required first; then each mapped value is looked for in the list. Order
        // is not compared.
        ASSERT_EQ(dictionary.values.size(), dictionary.keyValuePairs.size());
        for (const auto& [key, value] : dictionary.keyValuePairs)
            EXPECT_NE(std::find(dictionary.values.begin(), dictionary.values.end(), value),
                      dictionary.values.end());
    }

    GameDictionary<int, std::string> dictionary;
};

using Strings = std::vector<std::string>;

TEST_F(GameDictionaryTest, KeepsValuesInInsertionOrderBesideTheLookup) {
    EXPECT_EQ(dictionary.values, (Strings{"a", "b", "c"}));
    EXPECT_EQ(dictionary.Count(), 3);
    std::string value;
    EXPECT_TRUE(dictionary.TryGetValue(2, value));
    EXPECT_EQ(value, "b");
    EXPECT_FALSE(dictionary.TryGetValue(9, value));
    // The failed lookup overwrites the "b" left by the previous one with an empty string, so
    // callers cannot keep an old value by accident.
    EXPECT_EQ(value, "");
    EXPECT_TRUE(dictionary.ContainsKey(3));
    EXPECT_FALSE(dictionary.ContainsKey(4));
    ExpectInStep();
}

TEST_F(GameDictionaryTest, ADuplicateKeyIsReportedAndChangesNothing) {
    dictionary.Add(2, "other");
    EXPECT_EQ(log().Messages(LogType::Error), Strings{"值已经存在  2"});
    EXPECT_EQ(dictionary.values, (Strings{"a", "b", "c"}));
    EXPECT_EQ(dictionary.keyValuePairs.at(2), "b");
}

TEST_F(GameDictionaryTest, RemoveTakesTheValueOutOfBothAndIgnoresUnknownKeys) {
    dictionary.Remove(2);
    // Key 42 does not exist; the count of 2 below shows that only one removal took effect.
    dictionary.Remove(42);
    EXPECT_EQ(dictionary.values, (Strings{"a", "c"}));
    EXPECT_FALSE(dictionary.ContainsKey(2));
    EXPECT_EQ(dictionary.Count(), 2);
    ExpectInStep();
}

TEST_F(GameDictionaryTest, EqualValuesUnderTwoKeysStayInStep) {
    // The list becomes a, b, c, a. Removing key 4 takes out the first "a", which was added for key
    // 1, leaving b, c, a. Contents still match the map, but key 1's value has moved to the end.
    dictionary.Add(4, "a");
    dictionary.Remove(4);
    EXPECT_EQ(dictionary.values, (Strings{"b", "c", "a"}));
    ExpectInStep();
}

TEST_F(GameDictionaryTest, ClearEmptiesBoth) {
    dictionary.Clear();
    EXPECT_EQ(dictionary.Count(), 0);
    EXPECT_TRUE(dictionary.keyValuePairs.empty());
    // Key 1 was in use before the clear, and adding it again must not count as a duplicate.
    dictionary.Add(1, "again");
    EXPECT_EQ(dictionary.values, Strings{"again"});
}

TEST_F(GameDictionaryTest, TextKeysAreReportedAsTheyAre) {
    GameDictionary<std::string, int> byName;
    byName.Add("hero", 1);
    byName.Add("hero", 2);
    EXPECT_EQ(log().Messages(LogType::Error), Strings{"值已经存在  hero"});
}

} // namespace
