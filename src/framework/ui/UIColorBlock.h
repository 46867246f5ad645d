#pragma once
// The colours of a button's click flash: the pressed colour (times the multiplier) and how long the
// fade back to the resting colour takes.
#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"

namespace KX {

struct KX_API UIColorBlock {
    Engine::Color pressedColor;
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.2f;

    // Opaque 200/255 grey, multiplier 1, a 0.2 second fade.
    static const UIColorBlock& defaultColor();

    Engine::Color PressedColor() const noexcept { return pressedColor; }
    void SetPressedColor(Engine::Color value) noexcept { pressedColor = value; }
    float ColorMultiplier() const noexcept { return colorMultiplier; }
    void SetColorMultiplier(float value) noexcept { colorMultiplier = value; }
    float FadeDuration() const noexcept { return fadeDuration; }
    void SetFadeDuration(float value) noexcept { fadeDuration = value; }
};

inline const UIColorBlock& UIColorBlock::defaultColor() {
    static const UIColorBlock block{Engine::Color(0.78431374f, 0.78431374f, 0.78431374f, 1.0f), 1.0f, 0.2f};
    return block;
}

} // namespace KX
