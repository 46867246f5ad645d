/*
 * Passes colour reads and writes to the graphic, which a subclass's Init must have set before any
 * call here.
 */
#include "framework/ui/UIGraphicControl.h"

#include "platform/engine/core/GameObject.h"

namespace KX {

Engine::Color UIGraphicControl::color() const {
    return graphic->color();
}

void UIGraphicControl::SetColor(Engine::Color value) {
    graphic->SetColor(value);
}

void UIGraphicControl::SetAlpha(float a) {
    Engine::Color current = graphic->color();
    current.a = a;
    graphic->SetColor(current);
}

} // namespace KX
