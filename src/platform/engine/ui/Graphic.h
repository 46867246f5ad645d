#pragma once
// Something drawn on a canvas: a colour, a material, a mesh made from the object's rectangle, and
// whether it takes pointer hits. The colour it is drawn with can be cross-faded by the engine; writing
// `color` ends a fade and shows the written colour.
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Rect.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/UIBehaviour.h"
#include "platform/engine/ui/VertexHelper.h"

namespace Engine {

class Camera;
class Canvas;
class Material;

class KX_API Graphic : public UIBehaviour {
public:
    Color color() const noexcept { return color_; }
    virtual void SetColor(Color value);
    // The colour the engine draws with now: `color`, or where a cross-fade has brought it.
    Color drawColor() const noexcept { return fading_ || faded_ ? fadeColor_ : color_; }

    bool raycastTarget() const noexcept { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }

    // The assigned material, or the default material when none is assigned.
    std::shared_ptr<Material> material() const;
    virtual void SetMaterial(std::shared_ptr<Material> value);
    static const std::shared_ptr<Material>& defaultGraphicMaterial();

    // The nearest enabled canvas on or above the object.
    Canvas* canvas() const;
    // The drawing position among the graphics of its canvas, as of the last hit test (-1 before).
    std::int32_t depth() const noexcept { return depth_; }

    // Animates the drawn colour to `target` over `duration` seconds of game time (or of real time
    // when `ignoreTimeScale`); a duration of 0 shows it at once. A later fade replaces a running one.
    void CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha);
    void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
    bool isFading() const noexcept { return fading_; }

    // Whether a pointer at `screenPoint` may hit this graphic, once it lies inside the rectangle:
    // active and enabled, and not below a canvas group that lets hits through.
    virtual bool Raycast(Vector2 screenPoint, const Camera* eventCamera) const;

    virtual void SetNativeSize() {}
    void SetVerticesDirty() { verticesDirty_ = true; }
    // The mesh for the current state, made again when something (or the rectangle) changed since.
    const VertexHelper& mesh();

    void OnDisable() override;

protected:
    Graphic() = default;

    // The mesh of the current state; by default the rectangle filled with the drawn colour.
    virtual void OnPopulateMesh(VertexHelper& vh);

    // The legacy path fills the rectangle directly, without asking `OnPopulateMesh`.
    bool useLegacyMeshGeneration = true;

private:
    friend class GraphicRaycaster;

    void StartFade(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb);
    void StopFade();
    void TickFade();

    Color color_ = Color::white();
    bool raycastTarget_ = true;
    std::shared_ptr<Material> material_;
    std::int32_t depth_ = -1;

    bool fading_ = false;
    bool faded_ = false;
    bool fadeUnscaled_ = false;
    Color fadeColor_;
    Color fadeFrom_;
    Color fadeTo_;
    float fadeDuration_ = 0.0f;
    float fadeElapsed_ = 0.0f;

    bool verticesDirty_ = true;
    Rect meshRect_;
    VertexHelper mesh_;
};

// A graphic that masks can clip.
class KX_API MaskableGraphic : public Graphic {
public:
    bool maskable() const noexcept { return maskable_; }
    void SetMaskable(bool value) { maskable_ = value; }

protected:
    MaskableGraphic() = default;

private:
    bool maskable_ = true;
};

} // namespace Engine
