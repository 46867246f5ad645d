/*
 * Checks how ReferenceCollector turns its serialized list of key and object pairs into a lookup,
 * and how the comparer sorts such pairs. Tests fill data by hand and call OnAfterDeserialize,
 * which builds the lookup that GetObject and Get read. A change to data stays invisible until that
 * call is made again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/ReferenceCollector.h"
#include "platform/engine/core/GameObject.h"
#include "support/EngineFixture.h"

using namespace KX;
using Engine::GameObject;

namespace {

class ReferenceCollectorTest : public KXTest::EngineFixture {
protected:
    // These initializers run after the base fixture's constructor, so the engine is set up before
    // objects are created.
    ReferenceCollector* collector = GameObject::Create("panel")->AddComponent<ReferenceCollector>();
    GameObject* first = GameObject::Create("first");
    GameObject* second = GameObject::Create("second");
};

TEST_F(ReferenceCollectorTest, TheFirstEntryOfAKeyWins) {
    // With two entries for hero the later one is ignored, not written over the first.
    collector->data = {{"hero", first}, {"hero", second}, {"bar", second->transform()}};
    collector->OnAfterDeserialize();
    EXPECT_EQ(collector->GetObject("hero"), first);
    EXPECT_EQ(collector->GetObject("bar"), second->transform());
    EXPECT_EQ(collector->GetObject("missing"), nullptr);
}

TEST_F(ReferenceCollectorTest, TypedLookupGivesNoneForAnotherType) {
    collector->data = {{"hero", first}, {"bar", second->transform()}};
    collector->OnAfterDeserialize();
    EXPECT_EQ(collector->Get<GameObject>("hero"), first);
    EXPECT_EQ(collector->Get<Engine::Transform>("bar"), second->transform());
    // The key exists but holds a GameObject, so asking for a Transform gives null, just as a
    // missing key does.
    EXPECT_EQ(collector->Get<Engine::Transform>("hero"), nullptr);
}

TEST_F(ReferenceCollectorTest, LookupIsRebuiltFromTheLoadedDataOnly) {
    collector->data = {{"hero", first}};
    collector->OnAfterDeserialize();
    collector->data = {{"villain", second}};
    // Saving must not refresh the lookup, so villain stays unknown until the next load. That load
    // also drops hero, which shows the lookup is replaced and not merged.
    collector->OnBeforeSerialize();
    EXPECT_EQ(collector->GetObject("villain"), nullptr);
    collector->OnAfterDeserialize();
    EXPECT_EQ(collector->GetObject("hero"), nullptr);
    EXPECT_EQ(collector->GetObject("villain"), second);
}

TEST_F(ReferenceCollectorTest, ADestroyedObjectReadsAsNone) {
    collector->data = {{"hero", first}};
    collector->OnAfterDeserialize();
    Engine::Object::Destroy(first);
    // The lookup still has an entry for hero, but after the frame its destroyed target must read
    // as null.
    Step();
    EXPECT_EQ(collector->GetObject("hero"), nullptr);
}

TEST(ReferenceCollectorDataComparer, OrdersKeysByUtf16CodeUnit) {
    // U+1F600 is a surrogate pair (D83D ...) and sorts before U+FF21, unlike in UTF-8 byte order.
    std::vector<ReferenceCollectorData> entries{
        {"\uFF21", {}}, {"b", {}}, {"\U0001F600", {}}, {"a", {}}, {"ab", {}}};
    std::sort(entries.begin(), entries.end(), ReferenceCollectorDataComparer{});
    std::vector<std::string> keys;
    for (const auto& entry : entries)
        keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab", "b", "\U0001F600", "\uFF21"}));

    const ReferenceCollectorDataComparer comparer;
    // Compare is held to exactly -1, 0 and 1, not just to the sign.
    EXPECT_EQ(comparer.Compare({"same", {}}, {"same", {}}), 0);
    EXPECT_EQ(comparer.Compare({"a", {}}, {"b", {}}), -1);
    EXPECT_EQ(comparer.Compare({"b", {}}, {"a", {}}), 1);
}

} // namespace
