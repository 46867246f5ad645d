// Payloads become the game's C++ records through the registry: values, sharing, cycles and bounds.
#include <gtest/gtest.h>

#include "platform/nrbf/Builder.h"
#include "platform/nrbf/Decoder.h"
#include "platform/nrbf/Deserializer.h"
#include "support/GameRecords.h"
#include "support/GraphJson.h"
#include "support/PayloadWriter.h"

using namespace NrbfTest;
using B = Nrbf::BinaryType;
using P = Nrbf::PrimitiveType;
using Member = PayloadWriter::Member;

namespace {

// Holds a registry that knows the game's records. gtest makes a new fixture object for each test,
// so nothing registered in one test reaches the next.
class BuilderTest : public testing::Test {
protected:
    BuilderTest() { GameData::RegisterRecords(registry); }

    std::shared_ptr<Nrbf::IntObjectDictionary> Table(const std::string& fixture) {
        // The cast gives null when the root is some other record; the check below then names the
        // fixture in the failure.
        auto table = std::dynamic_pointer_cast<Nrbf::IntObjectDictionary>(
            Nrbf::Deserializer(registry).Deserialize(ReadFixture(fixture)));
        EXPECT_TRUE(table) << fixture << " holds no Dictionary<int, object>";
        return table;
    }

    // The record shares the ownership of the table's graph, as a table's lookups do.
    template <class T>
    static std::shared_ptr<T> At(const std::shared_ptr<Nrbf::IntObjectDictionary>& table, std::int32_t key) {
        // Needs a table that is not null. The returned pointer counts as an owner of the table but
        // points at the record. It tests false when the value is null or not a T, just as for a
        // key that is absent.
        for (const auto& [k, record] : table->entries)
            if (k == key) return {table, dynamic_cast<T*>(record.get())};
        return nullptr;
    }

