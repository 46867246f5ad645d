/*
 * Checks how the log treats its handlers at the edges: overlong messages, removal of a handler
 * while it runs, and a process that ends while other threads log. The removal tests control the
 * timing with atomic flags, so that a line is known to be inside the handler when the removal
 * starts. The exit test runs this same binary again as a child, selects one test by filter, and
 * passes the way to end through an environment variable. The parent then judges the child by its
 * exit status and prints part of its captured output on failure.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace KXTest {
namespace {

using Engine::Debug;
using Engine::LogType;

TEST(DebugTest, LongMessageIsCutOnACharacterBeforeAnySinkSeesIt) {
    LogCapture log;
    std::string message;
    // The character takes three bytes in UTF-8 and 1048576 is not a multiple of three, so the
    // message ends at 1048578 bytes.
    while (message.size() < (1 << 20))
        message += "长";
    Debug::LogError(message);
    Debug::LogWarning("short");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string& cut = lines[0].message;
    // The 40 extra bytes leave room for the note that says how much was cut.
    EXPECT_LE(cut.size(), Debug::MaxMessageBytes + 40);
    const std::string kept = cut.substr(0, cut.find(" … ("));
    // A length divisible by three means that no character was split. The count in the note must
    // equal the bytes missing from the original.
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_TRUE(message.starts_with(kept));
    EXPECT_TRUE(cut.ends_with(" … (" + std::to_string(message.size() - kept.size()) + " bytes cut)"))
        << cut.substr(kept.size());
    EXPECT_EQ(lines[1].message, "short");
}

// Holds the line it is given until released.
struct BlockingSink {
    // The handler sets entered and returned; the test sets release. They are atomic because
    // logger, remover and test thread share them without a lock.
    std::atomic<bool> entered{false}, release{false}, returned{false};
    void OnLog(const std::string&, const std::string&, LogType) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        returned = true;
    }
};

// The handler's owner may go as soon as the removal returns.
TEST(DebugTest, RemovingAHandlerWaitsForTheLineAnotherThreadIsPassingIt) {
    BlockingSink sink;
    const Debug::LogHandler handler(&sink, &BlockingSink::OnLog);
    Debug::AddLogHandler(handler);
    std::thread logger([] { Debug::Log("in flight"); });
    // Removal may start only after the line is inside the handler; otherwise there would be
    // nothing to wait for.
    while (!sink.entered)
        std::this_thread::yield();
    std::atomic<bool> removed{false};
    bool lineEndedFirst = false;
    std::thread remover([&] {
        Debug::RemoveLogHandler(handler);
        // A plain bool is enough, as it is read after the join; removed is polled while the thread
        // runs and must be atomic.
        lineEndedFirst = sink.returned;
        removed = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!removed && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // EXPECT and not ASSERT: returning here with both threads still joinable would terminate the
    // program. The release must come before the joins, or they would never return.
    EXPECT_FALSE(removed) << "the removal returned while the handler was still running";
    sink.release = true;
    remover.join();
    logger.join();
    EXPECT_TRUE(lineEndedFirst);
}

TEST(DebugTest, AHandlerMayRemoveItselfDuringItsOwnCall) {
    // A removal that waited for its own running call would never return. The second message must
    // not reach the handler, so the count stays at 1.
    struct Once {
        Debug::LogHandler self;
        int calls = 0;
        void OnLog(const std::string&, const std::string&, LogType) {
            ++calls;
            Debug::RemoveLogHandler(self);
        }
    } once;
    once.self = Debug::LogHandler(&once, &Once::OnLog);
    Debug::AddLogHandler(once.self);
    Debug::Log("first");
    Debug::Log("second");
    EXPECT_EQ(once.calls, 1);
}

// Global so that it outlives the test's locals: detached threads may still be counting while the
// process ends.
std::atomic<long> gSeen{0};

void Count(const std::string&, const std::string&, LogType) {
    gSeen.fetch_add(1, std::memory_order_relaxed);
}

// The child's part of the test below: 15 threads log errors (with stack traces) to the console and a
// handler without pause, and the process ends under them, by exit() or the way an app's Quit ends main.
TEST(DebugExitChild, EndsWhileThreadsLog) {
    const char* how = std::getenv("KX_LOG_EXIT_CHILD");
    if (!how) GTEST_SKIP() << "only run as the child of DebugTest.ProcessEndsCleanlyWhileThreadsLog";
    Debug::AddLogHandler(&Count);
    std::atomic<int> running{0};
    for (int i = 0; i < 15; ++i) {
        // The threads are detached and borrow a local by reference. That holds because the test
        // leaves through exit(), which does not unwind this stack frame.
        std::thread([&running, i] {
            running.fetch_add(1);
            for (long n = 0;; ++n) {
                if (n % 2)
                    Debug::LogError("thread " + std::to_string(i) + " line " + std::to_string(n));
                else
                    Debug::Log("thread " + std::to_string(i));
            }
        }).detach();
    }
    // The exit must happen under load, so all 15 threads have to be running and 1000 lines have to
    // have passed the handler first.
    while (running.load() < 15 || gSeen.load() < 1000)
        std::this_thread::yield();
    if (std::string(how) == "quit") {
        Engine::Application::Quit(0);
        while (!Engine::Application::QuitRequested())
            Engine::Runtime::Instance().RunFrame();
        Engine::Runtime::Reset();
        std::exit(Engine::Application::exitCode());
    }
    std::exit(0);
}

TEST(DebugTest, ProcessEndsCleanlyWhileThreadsLog) {
    TempDir dir;
    for (const std::string how : {"exit", "quit"}) {
        const auto output = dir.path() / (how + ".txt");
        const pid_t child = fork();
        if (child == 0) {
            setenv("KX_LOG_EXIT_CHILD", how.c_str(), 1);
            // What is tested is memory use at exit; a leak check would stop 15 busy threads first.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            // The console lines go to a file, bounded: a child that never ended would fill the disk.
            signal(SIGXFSZ, SIG_IGN);
            // The limit is 64 MiB. With the signal ignored, a write beyond it fails instead of
            // killing the child; the limit, the ignored signal and the environment all carry over
            // the exec.
            const rlimit bound{64 << 20, 64 << 20};
            setrlimit(RLIMIT_FSIZE, &bound);
            // The forked copy leaves through _exit so that it does not run the parent's exit
            // handlers. 126 marks a failed redirect and 127 a failed exec.
            if (!freopen(output.c_str(), "w", stderr)) _exit(126);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=DebugExitChild.EndsWhileThreadsLog",
                  nullptr);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // With WNOHANG the call returns 0 while the child still runs, which allows a deadline. A
        // child past it is killed and then waited for, so that no zombie is left.
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                ADD_FAILURE() << how << ": the process did not end within 2 minutes of its exit";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        // If the output holds an error report, up to 4000 characters from its start are shown;
        // otherwise the last 2000 characters are.
        const auto report = all.find("==ERROR");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << how << ": status " << status << "\n"
            << (report == std::string::npos ? all.substr(all.size() > 2000 ? all.size() - 2000 : 0)
                                            : all.substr(report, 4000));
    }
}

} // namespace
} // namespace KXTest
