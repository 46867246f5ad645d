// Every config-table fixture written by the .NET serializer loads and reads as its expected file says.
// The table's records are DecodedValues here, so that every value can be compared with the file.
#include <gtest/gtest.h>

#include "framework/core/Config.h"
#include "platform/zip/Gzip.h"
#include "platform/nrbf/Decoder.h"
#include "support/GraphJson.h"
#include "platform/nrbf/UnknownClassException.h"
#include "support/LogCapture.h"

using namespace NrbfTest;

namespace {

// Builds the registry of game data classes on the first call and keeps it until the program ends,
// so tables and decoders can share one instance.
const Nrbf::Registry& GameDataRegistry() {
    static const auto registry = [] {
        auto r = std::make_unique<Nrbf::Registry>();
        RegisterGameDataClasses(*r);
        return r;
    }();
    return *registry;
}

// Opens up the table's internals for the tests and records when the init hook ran and how much was
// loaded by then.
class FixtureTable : public KX::Config<Nrbf::DecodedValue> {
public:
    FixtureTable() : Config(GameDataRegistry()) {}

    using Config::lazyFileInfo;
    using Config::newLazyGroupKeys;
    using Config::values;

    int initCalls = 0;
    std::size_t valuesAtInit = 0;

protected:
    void OnDataInit() override {
        ++initCalls;
        // A lazy load or a table that was read as null has no values here, so the count must cope
        // with a null pointer.
        valuesAtInit = values ? values->Size() : 0;
    }
};

// Turns one looked-up record into comparable JSON. A null record becomes an empty value, and the
// float texts are removed because the expected side is compared without them too.
Json Of(const std::shared_ptr<Nrbf::DecodedValue>& record) {
    const Nrbf::Value v = record ? record->Get() : Nrbf::Value();
    return WithoutFloatTexts(GraphJson(std::span(&v, 1)).Of(v));
}

std::string TestName(const testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    // GoogleTest accepts only letters, digits and underscores in parameter names, so
    // "lazy-unknown-class" becomes "lazy_unknown_class".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// The warning contains the class name of the table, so renaming FixtureTable means changing this
// text, and its spaces must match exactly.
std::string Warning(std::int32_t key) {
    return "Default:配置不存在  FixtureTable      " + std::to_string(key);
}

class EagerTable : public testing::TestWithParam<std::string> {
protected:
    KXTest::LogCapture log;
};

// Handles three kinds of fixture: a load that fails, a table that is null, and a table with
// records.
TEST_P(EagerTable, LoadsAndReadsAsExpected) {
    const Json expected = ExpectedFor(GetParam());
    const Json& table = expected["table"];
    FixtureTable t;
    if (table.is_object() && table.contains("error")) {
        if (table["error"] == "unknown-class")
            EXPECT_THROW(t.Deserialize(ReadFixture(GetParam())), Nrbf::UnknownClassException);
        else
            EXPECT_THROW(t.Deserialize(ReadFixture(GetParam())), Base::FormatException);
        // A failed load must not reach the init hook, and the table then behaves as one that was
        // never loaded.
        EXPECT_EQ(t.initCalls, 0);
        EXPECT_THROW(t.GetConfig(1), Base::InvalidOperationException);
        return;
    }
    t.Deserialize(ReadFixture(GetParam()));
    EXPECT_EQ(t.initCalls, 1);
    // A null table is a successful load, so the init hook has run once, but there is nothing to
    // look up and lookups raise.
    if (table.is_null()) {
        EXPECT_THROW(t.GetConfig(1), Base::InvalidOperationException);
        EXPECT_THROW(t.GetAllKeys(), Base::InvalidOperationException);
        return;
    }
    EXPECT_EQ(t.valuesAtInit, expected["keys"].size());
    const auto& keys = t.GetAllKeys();
    EXPECT_EQ(Json(keys), expected["keys"]);

    std::vector<Nrbf::Value> values;
    for (const auto key : keys) {
        const auto record = t.GetConfig(key);
        values.push_back(record ? record->Get() : Nrbf::Value());
    }
    // One graph is built over all the records together, so the values are collected first and
    // converted afterwards.
    GraphJson graph(values);
    Json actual = Json::object();
    for (std::size_t i = 0; i < keys.size(); ++i)
        actual[std::to_string(keys[i])] = graph.Of(values[i]);
    EXPECT_EQ(WithoutFloatTexts(actual), WithoutFloatTexts(table));
    // Checked before the lookup of an unknown key, which logs the one warning expected below.
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(t.GetConfig(123456));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{Warning(123456)});
}

INSTANTIATE_TEST_SUITE_P(ConfigTables, EagerTable, testing::ValuesIn(FixtureNames("eager")), TestName);

class LazyTable : public testing::TestWithParam<std::string> {
protected:
    KXTest::LogCapture log;
};

// A lazy load reads only the index; records are decoded group by group on lookup. The test first
// compares the index and then looks up the keys of each group according to the outcome its fixture
// expects.
TEST_P(LazyTable, LoadsAndReadsAsExpected) {
    const Json expected = ExpectedFor(GetParam());
    const auto blob = ReadFixture(GetParam());
    FixtureTable t;
    const Json& load = expected["load"];
    if (load.is_object()) {
        ASSERT_EQ(load["error"], "range");
        try {
            t.Deserialize(blob, true);
            FAIL() << "loaded";
        } catch (const Base::IndexOutOfRangeException& e) {
            EXPECT_NE(std::string(e.what()).find(load["detail"].get<std::string>()), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(t.initCalls, 0);
        // Entries read before the bad one stay registered although the load failed.
        EXPECT_EQ(t.lazyFileInfo->size(), load.value("registeredBeforeError", 0));
        return;
    }
    t.Deserialize(blob, true);
    EXPECT_EQ(t.initCalls, 1);
    // No record is decoded by the time the hook runs.
    EXPECT_EQ(t.valuesAtInit, 0u);

    // The index as read: the last record of a key wins; each group lists its keys in index order.
    std::map<std::int32_t, Json> lastRecord;
    for (const auto& r : expected["index"])
        lastRecord[r["key"]] = r;
    ASSERT_EQ(t.lazyFileInfo->size(), lastRecord.size());
    for (const auto& [key, r] : lastRecord) {
        const auto& info = t.lazyFileInfo->at(key);
        EXPECT_EQ(info.offset, r["absoluteOffset"]) << key;
        EXPECT_EQ(info.len, r["groupLength"]) << key;
        EXPECT_EQ(info.valueOffset, r["valueOffset"]) << key;
        EXPECT_EQ(info.valueLen, r["valueLength"]) << key;
    }
    ASSERT_EQ(t.newLazyGroupKeys->size(), expected["groups"].size());
    for (const auto& g : expected["groups"])
        EXPECT_EQ(Json(t.newLazyGroupKeys->at(g["absoluteOffset"])), g["keys"]);
    EXPECT_TRUE(t.GetAllKeys().empty());

    const Json& records = expected["records"];
    for (const auto& g : expected["groups"]) {
        // A group can list a key twice. Duplicates are removed but the index order is kept,
        // because the check for unknown classes below depends on it.
        std::vector<std::int32_t> keys;
        for (std::int32_t k : g["keys"])
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
        const Json& first = g["firstLookup"];
        if (first == "ok") {
            for (const auto k : keys)
                EXPECT_EQ(Of(t.GetConfig(k)), WithoutFloatTexts(records[std::to_string(k)])) << k;
            continue;
        }
        if (first["error"] == "gzip") {
            for (const auto k : keys)
                EXPECT_THROW(t.GetConfig(k), Base::IOException) << k;
            // A group that cannot be unpacked stays registered, so each later lookup tries again
            // and fails again.
            EXPECT_EQ(t.newLazyGroupKeys->count(g["absoluteOffset"]), 1u);
            continue;
        }
        ASSERT_EQ(first["error"], "unknown-class");
        try {
            // Looking up one key decodes its whole group, so this throws even if the record of
            // that key is fine and only a later one is of an unknown class.
            t.GetConfig(keys.front());
            FAIL() << "decoded a group with a record of an unknown class";
        } catch (const Nrbf::UnknownClassException& e) {
            EXPECT_EQ(e.ClassName(), first["$type"]);
            EXPECT_EQ(e.Library(), first["$assembly"]);
        }
        // The records before the bad one were kept; the bad one and those after it fail on every lookup.
        bool failed = false;
        for (const auto k : keys) {
            const Json& record = records[std::to_string(k)];
            // Once set, the flag stays set for the rest of the group. With a good, a bad and a
            // good record, the first lookup returns its record and the other two throw.
            failed = failed || record.contains("error");
            if (failed)
                EXPECT_THROW(t.GetConfig(k), Nrbf::UnknownClassException) << k;
            else
                EXPECT_EQ(Of(t.GetConfig(k)), WithoutFloatTexts(record)) << k;
        }
    }
    EXPECT_TRUE(log.Lines().empty());
    // A key that is not in the index gives null and a warning, not an exception.
    for (std::int32_t k : expected["absentKeys"]) {
        EXPECT_FALSE(t.GetConfig(k));
        EXPECT_TRUE(log.Contains(Warning(k))) << k;
    }
    // Keys found by lazy lookups are not added to this list, even after their records were
    // decoded.
    EXPECT_TRUE(t.GetAllKeys().empty());
}

INSTANTIATE_TEST_SUITE_P(ConfigTables, LazyTable, testing::ValuesIn(FixtureNames("lazy")), TestName);

// The payload of a record of an unknown class holds what the expected file says, and names that class.
TEST(LazyTableFixture, TheUnknownRecordHoldsItsExpectedContent) {
    const Json expected = ExpectedFor("lazy-unknown-class");
    const auto blob = ReadFixture("lazy-unknown-class");
    const Json& r = expected["index"][1];
    // The group's offset and length refer to the compressed file, while those of the value refer
    // to the unpacked group. The payload is a view into that group, so the group must outlive it.
    const auto group = Gzip::Decompress(
        std::span(blob).subspan(r["absoluteOffset"].get<std::size_t>(), r["groupLength"].get<std::size_t>()));
    const auto payload =
        std::span(group).subspan(r["valueOffset"].get<std::size_t>(), r["valueLength"].get<std::size_t>());
    // Without a registry the decoder accepts any class, so the content can be compared; the same
    // bytes with the registry must raise.
    const auto decoded = Nrbf::Decoder::Decode(payload);
    const Nrbf::Value& root = decoded->Root();
    EXPECT_EQ(GraphJson(std::span(&root, 1)).Of(root), expected["records"]["702"]["content"]);
    EXPECT_THROW(Nrbf::Decoder::Decode(payload, {}, &GameDataRegistry()), Nrbf::UnknownClassException);
}

} // namespace
