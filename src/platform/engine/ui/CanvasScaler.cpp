/*
 * Works out a scale factor from the chosen mode and pushes it to the canvas on the same object, on
 * enable and again in each Update. The canvas holds the applied value, while scaleFactor_ here is
 * only the input of the constant pixel mode.
 */
#include "platform/engine/ui/CanvasScaler.h"

#include <cmath>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/ui/Canvas.h"

namespace Engine {

void CanvasScaler::SetMatchWidthOrHeight(float value) {
    matchWidthOrHeight_ = Mathf::Clamp01(value);
}

float CanvasScaler::ComputeScaleFactor() const {
    switch (uiScaleMode_) {
    case ScaleMode::ConstantPixelSize:
        return scaleFactor_;
    case ScaleMode::ConstantPhysicalSize:
        return physicalScreenDpi_ / spriteDpi_;
    case ScaleMode::ScaleWithScreenSize:
        break;
    }
    const float width = static_cast<float>(Screen::width());
    const float height = static_cast<float>(Screen::height());
    // Keeps the divisions and logarithms below away from zero and negative sizes.
    if (referenceResolution_.x <= 0.0f || referenceResolution_.y <= 0.0f || width <= 0.0f || height <= 0.0f)
        return 1.0f;
    const float byWidth = width / referenceResolution_.x;
    const float byHeight = height / referenceResolution_.y;
    switch (screenMatchMode_) {
    case ScreenMatchMode::Expand:
        // The smaller ratio leaves the canvas at least as large as the reference on both axes; the
        // larger one, used by Shrink, leaves it no larger on either.
        return Mathf::Min(byWidth, byHeight);
    case ScreenMatchMode::Shrink:
        return Mathf::Max(byWidth, byHeight);
    case ScreenMatchMode::MatchWidthOrHeight:
        break;
    }
    // Blending logarithms lets opposite ratios cancel: 2 and 0.5 at match 0.5 become 1 and -1,
    // then 0, and so a factor of 1, where a plain average would give 1.25.
    const float logWidth = std::log2(byWidth);
    const float logHeight = std::log2(byHeight);
    return std::exp2(Mathf::Lerp(logWidth, logHeight, matchWidthOrHeight_));
}

void CanvasScaler::Handle() {
    auto* canvas = GetComponent<Canvas>();
    if (!canvas || !canvas->isRootCanvas() || canvas->renderMode() == RenderMode::WorldSpace) return;
    const float wanted = ComputeScaleFactor();
    if (wanted != canvas->scaleFactor()) canvas->SetScaleFactor(wanted);
}

void CanvasScaler::OnEnable() {
    Handle();
}

void CanvasScaler::Update() {
    Handle();
}

void CanvasScaler::OnDisable() {
    if (auto* canvas = GetComponent<Canvas>()) canvas->SetScaleFactor(1.0f);
}

} // namespace Engine
