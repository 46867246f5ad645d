#include "platform/engine/async/MainThread.h"

#include <atomic>

namespace Engine {

namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gPosted;

// Made on first use, so a check during another unit's static initialisation finds it; until a frame loop
// binds its own thread, the main thread is the one that initialised the program.
std::atomic<std::thread::id>& MainThreadId() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}
[[maybe_unused]] const bool gMainThreadKnown = (MainThreadId(), true);
} // namespace

void MainThread::Post(std::function<void()> work) {
    std::lock_guard lock(gMutex);
    gPosted.push_back(std::move(work));
}

bool MainThread::IsCurrent() {
    return std::this_thread::get_id() == MainThreadId().load();
}

void MainThread::BindToCurrentThread() {
    MainThreadId().store(std::this_thread::get_id());
}

void MainThread::RunPosted() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(gMutex);
        batch.swap(gPosted);
    }
    for (auto& work : batch)
        work();
}

void MainThread::Clear() {
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(gMutex);
    dropped.swap(gPosted);
}

} // namespace Engine
