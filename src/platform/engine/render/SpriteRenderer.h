#pragma once
// Draws a sprite in the world, tinted by a colour.
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/render/Renderer.h"

namespace Engine {

class Sprite;

class KX_API SpriteRenderer : public Renderer {
public:
    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> value) { sprite_ = std::move(value); }
    Color color() const noexcept { return color_; }
    void SetColor(Color value) { color_ = value; }

private:
    std::shared_ptr<Sprite> sprite_;
    Color color_ = Color::white();
};

} // namespace Engine