    Nrbf::Registry registry;
};

TEST_F(BuilderTest, ItemRecordsGetEveryMember) {
    const auto table = Table("eager-small");
    ASSERT_EQ(table->entries.size(), 3u);
    const auto sword = At<GameData::ItemRecord>(table, 1001);
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->id, 1001);
    EXPECT_EQ(sword->name, "铁剑");
    EXPECT_EQ(sword->tags, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(sword->weight, 2.5f);
    EXPECT_EQ(sword->price, 19.99);
    // This is 2 to the power 53 plus one, which a double cannot hold: a detour through one would
    // end in 992.
    EXPECT_EQ(sword->serial, 9007199254740993);
    EXPECT_TRUE(sword->tradable);
    EXPECT_EQ(sword->kind, GameData::ItemKind{1});
    ASSERT_TRUE(sword->mainStat);
    EXPECT_EQ(sword->mainStat->name, "攻击力");
    EXPECT_EQ(sword->mainStat->value, 12);
    EXPECT_EQ(sword->dropLevels, (std::vector<std::int32_t>{1, 5, 10})); // the List's size, not its capacity
    // A null inside the string array stays a null at its own place, so the items after it do not
    // move up.
    EXPECT_EQ(sword->aliases, (std::vector<std::optional<std::string>>{"iron sword", std::nullopt, "剑"}));
    // A null string reads as no value, while the empty string of item 1003 below reads as a value
    // that is empty.
    EXPECT_FALSE(sword->note);
    EXPECT_EQ(sword->stackLimit, 1);
    EXPECT_EQ(sword->sortOrder, -3);
    // A char is one UTF-16 unit, for Latin and Chinese letters alike.
    EXPECT_EQ(sword->grade, u'S');
    // Above INT32_MAX, so a signed read would turn it negative; uid does the same for 64 bits.
    EXPECT_EQ(sword->flags, 3735928559u);
    EXPECT_EQ(sword->uid, 18446744073709551615u);
    EXPECT_EQ(sword->cost, Nrbf::Decimal{"12.50"});

    const auto potion = At<GameData::ItemRecord>(table, 1002);
    EXPECT_EQ(potion->note, "限时活动\n第二行\t\"引号\" \\ 反斜杠");
    EXPECT_EQ(potion->grade, u'中');
    EXPECT_FALSE(potion->cost);
    const auto key = At<GameData::ItemRecord>(table, 1003);
    EXPECT_FALSE(key->mainStat);
    EXPECT_EQ(key->note, "");
    EXPECT_EQ(key->cost, Nrbf::Decimal{"-0.0001"});
}

TEST_F(BuilderTest, SharedObjectsStaySharedAcrossRecords) {
    const auto table = Table("eager-mixed");
    const auto a = At<GameData::ItemRecord>(table, 2001);
    const auto b = At<GameData::ItemRecord>(table, 2002);
    ASSERT_TRUE(a && b);
    // Compares the pointers, not the contents: two records that named one object in the payload
    // must get the same object, not two equal copies.
    EXPECT_EQ(a->mainStat, b->mainStat);
    const auto level = At<GameData::LevelRecord>(table, 1);
    ASSERT_TRUE(level);
    // bossDrop leads to the very record the table holds under 2001.
    EXPECT_EQ(level->bossDrop, a.get());
    EXPECT_FALSE(At<GameData::LevelRecord>(table, 2)->bossDrop);
}

TEST_F(BuilderTest, LevelRecordsGetArraysStructsAndTimes) {
    // The table is a temporary here; the record keeps the whole graph alive through the ownership
    // it shares.
    const auto level = At<GameData::LevelRecord>(Table("eager-mixed"), 1);
    ASSERT_TRUE(level);
    ASSERT_EQ(level->waves.size(), 4u);
    EXPECT_EQ(level->waves[0], (std::vector<std::int32_t>{101, 102}));
    // A null inner array is an empty optional, while the array of no items at index 2 is a vector
    // that is present and empty.
    EXPECT_FALSE(level->waves[1]);
    EXPECT_EQ(level->waves[2], std::vector<std::int32_t>{});
    EXPECT_EQ(level->grid.lengths, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(level->grid.lowerBounds, (std::vector<std::int32_t>{0, 0}));
    // The values lie flat, row by row: 2 * 3 = 6 of them, and row 1, column 1 is at 1 * 3 + 1 = 4,
    // which holds 2.
    EXPECT_EQ(level->grid.values, (std::vector<std::int32_t>{1, 0, 1, 0, 2, 0}));
    ASSERT_EQ(level->rewards.size(), 5u);
    EXPECT_EQ(level->rewards[0]->itemId, 1001);
    EXPECT_FALSE(level->rewards[1]);
    EXPECT_EQ(level->rewards[4]->bonus->name, "经验");
    EXPECT_EQ(level->spawn.x, -1.5f);
    EXPECT_EQ(level->spawn.y, 3.25f);
    EXPECT_EQ(level->element, GameData::Element{1});
    // .NET stores a time as one 64-bit number, with the ticks in 62 bits and the kind in the other
    // two, so both parts are checked.
    EXPECT_EQ(level->opensAt.Ticks(), 638431488000000000);
    EXPECT_EQ(level->opensAt.Kind(), 1);
    // A tick is 100 nanoseconds, so this is 5460 seconds, or 1 hour and 31 minutes.
    EXPECT_EQ(level->duration.ticks, 54600000000);
    EXPECT_EQ(level->curve.size(), 1000u);
    EXPECT_EQ(level->curve[1], 1.5);
    ASSERT_EQ(level->extras.size(), 5u);
    // Items of an object array that are no registered record, such as a boxed int or a string,
    // arrive wrapped as a DecodedValue.
    const auto first = dynamic_cast<Nrbf::DecodedValue*>(level->extras[0].get());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Get().AsInt32(), 1);
    EXPECT_EQ(dynamic_cast<Nrbf::DecodedValue*>(level->extras[1].get())->Get().AsString(), "奖励");
    EXPECT_FALSE(level->extras[2]);
}

// The same item is read from two payloads, one of which leaves out the member types; the typed
// reading serves as the expected result.
TEST_F(BuilderTest, RecordsWrittenWithoutMemberTypesReadTheSame) {
    const auto typed = At<GameData::ItemRecord>(Table("eager-small"), 1001);
    const auto untyped = At<GameData::ItemRecord>(Table("eager-untyped-members"), 1001);
    ASSERT_TRUE(typed && untyped);
    EXPECT_EQ(untyped->name, typed->name);
    EXPECT_EQ(untyped->dropLevels, typed->dropLevels);
    EXPECT_EQ(untyped->cost, typed->cost);
    EXPECT_EQ(untyped->grade, typed->grade);
    EXPECT_TRUE(At<GameData::LevelRecord>(Table("eager-untyped-members"), 1));
}

TEST_F(BuilderTest, TableValuesThatAreNoRecordsAreDecodedValuesOrNone) {
    const auto table = Table("eager-all-records");
    const auto boxed = At<Nrbf::DecodedValue>(table, -5);
    ASSERT_TRUE(boxed);
    EXPECT_EQ(boxed->Get().AsInt32(), 5);
    EXPECT_EQ(At<Nrbf::DecodedValue>(table, 7)->Get().AsString(), "不是记录");
    // Asks for the base class, so a false result cannot come from a value of another record type.
    EXPECT_FALSE(At<Nrbf::Record>(table, 8));
    const auto probe = At<Nrbf::DecodedValue>(table, 1);
    ASSERT_TRUE(probe);
    // An object too can arrive as a DecodedValue; its class name and members are then read through
    // AsObject.
    EXPECT_EQ(probe->Get().AsObject().ClassName(), "GameData.ProbeRecord");
}

// A record pointing back at itself: built once, the cycle closed through a weak pointer.
struct Node : Nrbf::Record {
    std::int32_t id = 0;
    // A shared_ptr here would make the node own itself, and it would never be freed.
    std::weak_ptr<Node> self;
    Nrbf::Link<Node> next;
};

// Writes the start of a payload whose root is object 1, up to the member list. The caller must
// append the values of id, self and next in that order, since the values carry no names, and then
// call End.
PayloadWriter NodePayload() {
    PayloadWriter w;
    w.Header(1).Library(2, "G").Class(
        1, "G.Node",
        {Member::Primitive("id", P::Int32), Member::Of("self", B::Object), Member::Of("next", B::Object)}, 2);
    return w;
}

void RegisterNode(Nrbf::Registry& registry) {
    registry.Register<Node>("G.Node", [](const Nrbf::Fields& f, Node& n) {
        f.Read("id", n.id);
        f.Read("self", n.self);
        f.Read("next", n.next);
    });
}

TEST(Builder, CyclesEndAndKeepTheirIdentity) {
    Nrbf::Registry registry;
    RegisterNode(registry);
    // The reference to object 1 stands inside object 1, so self is met before the node is
    // complete.
    const auto bytes = NodePayload().Int(7).Reference(1).Null().End().bytes;
    const auto node = std::dynamic_pointer_cast<Node>(Nrbf::Deserializer(registry).Deserialize(bytes));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->id, 7);
    // The locked pointer must equal the root: the node was built once, not a second time for the
    // reference.
    EXPECT_EQ(node->self.lock(), node);
    EXPECT_FALSE(node->next);
}

