#include "framework/ui/UIProgress.h"

#include "platform/engine/core/GameObject.h"

#include "framework/ui/FillRatio.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

void UIProgress::Init() {
    image = GetComponent<Engine::Image>();
    fullSize = image->rectTransform()->rect().width;
    graphic = image.get();
}

float UIProgress::Progress() const {
    return ReadFillRatio(*image, fullSize);
}

void UIProgress::SetProgress(float value) {
    WriteFillRatio(*image, fullSize, value);
}

void UIProgress::Set(std::int32_t now, std::int32_t max) {
    SetProgress(max != 0 ? static_cast<float>(now) / static_cast<float>(max) : 0.0f);
}

void UIProgress::SetSprite(std::shared_ptr<Engine::Sprite> sp) {
    image->SetSprite(std::move(sp));
}

} // namespace KX
