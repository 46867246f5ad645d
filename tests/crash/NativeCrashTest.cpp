#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CatcherTesting.h"
#include "ChildProcess.h"
#include "crash/ExceptionCatcher.h"
#include "crash/NativeCrashHandler.h"
#include "crash/internal/CrashFile.h"
#include "platform/engine/core/Runtime.h"
#include "support/EngineFixture.h"
#include "support/LocalHttpServer.h"

namespace {

// The faults. The sanitizers would catch some of them first and end the process their own way.
#define KX_RAW_FAULT [[gnu::noinline]] __attribute__((no_sanitize("address", "undefined")))

// Volatile, so the compiler can neither work out the division beforehand nor see that the
// recursion has no end.
volatile int gZero = 0;
volatile bool gNever = false;

KX_RAW_FAULT void DereferenceNull() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

KX_RAW_FAULT void AbortOnPurpose() {
    std::abort();
}

// Integer division by zero traps only on x86; on Arm64 it yields 0 and no instruction raises SIGFPE (its
// floating-point traps are optional and Linux leaves them off), so there SIGFPE is tested as sent.
#if defined(__x86_64__) || defined(__i386__)
KX_RAW_FAULT void DivideByZero() {
    volatile int quotient = 1000 / gZero;
    (void)quotient;
}
#endif

KX_RAW_FAULT void RaiseFloatingPointSignal() {
    ::raise(SIGFPE);
}

// Each call must take fresh stack: the volatile array keeps the frame large, and adding frame[0]
// after the inner call prevents it from becoming a jump.
KX_RAW_FAULT int OverflowTheStack(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (gNever) return frame[0];
    return OverflowTheStack(depth + 1) + frame[0];
}

KX_RAW_FAULT void OverflowStack() {
    OverflowTheStack(0);
}

// A handler installed before ours that faults itself: the second fault happens inside our handler's work.
void FaultingPreviousHandler(int) {
    DereferenceNull();
}

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The name labels the test, the function must appear in the stack trace, and the report's message
// must start with signalName.
struct Case {
    const char* name;
    void (*crash)();
    const char* function;
    int signal;
    const char* signalName;
};

const Case kCases[] = {
    {"NullDereference", DereferenceNull, "DereferenceNull", SIGSEGV, "SIGSEGV"},
    {"Abort", AbortOnPurpose, "AbortOnPurpose", SIGABRT, "SIGABRT"},
#if defined(__x86_64__) || defined(__i386__)
    {"DivisionByZero", DivideByZero, "DivideByZero", SIGFPE, "SIGFPE"},
#endif
    {"FloatingPointSignal", RaiseFloatingPointSignal, "RaiseFloatingPointSignal", SIGFPE, "SIGFPE"},
    {"StackOverflow", OverflowStack, "OverflowTheStack", SIGSEGV, "SIGSEGV"},
};

// A folder that does not exist gives an empty list: with an error code the iterator starts at its
// end instead of throwing.
std::vector<std::filesystem::path> CrashFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        files.push_back(item.path());
    return files;
}

