#pragma once
// Chooses the scale factor of the root canvas on its object from the screen size, every frame.
#include "platform/base/Export.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

class KX_API CanvasScaler : public UIBehaviour {
public:
    enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
    enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

    ScaleMode uiScaleMode() const noexcept { return uiScaleMode_; }
    void SetUiScaleMode(ScaleMode value) { uiScaleMode_ = value; }
    float scaleFactor() const noexcept { return scaleFactor_; }
    void SetScaleFactor(float value) { scaleFactor_ = value; }
    Vector2 referenceResolution() const noexcept { return referenceResolution_; }
    void SetReferenceResolution(Vector2 value) { referenceResolution_ = value; }
    ScreenMatchMode screenMatchMode() const noexcept { return screenMatchMode_; }
    void SetScreenMatchMode(ScreenMatchMode value) { screenMatchMode_ = value; }
    // 0 follows the width, 1 the height, in between a blend on a logarithmic scale.
    float matchWidthOrHeight() const noexcept { return matchWidthOrHeight_; }
    void SetMatchWidthOrHeight(float value);
    float physicalScreenDpi() const noexcept { return physicalScreenDpi_; }
    void SetPhysicalScreenDpi(float value) { physicalScreenDpi_ = value; }

    // The scale factor the current screen calls for.
    float ComputeScaleFactor() const;

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    void Handle();

    ScaleMode uiScaleMode_ = ScaleMode::ConstantPixelSize;
    float scaleFactor_ = 1.0f;
    Vector2 referenceResolution_{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode_ = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight_ = 0.0f;
    // The density sprites are authored for, and the screen's when the platform does not report it.
    float physicalScreenDpi_ = 96.0f;
    float spriteDpi_ = 96.0f;
};

} // namespace Engine
