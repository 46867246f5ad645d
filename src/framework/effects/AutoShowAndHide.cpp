/*
 * Shows and hides an effect's parts through two chained coroutines that work on lists gathered at
 * wake-up. Enabling starts the first wait, whose end starts the second, so a delay of 2 and a
 * lifetime of 10 hide the parts about 12 seconds after enabling.
 */
#include "framework/effects/AutoShowAndHide.h"

#include "framework/effects/EffectAnimation.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/MeshRenderer.h"

namespace KX {

void AutoShowAndHide::Awake() {
    for (auto* renderer : gameObject()->GetComponentsInChildren<Engine::MeshRenderer>())
        meshRenderers.emplace_back(renderer);
    for (auto* animation : gameObject()->GetComponentsInChildren<EffectAnimation>())
        effectAnimations.emplace_back(animation);
}

void AutoShowAndHide::OnEnable() {
    // Disabling leaves the parts as they are, so a re-enabled effect may still be showing when its
    // new wait begins.
    SetShown(false);
    StartCoroutine(Show());
}

void AutoShowAndHide::OnDisable() {
    StopAllCoroutines();
}

Engine::Coroutine AutoShowAndHide::Show() {
    co_await Engine::WaitForSeconds{delay};
    for (const auto& renderer : meshRenderers)
        if (renderer) renderer->SetEnabled(true);
    for (const auto& animation : effectAnimations) {
        if (!animation) continue;
        animation->SetEnabled(true);
        // The first visible frame shows the channels' start values.
        animation->UpdateInternal(0.0f);
    }
    StartCoroutine(Hide());
}

Engine::Coroutine AutoShowAndHide::Hide() {
    co_await Engine::WaitForSeconds{lifeTime};
    SetShown(false);
}

void AutoShowAndHide::SetShown(bool shown) {
    // A reference is empty once its object is destroyed, hence the test.
    for (const auto& renderer : meshRenderers)
        if (renderer) renderer->SetEnabled(shown);
    for (const auto& animation : effectAnimations)
        if (animation) animation->SetEnabled(shown);
}

} // namespace KX
