#pragma once
// A scene object: owns its transform, its components and its children. Root objects belong to a scene.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Transform.h"

namespace Engine {

class Scene;

class KX_API GameObject final : public Object {
public:
    ~GameObject() override;

    // A new active object under `parent`, or at the root of the active scene. `TransformType` lets UI
    // objects carry a rect transform.
    template <class TransformType = Transform>
    static GameObject* Create(std::string name, Transform* parent = nullptr) {
        return CreateWith(std::move(name), std::make_unique<TransformType>(), parent);
    }
    static GameObject* CreateWith(std::string name, std::unique_ptr<Transform> transform, Transform* parent);

    // The first active object with this name in the loaded scenes (a path "a/b" walks down from a root).
    static GameObject* Find(std::string_view name);

    Transform* transform() const noexcept { return transform_; }
    Scene* scene() const noexcept;
    GameObject* parent() const noexcept { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const noexcept { return children_; }

    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept;
    void SetActive(bool value);

    std::int32_t layer() const noexcept { return layer_; }
    void SetLayer(std::int32_t value) { layer_ = value; }

    template <class T, class... Args> T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Adds a component of a type registered by name; null for an unknown name.
    Component* AddComponent(std::string_view typeName);

    // The transform comes first, as the object's first component.
    const std::vector<std::unique_ptr<Component>>& components() const noexcept { return components_; }

    template <class T> T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* own = GetComponent<T>()) return own;
        for (const auto& child : children_)
            if (auto* found = child->GetComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const GameObject* go = this; go; go = go->parent_)
            if (auto* found = go->GetComponent<T>()) return found;
        return nullptr;
    }

private:
    friend class Transform;
    friend class Runtime;
    friend class Scene;

    GameObject(std::string name, std::unique_ptr<Transform> transform);

    void Attach(std::unique_ptr<Component> component);
    void RequestDestroy() override;

    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (const auto& child : children_)
            child->CollectInChildren(out, includeInactive);
    }

    // Lifecycle moments for this object and the active part of its subtree.
    void BecameActive();
    void BecameInactive();

    // Hierarchy moves: take this object out of its parent (or scene), put it under another.
    std::unique_ptr<GameObject> Detach();
    void AttachTo(GameObject* newParent, Scene* newScene, std::unique_ptr<GameObject> self,
                  std::size_t index);

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<GameObject>> children_;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    std::int32_t layer_ = 0;
};

template <class T> T* Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

} // namespace Engine
