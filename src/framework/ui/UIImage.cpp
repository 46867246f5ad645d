#include "framework/ui/UIImage.h"

#include "platform/engine/core/GameObject.h"

#include "framework/ui/FillRatio.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/ui/RectTransform.h"

namespace KX {

void UIImage::Init() {
    if (!image) image = OwnComponent<Engine::Image>();
    graphic = image.get();
    sizeDelta = image ? image->rectTransform()->rect().size() : Engine::Vector2::one();
}

void UIImage::Release() {
    image->SetSprite(nullptr);
}

void UIImage::SetSprite(std::shared_ptr<Engine::Sprite> sp) {
    image->SetSprite(std::move(sp));
}

bool UIImage::raycastTarget() const {
    return image->raycastTarget();
}

void UIImage::SetRaycastTarget(bool value) {
    image->SetRaycastTarget(value);
}

Engine::Color UIImage::color() const {
    return image->color();
}

void UIImage::SetColor(Engine::Color value) {
    image->SetColor(value);
}

void UIImage::SetNativeSize() {
    image->SetNativeSize();
}

float UIImage::FillAmount() const {
    return ReadFillRatio(*image, sizeDelta.x);
}

void UIImage::SetFillAmount(float value) {
    WriteFillRatio(*image, sizeDelta.x, value);
}

} // namespace KX
