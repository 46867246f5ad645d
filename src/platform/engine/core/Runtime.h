#pragma once
// The engine's frame loop and the process-wide state behind it: scenes, pending starts, destruction at
// the end of the frame, sequences and per-frame hooks. One frame, in order:
//   1. input hooks (pointer events); 2. pending `Start`s; fixed steps (`FixedUpdate`) for the time passed;
//   3. `Update`, then update hooks; 4. posted main-thread work and due sequences; 5. `LateUpdate`;
//   6. end of frame: destroyed objects are removed, a requested scene load happens.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/async/CoroutineScheduler.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/SceneManager.h"

namespace Engine {

class Behaviour;
class Object;

enum class FramePhase { Input, Update, LateUpdate };

class KX_API Runtime {
public:
    static Runtime& Instance();
    // Ends everything (every object is destroyed, sequences stopped, queues cleared) and starts afresh
    // with an empty active scene; real time restarts from the current clock.
    static void Reset();

    // One frame whose unscaled frame time is `frameTime` seconds.
    void Step(float frameTime);
    // One frame timed by the engine clock (at most `maximumDeltaTime` of it).
    void RunFrame();

    void AddFrameHook(FramePhase phase, const Base::Delegate<void()>& hook);
    void RemoveFrameHook(FramePhase phase, const Base::Delegate<void()>& hook);

    Scene& activeScene() { return *active_; }
    Scene& persistentScene() { return persistent_; }
    CoroutineScheduler& coroutines() { return coroutines_; }

    void RegisterScene(std::string name, SceneManager::Builder builder);
    bool HasScene(const std::string& name) const { return builders_.count(name) > 0; }
    void LoadScene(const std::string& name);
    std::vector<Base::Delegate<void(Scene&)>>& sceneLoaded() { return sceneLoaded_; }

    void MoveToPersistentScene(Object* object);

    // The app gained (true) or lost (false) the focus, as the window or the device reports it: every
    // active and enabled behaviour hears of it through `OnApplicationFocus`, at once. Reporting the
    // state the app is already in does nothing. The app starts focused.
    void SetApplicationFocus(bool focused);
    bool applicationFocused() const noexcept { return focused_; }

    // Lifecycle bookkeeping, used by scene objects.
    void QueueStart(Behaviour* behaviour);
    void QueueDestroy(Object* object);
    // Runs a lifecycle moment; an escaping exception is logged and the frame goes on.
    template <class Moment> static void Call(Moment&& moment) noexcept {
        try {
            moment();
        } catch (...) {
            LogEscaped(std::current_exception());
        }
    }
    static void LogEscaped(std::exception_ptr error) noexcept;

    float maximumDeltaTime = 1.0f / 3.0f;

private:
    Runtime();
    ~Runtime();

    void RunStarts();
    void RunFixedSteps();
    void CollectBehaviours(std::vector<Behaviour*>& out);
    void RunHooks(FramePhase phase);
    void EndOfFrame();
    void DestroyNow(Object* object);
    void SwitchScene(const std::string& name);

    std::unique_ptr<Scene> active_;
    Scene persistent_{"DontDestroyOnLoad"};
    CoroutineScheduler coroutines_;
    std::vector<Ref<Behaviour>> pendingStarts_;
    std::vector<Ref<Object>> pendingDestroys_;
    std::map<std::string, SceneManager::Builder> builders_;
    std::vector<Base::Delegate<void(Scene&)>> sceneLoaded_;
    std::string pendingScene_;
    // Replaced as a whole on change, so a running phase keeps the list it started with.
    std::map<FramePhase, std::shared_ptr<const std::vector<Base::Delegate<void()>>>> hooks_;
    std::vector<Behaviour*> frameBehaviours_;
    bool focused_ = true;
    double fixedTime_ = 0;
    double lastFrameRealTime_ = 0;
};

} // namespace Engine
