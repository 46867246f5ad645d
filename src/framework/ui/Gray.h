#pragma once
// Turns a subtree grey by giving its graphics a grey material, and gives them back the materials they
// had when this component woke. Graphics added to the subtree later are left alone.
#include <memory>
#include <vector>

#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/Graphic.h"

namespace Engine {
class Material;
}

namespace KX {

class KX_API Gray : public Engine::Behaviour {
public:
    bool Value() const noexcept { return gray; }
    void SetValue(bool value);

    void Awake() override;
    void OnDestroy() override;

private:
    std::vector<Engine::Ref<Engine::Graphic>> lstGraphics;
    std::vector<std::shared_ptr<Engine::Material>> materials;
    bool gray = false;
    std::shared_ptr<Engine::Material> grayMaterial;
};

} // namespace KX
