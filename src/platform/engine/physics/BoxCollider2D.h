#pragma once
// A 2D box collider: a rectangle of `size` centred at the object's position plus `offset`.
#include "platform/base/Export.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/math/Vector2.h"

namespace Engine {

class KX_API BoxCollider2D : public Component {
public:
    BoxCollider2D() = default;

    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 value) { offset_ = value; }
    // Full width and height, in the object's local units.
    Vector2 size() const { return size_; }
    void SetSize(Vector2 value) { size_ = value; }
    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool value) { isTrigger_ = value; }

private:
    Vector2 offset_ = Vector2::zero();
    Vector2 size_ = Vector2::one();
    bool isTrigger_ = false;
};

} // namespace Engine
