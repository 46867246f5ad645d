#pragma once
// A sprite image, with a fill ratio that also works for images that are not of the filled kind (by
// shrinking the rectangle's width from the width it had at `Init`).
#include <memory>
#include <string>

#include "framework/ui/UIGraphicControl.h"
#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/Image.h"

namespace Engine {
class Sprite;
}

namespace KX {

class KX_API UIImage : public UIGraphicControl {
public:
    // Set in the scene, or found on the control's own object by `Init`.
    Engine::Ref<Engine::Image> image;
    // The address of the image's sprite asset, for the game's own use.
    std::string spriteAddress;

    void Init() override;
    void Release() override;

    void SetSprite(std::shared_ptr<Engine::Sprite> sp);
    bool raycastTarget() const;
    void SetRaycastTarget(bool value);
    Engine::Color color() const override;
    void SetColor(Engine::Color value) override;
    void SetNativeSize();
    float FillAmount() const;
    void SetFillAmount(float value);

private:
    Engine::Vector2 sizeDelta;
};

} // namespace KX
