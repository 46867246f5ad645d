#include "framework/ui/UIRawImage.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

void UIRawImage::Init() {
    if (!rawImage) rawImage = OwnComponent<Engine::RawImage>();
    graphic = rawImage.get();
}

const std::shared_ptr<Engine::Texture2D>& UIRawImage::targetTexture() const {
    return rawImage->texture();
}

void UIRawImage::SetTargetTexture(std::shared_ptr<Engine::Texture2D> value) {
    rawImage->SetTexture(std::move(value));
}

} // namespace KX