// Serves both the TEST_P and the TEST_F tests; the latter have no parameter and must not call
// GetParam().
class NativeCrashTest : public KXTest::EngineFixture, public ::testing::WithParamInterface<Case> {
protected:
    NativeCrashTest() { ExceptionCatcher::SetCheckInterval(60'000); }

    std::filesystem::path crashFolder() const { return persistentData() / "NativeCrashes"; }

    // The crash in a child of its own: the platform's default handling comes after ours.
    CrashTest::ChildEnd Crash(void (*crash)(), void (*previous)(int) = SIG_DFL) {
        // Signal handlers and settings change only in the forked child, so the parent keeps its
        // own.
        return CrashTest::RunChild([&] {
            // Set before Install so that the handler finds these as the previous ones. This also
            // replaces whatever handlers the child inherited from the test process.
            for (const int signal : kFaultSignals)
                ::signal(signal, previous);
            NativeCrashHandler::Install(crashFolder());
            ExceptionCatcher::SetRoleName("勇者 7");
            ExceptionCatcher::SetAccount("player@example.com");
            crash();
            // Reached only if the crash function returns; the child then exits with signal 0,
            // which the tests' signal checks reject.
            return 0;
        });
    }

    CrashTest::DefaultSettings settings;
};

} // namespace

TEST_P(NativeCrashTest, LeavesACrashFileThatTheNextStartReportsAndDeletesOnceSent) {
    const Case& c = GetParam();
    const auto end = Crash(c.crash);
    ASSERT_FALSE(end.timedOut);
    EXPECT_EQ(end.signal, c.signal); // the default action still ended the process
    ASSERT_EQ(CrashFiles(crashFolder()).size(), 1u);

    // The next start.
    KXTest::LocalHttpServer server;
    server.On("/bugs", KXTest::Answer{.status = 200});
    auto* catcher = ExceptionCatcher::Create();
    Step();
    catcher->collector()->FlushInfos();
    StepFrames(3);
    EXPECT_EQ(server.RequestCount(), 0u); // reports of an earlier run wait for the address
    ExceptionCatcher::SetURL(server.Url("/bugs"));
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1 && CrashFiles(crashFolder()).empty(); }));

    const auto report = nlohmann::json::parse(server.Requests().at(0).body);
    EXPECT_EQ(report["nativeCrash"], true);
    EXPECT_EQ(report["logType"], "Exception");
    EXPECT_EQ(report["count"], 1);
    EXPECT_EQ(report["roleName"], "勇者 7"); // the crashed session's, not this one's
    EXPECT_EQ(report["account"], "player@example.com");
    EXPECT_TRUE(report["logString"].get<std::string>().starts_with(c.signalName)) << report["logString"];
    const auto trace = report["stackTrace"].get<std::string>();
#if defined(KX_DEVICE_SYMBOLS)
    EXPECT_NE(trace.find(c.function), std::string::npos) << trace;
    EXPECT_NE(trace.find("NativeCrashTest.cpp:"), std::string::npos) << trace; // file and line from debug info
#else
    // Named by the report server: the device sends image, build id and offset.
    ASSERT_FALSE(report["frames"].empty());
    EXPECT_FALSE(report["frames"][0]["buildId"].get<std::string>().empty()) << report["frames"];
    EXPECT_NE(trace.find("+0x"), std::string::npos) << trace;
#endif
}

INSTANTIATE_TEST_SUITE_P(Faults, NativeCrashTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(NativeCrashTest, ACrashFileStaysUntilItsUploadSucceeds) {
    ASSERT_FALSE(Crash(DereferenceNull).timedOut);
    KXTest::LocalHttpServer server;
    server.On("/bugs", KXTest::Answer{.status = 503});
    ExceptionCatcher::SetURL(server.Url("/bugs"));
    auto* catcher = ExceptionCatcher::Create();
    Step();
    catcher->collector()->FlushInfos();
    // The failed upload has ended (its coroutine is gone) before the file is looked at.
    ASSERT_TRUE(PumpUntil(
        [&] { return server.RequestCount() == 1 && Engine::Runtime::Instance().coroutines().Count() == 0; }));
    StepFrames(30);
    EXPECT_EQ(CrashFiles(crashFolder()).size(), 1u);

    server.On("/bugs", KXTest::Answer{.status = 200});
    ASSERT_TRUE(PumpUntil([&] { return CrashFiles(crashFolder()).empty(); }));
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(NativeCrashTest, ASecondFaultInsideTheHandlerNeitherLoopsNorHangs) {
    // The first fault runs our handler, which passes on to the previous one, and that faults
    // again. The child must still die of SIGSEGV within the time limit.
    const auto end = Crash(DereferenceNull, FaultingPreviousHandler);
    ASSERT_FALSE(end.timedOut);
    EXPECT_EQ(end.signal, SIGSEGV);
    const auto files = CrashFiles(crashFolder());
    ASSERT_EQ(files.size(), 1u); // the first fault's file, whole
    const auto record = CrashInternal::ReadCrashFile(files[0]);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->signal, SIGSEGV);
}
