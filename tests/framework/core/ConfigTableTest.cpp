// The table's own rules: loading, group decoding, warnings, caches and failures.
#include <gtest/gtest.h>

#include "support/LazyBlobWriter.h"
#include "framework/core/Config.h"
#include "support/GameRecords.h"
#include "support/GraphJson.h"
#include "platform/zip/Gzip.h"
#include "support/LogCapture.h"

using GameData::ItemRecord;
using GameData::LevelRecord;
using NrbfTest::ReadFixture;

namespace {

// Publishes the protected lazy-loading state of the config so that tests can look at the index,
// the group keys and the decoded map directly, and counts how often the load hook runs.
class ItemTable : public KX::Config<ItemRecord> {
public:
    ItemTable() : Config(GameData::Records()) {}

    using Config::lazyFileInfo;
    using Config::newLazyBytes;
    using Config::newLazyGroupKeys;
    using Config::values;

    int initCalls = 0;

protected:
    // The count tells a finished load from a failed one: it is 1 after a good Deserialize and
    // still 0 when Deserialize throws.
    void OnDataInit() override { ++initCalls; }
};

// The payloads of records 1001 and 1002, as the serializer wrote them.
std::vector<std::uint8_t> Payload(std::int32_t id) {
    // The first 44 bytes are a 4-byte prefix and two 20-byte index entries (4 + 2 * 20), so the
    // compressed group starts right after them. Decompressed, the first 900 bytes belong to 1001
    // and the rest to 1002. Any id other than 1001 gets the second payload.
    const auto blob = ReadFixture("lazy-one-group");
    const auto group = Gzip::Decompress(std::span(blob).subspan(44));
    return id == 1001 ? std::vector<std::uint8_t>(group.begin(), group.begin() + 900)
                      : std::vector<std::uint8_t>(group.begin() + 900, group.end());
}

// Messages are compared as whole strings, so the run of spaces between table name and key is part
// of the expectation.
std::string Warning(const std::string& table, std::int32_t key) {
    return "Default:配置不存在  " + table + "      " + std::to_string(key);
}

class ConfigTable : public testing::Test {
protected:
    KXTest::LogCapture log;
};

TEST_F(ConfigTable, AnEmptyLazyTableWarnsOnEveryLookup) {
    ItemTable t;
    t.Deserialize(ReadFixture("lazy-empty"), true);
    EXPECT_EQ(t.initCalls, 1);
    EXPECT_FALSE(t.GetConfig(5));
    EXPECT_FALSE(t.GetConfig(5));
    const auto lines = log.Lines();
    // An assertion, not an expectation, because the next lines index into the list. Two lines for
    // two lookups show that a miss is not remembered to silence later warnings.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, Warning("ItemTable", 5));
    EXPECT_EQ(lines[0].type, Engine::LogType::Warning);
    EXPECT_TRUE(t.GetAllKeys().empty());
}

} // namespace

namespace Game::Tables {
// Lives in a named namespace so that the warning test can show the namespace being cut from the
// reported name.
class LevelTable : public KX::Config<LevelRecord> {
public:
    LevelTable() : Config(GameData::Records()) {}
};
// Tag exists just to make this a generic table; its name is expected with an arity suffix, as in
// "TaggedTable`1".
template <class Tag> class TaggedTable : public KX::Config<ItemRecord> {
public:
    TaggedTable() : Config(GameData::Records()) {}
};
} // namespace Game::Tables

namespace {

TEST_F(ConfigTable, TheWarningNamesTheTablesOwnClassWithoutNamespace) {
    Game::Tables::LevelTable levels;
    KX::Config<ItemRecord> plain(GameData::Records());
    Game::Tables::TaggedTable<int> tagged;
    // The three tables have unrelated types, so they are loaded through their common interface.
    for (KX::IConfig* t : std::initializer_list<KX::IConfig*>{&levels, &plain, &tagged})
        t->Deserialize(ReadFixture("lazy-empty"), true);
    // The keys cover a negative number, zero and the largest 32-bit value, each expected as plain
    // decimal text.
    levels.GetConfig(-3);
    plain.GetConfig(0);
    tagged.GetConfig(2147483647);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{Warning("LevelTable", -3), Warning("Config`1", 0),
                                                        Warning("TaggedTable`1", 2147483647)}));
}

TEST_F(ConfigTable, ShortBlobsAndHeadersPastTheEndAreRangeErrors) {
    for (const char* name : {"lazy-3-bytes", "lazy-headlen-too-big"}) {
        ItemTable t;
        EXPECT_THROW(t.Deserialize(ReadFixture(name), true), Base::IndexOutOfRangeException) << name;
        EXPECT_EQ(t.initCalls, 0) << name;
    }
}

