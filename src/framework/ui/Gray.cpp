/*
 * Awake records each graphic with its material, and SetValue swaps between those and the grey one.
 * The two lists run in parallel: entry i of one belongs to entry i of the other. SetValue needs
 * Awake to have run, as the lists are empty before.
 */
#include "framework/ui/Gray.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Resources.h"

namespace KX {

void Gray::Awake() {
    auto shader = Engine::Resources::Load<Engine::Shader>("UIGray");
    if (shader)
        grayMaterial = std::make_shared<Engine::Material>(std::move(shader));
    else
        Engine::Debug::LogWarning(
            "Gray: the shader resource \"UIGray\" is missing; greyed graphics show the default "
            "material");
    for (Engine::Graphic* graphic : gameObject()->GetComponentsInChildren<Engine::Graphic>(true)) {
        lstGraphics.emplace_back(graphic);
        materials.push_back(graphic->material());
    }
}

void Gray::SetValue(bool value) {
    if (value == gray) return;
    gray = value;
    for (std::size_t i = 0; i < lstGraphics.size(); ++i) {
        Engine::Graphic* graphic = lstGraphics[i].get();
        // A graphic that is gone is skipped, not removed, which keeps the indexes aligned.
        if (!graphic) continue;
        graphic->SetMaterial(gray ? grayMaterial : materials[i]);
    }
}

void Gray::OnDestroy() {
    grayMaterial.reset();
}

} // namespace KX
