/*
 * Checks that preferences set at run time are mirrored to a JSON file in the configured data
 * folder and read back from it after a simulated restart. Each test has its own temporary data
 * folder; a second one makes the store drop what it has loaded. Tests judge the outcome through
 * the getters, the file itself and the captured warnings, and they plant torn, foreign or
 * unsuitable content to see how loading copes.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/engine/io/Application.h"
#include "platform/engine/io/PlayerPrefs.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace KXTest {
namespace {

using Engine::PlayerPrefs;
namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened, which the JSON parser in the callers then
// rejects with an exception.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces any earlier content, and closes the file before returning, so a following Restart sees
// all the bytes.
void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class PlayerPrefsTest : public testing::Test {
protected:
    void SetUp() override { UseFolder(data_.path().string()); }
    // Runs before the fixture's members are destroyed, so the app stops pointing at the temporary
    // folders before they go.
    void TearDown() override { Engine::Application::Configure({}); }

    static void UseFolder(const std::string& folder) {
        Engine::ApplicationSettings settings;
        settings.persistentDataPath = folder;
        Engine::Application::Configure(settings);
    }

    // The next use reads the file afresh, as a new run of the app would.
    void Restart() {
        UseFolder(other_.path().string());
        // Called only for its effect: using the store while the other folder is set makes it load
        // from there, so the return to data_ forces a fresh read.
        PlayerPrefs::HasKey("");
        UseFolder(data_.path().string());
    }

    fs::path File() const { return data_.path() / "PlayerPrefs.json"; }

    TempDir data_;
    TempDir other_;
};

TEST_F(PlayerPrefsTest, ValuesSurviveARestart) {
    PlayerPrefs::SetInt("tz_first_start", 0);
    PlayerPrefs::SetInt("lastservergray", -7);
    // 0.25 is exact in binary, so the value can be compared for equality after its trip through
    // text.
    PlayerPrefs::SetFloat("volume", 0.25f);
    PlayerPrefs::SetString("name", "玩家 \"one\"");
    Restart();

    // The default of 1 tells a stored 0 apart from a missing key.
    EXPECT_EQ(PlayerPrefs::GetInt("tz_first_start", 1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("lastservergray"), -7);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.25f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "玩家 \"one\"");
    auto stored = nlohmann::json::parse(Read(File()));
    EXPECT_EQ(stored["lastservergray"], -7);
}

TEST_F(PlayerPrefsTest, AbsentOrOtherKindGivesTheDefault) {
    PlayerPrefs::SetString("text", "5");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 3), 3);
    // Kinds are not converted: the string "5" does not read as the integer 5.
    EXPECT_EQ(PlayerPrefs::GetInt("text", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetFloat("text", 1.5f), 1.5f);
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
    EXPECT_TRUE(PlayerPrefs::HasKey("text"));
}

TEST_F(PlayerPrefsTest, SettingAnotherKindReplacesTheValue) {
    PlayerPrefs::SetInt("k", 1);
    PlayerPrefs::SetString("k", "one");
    Restart();
    // Were the old integer kept beside the string, this would give 1.
    EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("k"), "one");
}

TEST_F(PlayerPrefsTest, DeleteKeyIsPersisted) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    PlayerPrefs::DeleteKey("a");
    Restart();
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("b"), 2);
}

TEST_F(PlayerPrefsTest, AWriteReplacesTheFileInsteadOfRewritingIt) {
    // Setting a value writes the file without a call to Save; the link below needs it to exist.
    PlayerPrefs::SetInt("a", 1);
    // A second name for the old file: had it been rewritten in place, this would see the new content.
    fs::create_hard_link(File(), other_.path() / "old.json");
    PlayerPrefs::SetInt("a", 2);

    EXPECT_EQ(nlohmann::json::parse(Read(other_.path() / "old.json"))["a"], 1);
    EXPECT_EQ(nlohmann::json::parse(Read(File()))["a"], 2);
    EXPECT_FALSE(fs::exists(data_.path() / "PlayerPrefs.json.tmp"));
}

TEST_F(PlayerPrefsTest, ALeftoverTemporaryFileIsIgnored) {
    PlayerPrefs::SetInt("a", 1);
    // Stands for a write that was cut off. The 9 would show up if the temporary file were ever
    // read.
    Write(data_.path() / "PlayerPrefs.json.tmp", "{\"a\": 9, \"torn");
    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    PlayerPrefs::SetInt("b", 2);
    EXPECT_FALSE(fs::exists(data_.path() / "PlayerPrefs.json.tmp"));
}

TEST_F(PlayerPrefsTest, ADamagedFileIsACleanStartWithAWarning) {
    // A truncated object, valid JSON that is not an object, and bytes that cannot occur in UTF-8.
    for (const char* damaged : {"{\"a\": 1, \"b", "[1, 2]", "\xff\xfe garbage"}) {
        PlayerPrefs::SetInt("a", 1);
        Write(File(), damaged);
        // Created anew in each round, so the count below covers only that round's load.
        LogCapture log;
        Restart();
        EXPECT_FALSE(PlayerPrefs::HasKey("a")) << damaged;
        EXPECT_EQ(log.Messages(Engine::LogType::Warning).size(), 1u) << damaged;

        // After a damaged load the store must still accept values and write a readable file.
        PlayerPrefs::SetInt("b", 2);
        Restart();
        EXPECT_EQ(PlayerPrefs::GetInt("b"), 2) << damaged;
    }
}

TEST_F(PlayerPrefsTest, EntriesOfAnUnknownKindAreLeftOut) {
    // 9999999999 exceeds the 32-bit maximum of 2147483647, and -1e39 lies beyond the float range
    // of about 3.4028e38, which 3.4e38 just fits. The three unusable entries share a single
    // warning.
    Write(File(), R"({"a": 1, "big": 9999999999, "huge": -1e39, "list": [1], "s": "x", "f": 3.4e38})");
    LogCapture log;
    Restart();
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    EXPECT_EQ(PlayerPrefs::GetString("s"), "x");
    EXPECT_EQ(PlayerPrefs::GetFloat("f"), 3.4e38f);
    EXPECT_FALSE(PlayerPrefs::HasKey("big"));
    EXPECT_FALSE(PlayerPrefs::HasKey("huge"));
    EXPECT_FALSE(PlayerPrefs::HasKey("list"));
    EXPECT_EQ(log.Messages(Engine::LogType::Warning).size(), 1u);
}

TEST_F(PlayerPrefsTest, AFailedWriteKeepsTheValueAndSaveTriesAgain) {
    const fs::path blocked = data_.path() / "blocked";
    // A plain file in the folder's place makes creating the folder fail whatever permissions the
    // test runs with.
    Write(blocked, "a file where the folder should be");
    UseFolder((blocked / "prefs").string());
    LogCapture log;

    PlayerPrefs::SetInt("a", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 5);
    EXPECT_EQ(log.Messages(Engine::LogType::Warning).size(), 1u);

    fs::remove(blocked);
    // Nothing was set since the failure, so Save must remember that the value is unwritten; it
    // also creates the missing folders.
    PlayerPrefs::Save();
    EXPECT_EQ(nlohmann::json::parse(Read(blocked / "prefs" / "PlayerPrefs.json"))["a"], 5);
}

TEST_F(PlayerPrefsTest, WithoutADataFolderValuesLastTheRun) {
    UseFolder("");
    LogCapture log;
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetInt("b", 2);
    EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
    // Two values were set but one warning is logged, so the missing folder is not reported for
    // each write.
    EXPECT_EQ(log.Messages(Engine::LogType::Warning).size(), 1u);
}

} // namespace
} // namespace KXTest