TEST(Builder, LongChainsOfObjectsCostNoDepth) {
    Nrbf::Registry registry;
    RegisterNode(registry);
    // Node 1 names node 2, and each later node names the next, which comes after it in the stream.
    // A chain of 3 is 1, 2, 3, null. The length must be at least 2, or the first reference would
    // have no target.
    auto chain = [](int length) {
        auto w = NodePayload();
        w.Int(0).Null().Reference(2);
        for (int i = 2; i <= length; ++i) {
            // Reuses the class described by object 1, so only the values follow.
            w.ClassWithId(i, 1).Int(i).Null();
            if (i < length)
                w.Reference(i + 1);
            else
                w.Null();
        }
        return w.End().bytes;
    };
    const auto head = std::dynamic_pointer_cast<Node>(Nrbf::Deserializer(registry).Deserialize(chain(1000)));
    ASSERT_TRUE(head);
    // Starts at 1 to count the head, since the loop counts only the steps from node to node.
    int length = 1;
    for (const Node* n = head.get(); n->next; n = n->next.get())
        ++length;
    EXPECT_EQ(length, 1000);
}

TEST(Builder, ManyConversionsOfOneSharedArrayAreBounded) {
    // Each inner vector is a copy of its own, so one array named many times is converted many
    // times.
    struct Holder : Nrbf::Record {
        std::vector<std::vector<std::int32_t>> lists;
    };
    Nrbf::Registry registry;
    registry.Register<Holder>("G.H", [](const Nrbf::Fields& f, Holder& h) { f.Read("lists", h.lists); });
    PayloadWriter w;
    w.Header(1).Library(2, "G").Class(1, "G.H", {Member::Of("lists", B::Object)}, 2).Reference(3);
    // The outer array names array 4 a thousand times. The payload holds some 2000 elements, yet
    // reading it makes 1000 * 1000 = a million ints.
    w.ObjectArray(3, 1000);
    for (int i = 0; i < 1000; ++i)
        w.Reference(4);
    w.PrimitiveArray(4, 1000, P::Int32);
    for (int i = 0; i < 1000; ++i)
        w.Int(i);
    const auto bytes = w.End().bytes;
    // The default limit lets the million through; the limit of 100000 below is a tenth of it and
    // must stop the read.
    EXPECT_NO_THROW(Nrbf::Deserializer(registry).Deserialize(bytes));
    EXPECT_THROW(Nrbf::Deserializer(registry, {.maxValues = 100000}).Deserialize(bytes),
                 Base::FormatException);
}

