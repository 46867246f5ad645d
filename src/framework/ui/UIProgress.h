#pragma once
// A progress bar: an image filled, or shrunk from the width it had at `Init`, to the progress.
#include <cstdint>
#include <memory>

#include "framework/ui/UIGraphicControl.h"
#include "platform/base/Export.h"
#include "platform/engine/ui/Image.h"

namespace Engine {
class Sprite;
}

namespace KX {

class KX_API UIProgress : public UIGraphicControl {
public:
    void Init() override;

    float Progress() const;
    void SetProgress(float value);
    // `now / max` (0 when `max` is 0).
    void Set(std::int32_t now, std::int32_t max);
    void SetSprite(std::shared_ptr<Engine::Sprite> sp);

private:
    Engine::Ref<Engine::Image> image;
    float fullSize = 0.0f;
};

} // namespace KX
