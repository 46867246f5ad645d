#pragma once
// Drives its object's material and transform from authored curves: colour channels blend material
// colours, value channels drive material floats and texture offsets or the local position, the local
// scale and the world rotation. Every enabling restarts all channels at time 0. Without a mesh renderer
// on the object (no material) nothing is animated, transform channels included.
#include <memory>
#include <string>
#include <vector>

#include "framework/effects/ColorAnimation.h"
#include "framework/effects/CurveAnimation.h"
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/math/Vector3.h"

namespace Engine {
class Material;
}

namespace KX {

class KX_API EffectAnimation : public Engine::Behaviour {
public:
    std::vector<ColorAnimation> colorCurves;
    std::vector<CurveAnimation> valueCurves;

    // Advances and applies every enabled channel, colour channels first, each list in order.
    void UpdateInternal(float deltaTime);

    void OnEnable() override;
    void Start() override;
    void Update() override;

private:
    static std::string GetCurveName(CurveType curveType);
    void UpdateColor(ColorAnimation& colorAnimation, float deltaTime);
    void UpdateCurve(CurveAnimation& curveAnimation, float deltaTime);
    void OffsetMapUVX(float curveValue, const CurveAnimation& curveAnimation);
    void OffsetMapUVY(float curveValue, const CurveAnimation& curveAnimation);

    std::shared_ptr<Engine::Material> material;
    Engine::Vector3 originPosition;
};

} // namespace KX