TEST(Builder, AValueOfAnotherTypeNamesTheMemberTheClassAndTheObject) {
    struct Wrong : Nrbf::Record {
        std::string id;
    };
    Nrbf::Registry registry;
    // Registered under the name of the payload's class, but with id as a string, while the payload
    // holds an Int32.
    registry.Register<Wrong>("G.Node", [](const Nrbf::Fields& f, Wrong& w) { f.Read("id", w.id); });
    try {
        Nrbf::Deserializer(registry).Deserialize(NodePayload().Int(7).Null().Null().End().bytes);
        FAIL();
    } catch (const Base::FormatException& e) {
        EXPECT_STREQ(e.what(),
                     "NRBF: member id of G.Node (object at offset 24): expected String, found Int32");
    }
}

TEST(Builder, AMissingMemberIsAnErrorUnlessReadAsOptional) {
    struct Later : Nrbf::Record {
        std::int32_t added = -1;
    };
    Nrbf::Registry registry;
    registry.Register<Later>("G.Node", [](const Nrbf::Fields& f, Later& l) { f.Read("added", l.added); });
    const auto bytes = NodePayload().Int(7).Null().Null().End().bytes;
    // Read insists on the member. The lenient registry below reads the same bytes with
    // ReadIfPresent, which returns false and leaves the field at its -1.
    EXPECT_THROW(Nrbf::Deserializer(registry).Deserialize(bytes), Base::FormatException);

    Nrbf::Registry lenient;
    lenient.Register<Later>(
        "G.Node", [](const Nrbf::Fields& f, Later& l) { EXPECT_FALSE(f.ReadIfPresent("added", l.added)); });
    const auto later = std::dynamic_pointer_cast<Later>(Nrbf::Deserializer(lenient).Deserialize(bytes));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->added, -1);
}

