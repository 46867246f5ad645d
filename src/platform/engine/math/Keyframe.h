#pragma once
#include "platform/base/Export.h"

namespace Engine {

// Which sides of a key use their weights; an unweighted side acts as weight 1/3.
enum class WeightedMode { None = 0, In = 1, Out = 2, Both = 3 };

// One key of an AnimationCurve. Tangents are slopes (value per unit of time); an infinite tangent makes
// the segment hold its left key's value, a step. A weight is the share of the segment's length over which
// the tangent pulls (0 to 1); with weights of 1/3 on both sides a segment is the plain Hermite curve.
struct KX_API Keyframe {
    static constexpr float kDefaultWeight = 1.0f / 3.0f;

    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
    float inWeight = kDefaultWeight;
    float outWeight = kDefaultWeight;
    WeightedMode weightedMode = WeightedMode::None;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_) : time(time_), value(value_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_, float inWeight_,
                       float outWeight_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_), inWeight(inWeight_),
          outWeight(outWeight_), weightedMode(WeightedMode::Both) {}

    constexpr bool inWeighted() const {
        return weightedMode == WeightedMode::In || weightedMode == WeightedMode::Both;
    }
    constexpr bool outWeighted() const {
        return weightedMode == WeightedMode::Out || weightedMode == WeightedMode::Both;
    }

    friend constexpr bool operator==(const Keyframe&, const Keyframe&) = default;
};

} // namespace Engine
