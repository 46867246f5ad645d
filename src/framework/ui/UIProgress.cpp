#include "framework/ui/UIProgress.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"

#include "framework/ui/FillRatio.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

void UIProgress::Init() {
    image = OwnComponent<Engine::Image>();
    if (!image) {
        // A scene from a package may lack it; the bar then shows nothing rather than end the app.
        Engine::Debug::LogWarning("UIProgress on " + gameObject()->name() + " has no Image: it shows nothing");
        return;
    }
    fullSize = image->rectTransform()->rect().width;
    graphic = image.get();
}

float UIProgress::Progress() const {
    return image ? ReadFillRatio(*image, fullSize) : 0.0f;
}

void UIProgress::SetProgress(float value) {
    if (image) WriteFillRatio(*image, fullSize, value);
}

void UIProgress::Set(std::int32_t now, std::int32_t max) {
    // The casts keep the fraction: 3 of 4 gives 0.75, where integer division would give 0.
    SetProgress(max != 0 ? static_cast<float>(now) / static_cast<float>(max) : 0.0f);
}

void UIProgress::SetSprite(std::shared_ptr<Engine::Sprite> sp) {
    if (image) image->SetSprite(std::move(sp));
}

} // namespace KX
