#pragma once
#include "platform/base/Export.h"
#include "platform/engine/math/Keyframe.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Engine {

// A curve through keys ordered by time, cubic Hermite between neighbours (a cubic Bezier shaped by the
// weights where a key side is weighted), holding the first key's value before it and the last key's
// value after it. An empty curve evaluates to 0.
class KX_API AnimationCurve {
public:
    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> keys) : AnimationCurve(std::vector<Keyframe>(keys)) {}
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    float Evaluate(float time) const;

    // The new key's index, or -1 when a key already sits at that time.
    int32_t AddKey(const Keyframe& key);
    // Adds a key whose tangents follow the slopes to its neighbours.
    int32_t AddKey(float time, float value);
    // Replaces the key at index and returns where it now sits, or -1 when another key has its time.
    int32_t MoveKey(int32_t index, const Keyframe& key);
    void RemoveKey(int32_t index);

    int32_t length() const { return static_cast<int32_t>(keys_.size()); }
    const std::vector<Keyframe>& keys() const { return keys_; }
    void SetKeys(std::vector<Keyframe> keys);
    const Keyframe& operator[](int32_t index) const;

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    std::vector<Keyframe> keys_;
};

} // namespace Engine
