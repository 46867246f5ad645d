/*
 * Stores keys sorted by time and evaluates the curve by binary search for the two keys around a
 * time. Evaluate answers times outside the keys itself and hands the rest to Segment, which picks
 * a step, a weighted Bezier or a Hermite cubic. Both searches, in Evaluate and AddKey, depend on
 * the sort order, so every way of changing the keys goes through SetKeys or AddKey or only erases.
 */
#include "platform/engine/math/AnimationCurve.h"

#include "platform/base/Errors.h"

#include <algorithm>
#include <cmath>

namespace Engine {

namespace {

bool EarlierTime(const Keyframe& a, const Keyframe& b) {
    return a.time < b.time;
}

float Hermite(const Keyframe& left, const Keyframe& right, float time) {
    const float span = right.time - left.time;
    const float t = (time - left.time) / span;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float m0 = left.outTangent * span;
    const float m1 = right.inTangent * span;
    return (2.0f * t3 - 3.0f * t2 + 1.0f) * left.value + (t3 - 2.0f * t2 + t) * m0 + (t3 - t2) * m1 +
           (-2.0f * t3 + 3.0f * t2) * right.value;
}

double Bezier(double p0, double p1, double p2, double p3, double u) {
    const double v = 1.0 - u;
    return v * v * v * p0 + 3.0 * v * v * u * p1 + 3.0 * v * u * u * p2 + u * u * u * p3;
}

// Derivative of Bezier with respect to u, used as the Newton slope.
double BezierSlope(double p0, double p1, double p2, double p3, double u) {
    const double v = 1.0 - u;
    return 3.0 * v * v * (p1 - p0) + 6.0 * v * u * (p2 - p1) + 3.0 * u * u * (p3 - p2);
}

// A weighted segment is the cubic Bezier whose inner control points sit a weight's share of the segment
// along each tangent. Its time rises monotonically with the curve parameter, which Newton steps find;
// a step that leaves the bracket around the answer halves the bracket instead.
float WeightedBezier(const Keyframe& left, const Keyframe& right, float time) {
    const double span = right.time - left.time;
    // Clamping to [0, 1] is what keeps time from running backwards along the curve, and so keeps
    // the root search valid.
    const double w0 = left.outWeighted() ? std::clamp(left.outWeight, 0.0f, 1.0f) : Keyframe::kDefaultWeight;
    const double w1 = right.inWeighted() ? std::clamp(right.inWeight, 0.0f, 1.0f) : Keyframe::kDefaultWeight;
    const double x1 = w0;
    const double x2 = 1.0 - w1;
    const double target = (time - left.time) / span;
    double low = 0.0;
    double high = 1.0;
    double u = target;
    for (int i = 0; i < 64; ++i) {
        const double error = Bezier(0.0, x1, x2, 1.0, u) - target;
        // Stops early once close enough; the loop count bounds the work otherwise.
        if (std::fabs(error) < 1e-12) break;
        (error < 0.0 ? low : high) = u;
        const double slope = BezierSlope(0.0, x1, x2, 1.0, u);
        // The slope can vanish: with both weights 1 it is 3(1 - 2u)^2, zero at u = 0.5. Choosing
        // `low` then fails the strict bracket test below and forces a halving instead of a
        // division by zero.
        const double next = slope > 0.0 ? u - error / slope : low;
        u = next > low && next < high ? next : 0.5 * (low + high);
    }
    const double y1 = left.value + left.outTangent * w0 * span;
    const double y2 = right.value - right.inTangent * w1 * span;
    return static_cast<float>(Bezier(left.value, y1, y2, right.value, u));
}

// Only the two tangents facing the segment count. A step is tested first, since an infinite
// tangent would turn either cubic into infinities or NaN.
float Segment(const Keyframe& left, const Keyframe& right, float time) {
    if (!std::isfinite(left.outTangent) || !std::isfinite(right.inTangent)) return left.value;
    if (left.outWeighted() || right.inWeighted()) return WeightedBezier(left, right, time);
    return Hermite(left, right, time);
}

// The sign is tested before the cast, which would turn a negative index into a huge one.
void CheckIndex(int32_t index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw Base::IndexOutOfRangeException("Index was outside the bounds of the array.");
}

} // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    SetKeys(std::move(keys));
}