// The index is filled entry by entry: what was registered before the throw stays, and its record
// can still be read afterwards.
TEST_F(ConfigTable, HeadLen30RegistersTheFirstRecordThenFails) {
    ItemTable t;
    EXPECT_THROW(t.Deserialize(ReadFixture("lazy-headlen-30"), true), Base::IndexOutOfRangeException);
    ASSERT_EQ(t.lazyFileInfo->size(), 1u);
    EXPECT_TRUE(t.lazyFileInfo->contains(501));
    const auto record = t.GetConfig(501);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "铁剑");
}

TEST_F(ConfigTable, TwoKeysOfOneGroupAreDecodedTogether) {
    ItemTable t;
    t.Deserialize(ReadFixture("lazy-one-group"), true);
    const auto second = t.GetConfig(1002);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, 1002);
    // Asking for 1002 decoded the whole group, so both keys left the index and moved to the value
    // map.
    EXPECT_TRUE(t.lazyFileInfo->empty());
    EXPECT_TRUE(t.newLazyGroupKeys->empty());
    EXPECT_EQ(t.values->Size(), 2u);
    // The other key is a plain map hit: the blob is not read again.
    std::fill(t.newLazyBytes.begin(), t.newLazyBytes.end(), 0);
    const auto first = t.GetConfig(1001);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "铁剑");
    // The keys come in payload order, 1001 before 1002, although 1002 was looked up first. Both
    // are listed because this is the first call for the keys and it comes after the decoding.
    EXPECT_EQ(t.GetAllKeys(), (std::vector<std::int32_t>{1001, 1002}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConfigTable, AKeyTheIndexNeverListedWarnsAfterItsGroupWasDecoded) {
    ItemTable t;
    t.Deserialize(ReadFixture("lazy-unlisted-key"), true);
    EXPECT_TRUE(t.GetConfig(801));
    // No record turned up for 803 even though its group is already decoded, so the lookup ends in
    // the ordinary missing-key warning.
    EXPECT_FALSE(t.GetConfig(803));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{Warning("ItemTable", 803)});
}

TEST_F(ConfigTable, AllKeysAreTakenOnceAndNeverRefreshed) {
    ItemTable lazyTable;
    lazyTable.Deserialize(ReadFixture("lazy-groups"), true);
    // Held by reference so that the address can be compared later. Nothing is decoded yet, so the
    // list is taken empty, and decoding 1001 afterwards does not fill it.
    const auto& before = lazyTable.GetAllKeys();
    EXPECT_TRUE(before.empty());
    lazyTable.GetConfig(1001);
    EXPECT_EQ(&lazyTable.GetAllKeys(), &before);
    EXPECT_TRUE(lazyTable.GetAllKeys().empty());

    ItemTable eager;
    eager.Deserialize(ReadFixture("eager-mixed"));
    EXPECT_EQ(eager.GetAllKeys(), (std::vector<std::int32_t>{2001, 2002, 2003, 1, 2}));
    // The second load replaces the records but not the cached key list. From here the two
    // disagree: 2001 is still listed, yet looking it up warns, while 1001 is found without being
    // listed.
    eager.Deserialize(ReadFixture("eager-small"));
    EXPECT_EQ(eager.GetAllKeys(), (std::vector<std::int32_t>{2001, 2002, 2003, 1, 2}));
    EXPECT_EQ(eager.GetConfig(1001)->id, 1001);
    EXPECT_FALSE(eager.GetConfig(2001));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{Warning("ItemTable", 2001)});
}

TEST_F(ConfigTable, AStoredObjectThatIsNoRecordOfTheTableIsNoneWithoutAMessage) {
    ItemTable lazyTable;
    lazyTable.Deserialize(ReadFixture("lazy-groups"), true);
    // The first round decodes the stored objects and the second finds them already decoded; both
    // must give an empty result without a warning.
    for (int lookup = 0; lookup < 2; ++lookup) {
        EXPECT_FALSE(lazyTable.GetConfig(3001)); // a string
        EXPECT_FALSE(lazyTable.GetConfig(3002)); // a boxed int
        EXPECT_FALSE(lazyTable.GetConfig(2001)); // a level
    }
    // The map key and the record's own id are independent: key -7 holds the record with id 1002.
    EXPECT_EQ(lazyTable.GetConfig(-7)->id, 1002);

    ItemTable eager;
    eager.Deserialize(ReadFixture("eager-all-records"));
    for (std::int32_t key : {1, -5, 7, 8})
        EXPECT_FALSE(eager.GetConfig(key)) << key;
    EXPECT_EQ(eager.GetConfig(1001)->name, "铁剑");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConfigTable, RecordsOfOneTableShareTheirObjects) {
    ItemTable items;
    items.Deserialize(ReadFixture("eager-mixed"));
    EXPECT_EQ(items.GetConfig(2001)->mainStat, items.GetConfig(2002)->mainStat);
    Game::Tables::LevelTable levels;
    levels.Deserialize(ReadFixture("lazy-groups"), true);
    // The same fixture gave the item table nothing for 2001. The record type of the table decides
    // whether a stored object counts.
    const auto level = levels.GetConfig(2001);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->level, 1);
    EXPECT_EQ(level->rewards.size(), 5u);
}

