#include <chrono>
#include <filesystem>
#include <thread>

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
    // A thread an earlier test left to end by itself (such as a name resolution the network library gave up waiting for)
    // may still be counted here and end during the loop, so the count may fall, but a thread left
    // behind by each start would raise it by a hundred.
    const std::size_t before = ThreadsOfThisProcess();
    for (int i = 0; i < 100; ++i)
        StartAndTearDown();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ThreadsOfThisProcess() > before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(ThreadsOfThisProcess(), before);
}
