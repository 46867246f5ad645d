#pragma once
// The main thread's work queue. Any thread may post; the frame loop runs what was posted at step 4 of
// the frame (coroutines and task continuations that are due), in posting order. Work posted while the
// queue is being run waits for the next frame, so a continuation never runs inside the call that
// completed it.
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Check.h"
#include "platform/base/Export.h"

namespace Engine {

class KX_API MainThread {
public:
    static void Post(std::function<void()> work);

    // True on the thread that runs the frame loop.
    static bool IsCurrent();

    // Frame loop side: marks the calling thread as the main thread and runs what is posted.
    static void BindToCurrentThread();
    static void RunPosted();
    static void Clear();
};

} // namespace Engine

// First line of an entry point that is for the main thread only (checked in builds with KX_CHECKS).
#define KX_ASSERT_MAIN_THREAD()                                                                              \
    KX_ASSERT(::Engine::MainThread::IsCurrent(), "main thread only, called on another thread")
