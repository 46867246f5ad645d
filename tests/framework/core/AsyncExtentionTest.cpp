/*
 * Checks how a coroutine waits for an engine operation through AsyncExtention::GetAwaiter. The
 * coroutine records a step before and after the await, so the tests can tell whether it is
 * suspended and in which frame it goes on. An operation that finishes later resumes it in the next
 * frame step, and one that is already finished does not suspend it at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/AsyncExtention.h"
#include "platform/base/Errors.h"
#include "support/EngineFixture.h"

using KX::AsyncExtention;

namespace {

class Operation : public Engine::AsyncOperation {
public:
    // Makes the base class's Complete callable, so a test chooses the moment of completion.
    void Finish() { Complete(); }
};

// The shared pointers are taken by value so that the coroutine's frame owns them across the
// suspension; references could dangle.
Engine::Task<int> AwaitOperation(std::shared_ptr<Operation> operation,
                                 std::shared_ptr<std::vector<std::string>> steps) {
    steps->push_back("before");
    co_await AsyncExtention::GetAwaiter(operation);
    steps->push_back("after");
    co_return 5;
}

class AsyncExtentionTest : public KXTest::EngineFixture {
protected:
    std::shared_ptr<Operation> operation = std::make_shared<Operation>();
    std::shared_ptr<std::vector<std::string>> steps = std::make_shared<std::vector<std::string>>();
};

TEST_F(AsyncExtentionTest, TaskResumesOnTheMainThreadAfterTheOperationIsDone) {
    auto task = AwaitOperation(operation, steps);
    // Frames alone must not resume the task while the operation is still open.
    StepFrames(3);
    EXPECT_EQ(*steps, std::vector<std::string>{"before"});
    operation->Finish();
    EXPECT_EQ(steps->size(), 1u) << "not inside the call that completed the operation";
    Step();
    EXPECT_EQ(*steps, (std::vector<std::string>{"before", "after"}));
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 5);
}

TEST_F(AsyncExtentionTest, AFinishedOperationDoesNotSuspend) {
    operation->Finish();
    // No frame is stepped here: the coroutine runs to its end inside this call.
    auto task = AwaitOperation(operation, steps);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(*steps, (std::vector<std::string>{"before", "after"}));
}

TEST_F(AsyncExtentionTest, NoOperationIsAnArgumentError) {
    EXPECT_THROW(AsyncExtention::GetAwaiter(nullptr), Base::ArgumentNullException);
}

} // namespace
