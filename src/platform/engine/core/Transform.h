#pragma once
// The placement of a scene object in its hierarchy: parent, ordered children, and (with the math types)
// local position, rotation and scale.
#include <cstddef>
#include <string_view>

#include "platform/engine/core/Component.h"

namespace Engine {

class Transform : public Component {
public:
    Transform() = default;

    Transform* parent() const;
    // Moves the object under `newParent` (null: to the root of its scene). With `worldPositionStays`
    // the object keeps its world placement; without, it keeps its local values.
    void SetParent(Transform* newParent, bool worldPositionStays = true);

    std::size_t childCount() const;
    Transform* GetChild(std::size_t index) const;
    // A direct child by name, or a path "a/b" below this transform.
    Transform* Find(std::string_view path) const;
    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* ancestor) const;

protected:
    // Called after the parent changed, so derived transforms can keep their world placement.
    virtual void OnParentChanged(Transform* oldParent, bool worldPositionStays);
};

} // namespace Engine
