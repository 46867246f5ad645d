/*
 * Runs coroutines owned by a Behaviour through simulated frames and checks when they resume, when
 * their locals are destroyed and where their exceptions go. Host records its progress in steps,
 * and each test advances time with Step or StepFrames before looking at it. The last tests chain
 * Tasks through a TaskCompletionSource, whose result is passed on only by a later frame.
 */
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/async/TaskCompletionSource.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/time/Time.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

struct Tracker {
    std::shared_ptr<int> alive;
    ~Tracker() { --*alive; }
};

class Host : public Behaviour {
public:
    std::vector<std::string> steps;
    // Shared so that a test can keep the count after the host itself has been destroyed.
    std::shared_ptr<int> locals = std::make_shared<int>(0);

    Coroutine WaitOneSecond() {
        steps.push_back("begin");
        co_await WaitForSeconds{1.0f};
        steps.push_back("after " + std::to_string(Time::frameCount()));
    }

    Coroutine Nested() {
        steps.push_back("outer");
        co_await Inner();
        steps.push_back("outer done");
    }
    Coroutine Inner() {
        co_await NextFrame{};
        steps.push_back("inner");
    }

    Coroutine Forever() {
        // Tracker only counts down, so the count is raised here first: 1 while the coroutine's
        // frame exists, 0 once it is destroyed.
        ++*locals;
        Tracker tracker{locals};
        for (;;)
            co_await NextFrame{};
    }

    Coroutine AwaitTask(Task<int> task) {
        const int value = co_await task;
        steps.push_back("value " + std::to_string(value));
    }

    Coroutine Failing() {
        co_await NextFrame{};
        throw Base::InvalidOperationException("sequence failed");
    }
};

class CoroutineTest : public KXTest::EngineFixture {
protected:
    Host* host = GameObject::Create("host")->AddComponent<Host>();
};

Task<int> AddLater(Task<int> source) {
    const int v = co_await source;
    co_return v + 1;
}

} // namespace

TEST_F(CoroutineTest, WaitForSecondsResumesOnFirstFrameWhoseGameTimePassedTheWait) {
    host->StartCoroutine(host->WaitOneSecond());
    // StartCoroutine runs the body at once up to its first wait.
    EXPECT_EQ(host->steps, std::vector<std::string>{"begin"});
    StepFrames(3, 0.3f); // 0.9 s
    EXPECT_EQ(host->steps.size(), 1u);
    Step(0.3f); // 1.2 s, frame 4
    EXPECT_EQ(host->steps, (std::vector<std::string>{"begin", "after 4"}));
}

TEST_F(CoroutineTest, GameTimeWaitFollowsTimeScale) {
    Time::SetTimeScale(0.5f);
    host->StartCoroutine(host->WaitOneSecond());
    StepFrames(3, 0.5f); // 0.75 s of game time
    EXPECT_EQ(host->steps.size(), 1u);
    // Four steps of 0.5 s at half speed make exactly 1.0 s of game time, which is enough to end
    // the wait.
    Step(0.5f);
    EXPECT_EQ(host->steps.size(), 2u);
}

TEST_F(CoroutineTest, NestedSequenceRunsInsideItsParent) {
    host->StartCoroutine(host->Nested());
    EXPECT_EQ(host->steps, std::vector<std::string>{"outer"});
    Step();
    EXPECT_EQ(host->steps, (std::vector<std::string>{"outer", "inner", "outer done"}));
}

TEST_F(CoroutineTest, StopAllCoroutinesDestroysLocals) {
    host->StartCoroutine(host->Forever());
    StepFrames(2);
    EXPECT_EQ(*host->locals, 1);
    host->StopAllCoroutines();
    EXPECT_EQ(*host->locals, 0);
}

TEST_F(CoroutineTest, DestroyingOrDeactivatingTheOwnerEndsItsSequences) {
    auto locals = host->locals;
    host->StartCoroutine(host->Forever());
    host->gameObject()->SetActive(false);
    EXPECT_EQ(*locals, 0);
    host->gameObject()->SetActive(true);
    // This start raises the count to 1 again, so the final 0 is the work of Destroy.
    host->StartCoroutine(host->Forever());
    Object::Destroy(host->gameObject());
    Step();
    EXPECT_EQ(*locals, 0);
}

TEST_F(CoroutineTest, ExceptionInASequenceIsLogged) {
    host->StartCoroutine(host->Failing());
    Step();
    EXPECT_TRUE(log().Contains("InvalidOperationException: sequence failed"));
}

TEST_F(CoroutineTest, TaskContinuationNeverRunsInsideSetResult) {
    TaskCompletionSource<int> source;
    Task<int> chained = AddLater(source.task());
    host->StartCoroutine(host->AwaitTask(chained));
    source.TrySetResult(41);
    // TrySetResult has stored the value, but AddLater resumes only in the next Step.
    EXPECT_FALSE(chained.IsCompleted());
    EXPECT_FALSE(source.TrySetResult(1));
    Step();
    EXPECT_TRUE(chained.IsCompleted());
    EXPECT_EQ(chained.Result(), 42);
    Step();
    EXPECT_EQ(host->steps, std::vector<std::string>{"value 42"});
}

TEST_F(CoroutineTest, UnobservedFailedTaskIsLoggedAsUncaught) {
    {
        TaskCompletionSource<int> source;
        // The returned Task is dropped at once, so nobody is left to receive the cancellation that
        // passes through AddLater.
        AddLater(source.task());
        source.TrySetCanceled("user declined");
        Step();
    }
    EXPECT_TRUE(log().Contains("OperationCanceledException: user declined"));
}
