// Work awaited on another thread: the task resumes on the main thread, and what the work captured or
// returned is released there, even when the other thread lets go of its job only afterwards.
#include "platform/engine/async/OffMainThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/engine/async/Task.h"
#include "support/EngineFixture.h"

namespace {

// Records the thread its destructor ran on.
struct Tracked {
    std::optional<std::thread::id>* destroyedOn;
    int value;
    ~Tracked() { *destroyedOn = std::this_thread::get_id(); }
};

// A thread that runs one job, then keeps the job (and what it holds) until it is let go.
class HoldingWorker {
public:
    ~HoldingWorker() {
        LetGo();
        if (thread_.joinable()) thread_.join();
    }
    void Run(std::function<void()> job) {
        thread_ = std::thread([this, job = std::move(job)]() mutable {
            job();
            std::unique_lock lock(mutex_);
            ran_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return letGo_; });
            job = nullptr;
        });
    }
    void WaitUntilRan() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ran_; });
    }
    void LetGo() {
        std::lock_guard lock(mutex_);
        letGo_ = true;
        changed_.notify_all();
    }
    void Join() { thread_.join(); }

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ran_ = false, letGo_ = false;
};

class OffMainThreadTest : public KXTest::EngineFixture {
protected:
    std::function<void(std::function<void()>)> OnWorker() {
        return [this](std::function<void()> job) { worker.Run(std::move(job)); };
    }

    HoldingWorker worker;
    std::optional<std::thread::id> destroyedOn;
    const std::thread::id mainThread = std::this_thread::get_id();
};

Engine::Task<int> ReadInBackground(std::function<void(std::function<void()>)> run,
                                   std::shared_ptr<Tracked> tracked) {
    auto step = Engine::RunInBackground(std::move(run),
                                        [tracked = std::move(tracked)] { return tracked->value + 1; });
    co_return co_await step;
}

Engine::Task<int>
AwaitHandedOver(std::function<void(Engine::OffMainThread<std::shared_ptr<Tracked>>::Complete)> start) {
    Engine::OffMainThread<std::shared_ptr<Tracked>> handed(std::move(start));
    auto tracked = co_await handed;
    co_return tracked->value;
}

} // namespace

TEST_F(OffMainThreadTest, WhatTheWorkCapturedIsReleasedOnTheMainThread) {
    auto task = ReadInBackground(OnWorker(), std::make_shared<Tracked>(Tracked{&destroyedOn, 41}));
    worker.WaitUntilRan();
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 42);
    // The worker still holds its job; the captured object went with the awaiting task, on this thread.
    ASSERT_TRUE(destroyedOn.has_value());
    EXPECT_EQ(*destroyedOn, mainThread);
    worker.LetGo();
    worker.Join();
    StepFrames(2);
    EXPECT_EQ(*destroyedOn, mainThread);
}

TEST_F(OffMainThreadTest, AResultHandedOverIsReleasedOnTheMainThread) {
    auto task = AwaitHandedOver([this](auto complete) {
        worker.Run([this, complete = std::move(complete)] {
            complete(std::make_shared<Tracked>(Tracked{&destroyedOn, 7}));
        });
    });
    worker.WaitUntilRan();
    EXPECT_FALSE(task.IsCompleted());
    ASSERT_TRUE(StepUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(task.Result(), 7);
    ASSERT_TRUE(destroyedOn.has_value());
    EXPECT_EQ(*destroyedOn, mainThread);
}
