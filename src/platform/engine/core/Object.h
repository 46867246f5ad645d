#pragma once
// The base of everything the engine owns: scene objects and their components. Outside code holds a
// `Ref<T>`, which reads as absent once the object is gone; `Destroy` takes effect at the end of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/base/Export.h"

namespace Engine {

class Component;
class GameObject;
class Transform;

class KX_API Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual const std::string& name() const { return name_; }
    virtual void SetName(std::string value) { name_ = std::move(value); }
    std::int32_t GetInstanceID() const noexcept { return instanceId_; }

    // Marks the object for removal at the end of the frame; a second call does nothing.
    static void Destroy(Object* object);
    // Moves a root scene object (or the object of a component) to the scene that survives scene loads.
    static void DontDestroyOnLoad(Object* object);

    // A deep copy of `original` and its subtree: names, active flags, layers, placements and every
    // component with its fields (see `SceneFields`); references inside the tree point at the copies.
    // The copy is named after the original with "(Clone)" appended and is placed under `parent` (null:
    // at the root of the active scene). Under a parent it keeps the original's local placement, unless
    // `instantiateInWorldSpace`; at the root it keeps the original's world placement. Its components
    // wake and are enabled before this returns when it is active; they start before the next update.
    // An object with a component whose class is not registered cannot be cloned (invalid operation).
    static GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                                   bool instantiateInWorldSpace = false);
    // The same for the object of a component; returns the copy's matching component.
    template <class T>
    requires(std::is_base_of_v<Component, T>) static T* Instantiate(const T* original,
                                                                    Transform* parent = nullptr,
                                                                    bool instantiateInWorldSpace = false) {
        return static_cast<T*>(InstantiateComponent(original, parent, instantiateInWorldSpace));
    }

    bool IsDestroyRequested() const noexcept { return destroyRequested_; }

protected:
    explicit Object(std::string name = {});

private:
    template <class T> friend class Ref;
    friend class Runtime;

    virtual void RequestDestroy() = 0;
    static Component* InstantiateComponent(const Component* original, Transform* parent,
                                           bool instantiateInWorldSpace);

    std::string name_;
    std::int32_t instanceId_;
    bool destroyRequested_ = false;
    std::shared_ptr<const bool> life_ = std::make_shared<const bool>(true);
};

// A weak handle to an engine object: compares equal to null once the object is destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object) {
        if (object) life_ = static_cast<const Object*>(object)->life_;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const noexcept { return life_.expired() ? nullptr : object_; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.get() == nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.get() == b; }

private:
    T* object_ = nullptr;
    std::weak_ptr<const bool> life_;
};

} // namespace Engine
