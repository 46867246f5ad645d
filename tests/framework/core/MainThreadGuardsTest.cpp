// The entry points whose headers say they are for the main thread report a call from another thread.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "framework/core/Config.h"
#include "framework/core/EventSystem.h"
#include "framework/core/IdGenerator.h"
#include "platform/engine/async/AsyncOperation.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/io/WebRequest.h"
#include "platform/engine/ui/ComponentCast.h"

namespace {

struct FinishableOperation : Engine::AsyncOperation {
    using AsyncOperation::Complete;
};

struct Case {
    const char* name;
    // Made on the main thread; what it returns is run on a worker, and must trip exactly one guard.
    std::function<std::function<void()>()> prepare;
};

const Case kCases[] = {
    {"WebRequest::Abort",
     [] { return [request = Engine::WebRequest::Get("http://127.0.0.1:9/")] { request->Abort(); }; }},
    {"the last WebRequest reference released",
     [] {
         auto request = std::make_shared<std::shared_ptr<Engine::WebRequest>>(
             Engine::WebRequest::Get("http://127.0.0.1:9/"));
         return [request] { request->reset(); };
     }},
    {"IdGenerator::Generator", [] { return [] { KX::IdGenerator::Generator(); }; }},
    {"Config::GetAllKeys",
     [] {
         auto table = std::make_shared<KX::Config<Nrbf::Record>>();
         return [table] {
             try {
                 table->GetAllKeys();
             } catch (...) {
                 // A table without data throws once past the guard.
             }
         };
     }},
    {"EventSystem::AddListener",
     [] {
         std::shared_ptr<KX::EventSystem<>> bus = KX::EventSystem<>::Create("guarded");
         return [bus] { bus->AddListener(1, [] {}); };
     }},
    {"EventSystem::Dispatch",
     [] {
         std::shared_ptr<KX::EventSystem<>> bus = KX::EventSystem<>::Create("guarded");
         return [bus] { bus->Dispatch(1); };
     }},
    {"Runtime::SetApplicationFocus",
     [] {
         auto& runtime = Engine::Runtime::Instance();
         return [&runtime] { runtime.SetApplicationFocus(runtime.applicationFocused()); };
     }},
    {"AsyncOperation::Complete",
     [] { return [operation = std::make_shared<FinishableOperation>()] { operation->Complete(); }; }},
    {"ComponentCast",
     [] {
         return [] { Engine::ComponentCast<Engine::Behaviour>(static_cast<Engine::Component*>(nullptr)); };
     }},
};

} // namespace

TEST(MainThreadGuards, EachGuardedEntryPointReportsACallFromAnotherThread) {
#if defined(KX_CHECKS)
    for (const Case& entry : kCases) {
        SCOPED_TRACE(entry.name);
        std::function<void()> call = entry.prepare();
        EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread(call).join(),
                                               "main thread only, called on another thread");
        // The same call on the main thread passes its guard.
        entry.prepare()();
    }
#else
    GTEST_SKIP() << "debug checks are compiled out of this build";
#endif
}
