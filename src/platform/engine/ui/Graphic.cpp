/*
 * Supplies the common parts of a drawn UI element: its colour and fades, its material, and a
 * cached mesh. Colour changes do not touch the mesh directly; they mark the vertices dirty, and
 * mesh() rebuilds when next asked. A fade is a frame hook that exists only while fading_ is true,
 * so StartFade and StopFade must change the two together.
 */
#include "platform/engine/ui/Graphic.h"

#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/RectTransform.h"

namespace Engine {

void Graphic::SetColor(Color value) {
    KX_ASSERT_MAIN_THREAD();
    color_ = value;
    // A fade's result would otherwise outlast the new colour, and a running fade would go on
    // ticking.
    faded_ = false;
    StopFade();
    SetVerticesDirty();
}

std::shared_ptr<Material> Graphic::material() const {
    return material_ ? material_ : defaultGraphicMaterial();
}

void Graphic::SetMaterial(std::shared_ptr<Material> value) {
    KX_ASSERT_MAIN_THREAD();
    material_ = std::move(value);
}

const std::shared_ptr<Material>& Graphic::defaultGraphicMaterial() {
    // Built on first use and shared by the graphics without a material of their own, so changing
    // it affects all of them.
    static const auto material = std::make_shared<Material>(std::make_shared<Shader>("UI/Default"));
    return material;
}

Canvas* Graphic::canvas() const {
    return gameObject() ? Canvas::Of(gameObject()) : nullptr;
}

void Graphic::CrossFadeColor(Color target, float duration, bool ignoreTimeScale, bool useAlpha) {
    StartFade(target, duration, ignoreTimeScale, useAlpha, true);
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
    // The black is a placeholder: with useRgb false, StartFade replaces it by the current red,
    // green and blue.
    StartFade(Color(0, 0, 0, alpha), duration, ignoreTimeScale, true, false);
}

void Graphic::StartFade(Color target, float duration, bool ignoreTimeScale, bool useAlpha, bool useRgb) {
    const Color from = drawColor();
    if (!useRgb) target = Color(from.r, from.g, from.b, target.a);
    if (!useAlpha) target.a = from.a;
    faded_ = true;
    SetVerticesDirty();
    // A disabled graphic takes the target at once, as OnDisable removes the tick that would carry
    // it there. The same path avoids dividing by a zero duration.
    if (duration <= 0.0f || !isActiveAndEnabled()) {
        StopFade();
        fadeColor_ = target;
        return;
    }
    fadeFrom_ = from;
    fadeTo_ = target;
    fadeColor_ = from;
    fadeDuration_ = duration;
    fadeElapsed_ = 0.0f;
    fadeUnscaled_ = ignoreTimeScale;
    // A fade started during another one reuses the hook already in place; adding a second would
    // advance the time twice per frame.
    if (!fading_) Runtime::Instance().AddFrameHook(FramePhase::Update, {this, &Graphic::TickFade});
    fading_ = true;
}

void Graphic::StopFade() {
    if (!fading_) return;
    fading_ = false;
    Runtime::Instance().RemoveFrameHook(FramePhase::Update, {this, &Graphic::TickFade});
}

void Graphic::TickFade() {
    fadeElapsed_ += fadeUnscaled_ ? Time::unscaledDeltaTime() : Time::deltaTime();
    // Clamping makes the last tick land exactly on the target: with a duration of 0.5, 0.2 elapsed
    // gives 0.4, and 0.6 gives 1 and ends the fade.
    const float t = fadeElapsed_ >= fadeDuration_ ? 1.0f : fadeElapsed_ / fadeDuration_;
    fadeColor_ = Color::Lerp(fadeFrom_, fadeTo_, t);
    SetVerticesDirty();
    if (t >= 1.0f) StopFade();
}

void Graphic::OnDisable() {
    StopFade();
}

// Ignores the position and the camera; only the enabled state and the canvas groups decide.
bool Graphic::Raycast(Vector2, const Camera*) const {
    return isActiveAndEnabled() && CanvasGroup::AllowsRaycasts(gameObject());
}

const VertexHelper& Graphic::mesh() {
    const auto* rect = rectTransform();
    const Rect current = rect ? rect->rect() : Rect();
    // Comparing rectangles catches a resize that did not mark the vertices dirty.
    if (!verticesDirty_ && current == meshRect_) return mesh_;
    verticesDirty_ = false;
    meshRect_ = current;
    mesh_.Clear();
    if (useLegacyMeshGeneration) {
        mesh_.AddQuad(current.min(), current.max(), drawColor());
    } else {
        OnPopulateMesh(mesh_);
    }
    return mesh_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    if (const auto* rect = rectTransform()) vh.AddQuad(rect->rect().min(), rect->rect().max(), drawColor());
}

} // namespace Engine
