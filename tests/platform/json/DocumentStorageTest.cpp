#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/json/Json.h"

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

TEST(DocumentStorageTest, PartsOfADocumentAreFreedOnOtherThreads) {
    constexpr int threads = 4;
    constexpr int perThread = 500;
    Json::Value document = Json::Parse(Records(threads * perThread));
    std::vector<std::vector<Json::Value>> shares(threads);
    for (int i = 0; i < threads * perThread; ++i)
        shares[i % threads].push_back(std::move(document[i]));
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (auto& record : shares[t]) {
                const auto id = record.at("id").get<int>();
                if (record.at("cdn") != "http://cdn.example/a/rather/long/path/" + std::to_string(id)) ++wrong[t];
                record = nullptr;
            }
        });
    std::thread([root = std::move(document)]() mutable { root = nullptr; }).join();
    for (auto& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(wrong[t], 0) << t;
}

TEST(DocumentStorageTest, AParsedDocumentChangesAndCopiesLikeAnyOther) {
    Json::Value document = Json::Parse(R"({"list":[1,2],"name":"a text longer than a short one","gone":{}})");
    Json::Value copy = document;
    for (int i = 0; i < 1000; ++i)
        document["list"].push_back(i);
    document.erase("gone");
    document["name"] = std::string(100, 'n');
    document["more"] = Json::Parse(R"({"z":[true]})")["z"];
    EXPECT_EQ(document["list"].size(), 1002u);
    EXPECT_EQ(document["list"][1001], 999);
    EXPECT_EQ(document.size(), 3u);
    EXPECT_EQ(Json::Write(document["more"]), "[true]");
    document = nullptr;
    EXPECT_EQ(Json::Write(copy), R"({"list":[1,2],"name":"a text longer than a short one","gone":{}})");
}
