#pragma once
// A texture image.
#include <memory>

#include "framework/ui/UIGraphicControl.h"
#include "platform/base/Export.h"
#include "platform/engine/ui/RawImage.h"

namespace KX {

class KX_API UIRawImage : public UIGraphicControl {
public:
    // Set in the scene, or found on the control's own object by `Init`.
    Engine::Ref<Engine::RawImage> rawImage;

    void Init() override;

    const std::shared_ptr<Engine::Texture2D>& targetTexture() const;
    void SetTargetTexture(std::shared_ptr<Engine::Texture2D> value);
};

} // namespace KX
