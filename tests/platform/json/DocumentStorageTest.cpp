/*
 * Checks how long parsed JSON lives, how it is stored and how it may be shared. Json::Parse hands
 * back a Document; the tests walk its nodes from Root() through Find, Items and Members, and
 * Json::ToValue turns a node into a separate Value that can be edited and written back. Node
 * pointers are used only while their Document, or the one it was moved into, is alive. The last
 * test drives Json::Arena directly, without any parsing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/json/Json.h"
#include "platform/json/internal/Arena.h"

namespace {

// Records as a lookup answer lists them, with short and long texts.
std::string Records(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) +
                R"(,"cdn":"http://cdn.example/a/rather/long/path/)" + std::to_string(i) +
                R"(","tags":["x","y"],"ok":true})";
    return text + "]";
}

} // namespace

TEST(DocumentStorageTest, AMovedDocumentIsReadOnSeveralThreadsAtOnce) {
    constexpr int threads = 4;
    constexpr int perThread = 500;
    Json::Document parsed = Json::Parse(Records(threads * perThread));
    // Taken before the move and compared after it: the move must hand over the nodes where they
    // lie, or node pointers taken earlier would dangle.
    const Json::Node* first = &parsed.Root().Items()[0];
    const Json::Document document = std::move(parsed);
    EXPECT_EQ(&document.Root().Items()[0], first);
    // One counter per thread, so the workers need no lock; the main thread reads them only after
    // the joins.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> workers;
    // t is copied into the lambda because the loop goes on changing it; the rest is captured by
    // reference and stays in scope until the joins.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            const auto records = document.Root().Items();
            // The stride splits the records without overlap: thread 1 takes 1, 5, 9 and so on up
            // to 1997 of the 2000.
            for (std::size_t i = static_cast<std::size_t>(t); i < records.size(); i += threads) {
                const auto id = records[i].Find("id")->Int64();
                if (id != static_cast<std::int64_t>(i) ||
                    records[i].Find("cdn")->String() != "http://cdn.example/a/rather/long/path/" + std::to_string(id))
                    ++wrong[t];
            }
        });
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[t], 0) << t;
}

TEST(DocumentStorageTest, AParsedDocumentTakenAsAValueChangesAndOutlivesIt) {
    Json::Value document;
    {
        // The Document dies with this block, so what the Value still holds afterwards must not lie
        // in the Document's memory.
        const Json::Document parsed = Json::Parse(R"({"list":[1,2],"name":"a text longer than a short one","gone":{}})");
        document = Json::ToValue(parsed.Root());
    }
    Json::Value copy = document;
    for (int i = 0; i < 1000; ++i)
        document["list"].push_back(i);
    document.erase("gone");
    document["name"] = std::string(100, 'n');
    // The temporary Document lives to the end of the whole statement, long enough for ToValue to
    // read the node that Find points at.
    document["more"] = Json::ToValue(*Json::Parse(R"({"z":[true]})").Root().Find("z"));
    // Two parsed items plus 1000 pushed ones, so index 1001 holds the last number pushed, 999.
    EXPECT_EQ(document["list"].size(), 1002u);
    EXPECT_EQ(document["list"][1001], 999);
    EXPECT_EQ(document.size(), 3u);
    EXPECT_EQ(Json::Write(document["more"]), "[true]");
    document = nullptr;
    EXPECT_EQ(Json::Write(copy), R"({"list":[1,2],"name":"a text longer than a short one","gone":{}})");
}

TEST(DocumentStorageTest, EveryMemberIsFoundByNameInSmallAndLargeObjects) {
    for (const int members : {1, 15, 16, 17, 1000}) {
        std::string text = "{";
        // Names cycle through none, one or two leading p: 0, p1, pp2, 3, p4.
        for (int i = 0; i < members; ++i)
            text += (i ? ",\"" : "\"") + std::string(i % 3, 'p') + std::to_string(i) + "\":" + std::to_string(i);
        // The second p1 replaces the value of the first without adding a member, so Size stays
        // equal to members. An object of one member has no p1 to repeat.
        text += members > 1 ? R"(,"p1":"again"})" : "}";
        const Json::Document document = Json::Parse(text);
        const Json::Node& object = document.Root();
        ASSERT_EQ(object.Size(), static_cast<std::size_t>(members)) << members;
        for (int i = 0; i < members; ++i) {
            const Json::Node* found = object.Find(std::string(i % 3, 'p') + std::to_string(i));
            ASSERT_NE(found, nullptr) << members << " " << i;
            if (i == 1) EXPECT_EQ(found->String(), "again") << members;
            else EXPECT_EQ(found->Int64(), i) << members;
        }
        EXPECT_EQ(object.Find("p0"), nullptr) << members;
        EXPECT_EQ(object.Find(""), nullptr) << members;
        // The first value is the number 0; Find on a node that is no object answers null instead
        // of throwing.
        EXPECT_EQ(object.Members()[0].value.Find("0"), nullptr);
    }
}

TEST(DocumentStorageTest, EscapedTextsAreDecodedAndEachReadsAsItsKind) {
    const Json::Document document =
        Json::Parse(R"({"a\"b":"x\u00e9\n\u0000y","\ud83d\ude00":[],"n":null,"t":true,"f":-1.5})");
    const Json::Node& root = document.Root();
    // The length 6 is spelled out because the decoded text holds a NUL, where a plain literal
    // would end: x, two bytes of UTF-8, newline, NUL, y.
    EXPECT_EQ(root.Find("a\"b")->String(), std::string_view("x\xC3\xA9\n\0y", 6));
    EXPECT_TRUE(root.Find("\xF0\x9F\x98\x80")->IsArray());
    EXPECT_EQ(root.Find("\xF0\x9F\x98\x80")->Size(), 0u);
    EXPECT_TRUE(root.Find("n")->IsNull());
    EXPECT_TRUE(root.Find("t")->Bool());
    EXPECT_EQ(root.Find("f")->Double(), -1.5);
    EXPECT_EQ(Json::Write(Json::ToValue(root)),
              "{\"a\\\"b\":\"x\xC3\xA9\\n\\u0000y\",\"\xF0\x9F\x98\x80\":[],\"n\":null,\"t\":true,\"f\":-1.5}");

    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*read)(const Json::Node&);
    };
    const Case cases[] = {
        {"a text as a number", [](const Json::Node& r) { r.Find("a\"b")->Double(); }},
        {"null as a text", [](const Json::Node& r) { r.Find("n")->String(); }},
        {"a float as an integer", [](const Json::Node& r) { r.Find("f")->Int64(); }},
        {"a negative as unsigned", [](const Json::Node&) { Json::Parse("-1").Root().Uint64(); }},
        {"an unsigned past int64", [](const Json::Node&) { Json::Parse("9223372036854775808").Root().Int64(); }},
        {"an object as a boolean", [](const Json::Node& r) { r.Bool(); }},
    };
    for (const auto& c : cases)
        EXPECT_THROW(c.read(root), Base::FormatException) << c.what;
    // Unlike the typed reads above, listing the items or members of a node of another kind gives
    // an empty range.
    EXPECT_TRUE(root.Items().empty());
    EXPECT_TRUE(root.Find("t")->Members().empty());
}

// A chunk of any size, a piece of any length before: the next aligned piece lies inside a chunk.
TEST(DocumentStorageTest, AnAlignedPieceAfterAnOddOneStaysInsideItsChunk) {
    for (std::size_t chunk = 4096; chunk < 4112; ++chunk) {
        // Leaves 17 to 40 bytes in the chunk. Aligning to 16 can skip up to 15 of them, so the
        // second piece sometimes fits and sometimes does not.
        for (std::size_t odd = chunk - 40; odd < chunk - 16; ++odd) {
            Json::Arena arena(chunk);
            arena.Take(odd, 1);
            std::memset(arena.Take(16, 16), 0xAB, 16);
        }
    }
}