// What a type was registered as is remembered from payload to payload; a later registration of the type,
// or another registry, is what counts.
TEST(Builder, AnEnumReadsAsItsTypeIsRegisteredNowInItsOwnRegistry) {
    enum class Kind : std::int32_t {};
    struct Holder : Nrbf::Record {
        Kind kind{};
    };
    const auto payload = [](const std::string& enumClass) {
        PayloadWriter w;
        // The member kind is declared with the enum's class name in library 2. Its value follows
        // at once as an object of that class, whose single member value__ holds the number 5.
        w.Header(1).Library(2, "G").Class(1, "G.Holder", {{"kind", B::Class, P::Null, enumClass, 2}}, 2);
        w.Class(-2, enumClass, {Member::Primitive("value__", P::Int32)}, 2).Int(5);
        return w.End().bytes;
    };
    // Ties Kind to KindA. KindB is known to the registry too, but not as the class of Kind.
    const auto registerTypes = [](Nrbf::Registry& registry) {
        registry.RegisterEnum<Kind>("G.KindA");
        registry.RegisterClass("G.KindB");
        registry.Register<Holder>("G.Holder", [](const Nrbf::Fields& f, Holder& h) { f.Read("kind", h.kind); });
    };
    const auto kindOf = [](const Nrbf::Deserializer& deserializer, const std::vector<std::uint8_t>& bytes) {
        const auto holder = std::dynamic_pointer_cast<Holder>(deserializer.Deserialize(bytes));
        // -1 stands for a root that is no Holder, so it cannot be mistaken for the 5 in the
        // payload.
        return holder ? static_cast<int>(holder->kind) : -1;
    };
    Nrbf::Registry registry;
    registerTypes(registry);
    const Nrbf::Deserializer deserializer(registry);
    EXPECT_EQ(kindOf(deserializer, payload("G.KindA")), 5);
    // Ties Kind to KindB after the deserializer has already read one as KindA. The same
    // deserializer must now refuse KindA and, further down, accept KindB.
    registry.RegisterEnum<Kind>("G.KindB");
    try {
        deserializer.Deserialize(payload("G.KindA"));
        FAIL() << "an enum of the class its type is no longer registered as was read";
    } catch (const Base::FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("expected G.KindB, found an object of class G.KindA"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(kindOf(deserializer, payload("G.KindB")), 5);

    // Here Kind is still KindA, so what was remembered for the type under the first registry must
    // not carry over.
    Nrbf::Registry other;
    registerTypes(other);
    EXPECT_EQ(kindOf(Nrbf::Deserializer(other), payload("G.KindA")), 5);
}

TEST(Builder, ReadingIntoAnUnregisteredTypeIsAMisuse) {
    enum class Unregistered : std::int32_t {};
    struct UsesEnum : Nrbf::Record {
        Unregistered kind{};
    };
    Nrbf::Registry registry;
    GameData::RegisterRecords(registry);
    // Takes the place of the game's own record for this class, so that reading the fixture meets
    // an enum no registry knows.
    registry.Register<UsesEnum>("GameData.ItemRecord",
                                [](const Nrbf::Fields& f, UsesEnum& u) { f.Read("kind", u.kind); });
    // Another exception than for a bad payload: the fault lies with the program that forgot to
    // register the type, not with the bytes.
    EXPECT_THROW(Nrbf::Deserializer(registry).Deserialize(ReadFixture("eager-small")),
                 Base::InvalidOperationException);
}

TEST(Builder, DictionariesReadIntoMapsAndRejectRepeatedKeys) {
    struct Names : Nrbf::Record {
        std::map<std::string, std::shared_ptr<Nrbf::Record>> byName;
    };
    Nrbf::Registry registry;
    GameData::RegisterRecords(registry);
    // Decodes and builds in two steps, because BuildInto can fill a map directly from the root,
    // without a record around it.
    const auto payload = Nrbf::Decoder::Decode(ReadFixture("eager-root-string-keys"), {}, &registry);
    // The deleter does nothing, so this pointer does not own the payload. It is declared before
    // the builder and therefore outlives it.
    Nrbf::Builder builder(registry,
                          std::shared_ptr<const Nrbf::Payload>(payload.get(), [](const Nrbf::Payload*) {}));
    std::map<std::string, std::shared_ptr<Nrbf::Record>> byName;
    builder.BuildInto(payload->Root(), byName);
    const Json expected = ExpectedFor("eager-root-string-keys");
    EXPECT_EQ(byName.size(), expected["rootValue"]["KeyValuePairs"]["$values"].size());
    for (const auto& [name, record] : byName)
        EXPECT_TRUE(std::dynamic_pointer_cast<GameData::ItemRecord>(record)) << name;

    // Dictionary<int, object> with key 5 twice.
    PayloadWriter w;
    const std::string kvp =
        "System.Collections.Generic.KeyValuePair`2[[System.Int32, mscorlib],[System.Object, mscorlib]]";
    w.Header(1).Class(
        1, "System.Collections.Generic.Dictionary`2[[System.Int32, mscorlib],[System.Object, mscorlib]]",
        {Member::Of("KeyValuePairs", B::Object)}, 0);
    // The array of two pairs follows at once as the value of KeyValuePairs.
    w.BinaryArray(2, Nrbf::ArrayKind::Single, {2}, {}, {"", B::SystemClass, P::Null, kvp, 0});
    // The first pair spells out its class; the second reuses it through id -3. Both have key 5,
    // and their null values do not matter to the check.
    w.Class(-3, kvp, {Member::Primitive("key", P::Int32), Member::Of("value", B::Object)}, 0).Int(5).Null();
    w.ClassWithId(-4, -3).Int(5).Null().End();
    try {
        Nrbf::Deserializer(registry).Deserialize(w.bytes);
        FAIL();
    } catch (const Base::FormatException& e) {
        // The message must name the key, which tells the reader which entry was repeated.
        EXPECT_NE(std::string(e.what()).find("key 5 twice in one dictionary"), std::string::npos) << e.what();
    }
}

TEST(Builder, AListWhoseSizeExceedsItsItemsIsRejected) {
    struct Holder : Nrbf::Record {
        std::vector<std::int32_t> list;
    };
    Nrbf::Registry registry;
    registry.Register<Holder>("G.H", [](const Nrbf::Fields& f, Holder& h) { f.Read("list", h.list); });
    const std::string list = "System.Collections.Generic.List`1[[System.Int32, mscorlib]]";
    PayloadWriter w;
    w.Header(1).Library(2, "G").Class(1, "G.H", {{"list", B::SystemClass, P::Null, list, 0}}, 2);
    // A .NET List is written as its backing array and its size; the array may be longer than the
    // size, but not shorter.
    w.Class(3, list, {{"_items", B::PrimitiveArray, P::Int32, {}, 0}, Member::Primitive("_size", P::Int32)},
            0);
    // The size says 3 while array 4 holds only 1 and 2, so a reader that trusted the size would
    // run past the end.
    w.Reference(4).Int(3).PrimitiveArray(4, 2, P::Int32).Int(1).Int(2).End();
    EXPECT_THROW(Nrbf::Deserializer(registry).Deserialize(w.bytes), Base::FormatException);
}

TEST(Builder, ARemotingMessageIsNoObject) {
    // The payload holds a remoting method return, which has no object as its root, so it is
    // refused as a format error.
    EXPECT_THROW(Nrbf::Deserializer().Deserialize(ReadFixture("payload-method-return")),
                 Base::FormatException);
}

} // namespace
