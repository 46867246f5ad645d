#pragma once
#include <cstdint>

#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"

namespace KX {

class UIImage;

class KX_API ImageExtention {
public:
    // Sizes the image's rectangle to `count` tiles of `singleValue` along x (or along y).
    static void SetRepeatCount(UIImage& image, Engine::Vector2 singleValue, std::int32_t count,
                               bool isHorizontal = true);
};

} // namespace KX