TEST_F(ConfigTable, ACorruptGroupFailsEveryLookupWhileTheOthersRead) {
    ItemTable t;
    t.Deserialize(ReadFixture("lazy-corrupt-gzip"), true);
    EXPECT_THROW(t.GetConfig(603), Base::IOException);
    // A second key of the damaged group fails in the same way, and key 601 from another group is
    // unaffected.
    EXPECT_THROW(t.GetConfig(604), Base::IOException);
    EXPECT_EQ(t.GetConfig(601)->id, 1001);
    // The failed key stays in the index, so a later lookup tries the group again and throws
    // instead of warning that the key is missing.
    EXPECT_TRUE(t.lazyFileInfo->contains(603));
}

TEST_F(ConfigTable, GroupsAndRecordsOutsideTheirBoundsAreRangeErrors) {
    auto blob = ConfigTest::LazyBlobWriter().Group({{1, Payload(1001)}, {2, Payload(1002)}}).Blob();
    auto outside = blob;
    // Offset 12 is the 4-byte prefix plus 8 bytes into the first entry. The bytes are
    // little-endian, so FF FF 00 00 reads as 65535. Loading accepts the entry; the range error
    // comes at lookup.
    std::memcpy(outside.data() + 4 + 8, "\xFF\xFF\x00\x00", 4); // key 1: group length 65535
    ItemTable groupOutside;
    groupOutside.Deserialize(outside, true);
    EXPECT_THROW(groupOutside.GetConfig(1), Base::IndexOutOfRangeException);

    auto beyond = blob;
    // Offset 40 skips the prefix and the first 20-byte entry, then 16 bytes of the second,
    // reaching its last field. 00 10 00 00 reads as 0x1000, which is 4096.
    std::memcpy(beyond.data() + 4 + 20 + 16, "\x00\x10\x00\x00", 4); // key 2: value length 4096
    ItemTable recordOutside;
    recordOutside.Deserialize(beyond, true);
    EXPECT_THROW(recordOutside.GetConfig(2), Base::IndexOutOfRangeException);
    EXPECT_EQ(recordOutside.GetConfig(1)->id, 1001); // decoded before the failure
}

TEST_F(ConfigTable, AKeyIndexedAgainInAnotherGroupIsReadFromThatGroup) {
    // Key 7 is indexed twice and the later group wins. The two groups carry different payloads for
    // it, so the id that comes back tells which one was read.
    const auto blob = ConfigTest::LazyBlobWriter()
                          .Group({{7, Payload(1001)}, {8, Payload(1001)}})
                          .Group({{7, Payload(1002)}})
                          .Blob();
    ItemTable t;
    t.Deserialize(blob, true);
    EXPECT_EQ(t.GetConfig(8)->id, 1001);
    // Decoding the first group for key 8 must skip its copy of key 7; storing it would hide the
    // record from the second group.
    EXPECT_FALSE(t.values->Contains(7));
    EXPECT_EQ(t.GetConfig(7)->id, 1002);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ConfigTable, AFailedEagerLoadKeepsThePreviousRecords) {
    ItemTable t;
    t.Deserialize(ReadFixture("eager-small"));
    EXPECT_THROW(t.Deserialize(ReadFixture("eager-truncated")), Base::FormatException);
    // The hook did not run for the failed load, and the lookup below still finds a record of the
    // first one.
    EXPECT_EQ(t.initCalls, 1);
    EXPECT_EQ(t.GetConfig(1003)->id, 1003);
}

TEST_F(ConfigTable, ATableWithoutAMapRaisesOnLookup) {
    ItemTable never;
    EXPECT_THROW(never.GetConfig(1), Base::InvalidOperationException);
    EXPECT_THROW(never.GetAllKeys(), Base::InvalidOperationException);
    ItemTable list;
    // A root object that is a list loads without an error, but leaves the table without a map,
    // just like a table that was never loaded.
    list.Deserialize(ReadFixture("eager-root-list"));
    EXPECT_THROW(list.GetConfig(1), Base::InvalidOperationException);
}

} // namespace
