/*
 * Accumulates scaled time, steps a cell index and passes it to the shader through the material
 * taken in Awake. Without a material the index still advances but nothing is written.
 */
#include "framework/effects/ShaderFrameAnimation.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/time/Time.h"

namespace KX {

void ShaderFrameAnimation::Awake() {
    auto* renderer = GetComponent<Engine::MeshRenderer>();
    if (!renderer) return;
    material = renderer->material();
    if (material) material->EnableKeyword("_ANIM");
}

void ShaderFrameAnimation::OnEnable() {
    nowIndex = 0;
    stateTime = 0.0f;
    UpdateMaterialProperties();
}

void ShaderFrameAnimation::Update() {
    // A speed of 2 halves the time a cell is shown.
    stateTime += Engine::Time::deltaTime() * speed;
    if (stateTime < duration) return;
    // The remainder carries over: 0.13 with a duration of 0.1 leaves 0.03.
    stateTime -= duration;
    ++nowIndex;
    // With 2 rows and 4 columns, index 8 becomes 0 when looping, else 7.
    if (nowIndex >= row * col) nowIndex = loop ? 0 : row * col - 1;
    UpdateMaterialProperties();
}

void ShaderFrameAnimation::UpdateMaterialProperties() {
    if (!material) return;
    material->SetFloat("_Rows", static_cast<float>(row));
    material->SetFloat("_Cols", static_cast<float>(col));
    material->SetFloat("_FrameIndex", static_cast<float>(nowIndex));
}

} // namespace KX
