#include <filesystem>

#include <gtest/gtest.h>

#include "LauncherFixture.h"
namespace {

std::size_t ThreadsOfThisProcess() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

class LauncherTeardownTest : public KXTest::LauncherFixture {
protected:
    // A launcher start with its crash reporter running, then the app's end.
    void StartAndTearDown() {
        auto* launcher = AddLauncher();
        StepFrames(3);
        ASSERT_TRUE(launcher->started);
        ASSERT_NE(Engine::GameObject::Find("ExceptionCatcher"), nullptr);
        Restart();
    }
};

} // namespace

TEST_F(LauncherTeardownTest, RepeatedStartsAndTeardownsLeaveNoThreadBehind) {
    WriteConfig(R"({"getCDNPath":"http://127.0.0.1:1/unused"})");
    StartAndTearDown(); // what a process starts once, it starts here
    const std::size_t before = ThreadsOfThisProcess();
    for (int i = 0; i < 100; ++i)
        StartAndTearDown();
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}
