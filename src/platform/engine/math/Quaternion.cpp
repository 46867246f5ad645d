/*
 * Creates, blends and converts rotations held as quaternions. The builders turn angles, axes or
 * directions into unit quaternions, and the blending functions end in Normalize so that rounding
 * does not build up. A quaternion and its negation stand for the same rotation, which is why the
 * blends and Angle look at the sign of the dot product. Input without a usable direction or length
 * mostly falls back to identity instead of dividing by zero.
 */
#include "platform/engine/math/Quaternion.h"

#include <cmath>

namespace Engine {

namespace {

// Brings an angle into [0, 360): 725 becomes 5, and -90 stays -90 in fmod and then becomes 270.
float NormalizeDegrees(float angle) {
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    // fmod of a tiny negative value can round back up to exactly 360.
    return angle >= 360.0f ? 0.0f : angle;
}

// Rotation from an orthonormal basis given as the matrix columns right, up, forward.
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
    // The vectors must be perpendicular and of unit length. Each branch takes the square root for
    // a component that is large enough, so the divisor s, four times that component, stays at
    // about 2 or more. A half turn about Y has the diagonal -1, 1, -1: the trace is -1, m11 is
    // largest, s is 4 and the result is (0, 1, 0, 0).
    const float m00 = right.x, m01 = up.x, m02 = forward.x;
    const float m10 = right.y, m11 = up.y, m12 = forward.y;
    const float m20 = right.z, m21 = up.z, m22 = forward.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

} // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
    const auto half = [](float degrees) { return degrees * Mathf::Deg2Rad * 0.5f; };
    const Quaternion qx(std::sin(half(x)), 0.0f, 0.0f, std::cos(half(x)));
    const Quaternion qy(0.0f, std::sin(half(y)), 0.0f, std::cos(half(y)));
    const Quaternion qz(0.0f, 0.0f, std::sin(half(z)), std::cos(half(z)));
    // The rightmost factor acts first: Z, then X, then Y. eulerAngles() is derived from this same
    // order, so the two must change together.
    return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
    const Vector3 unit = axis.normalized();
    // Without an axis there is nothing to turn about, whatever the angle.
    if (unit == Vector3::zero()) return identity();
    const float half = angle * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(half);
    return {unit.x * s, unit.y * s, unit.z * s, std::cos(half)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    const Vector3 right = Vector3::Cross(upwards, f).normalized();
    // An up parallel to forward gives no plane to turn in: take the shortest turn to forward.
    if (right == Vector3::zero()) return FromToRotation(Vector3::forward(), f);
    // The up vector is rebuilt from forward and right, because the caller's upwards need not be
    // perpendicular to forward and FromBasis needs a true orthonormal basis.
    return FromBasis(right, Vector3::Cross(f, right), f);
}

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection) {
    const Vector3 from = fromDirection.normalized();
    const Vector3 to = toDirection.normalized();
    if (from == Vector3::zero() || to == Vector3::zero()) return identity();
    const float dot = Vector3::Dot(from, to);
    if (dot < -1.0f + 1e-6f) {
        // Opposite directions: any axis perpendicular to `from` serves.
        Vector3 axis = Vector3::Cross(Vector3::right(), from);
        // The first cross product vanishes when `from` lies along the X axis; up is then certain
        // to be perpendicular to it.
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up(), from);
        return AngleAxis(180.0f, axis);
    }
    const Vector3 c = Vector3::Cross(from, to);
    // The cross product has length sin(a) and 1 + dot is 1 + cos(a), which is the half-angle
    // quaternion times 2cos(a/2); normalizing removes that factor. From X to Y this is (0, 0, 1,
    // 1), or about (0, 0, 0.707, 0.707). Near opposite directions the factor goes to 0, hence the
    // branch above.
    return Normalize({c.x, c.y, c.z, 1.0f + dot});
}

