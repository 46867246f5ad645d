#include "platform/engine/async/MainThread.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

// A main-thread-only call made on a worker fails the test that made it, naming the guarded function.
TEST(MainThread, AGuardedCallFromAWorkerThreadIsReported) {
#if defined(KX_CHECKS)
    EXPECT_TRUE(Engine::MainThread::IsCurrent());
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { KX_ASSERT_MAIN_THREAD(); }).join(),
                                           "main thread only, called on another thread");
    KX_ASSERT_MAIN_THREAD();
#else
    GTEST_SKIP() << "debug checks are compiled out of this build";
#endif
}
