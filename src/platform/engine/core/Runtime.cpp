/*
 * Drives the engine one frame at a time and owns what lives between frames: the active and the
 * persistent scene, the running sequences, and the queues of starts, destroys and scene loads.
 * Code elsewhere only queues a change; Step applies starts near its beginning and destroys and
 * scene switches at its end. In between, one list of behaviours collected per frame serves the
 * fixed steps, Update and LateUpdate. Handlers, hooks, builders and listeners run through Call, so
 * one that throws is logged and the rest still run.
 */
#include "platform/engine/core/Runtime.h"

#include <algorithm>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/time/Clock.h"
#include "platform/engine/time/Time.h"

namespace Engine {

namespace {

// Never deleted at exit: objects that outlive main may still reach it.
Runtime* gRuntime = nullptr;

// Goes from parent to children and skips behaviours that never awoke, so OnDestroy is not called
// without an earlier Awake.
void CallOnDestroy(GameObject* go) {
    for (const auto& c : go->components())
        if (auto* b = c->AsBehaviour(); b && b->awoken()) Runtime::Call([b] { b->OnDestroy(); });
    for (const auto& child : go->children())
        CallOnDestroy(child.get());
}

// An inactive object cuts off its whole subtree. Disabled behaviours are still collected, so
// callers must test isActiveAndEnabled before each call.
void CollectFrom(const std::vector<std::unique_ptr<GameObject>>& objects, std::vector<Behaviour*>& out) {
    for (const auto& go : objects) {
        if (!go->activeSelf()) continue;
        for (const auto& c : go->components())
            if (auto* b = c->AsBehaviour()) out.push_back(b);
        CollectFrom(go->children(), out);
    }
}

} // namespace

Runtime& Runtime::Instance() {
    if (!gRuntime) gRuntime = new Runtime();
    return *gRuntime;
}

void Runtime::Reset() {
    // The pointer still names the old runtime while its destructor runs the last handlers. Posted
    // work is cleared afterwards, so whatever those handlers post is dropped too.
    delete gRuntime;
    gRuntime = nullptr;
    MainThread::Clear();
    Instance();
}

Runtime::Runtime() : active_(std::make_unique<Scene>("")) {
    Time::Reset();
    MainThread::BindToCurrentThread();
    // Without this starting point the first RunFrame would measure from zero on the clock, not
    // from creation.
    lastFrameRealTime_ = Clock::Current().Now();
}

Runtime::~Runtime() {
    coroutines_.Clear();
    for (Scene* scene : {active_.get(), &persistent_})
        for (GameObject* root : scene->GetRootGameObjects())
            DestroyNow(root);
    // OnDisable and OnDestroy handlers may have started new sequences during the teardown above;
    // these are dropped here.
    coroutines_.Clear();
}

void Runtime::LogEscaped(std::exception_ptr error) noexcept {
    try {
        Debug::LogException(error);
    } catch (...) {
        // Nothing is left to tell: the log itself failed.
    }
}

void Runtime::Step(float frameTime) {
    KX_ASSERT_MAIN_THREAD();
    Time::BeginFrame(frameTime);
    RunHooks(FramePhase::Input);
    RunStarts();
    // Collected after the starts, so objects made by a Start handler are included, though their
    // behaviours are passed over until started_ is set next frame. The raw pointers hold through
    // the frame because queued destroys wait for EndOfFrame.
    CollectBehaviours(frameBehaviours_);
    RunFixedSteps();
    for (Behaviour* b : frameBehaviours_)
        if (b->started_ && b->isActiveAndEnabled()) Call([b] { b->Update(); });
    RunHooks(FramePhase::Update);
    MainThread::RunPosted();
    coroutines_.Resume(Time::frameCount(), Time::timeAsDouble(), Time::realtimeSinceStartupAsDouble());
    for (Behaviour* b : frameBehaviours_)
        if (b->started_ && b->isActiveAndEnabled()) Call([b] { b->LateUpdate(); });
    RunHooks(FramePhase::LateUpdate);
    EndOfFrame();
}

void Runtime::RunFrame() {
    const double now = Clock::Current().Now();
    // A clock that went backwards gives 0. With the default limit, a 2 s stall becomes a step of
    // 1/3 s, and the rest is lost because lastFrameRealTime_ moves to now.
    const double elapsed = std::clamp(now - lastFrameRealTime_, 0.0, static_cast<double>(maximumDeltaTime));
    lastFrameRealTime_ = now;
    Step(static_cast<float>(elapsed));
}

void Runtime::RunStarts() {
    // Taking the queue out first lets a Start handler queue more behaviours without disturbing
    // this loop; those start next frame.
    auto pending = std::move(pendingStarts_);
    pendingStarts_.clear();
    for (const auto& ref : pending) {
        Behaviour* b = ref.get();
        // A behaviour that is disabled now is queued again when it is enabled.
        if (!b || b->started_ || !b->isActiveAndEnabled()) continue;
        // Set before the call, so a duplicate entry or a Start that throws does not lead to a
        // second Start.
        b->started_ = true;
        Call([b] { b->Start(); });
    }
}

void Runtime::RunFixedSteps() {
    const double step = Time::fixedDeltaTime();
    // The remainder carries over in fixedTime_. With a step of 0.02, fixedTime_ at 0 and time at
    // 0.05, two steps run and 0.01 is left for later frames.
    while (fixedTime_ + step <= Time::timeAsDouble()) {
        fixedTime_ += step;
        for (Behaviour* b : frameBehaviours_)
            if (b->started_ && b->isActiveAndEnabled()) Call([b] { b->FixedUpdate(); });
    }
}

void Runtime::SetApplicationFocus(bool focused) {
    KX_ASSERT_MAIN_THREAD();
    if (focused == focused_) return;
    // Stored before the handlers run, so they read the new state from applicationFocused.
    focused_ = focused;
    std::vector<Behaviour*> all;
    CollectBehaviours(all);
    // A handler may destroy or switch off others; each is asked again just before its call.
    std::vector<Ref<Behaviour>> told(all.begin(), all.end());
    for (const auto& ref : told)
        if (Behaviour* b = ref.get(); b && b->isActiveAndEnabled())
            Call([b, focused] { b->OnApplicationFocus(focused); });
}

void Runtime::CollectBehaviours(std::vector<Behaviour*>& out) {
    out.clear();
    CollectFrom(active_->roots_, out);
    CollectFrom(persistent_.roots_, out);
}

void Runtime::AddFrameHook(FramePhase phase, const Base::Delegate<void()>& hook) {
    KX_ASSERT_MAIN_THREAD();
    auto& list = hooks_[phase];
    auto next = list ? std::make_shared<std::vector<Base::Delegate<void()>>>(*list)
                     : std::make_shared<std::vector<Base::Delegate<void()>>>();
    // Adding a hook twice keeps one entry and moves it to the end of the order.
    std::erase(*next, hook);
    next->push_back(hook);
    list = std::move(next);
}

void Runtime::RemoveFrameHook(FramePhase phase, const Base::Delegate<void()>& hook) {
    KX_ASSERT_MAIN_THREAD();
    auto& list = hooks_[phase];
    if (!list) return;
    auto next = std::make_shared<std::vector<Base::Delegate<void()>>>(*list);
    std::erase(*next, hook);
    list = std::move(next);
}

void Runtime::RunHooks(FramePhase phase) {
    const auto it = hooks_.find(phase);
    if (it == hooks_.end() || !it->second) return;
    // This shared copy keeps the list alive if a hook changes it; a hook removed during the phase
    // still runs this time.
    const auto hooks = it->second;
    for (const auto& hook : *hooks)
        Call([&hook] { hook(); });
}

void Runtime::QueueStart(Behaviour* behaviour) {
    KX_ASSERT_MAIN_THREAD();
    pendingStarts_.emplace_back(behaviour);
}

void Runtime::QueueDestroy(Object* object) {
    KX_ASSERT_MAIN_THREAD();
    pendingDestroys_.emplace_back(object);
}

void Runtime::EndOfFrame() {
    // Destroy handlers may queue further objects, so batches repeat until none are left. An entry
    // already gone, such as a child freed with its parent, reads as null.
    while (!pendingDestroys_.empty()) {
        auto batch = std::move(pendingDestroys_);
        pendingDestroys_.clear();
        for (const auto& ref : batch)
            if (Object* object = ref.get()) DestroyNow(object);
    }
    // The name is cleared before the switch, so a load requested by the builder or a listener
    // waits for the next frame's end.
    if (!pendingScene_.empty()) SwitchScene(std::exchange(pendingScene_, {}));
}

void Runtime::DestroyNow(Object* object) {
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        if (go->activeInHierarchy()) go->BecameInactive();
        CallOnDestroy(go);
        // Detach hands over ownership, so the object and its subtree are freed on return, after
        // their handlers have run.
        auto owned = go->Detach();
        return;
    }
    auto* component = dynamic_cast<Component*>(object);
    if (!component || !component->gameObject()) return;
    GameObject* go = component->gameObject();
    if (component == go->transform()) {
        Debug::LogError("Destroying the transform of '" + go->name() +
                        "' is not permitted; destroy the object.");
        return;
    }
    if (auto* b = component->AsBehaviour()) {
        if (b->enableCalled_) {
            b->enableCalled_ = false;
            Call([b] { b->OnDisable(); });
        }
        if (b->awoken_) Call([b] { b->OnDestroy(); });
    }
    // Searched only after the handlers, which may have added components and moved the entries. The
    // component leaves the list before it is freed.
    auto& list = go->components_;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == component; });
    if (it == list.end()) return;
    auto owned = std::move(*it);
    list.erase(it);
}

