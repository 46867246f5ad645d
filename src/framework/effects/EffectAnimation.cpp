/*
 * Plays curve-driven channels on a material and a transform. Enabling rewinds the channels and
 * resolves their property ids, and the start step fetches the material and the rest position. Each
 * update then advances the enabled channels' clocks, samples their curves and writes the results
 * straight out. The clock lives in the channel itself, so a disabled channel keeps its place until
 * the component is next enabled.
 */
#include "framework/effects/EffectAnimation.h"

#include <algorithm>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/math/Quaternion.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/time/Time.h"

namespace KX {

namespace {

// Moves a channel on and returns its curve's value. Passing the end drops the overshoot: a looping
// channel restarts at exactly 0, another one holds its end.
template <class Channel> float Advance(Channel& channel, float deltaTime) {
    channel.stateTime += deltaTime;
    // With a time of 2, a clock at 1.9 and a step of 0.3 reach 2.2, which becomes 0 when looping
    // and 2 otherwise.
    if (channel.stateTime > channel.time) channel.stateTime = channel.loop ? 0.0f : channel.time;
    // The floor keeps a channel of zero time from dividing 0 by 0: it reads its curve at 0.
    return channel.curve.Evaluate(channel.stateTime / std::max(channel.time, 0.00001f));
}

} // namespace

void EffectAnimation::OnEnable() {
    for (auto& colorAnimation : colorCurves) {
        colorAnimation.stateTime = 0.0f;
        colorAnimation.propertyID = Engine::Shader::PropertyToID(colorAnimation.propertyName);
    }
    for (auto& curveAnimation : valueCurves) {
        curveAnimation.stateTime = 0.0f;
        // Overwrites any authored name. Transform channels get an empty one, and their id is not
        // used by `UpdateCurve`.
        curveAnimation.propertyName = GetCurveName(curveAnimation.curveType);
        curveAnimation.propertyID = Engine::Shader::PropertyToID(curveAnimation.propertyName);
    }
}

void EffectAnimation::Start() {
    if (auto* renderer = GetComponent<Engine::MeshRenderer>()) material = renderer->material();
    // Taken once, so position channels stay relative to this point however often the component is
    // re-enabled.
    originPosition = transform()->localPosition();
}

void EffectAnimation::Update() {
    UpdateInternal(Engine::Time::deltaTime());
}

void EffectAnimation::UpdateInternal(float deltaTime) {
    // Until `Start` has found a material, the channel clocks stand still too.
    if (!material) return;
    for (auto& colorAnimation : colorCurves)
        if (colorAnimation.enable) UpdateColor(colorAnimation, deltaTime);
    for (auto& curveAnimation : valueCurves)
        if (curveAnimation.enable) UpdateCurve(curveAnimation, deltaTime);
}

std::string EffectAnimation::GetCurveName(CurveType curveType) {
    switch (curveType) {
    case CurveType::Dissolve:
        return "_Dissolve";
    case CurveType::UVOffsetX:
    case CurveType::UVOffsetY:
        return "_BaseMap_ST";
    case CurveType::MASKUVOffsetX:
    case CurveType::MASKUVOffsetY:
        return "_MaskMap_ST";
    case CurveType::ALPHA:
        return "_Alpha";
    default:
        return "";
    }
}

void EffectAnimation::UpdateColor(ColorAnimation& colorAnimation, float deltaTime) {
    // The curve may overshoot, but the blend may not: a value of 1.2 gives exactly `endColor`.
    // Value channels have no such clamp.
    const float t = Engine::Mathf::Clamp01(Advance(colorAnimation, deltaTime));
    if (!material) return;
    const Engine::Color from = colorAnimation.startColor;
    material->SetColor(colorAnimation.propertyID, from + (colorAnimation.endColor - from) * t);
}

void EffectAnimation::UpdateCurve(CurveAnimation& curveAnimation, float deltaTime) {
    const float v = Advance(curveAnimation, deltaTime) * curveAnimation.vaule;
    const auto type = static_cast<std::int32_t>(curveAnimation.curveType);
    Engine::Transform* placement = transform();
    // These numbers are `CurveType` values. The order of the tests matters: the offset types must
    // be caught before the general test below 1000, which would write them as plain floats.
    if (type == 2 || type == 4) {
        OffsetMapUVX(v, curveAnimation);
    } else if (type == 3 || type == 5) {
        OffsetMapUVY(v, curveAnimation);
    } else if (type < 1000) {
        if (material) material->SetFloat(curveAnimation.propertyID, v);
    } else if (type <= 1003) {
        // Each position channel sets all three axes from the origin, so with several enabled the
        // last one in the list decides.
        const Engine::Vector3 offset{type == 1000 || type == 1003 ? v : 0.0f,
                                     type == 1001 || type == 1003 ? v : 0.0f,
                                     type == 1002 || type == 1003 ? v : 0.0f};
        placement->SetLocalPosition(originPosition + offset);
    } else if (type == 1020) {
        placement->SetLocalScale({v, v, v});
    } else if (type >= 1030 && type <= 1033) {
        placement->SetRotation(Engine::Quaternion::Euler(type == 1030 || type == 1033 ? v : 0.0f,
                                                         type == 1031 || type == 1033 ? v : 0.0f,
                                                         type == 1032 || type == 1033 ? v : 0.0f));
    }
}

void EffectAnimation::OffsetMapUVX(float curveValue, const CurveAnimation& curveAnimation) {
    if (!material) return;
    // The X and Y channels of a map share one vector, so it is read back and only one component
    // replaced. That keeps the tiling and the other axis's offset.
    Engine::Vector4 st = material->GetVector(curveAnimation.propertyID);
    st.z = curveValue;
    material->SetVector(curveAnimation.propertyID, st);
}

void EffectAnimation::OffsetMapUVY(float curveValue, const CurveAnimation& curveAnimation) {
    if (!material) return;
    Engine::Vector4 st = material->GetVector(curveAnimation.propertyID);
    st.w = curveValue;
    material->SetVector(curveAnimation.propertyID, st);
}

} // namespace KX
