#pragma once
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {

class Camera;
class TextLabel;

class KX_API TextUtilities {
public:
    // The index of the link of `text` whose characters lie under the screen point `position`, seen
    // through `camera` (null for an overlay canvas); -1 when no link is there.
    static std::int32_t FindIntersectingLink(TextLabel& text, Vector3 position, const Camera* camera);
};

} // namespace Engine
