/*
 * Sizes an image to span a number of equal tiles along one axis and a single tile along the other.
 */
#include "framework/ui/ImageExtention.h"

#include "platform/engine/core/GameObject.h"

#include "framework/ui/UIImage.h"

namespace KX {

void ImageExtention::SetRepeatCount(UIImage& image, Engine::Vector2 singleValue, std::int32_t count,
                                    bool isHorizontal) {
    Engine::RectTransform* rect = image.rectTrans ? image.rectTrans : image.rectTransform();
    const float times = static_cast<float>(count);
    // Three tiles of 20 by 10 give 60 by 10 horizontally, or 20 by 30 vertically.
    rect->SetSizeDelta(isHorizontal ? Engine::Vector2(singleValue.x * times, singleValue.y)
                                    : Engine::Vector2(singleValue.x, singleValue.y * times));
}

} // namespace KX