// Equal times collapse to one key, as the slope would divide by zero. From (0, 1) to (2, 5) both
// inner tangents are 2; the outer ones stay 0 and have no effect while the curve holds its end
// values.
AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueStart)};
    const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return {Keyframe(timeStart, valueStart, 0.0f, slope), Keyframe(timeEnd, valueEnd, slope, 0.0f)};
}

// Two-argument keys have zero tangents, so the curve leaves and arrives flat.
AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, valueStart)};
    return {Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)};
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    if (timeStart == timeEnd) return AnimationCurve{Keyframe(timeStart, value)};
    return {Keyframe(timeStart, value), Keyframe(timeEnd, value)};
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // Written as a negation so that a NaN time also returns the first value and never reaches the
    // search.
    if (!(time > keys_.front().time)) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The checks above guarantee a key on both sides. Where keys share a time, the last of them
    // becomes the left key: with times 0, 1, 1, 2, evaluating at 1 uses the third and fourth.
    const auto right = std::upper_bound(keys_.begin(), keys_.end(), Keyframe(time, 0.0f), EarlierTime);
    return Segment(*(right - 1), *right, time);
}

int32_t AnimationCurve::AddKey(const Keyframe& key) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key, EarlierTime);
    if (at != keys_.end() && at->time == key.time) return -1;
    const auto inserted = keys_.insert(at, key);
    return static_cast<int32_t>(inserted - keys_.begin());
}

// Only the new key gets tangents; its neighbours keep theirs. An inner key takes the mean of both
// slopes: adding (1, 4) between (0, 0) and (3, 0) gives (4 - 2) / 2 = 1. A lone key stays flat.
int32_t AnimationCurve::AddKey(float time, float value) {
    const int32_t index = AddKey(Keyframe(time, value));
    if (index < 0 || keys_.size() < 2) return index;
    Keyframe& key = keys_[index];
    const auto slope = [&key](const Keyframe& other) {
        return (other.value - key.value) / (other.time - key.time);
    };
    float tangent;
    if (index == 0)
        tangent = slope(keys_[1]);
    else if (static_cast<std::size_t>(index) == keys_.size() - 1)
        tangent = slope(keys_[index - 1]);
    else
        tangent = 0.5f * slope(keys_[index - 1]) + 0.5f * slope(keys_[index + 1]);
    key.inTangent = key.outTangent = tangent;
    return index;
}

// The old key is erased before the insert, so the replacement can keep the same time without
// clashing with it. The index may change: with times 0, 1, 2, moving index 0 to 1.5 returns 1.
int32_t AnimationCurve::MoveKey(int32_t index, const Keyframe& key) {
    CheckIndex(index, keys_.size());
    const Keyframe previous = keys_[index];
    keys_.erase(keys_.begin() + index);
    const int32_t moved = AddKey(key);
    if (moved < 0) AddKey(previous);
    return moved;
}

void AnimationCurve::RemoveKey(int32_t index) {
    CheckIndex(index, keys_.size());
    keys_.erase(keys_.begin() + index);
}

// Unlike AddKey, this accepts keys with equal times; the stable sort keeps them in the order
// given, which decides the value on each side of the jump.
void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
    std::stable_sort(keys.begin(), keys.end(), EarlierTime);
    keys_ = std::move(keys);
}

// The reference points into the vector, so adding, moving, removing or setting keys can invalidate
// it.
const Keyframe& AnimationCurve::operator[](int32_t index) const {
    CheckIndex(index, keys_.size());
    return keys_[index];
}

} // namespace Engine
