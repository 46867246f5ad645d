#pragma once
// A graphic showing a sprite: stretched over the rectangle, or filled to a fraction of it.
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {

class Sprite;

class KX_API Image : public MaskableGraphic {
public:
    enum class Type { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod { Horizontal = 0, Vertical = 1 };

    Image() { useLegacyMeshGeneration = false; }

    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void SetSprite(std::shared_ptr<Sprite> value);
    Type type() const noexcept { return type_; }
    void SetType(Type value);
    // For a filled image: the shown fraction, 0 to 1, from the fill origin (left or bottom).
    float fillAmount() const noexcept { return fillAmount_; }
    void SetFillAmount(float value);
    FillMethod fillMethod() const noexcept { return fillMethod_; }
    void SetFillMethod(FillMethod value);
    bool preserveAspect() const noexcept { return preserveAspect_; }
    void SetPreserveAspect(bool value) { preserveAspect_ = value; }

    // Sizes the rectangle to the sprite's own size in canvas units.
    void SetNativeSize() override;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::shared_ptr<Sprite> sprite_;
    Type type_ = Type::Simple;
    float fillAmount_ = 1.0f;
    FillMethod fillMethod_ = FillMethod::Horizontal;
    bool preserveAspect_ = false;
};

} // namespace Engine
