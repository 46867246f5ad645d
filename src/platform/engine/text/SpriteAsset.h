#pragma once
// The sprites a text can show inline with <sprite=name> (or <sprite index=n>).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/render/Sprite.h"

namespace Engine {

class KX_API SpriteAsset {
public:
    std::vector<std::shared_ptr<Sprite>> sprites;

    // The index of the sprite with this name (or, for a name of digits, that index), or -1.
    std::int32_t Find(std::string_view name) const;
};

} // namespace Engine
