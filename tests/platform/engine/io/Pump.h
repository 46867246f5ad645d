#pragma once
// Until the frame loop lands, these tests run the main thread's posted work themselves.
#include <chrono>
#include <thread>

#include "platform/engine/async/MainThread.h"

namespace KXTest {

// Runs posted main-thread work until `done()` holds; false if `limit` passes first.
template <class Done> bool PumpUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        Engine::MainThread::RunPosted();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace KXTest
