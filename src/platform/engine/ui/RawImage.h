#pragma once
// A graphic showing a whole texture (or the part `uvRect` selects).
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {

class Texture2D;

class KX_API RawImage : public MaskableGraphic {
public:
    RawImage() { useLegacyMeshGeneration = false; }

    const std::shared_ptr<Texture2D>& texture() const noexcept { return texture_; }
    void SetTexture(std::shared_ptr<Texture2D> value);
    Rect uvRect() const noexcept { return uvRect_; }
    void SetUvRect(Rect value);

    // Sizes the rectangle to the shown part of the texture, in pixels.
    void SetNativeSize() override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

} // namespace Engine