void Runtime::RegisterScene(std::string name, SceneManager::Builder builder) {
    KX_ASSERT_MAIN_THREAD();
    builders_[std::move(name)] = std::move(builder);
}

void Runtime::LoadScene(const std::string& name) {
    KX_ASSERT_MAIN_THREAD();
    if (!HasScene(name)) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been registered.");
        return;
    }
    // A later request in the same frame replaces this one; an unknown name leaves it standing.
    pendingScene_ = name;
}

void Runtime::SwitchScene(const std::string& name) {
    for (GameObject* root : active_->GetRootGameObjects())
        DestroyNow(root);
    active_ = std::make_unique<Scene>(name);
    // Builder and listeners are copied before use, so they may register scenes or change the
    // listener list while running.
    const auto builder = builders_.at(name);
    Call([&] { builder(*active_); });
    const auto listeners = sceneLoaded_;
    for (const auto& listener : listeners)
        Call([&] { listener(*active_); });
}

void Runtime::MoveToPersistentScene(Object* object) {
    KX_ASSERT_MAIN_THREAD();
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (auto* component = dynamic_cast<Component*>(object)) go = component->gameObject();
    if (!go) return;
    if (go->parent()) {
        Debug::LogWarning(
            "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
        return;
    }
    if (go->scene_ == &persistent_) return;
    // Holding the result keeps the object alive between leaving its old scene and joining the
    // persistent one.
    auto owned = go->Detach();
    go->AttachTo(nullptr, &persistent_, std::move(owned), persistent_.roots_.size());
}

} // namespace Engine
