/*
 * Checks how JSON text becomes the launcher's Config and CDN records and how a CDN record is
 * written back. Config takes member names exactly and CDN ignores their case, while both pass over
 * unknown members and answer malformed text or a wrong type with Base::FormatException.
 */
#include <gtest/gtest.h>

#include "launcher/CDN.h"
#include "launcher/Config.h"
#include "launcher/RemoteServices.h"
#include "platform/base/Errors.h"

TEST(ConfigTest, MembersMatchExactlyAndMissingOnesKeepDefaults) {
    // "GetNoticesPath" differs from the member only in its first letter, so getNoticesPath stays
    // empty; the nested "other" is skipped whole.
    const auto config = Json::Deserialize<Config>(
        R"({"resType":3,"getCDNPath":"http://a/b","GetNoticesPath":"x","loginType":2,"other":{"deep":[1]},"log":7})");
    EXPECT_EQ(config.resType, 3);
    EXPECT_EQ(config.getCDNPath, "http://a/b");
    EXPECT_EQ(config.getNoticesPath, std::nullopt);
    EXPECT_EQ(config.loginType, 2);
    EXPECT_EQ(config.log, 7);

    const auto defaults = Json::Deserialize<Config>("{}");
    EXPECT_EQ(defaults.resType, 1);
    EXPECT_EQ(defaults.loginType, 1);
    EXPECT_EQ(defaults.log, 15);
    EXPECT_EQ(defaults.getCDNPath, std::nullopt);
}

TEST(ConfigTest, FurtherContentRootsFollowTheChosenOneInOrder) {
    const auto config = Json::Deserialize<Config>(R"({"contentRoots":["http://b","http://c"]})");
    EXPECT_EQ(config.contentRoots, (std::vector<std::string>{"http://b", "http://c"}));
    EXPECT_TRUE(Json::Deserialize<Config>("{}").contentRoots.empty());
    // The chosen root is passed twice here, yet the list must hold it once, ahead of the
    // configured ones.
    RemoteServices remote("http://a", "http://a", config.contentRoots);
    EXPECT_EQ(remote.GetContentRoots().List(),
              (std::vector<std::string>{"http://a", "http://b", "http://c"}));
    for (const std::string bad : {R"({"contentRoots":"http://b"})", R"({"contentRoots":["http://b",3]})"})
        EXPECT_THROW(Json::Deserialize<Config>(bad), Base::FormatException) << bad;
}

TEST(CdnTest, MembersMatchWithoutRegardToCaseLastOneWinning) {
    // "errorcode" and "ErrorCode" both match the one member, so the later 2 replaces 1.
    const auto cdn = Json::Deserialize<CDN>(
        R"({"errorcode":1,"ErrorCode":2,"CDN":"http://c","gRaY":null,"Type":1,"BUG_REPORT_ENDPOINT":"http://b","x":0})");
    EXPECT_EQ(cdn.ErrorCode, 2);
    EXPECT_EQ(cdn.cdn, "http://c");
    EXPECT_EQ(cdn.gray, std::nullopt);
    EXPECT_EQ(cdn.type, 1);
    EXPECT_EQ(cdn.bug_report_endpoint, "http://b");
}

TEST(CdnTest, WritesCompactlyInDeclarationOrder) {
    CDN cdn;
    cdn.ErrorCode = 7;
    // The quotes in the value make the round trip below cover escaping as well.
    cdn.cdn = "http://c/\"q\"";
    cdn.type = 1;
    EXPECT_EQ(Json::Serialize(cdn),
              R"({"ErrorCode":7,"cdn":"http://c/\"q\"","gray":null,"type":1,"bug_report_endpoint":null})");
    EXPECT_EQ(Json::Deserialize<CDN>(Json::Serialize(cdn)).cdn, cdn.cdn);
}

TEST(RecordsTest, BadInputIsFormatError) {
    // 2147483648 is one past INT32_MAX and must be refused, not wrapped. 1e999 is beyond a double
    // and fails even in the unknown member "x".
    for (const std::string bad :
         {"", "nope", "{", "[]", "null", "3", R"({"ErrorCode":"0"})", R"({"ErrorCode":1.5})",
          R"({"ErrorCode":2147483648})", R"({"ErrorCode":-2147483649})", R"({"cdn":5})", R"({"cdn":["a"]})",
          R"({"type":true})", R"({"x":1e999})", "\"\xff\""}) {
        EXPECT_THROW(Json::Deserialize<CDN>(bad), Base::FormatException) << bad;
    }
    EXPECT_EQ(Json::Deserialize<CDN>(R"({"ErrorCode":-2147483648})").ErrorCode, INT32_MIN);
    EXPECT_EQ(Json::Deserialize<CDN>(R"({"ErrorCode":2147483647})").ErrorCode, INT32_MAX);
    EXPECT_THROW(Json::Deserialize<Config>(R"({"resType":"1"})"), Base::FormatException);
    EXPECT_THROW(Json::Deserialize<Config>(R"({"getCDNPath":{}})"), Base::FormatException);
    // A null is refused for a plain number, though the optional "gray" above takes it.
    EXPECT_THROW(Json::Deserialize<Config>(R"({"log":null})"), Base::FormatException);
}
