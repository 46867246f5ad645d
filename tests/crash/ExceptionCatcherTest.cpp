/*
 * Drives the catcher through engine frames and checks its life from creation to destruction. Log
 * lines and escaped exceptions reach the catcher's collector; a test then runs a pass by hand and
 * reads the reports, or steps a frame and sees what the catcher took. The collector exists only
 * after the first frame, so a test must step once before it logs.
 */
#include "crash/ExceptionCatcher.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CatcherTesting.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/SceneManager.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class ExceptionCatcherTest : public KXTest::EngineFixture {
protected:
    // The tests make the worker's passes themselves; its own come only once a minute.
    ExceptionCatcherTest() { ExceptionCatcher::SetCheckInterval(60'000); }

    // Create() alone leaves collector() null; the Step runs the first frame, which makes it.
    ExceptionCatcher* StartCatcher() {
        auto* catcher = ExceptionCatcher::Create();
        Step();
        return catcher;
    }

    // Built before the constructor's body runs, so its reset to 3000 comes first and the 60000 set
    // there holds for the test.
    CrashTest::DefaultSettings settings;
};

} // namespace

TEST_F(ExceptionCatcherTest, MakesAPersistentObjectThatStartsOnItsFirstFrame) {
    auto* catcher = ExceptionCatcher::Create();
    // Held as a Ref so that the test can ask, after the scene change, whether the object is still
    // alive.
    Ref<GameObject> object(catcher->gameObject());
    EXPECT_EQ(object->name(), "ExceptionCatcher");
    EXPECT_EQ(catcher->collector(), nullptr);
    Step();
    EXPECT_NE(catcher->collector(), nullptr);

    SceneManager::RegisterScene("Next", [](Scene&) {});
    SceneManager::LoadScene("Next");
    Step();
    ASSERT_TRUE(object);
    EXPECT_EQ(GameObject::Find("ExceptionCatcher"), object.get());
}

TEST_F(ExceptionCatcherTest, CollectsErrorLinesAndUncaughtExceptionsFromAnyThread) {
    auto* catcher = StartCatcher();
    Debug::Log("information");
    Debug::LogWarning("warning");
    Debug::LogError("on the main thread");
    std::thread([] { Debug::LogError("on another thread"); }).join();
    Runtime::Call([] { throw Base::InvalidOperationException("escaped"); });

    std::vector<std::pair<std::string, std::string>> collected;
    for (const auto& report : CrashTest::Flush(*catcher->collector()))
        collected.emplace_back(report["logType"], report["logString"]);
    // Reports do not come out in the order of logging, so both sides are compared sorted.
    std::sort(collected.begin(), collected.end());
    EXPECT_EQ(collected, (std::vector<std::pair<std::string, std::string>>{
                             {"Error", "on another thread"},
                             {"Error", "on the main thread"},
                             {"Exception", "InvalidOperationException: escaped"},
                         }));
}

TEST_F(ExceptionCatcherTest, StopsCollectingOnceDestroyed) {
    auto* catcher = StartCatcher();
    // Fetched before the destroy, since the catcher cannot be asked for it afterwards.
    const auto collector = catcher->collector();
    Object::Destroy(catcher->gameObject());
    Step();
    Debug::LogError("after the catcher");
    EXPECT_TRUE(CrashTest::Flush(*collector).empty());
}

TEST_F(ExceptionCatcherTest, WithoutAnAddressReportsAreDroppedOnePerFrameSilently) {
    for (const std::optional<std::string>& url :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        ExceptionCatcher::SetURL(url);
        auto* catcher = StartCatcher();
        auto& collector = *catcher->collector();
        Debug::LogError("one");
        Debug::LogError("two");
        Debug::LogError("three");
        collector.FlushInfos();
        // Empties the captured log of the three errors, so that the check below sees only what the
        // Step itself logs.
        log().Clear();

        Step();
        // Three reports were ready and one frame took one of them, which leaves two.
        EXPECT_EQ(CrashTest::TakeReports(collector).size(), 2u) << url.value_or("(absent)");
        EXPECT_TRUE(log().Lines().empty());
        // Ends this round's catcher so that the next URL is tried with a new one.
        Object::Destroy(catcher->gameObject());
        Step();
    }
}
