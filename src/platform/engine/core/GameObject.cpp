/*
 * Builds the tree of scene objects, moves objects between owners and drives the Awake, OnEnable
 * and OnDisable callbacks of their behaviours. An object is owned through a unique_ptr in its
 * parent's children_ or, at the top, in a scene's roots_, and AttachTo and Detach keep parent_ and
 * scene_ in step with that. Activation runs from SetActive or Attach into Awaken, deactivation
 * through BecameInactive. Callbacks may change the tree, so both walks take Ref snapshots and test
 * each entry before use.
 */
#include "platform/engine/core/GameObject.h"

#include <algorithm>

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/log/Debug.h"

namespace Engine {

// Awake once, then OnEnable when enabled; Start is queued for the next frame.
void Awaken(Behaviour* b) {
    if (!b->awoken_) {
        // Set before the call, so an Awake that switches its object off and on again does not run
        // twice.
        b->awoken_ = true;
        Runtime::Call([b] { b->Awake(); });
    }
    // Tested after Awake, which may itself have disabled the behaviour, deactivated the object or
    // already caused OnEnable through SetEnabled.
    if (b->enabled() && !b->enableCalled_ && b->gameObject()->activeInHierarchy()) {
        b->enableCalled_ = true;
        Runtime::Call([b] { b->OnEnable(); });
        if (!b->started_) Runtime::Instance().QueueStart(b);
    }
}

namespace {

// Depth first, with a parent before its children; an inactive object hides its whole subtree from
// the search.
GameObject* FindIn(const std::vector<std::unique_ptr<GameObject>>& objects, std::string_view name) {
    for (const auto& go : objects) {
        if (!go->activeInHierarchy()) continue;
        if (go->name() == name) return go.get();
        if (auto* found = FindIn(go->children(), name)) return found;
    }
    return nullptr;
}

// Matches one path segment per level: "a/b/c" looks for "a" here and passes "b/c" to its children.
// If the first "a" has no match below it, the next sibling named "a" is tried. Activity is tested
// only at the last segment, since activeInHierarchy covers the ancestors too.
GameObject* FindPath(const std::vector<std::unique_ptr<GameObject>>& objects, std::string_view path) {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (const auto& go : objects) {
        if (go->name() != head) continue;
        if (slash == std::string_view::npos) {
            if (go->activeInHierarchy()) return go.get();
        } else if (auto* found = FindPath(go->children(), path.substr(slash + 1))) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

GameObject::GameObject(std::string name, std::unique_ptr<Transform> transform) : Object(std::move(name)) {
    transform_ = transform.get();
    transform->gameObject_ = this;
    // The transform goes in first and without Attach; the cloning code counts on finding it at
    // index 0.
    components_.push_back(std::move(transform));
}

GameObject::~GameObject() {
    // Children first, then components: a component may still look at its object while it goes.
    children_.clear();
    components_.clear();
}

GameObject* GameObject::CreateWith(std::string name, std::unique_ptr<Transform> transform,
                                   Transform* parent) {
    KX_ASSERT_MAIN_THREAD();
    std::unique_ptr<GameObject> go(new GameObject(std::move(name), std::move(transform)));
    GameObject* raw = go.get();
    if (parent) {
        GameObject* p = parent->gameObject();
        // Only ownership moves here, so raw stays valid; the new child goes last among its
        // siblings.
        raw->AttachTo(p, nullptr, std::move(go), p->children_.size());
        // A transform that derives its placement from its parent's (a rect transform) takes it now.
        raw->transform_->OnParentChanged({}, false);
    } else {
        Scene& scene = Runtime::Instance().activeScene();
        raw->AttachTo(nullptr, &scene, std::move(go), scene.roots_.size());
    }
    return raw;
}

GameObject* GameObject::Find(std::string_view name) {
    KX_ASSERT_MAIN_THREAD();
    auto& runtime = Runtime::Instance();
    const bool isPath = name.find('/') != std::string_view::npos;
    // "/Door" counts as a path and becomes "Door", which is matched against root objects only,
    // while plain "Door" is searched for at every depth.
    const std::string_view path = !name.empty() && name.front() == '/' ? name.substr(1) : name;
    // The active scene is searched first, so its match wins over one in the persistent scene.
    for (Scene* scene : {&runtime.activeScene(), &runtime.persistentScene()}) {
        GameObject* found = isPath ? FindPath(scene->roots_, path) : FindIn(scene->roots_, name);
        if (found) return found;
    }
    return nullptr;
}

Scene* GameObject::scene() const noexcept {
    const GameObject* go = this;
    // Only a root carries scene_; AttachTo leaves it null on children, hence the climb.
    while (go->parent_)
        go = go->parent_;
    return go->scene_;
}

bool GameObject::activeInHierarchy() const noexcept {
    for (const GameObject* go = this; go; go = go->parent_)
        if (!go->activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool value) {
    KX_ASSERT_MAIN_THREAD();
    if (activeSelf_ == value) return;
    const bool was = activeInHierarchy();
    activeSelf_ = value;
    const bool now = activeInHierarchy();
    // Under an inactive parent the flag changes but the effective state does not: was and now are
    // both false, and no callback runs.
    if (was == now) return;
    if (now)
        BecameActive();
    else
        BecameInactive();
}

void GameObject::BecameActive() {
    std::vector<Ref<Behaviour>> behaviours;
    for (const auto& c : components_)
        if (auto* b = c->AsBehaviour()) behaviours.emplace_back(b);
    // activeInHierarchy is asked again for each entry, because an earlier callback may have
    // switched the object off; the remaining behaviours then stay asleep.
    for (const auto& b : behaviours)
        if (b && activeInHierarchy()) Awaken(b.get());
    std::vector<Ref<GameObject>> kids;
    for (const auto& child : children_)
        kids.emplace_back(child.get());
    // A child switched off by its own flag is skipped together with its subtree.
    for (const auto& child : kids)
        if (child && child->activeSelf_ && activeInHierarchy()) child->BecameActive();
}

void GameObject::BecameInactive() {
    std::vector<Ref<Behaviour>> behaviours;
    for (const auto& c : components_)
        if (auto* b = c->AsBehaviour()) behaviours.emplace_back(b);
    for (const auto& ref : behaviours) {
        Behaviour* b = ref.get();
        // A behaviour whose OnEnable has not run, or was already answered by OnDisable, gets no
        // second OnDisable.
        if (!b || !b->enableCalled_) continue;
        b->enableCalled_ = false;
        Runtime::Call([b] { b->OnDisable(); });
        b->StopAllCoroutines();
    }
    std::vector<Ref<GameObject>> kids;
    for (const auto& child : children_)
        kids.emplace_back(child.get());
    for (const auto& child : kids)
        if (child && child->activeSelf_) child->BecameInactive();
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    KX_ASSERT_MAIN_THREAD();
    Component* raw = component.get();
    // Set before Awaken, which reads gameObject() and whose Awake callback may need it.
    raw->gameObject_ = this;
    components_.push_back(std::move(component));
    // On an inactive object the behaviour is only stored; BecameActive wakes it later.
    if (auto* b = raw->AsBehaviour(); b && activeInHierarchy()) Awaken(b);
}

Component* GameObject::AddComponent(std::string_view typeName) {
    KX_ASSERT_MAIN_THREAD();
    auto component = ComponentRegistry::Create(typeName);
    if (!component) {
        Debug::LogError("Can't add component '" + std::string(typeName) + "' to " + name() +
                        " because such a component type is not registered.");
        return nullptr;
    }
    Component* raw = component.get();
    // On an active object, Awake and OnEnable have already run when this returns.
    Attach(std::move(component));
    return raw;
}

void GameObject::RequestDestroy() {
    Runtime::Instance().QueueDestroy(this);
}

// Leaves the object without an owner: the caller must keep the returned pointer and pass it to
// AttachTo, or the object and its subtree are destroyed. It must be attached when this is called,
// as the owner list is found through parent_ or scene_.
std::unique_ptr<GameObject> GameObject::Detach() {
    auto& owner = parent_ ? parent_->children_ : scene_->roots_;
    const auto it =
        std::find_if(owner.begin(), owner.end(), [this](const auto& p) { return p.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    owner.erase(it);
    parent_ = nullptr;
    scene_ = nullptr;
    return self;
}

void GameObject::AttachTo(GameObject* newParent, Scene* newScene, std::unique_ptr<GameObject> self,
                          std::size_t index) {
    parent_ = newParent;
    scene_ = newParent ? nullptr : newScene;
    auto& owner = newParent ? newParent->children_ : newScene->roots_;
    // An index past the end means append: 9 in a list of 3 becomes 3.
    index = std::min(index, owner.size());
    owner.insert(owner.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
}

} // namespace Engine
