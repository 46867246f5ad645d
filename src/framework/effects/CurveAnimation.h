#pragma once
// One value channel of an effect animation: its curve times `vaule` drives the property or transform
// channel `curveType` names, over `time` seconds.
#include <cstdint>
#include <string>

#include "framework/effects/CurveType.h"
#include "platform/engine/math/AnimationCurve.h"

namespace KX {

struct CurveAnimation {
    CurveType curveType = CurveType::Dissolve;
    // Both set from `curveType` when the animation is enabled.
    std::string propertyName;
    std::int32_t propertyID = 0;
    float time = 1.0f;
    float vaule = 1.0f;
    // Normalised time (0 to 1) to value.
    Engine::AnimationCurve curve;
    bool loop = false;
    bool enable = true;
    float stateTime = 0.0f;
};

} // namespace KX
