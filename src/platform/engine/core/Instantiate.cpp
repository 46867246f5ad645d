// Object cloning: the copy is built inactive, its fields copied once every object and component of it
// exists (so references inside the tree can be pointed at the copies), and then switched on.
#include <utility>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/engine/core/ComponentFields.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/core/GameObject.h"

namespace Engine {

namespace {

// Noted by Fill for the later field pass; typeName points at the string kept by the registry.
struct ComponentCopy {
    const Component* original;
    Component* copy;
    const std::string* typeName;
};

// Clones one tree in two passes. Fill creates the objects and components and records each pair in
// map_ and components_; CloneRoot then copies the fields with the complete map. Both members
// accumulate, so each clone uses a Cloner of its own.
class Cloner {
public:
    GameObject* CloneRoot(const GameObject& original, Transform* parent, bool worldSpace) {
        GameObject* root = GameObject::CreateWith(original.name() + "(Clone)",
                                                  original.transform()->NewOfSameKind(), parent);
        // Held inactive until complete, so nothing wakes with half its fields.
        root->SetActive(false);
        try {
            Fill(original, *root);
            original.transform()->CopyLocalPlacementTo(*root->transform());
            // World position and rotation are written after the local placement, so that they win
            // at the root or when world space is asked for.
            if (!parent || worldSpace) {
                root->transform()->SetPosition(original.transform()->position());
                root->transform()->SetRotation(original.transform()->rotation());
            }
            // Has to wait for the whole of Fill: a component on the root may refer to one on a
            // child that is created later.
            for (const auto& c : components_)
                ComponentFields::Copy(*c.typeName, *c.original, *c.copy, map_);
        } catch (...) {
            // The half-built copy already hangs in the scene or under the parent, so it must be
            // removed there before the error goes on.
            Object::Destroy(root);
            throw;
        }
        // For an active original this is where the copy's behaviours wake, provided its parent is
        // active too.
        root->SetActive(original.activeSelf());
        return root;
    }

    const CloneMap& map() const { return map_; }

private:
    void Fill(const GameObject& original, GameObject& copy) {
        // The object and its transform are mapped as well as its components, so fields that refer
        // to either are redirected to the copy.
        map_.Add(&original, &copy);
        map_.Add(original.transform(), copy.transform());
        copy.SetLayer(original.layer());
        const auto& components = original.components();
        // Starts at 1 because CreateWith has already made the transform, which is component 0.
        for (std::size_t i = 1; i < components.size(); ++i) {
            const Component& from = *components[i];
            const std::string* typeName = ComponentRegistry::TypeNameOf(from);
            if (!typeName)
                throw Base::InvalidOperationException(
                    "Can't clone " + original.name() +
                    ": one of its components is of a type that is not registered");
            Component* to = copy.AddComponent(*typeName);
            // The root is inactive here, so SetEnabled only stores the flag and calls nothing. The
            // static_cast relies on the registered factory building the same class as the
            // original.
            if (const auto* behaviour = dynamic_cast<const Behaviour*>(&from))
                static_cast<Behaviour*>(to)->SetEnabled(behaviour->enabled());
            map_.Add(&from, to);
            components_.push_back({&from, to, typeName});
        }
        for (const auto& child : original.children()) {
            GameObject* copyChild =
                GameObject::CreateWith(child->name(), child->transform()->NewOfSameKind(), copy.transform());
            // Set under the inactive root, so no callback runs yet; the flag takes effect when the
            // root is switched on.
            copyChild->SetActive(child->activeSelf());
            child->transform()->CopyLocalPlacementTo(*copyChild->transform());
            Fill(*child, *copyChild);
        }
    }

    CloneMap map_;
    std::vector<ComponentCopy> components_;
};

} // namespace

GameObject* Object::Instantiate(const GameObject* original, Transform* parent, bool instantiateInWorldSpace) {
    if (!original) throw Base::ArgumentException("The Object you want to instantiate is null.");
    return Cloner().CloneRoot(*original, parent, instantiateInWorldSpace);
}

Component* Object::InstantiateComponent(const Component* original, Transform* parent,
                                        bool instantiateInWorldSpace) {
    if (!original || !original->gameObject())
        throw Base::ArgumentException("The Object you want to instantiate is null.");
    // Kept in a named variable because its map is needed after cloning, to find the counterpart of
    // the component passed in.
    Cloner cloner;
    cloner.CloneRoot(*original->gameObject(), parent, instantiateInWorldSpace);
    return cloner.map().Remap(const_cast<Component*>(original));
}

} // namespace Engine
