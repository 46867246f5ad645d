/*
 * Maps a ratio to an image's fill amount or its width, chosen by the image type on each call.
 */
#include "framework/ui/FillRatio.h"

#include "platform/engine/core/GameObject.h"

#include "platform/engine/math/Mathf.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

float ReadFillRatio(const Engine::Image& image, float fullWidth) {
    if (image.type() == Engine::Image::Type::Filled) return image.fillAmount();
    // Avoids dividing by zero. The result is not limited: width 300 of 200 reads as 1.5.
    if (fullWidth == 0.0f) return 0.0f;
    return image.rectTransform()->rect().width / fullWidth;
}

void WriteFillRatio(Engine::Image& image, float fullWidth, float value) {
    // With a full width of 200, 0.25 gives 50 and 1.5 gives 200.
    value = Engine::Mathf::Clamp01(value);
    if (image.type() == Engine::Image::Type::Filled) {
        image.SetFillAmount(value);
        return;
    }
    image.rectTransform()->SetSizeWithCurrentAnchors(Engine::RectTransform::Axis::Horizontal,
                                                     value * fullWidth);
}

} // namespace KX
