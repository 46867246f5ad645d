// Records that refer to each other: long chains, cycles and shared objects load with the default
// settings, stay shared as in the payload, and free with the table, also after a failure half-way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Config.h"
#include "platform/base/Errors.h"
#include "platform/nrbf/Builder.h"
#include "platform/nrbf/Deserializer.h"
#include "support/LazyBlobWriter.h"
#include "support/PayloadWriter.h"
#include "platform/nrbf/Registry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using B = Nrbf::BinaryType;
using P = Nrbf::PrimitiveType;
using Member = NrbfTest::PayloadWriter::Member;

// Links do not nest while a payload is read, so a chain of them may run far past the depth limit
// of 64. The rewards are read by value: every quest gets its own vector even when the payload
// holds a single array.
struct Quest : Nrbf::Record {
    std::int32_t id = 0;
    Nrbf::Link<Quest> prerequisite;
    Nrbf::Link<Quest> partner;
    Nrbf::Link<Quest> self;
    std::vector<std::int32_t> rewards;
};

// Built once, on the first call, and kept until the program exits, so the reference outlives the
// tables here, which are all locals of their tests.
const Nrbf::Registry& Quests() {
    static const auto registry = [] {
        auto r = std::make_unique<Nrbf::Registry>();
        r->Register<Quest>("G.Quest", [](const Nrbf::Fields& f, Quest& q) {
            f.Read("id", q.id);
            f.Read("prerequisite", q.prerequisite);
            f.Read("partner", q.partner);
            f.Read("self", q.self);
            f.Read("rewards", q.rewards);
        });
        return r;
    }();
    return *registry;
}

class QuestTable : public KX::Config<Quest> {
public:
    QuestTable() : Config(Quests()) {}
};

constexpr int ChainSteps = 200;
constexpr int QuestCount = ChainSteps + 3; // the chain's 201 quests, then a mutual pair
constexpr int SharedRewards = 9999;

// Quests 0 to 202 become objects 10 to 212, clear of the dictionary (1), its array (2), the
// rewards (9999) and the misplaced string (20000).
std::int32_t ObjectId(int quest) { return 10 + quest; }

// A Dictionary<int, object> of quests: 0 → 1 → … → 200 through "prerequisite", quest 0 its own "self",
// quests 201 and 202 each other's "partner", every quest's "rewards" one shared array. With
// brokenQuest set, that quest's "rewards" is a string, which fails the build half-way.
std::vector<std::uint8_t> QuestPayload(int brokenQuest = -1) {
    NrbfTest::PayloadWriter w;
    const std::string kvp =
        "System.Collections.Generic.KeyValuePair`2[[System.Int32, mscorlib],[System.Object, mscorlib]]";
    w.Header(1).Library(2, "G");
    w.Class(1, "System.Collections.Generic.Dictionary`2[[System.Int32, mscorlib],[System.Object, mscorlib]]",
            {Member::Of("KeyValuePairs", B::Object)}, 0);
    w.BinaryArray(2, Nrbf::ArrayKind::Single, {QuestCount}, {}, {"", B::SystemClass, P::Null, kvp, 0});
    for (int i = 0; i < QuestCount; ++i) {
        // Only the first pair spells out the class; the later ones name object -3 as their pattern
        // and take ids -4 to -205, one each.
        if (i == 0)
            w.Class(-3, kvp, {Member::Primitive("key", P::Int32), Member::Of("value", B::Object)}, 0);
        else
            w.ClassWithId(-3 - i, -3);
        // The key is i itself and the value a reference forward to a quest not yet written, so the
        // loader has to resolve it later.
        w.Int(i).Reference(ObjectId(i));
    }
    for (int i = 0; i < QuestCount; ++i) {
        if (i == 0)
            w.Class(ObjectId(0), "G.Quest",
                    {Member::Primitive("id", P::Int32), Member::Of("prerequisite", B::Object),
                     Member::Of("partner", B::Object), Member::Of("self", B::Object),
                     Member::Of("rewards", B::Object)},
                    2);
        else
            w.ClassWithId(ObjectId(i), ObjectId(0));
        // Values follow in the order the class declares its members: id, prerequisite, partner,
        // self, rewards. The id is 1000 more than the key, so a test cannot mistake one for the
        // other.
        w.Int(1000 + i);
        if (i < ChainSteps)
            w.Reference(ObjectId(i + 1));
        else
            w.Null();
        if (i == ChainSteps + 1)
            w.Reference(ObjectId(i + 1));
        else if (i == ChainSteps + 2)
            w.Reference(ObjectId(i - 1));
        else
            w.Null();
        if (i == 0)
            w.Reference(ObjectId(0));
        else
            w.Null();
        if (i == brokenQuest)
            w.String(20000, "不是数组");
        else
            w.Reference(SharedRewards);
    }
    w.PrimitiveArray(SharedRewards, 3, P::Int32).Int(7).Int(8).Int(9);
    return w.End().bytes;
}

