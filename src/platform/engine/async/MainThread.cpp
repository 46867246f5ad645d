#include "platform/engine/async/MainThread.h"

#include <atomic>

namespace Engine {

namespace {
std::mutex gMutex;
std::vector<std::function<void()>> gPosted;
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
} // namespace

void MainThread::Post(std::function<void()> work) {
    std::lock_guard lock(gMutex);
    gPosted.push_back(std::move(work));
}

bool MainThread::IsCurrent() {
    return std::this_thread::get_id() == gMainThread.load();
}

void MainThread::BindToCurrentThread() {
    gMainThread.store(std::this_thread::get_id());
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
