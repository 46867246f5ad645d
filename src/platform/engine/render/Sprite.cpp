/*
 * Creates shared sprites through the private constructor; a pixelsPerUnit of zero, below zero or
 * NaN becomes 100.
 */
#include "platform/engine/render/Sprite.h"

namespace Engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
    return std::shared_ptr<Sprite>(
        new Sprite(std::move(texture), rect, pivot, pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f));
}

} // namespace Engine
