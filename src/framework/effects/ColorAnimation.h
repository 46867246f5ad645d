#pragma once
// One colour channel of an effect animation: blends a material colour from `startColor` to `endColor`
// by its curve over `time` seconds.
#include <cstdint>
#include <string>

#include "platform/engine/math/AnimationCurve.h"
#include "platform/engine/math/Color.h"

namespace KX {

struct ColorAnimation {
    std::string propertyName;
    // Looked up from `propertyName` when the animation is enabled.
    std::int32_t propertyID = 0;
    Engine::Color startColor = Engine::Color::white();
    Engine::Color endColor = Engine::Color::white();
    float time = 1.0f;
    // Normalised time (0 to 1) to blend factor.
    Engine::AnimationCurve curve;
    bool loop = false;
    bool enable = true;
    float stateTime = 0.0f;
};

} // namespace KX