// Allocations no longer reachable from anywhere, found now rather than at exit.
bool LeaksNow() {
#if defined(__SANITIZE_ADDRESS__)
    // The recoverable check reports leaks without ending the process and returns nonzero when it
    // found some.
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

TEST(LinkedRecords, LongChainsCyclesAndSharedObjectsLoadWithTheDefaultSettings) {
    QuestTable table;
    table.Deserialize(QuestPayload());
    const auto first = table.GetConfig(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->self, first.get());

    const Quest* step = first.get();
    for (int i = 1; i <= ChainSteps; ++i) {
        ASSERT_TRUE(step->prerequisite) << "step " << i;
        // Comparing addresses, not contents, shows that the link leads to the table's own record
        // and not to a copy.
        EXPECT_EQ(step->prerequisite, table.GetConfig(i).get()) << "step " << i;
        step = step->prerequisite.get();
        EXPECT_EQ(step->id, 1000 + i);
        EXPECT_EQ(step->rewards, (std::vector<std::int32_t>{7, 8, 9}));
    }
    EXPECT_FALSE(step->prerequisite);

    const auto a = table.GetConfig(ChainSteps + 1);
    const auto b = table.GetConfig(ChainSteps + 2);
    EXPECT_EQ(a->partner, b.get());
    EXPECT_EQ(b->partner, a.get());
}

TEST(LinkedRecords, ARecordKeepsWhatItLinksToAliveAfterItsTable) {
    auto table = std::make_unique<QuestTable>();
    table->Deserialize(QuestPayload());
    const auto pair = table->GetConfig(ChainSteps + 1);
    table.reset();
    // `pair` is the only handle left. Quests 201 and 202 refer to each other, so following the
    // link there and back reads both after the table is gone.
    EXPECT_EQ(pair->partner->partner, pair.get());
    EXPECT_EQ(pair->partner->id, 1000 + ChainSteps + 2);
}

// One record of a lazy table: quest id and its partner quest id + 1, each the other's partner.
std::vector<std::uint8_t> PartnersPayload(int id) {
    NrbfTest::PayloadWriter w;
    w.Header(1).Library(2, "G");
    w.Class(1, "G.Quest",
            {Member::Primitive("id", P::Int32), Member::Of("prerequisite", B::Object), Member::Of("partner", B::Object),
             Member::Of("self", B::Object), Member::Of("rewards", B::Object)},
            2);
    w.Int(id).Null().Reference(3).Null().Null();
    // Object 3 reuses the class described by object 1 and points back to it. PartnersPayload(100)
    // thus gives quests 100 and 101 in a cycle.
    w.ClassWithId(3, 1).Int(id + 1).Null().Reference(1).Null().Null();
    return w.End().bytes;
}

TEST(LinkedRecords, ALazyRecordKeptAfterItsTableKeepsItsOwnGroupAndNoOther) {
    const auto blob = ConfigTest::LazyBlobWriter()
                          .Group({{1, PartnersPayload(100)}, {2, PartnersPayload(200)}})
                          .Group({{3, PartnersPayload(300)}})
                          .Blob();
    auto table = std::make_unique<QuestTable>();
    table->Deserialize(blob, true);
    const auto kept = table->GetConfig(1);
    // Weak pointers watch the other two records without keeping them alive, so whatever survives
    // the reset does so because of `kept` alone.
    const std::weak_ptr<Quest> sameGroup = table->GetConfig(2);
    const std::weak_ptr<Quest> otherGroup = table->GetConfig(3);
    ASSERT_TRUE(kept && !sameGroup.expired() && !otherGroup.expired());
    table.reset();
    EXPECT_EQ(kept->partner->id, 101);
    EXPECT_EQ(kept->partner->partner, kept.get());
    // Key 2 shares a group with key 1, so holding one record holds the whole group; key 3 sits in
    // another group and goes with the table.
    ASSERT_FALSE(sameGroup.expired());
    EXPECT_EQ(sameGroup.lock()->partner->id, 201);
    EXPECT_TRUE(otherGroup.expired());
}

TEST(LinkedRecords, CyclesFailedBuildsAndReloadsFreeEverything) {
    {
        QuestTable table;
        table.Deserialize(QuestPayload());
    }
    {
        QuestTable table;
        try {
            // Quest 150 lies inside the chain, with quests before and after it linked to the rest;
            // whatever was made before the failure must still be freed.
            table.Deserialize(QuestPayload(150));
            FAIL() << "a quest whose rewards are a string was accepted";
        } catch (const Base::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find("member rewards of G.Quest"), std::string::npos) << e.what();
        }
    }
    {
        QuestTable table;
        const auto bytes = QuestPayload();
        for (int i = 0; i < 100; ++i)
            table.Deserialize(bytes);
        EXPECT_EQ(table.GetConfig(3)->prerequisite->id, 1004);
    }
    // Asked only after the three blocks have destroyed their tables, since records still reachable
    // from a table do not count as leaks.
    EXPECT_FALSE(LeaksNow());
}

