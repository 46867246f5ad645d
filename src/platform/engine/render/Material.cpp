/*
 * Gives property names program-wide numeric ids and reads a material's values by them. The ids
 * come from one locked table, so all materials agree on them; the materials themselves take no
 * lock. A getter returns a default for an id that was not set.
 */
#include "platform/engine/render/Material.h"

#include <mutex>

namespace Engine {

std::int32_t Shader::PropertyToID(std::string_view name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::int32_t> ids;
    std::lock_guard lock(mutex);
    // The size is read before the insert, so the first name gets 1 and the second 2; a known name
    // keeps its id.
    const auto [it, added] = ids.try_emplace(std::string(name), static_cast<std::int32_t>(ids.size() + 1));
    return it->second;
}

Material::Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {
    if (shader_) name_ = shader_->name();
}

// Textures are copied as pointers, so both materials use the same texture objects, but later Set
// calls on one leave the other alone. A new field must be added here by hand.
std::shared_ptr<Material> Material::CopyOf(const Material& source) {
    auto copy = std::make_shared<Material>(source.shader_);
    copy->name_ = source.name_;
    copy->renderQueue_ = source.renderQueue_;
    copy->colors_ = source.colors_;
    copy->floats_ = source.floats_;
    copy->vectors_ = source.vectors_;
    copy->textures_ = source.textures_;
    copy->keywords_ = source.keywords_;
    return copy;
}

Color Material::GetColor(std::int32_t id) const {
    const auto it = colors_.find(id);
    return it == colors_.end() ? Color::white() : it->second;
}

float Material::GetFloat(std::int32_t id) const {
    const auto it = floats_.find(id);
    return it == floats_.end() ? 0.0f : it->second;
}

Vector4 Material::GetVector(std::int32_t id) const {
    const auto it = vectors_.find(id);
    return it == vectors_.end() ? Vector4::zero() : it->second;
}

std::shared_ptr<Texture2D> Material::GetTexture(std::int32_t id) const {
    const auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : it->second;
}

bool Material::HasProperty(std::int32_t id) const {
    return colors_.count(id) || floats_.count(id) || vectors_.count(id) || textures_.count(id);
}

void Material::DisableKeyword(std::string_view keyword) {
    keywords_.erase(std::string(keyword));
}

} // namespace Engine
