/*
 * Swaps the shared material for a private copy on the first material() read, and drops that copy
 * when another is assigned.
 */
#include "platform/engine/render/Renderer.h"

#include "platform/engine/render/Material.h"

namespace Engine {

void Renderer::SetSharedMaterial(std::shared_ptr<Material> value) {
    sharedMaterial_ = std::move(value);
    ownsMaterial_ = false;
}

const std::shared_ptr<Material>& Renderer::material() {
    if (sharedMaterial_ && !ownsMaterial_) {
        auto copy = Material::CopyOf(*sharedMaterial_);
        copy->SetName(sharedMaterial_->name() + " (Instance)");
        // From here sharedMaterial() returns the copy too, as both read this field.
        sharedMaterial_ = std::move(copy);
        ownsMaterial_ = true;
    }
    return sharedMaterial_;
}

} // namespace Engine