// Values read by value do nest: an object that holds itself by value is refused at the depth limit,
// never followed until the stack runs out.
struct Box {
    std::vector<Box> inner;
};

struct Holder : Nrbf::Record {
    Box box;
};

TEST(LinkedRecords, AValueThatHoldsItselfByValueStopsAtTheDepthLimit) {
    Nrbf::Registry registry;
    registry.Register<Box>("G.Box", [](const Nrbf::Fields& f, Box& b) { f.Read("inner", b.inner); });
    registry.Register<Holder>("G.Holder", [](const Nrbf::Fields& f, Holder& h) { f.Read("box", h.box); });
    NrbfTest::PayloadWriter w;
    w.Header(1).Library(2, "G").Class(1, "G.Holder", {Member::Of("box", B::Object)}, 2).Reference(3);
    w.Class(3, "G.Box", {Member::Of("inner", B::Object)}, 2).Reference(4);
    // The array's one element is box 3 again, so reading by value would go 3, 4, 3, 4 without end
    // but for the depth limit.
    w.ObjectArray(4, 1).Reference(3);
    const auto bytes = w.End().bytes;
    try {
        Nrbf::Deserializer(registry).Deserialize(bytes);
        FAIL() << "a box holding itself was built";
    } catch (const Base::FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("objects nested deeper than 64"), std::string::npos) << e.what();
    }
}

TEST(LinkedRecords, TablesTakeTheirOwnBoundsOrTheProcessWideOnes) {
    const auto bytes = QuestPayload();
    QuestTable defaults;
    EXPECT_NO_THROW(defaults.Deserialize(bytes));

    class SmallTable : public KX::Config<Quest> {
    public:
        SmallTable() : Config(Quests(), {.maxValues = 100}) {}
    } small;
    // The payload holds 203 quests, well over 100 values, though the same bytes load under the
    // defaults.
    EXPECT_THROW(small.Deserialize(bytes), Base::FormatException);

    const Nrbf::Settings before = Nrbf::Settings::Default();
    Nrbf::Settings::SetDefault({.maxValues = 100});
    // The table takes the process-wide settings when it is constructed: the old ones are back
    // before Deserialize runs, and it still throws. Restoring them first also keeps the small
    // bound from later tests.
    QuestTable bounded;
    Nrbf::Settings::SetDefault(before);
    EXPECT_THROW(bounded.Deserialize(bytes), Base::FormatException);
}

} // namespace
