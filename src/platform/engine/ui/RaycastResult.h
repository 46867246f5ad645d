#pragma once
// One graphic under the pointer, as found by a raycaster.
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

class GraphicRaycaster;

struct KX_API RaycastResult {
    Ref<GameObject> gameObject;
    Ref<GraphicRaycaster> module;
    float distance = 0.0f;
    // The drawing position in the canvas: a higher depth is drawn later, over a lower one.
    std::int32_t depth = 0;
    std::int32_t sortingOrder = 0;
    Vector3 worldPosition;
    Vector2 screenPosition;

    bool isValid() const { return gameObject != nullptr && module != nullptr; }
    void Clear() { *this = RaycastResult(); }
};

} // namespace Engine
