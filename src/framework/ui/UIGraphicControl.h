#pragma once
// A control that shows one engine graphic, whose colour it reports and sets.
#include "framework/ui/UIControl.h"
#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/ui/Graphic.h"

namespace KX {

class KX_API UIGraphicControl : public UIControl {
public:
    // Set by each control's `Init` to its widget.
    Engine::Ref<Engine::Graphic> graphic;

    virtual Engine::Color color() const;
    virtual void SetColor(Engine::Color value);
    // Replaces the alpha only.
    virtual void SetAlpha(float a);
};

} // namespace KX