// Dividing by the squared length makes this exact for non-unit input too: (0, 0, 0, 2) gives w = 2
// / 4 = 0.5. A zero quaternion comes back unchanged.
Quaternion Quaternion::Inverse(Quaternion q) {
    const float norm = Dot(q, q);
    if (norm == 0.0f) return q;
    return {-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm};
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
    float cosine = Dot(a, b);
    // Take the short way round.
    if (cosine < 0.0f) {
        // Negating all four components keeps b's rotation and changes only the path taken to it.
        b = {-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    // For nearly equal rotations sin(theta) is close to 0 and the divisions below lose accuracy,
    // while a straight blend is almost the same curve.
    if (cosine > 0.9995f) return LerpUnclamped(a, b, t);
    const float theta = std::acos(Mathf::Min(cosine, 1.0f));
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1.0f - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

// Blends along the chord, so the turning speed is not quite constant as t advances, unlike Slerp.
// The sign on b's weight picks the shorter path.
Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
    const float sign = Dot(a, b) < 0.0f ? -1.0f : 1.0f;
    const float wa = 1.0f - t;
    const float wb = t * sign;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
    const float angle = Angle(from, to);
    // Avoids dividing by zero and lands exactly on the target.
    if (angle == 0.0f) return to;
    // The cap at 1 prevents overshoot: with 90 degrees to go and a limit of 30, t is 1/3. A
    // negative limit gives a negative t and turns away from the target.
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

Quaternion Quaternion::Normalize(Quaternion q) {
    const float length = std::sqrt(Dot(q, q));
    // A default-constructed quaternion is all zeros, so it normalizes to identity.
    if (length < Mathf::Epsilon) return identity();
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    const float dot = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
    // Expects unit quaternions. The acos is half the rotation angle, hence the factor 2. Angles
    // under about 0.16 degrees read as 0, since acos(1 - 1e-6) is about 0.0014 radians, and
    // RotateTowards then snaps to its target.
    return dot > 1.0f - kEpsilon ? 0.0f : std::acos(dot) * 2.0f * Mathf::Rad2Deg;
}

Vector3 Quaternion::eulerAngles() const {
    const Quaternion q = Normalize(*this);
    // Rotation matrix entries of R = Ry * Rx * Rz.
    const float m01 = 2.0f * (q.x * q.y - q.w * q.z);
    const float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    const float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    const float m10 = 2.0f * (q.x * q.y + q.w * q.z);
    const float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    const float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    const float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    // m02 and m22 are cos(x) times the sine and cosine of y, so this is the magnitude of cos(x).
    // It is never negative, which confines X to -90..90 degrees: Euler(100, 0, 0) reads back as
    // (80, 180, 180), the same rotation in other angles.
    const float cosX = std::sqrt(m02 * m02 + m22 * m22);
    const float ex = std::atan2(-m12, cosX);
    float ey, ez;
    if (cosX > 1e-4f) {
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: Y and Z turn about the same axis, so all of it goes to Y.
        ey = std::atan2(Mathf::Sign(-m12) * m01, m00);
        // Z's share is already inside ey. At X = 90, Y = 30 and Z = 10 come back as Y = 20 and Z =
        // 0.
        ez = 0.0f;
    }
    return {NormalizeDegrees(ex * Mathf::Rad2Deg), NormalizeDegrees(ey * Mathf::Rad2Deg),
            NormalizeDegrees(ez * Mathf::Rad2Deg)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
    const Quaternion q = Normalize(*this);
    // The clamp keeps rounding from pushing w outside the domain of acos. A negative w yields an
    // angle above 180 degrees.
    angle = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
    const float s = std::sqrt(Mathf::Max(0.0f, 1.0f - q.w * q.w));
    // Close to no turn the axis is undefined and s is almost 0, so a fixed axis is returned.
    axis = s > 1e-4f ? Vector3(q.x / s, q.y / s, q.z / s) : Vector3::right();
}

// Expands to the same rotation entries as Matrix4x4::TRS and likewise needs a unit quaternion. A
// quarter turn about Z takes (1, 0, 0) to (0, 1, 0).
Vector3 operator*(Quaternion rotation, Vector3 point) {
    const float x = rotation.x * 2.0f, y = rotation.y * 2.0f, z = rotation.z * 2.0f;
    const float xx = rotation.x * x, yy = rotation.y * y, zz = rotation.z * z;
    const float xy = rotation.x * y, xz = rotation.x * z, yz = rotation.y * z;
    const float wx = rotation.w * x, wy = rotation.w * y, wz = rotation.w * z;
    return {(1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
            (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z,
            (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z};
}

std::string Quaternion::ToString() const {
    return fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", x, y, z, w);
}

} // namespace Engine
