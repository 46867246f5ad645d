#pragma once
// What draws a scene object with a material. Its `material` is its own: the first read copies the shared
// material, so changes through it touch this object only; the shared material stays as it was.
#include <memory>

#include "platform/base/Export.h"
#include "platform/engine/core/Component.h"

namespace Engine {

class Material;

class KX_API Renderer : public Component {
public:
    bool enabled() const noexcept { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }

    const std::shared_ptr<Material>& sharedMaterial() const noexcept { return sharedMaterial_; }
    // Assigning a shared material ends the use of an own copy; the next `material` read copies again.
    void SetSharedMaterial(std::shared_ptr<Material> value);
    // The renderer's own copy of the shared material, made on first read; null without a material.
    const std::shared_ptr<Material>& material();

protected:
    Renderer() = default;

private:
    bool enabled_ = true;
    bool ownsMaterial_ = false;
    std::shared_ptr<Material> sharedMaterial_;
};

} // namespace Engine
