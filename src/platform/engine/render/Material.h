/*
 * Holds a material's state as maps from numeric property id to value, one map per value type.
 * Calls that take a name turn it into an id through Shader::PropertyToID and go on to the id
 * overload, so both forms reach the same entry. Keywords are kept apart, as strings without ids.
 */
#pragma once
// A shader with property values (colours, floats, vectors, textures) by property id, and the shader
// keywords switched on for it.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/Export.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector4.h"
#include "platform/engine/render/Shader.h"

namespace Engine {

class Texture2D;

class KX_API Material {
public:
    // Takes the shader's name as the material's first name; with a null shader the name stays
    // empty.
    explicit Material(std::shared_ptr<Shader> shader);
    // A copy of another material: same shader, same property values.
    static std::shared_ptr<Material> CopyOf(const Material& source);

    const std::shared_ptr<Shader>& shader() const noexcept { return shader_; }
    // Replaces the shader alone: name, property values and keywords stay as they were.
    void SetShader(std::shared_ptr<Shader> value) { shader_ = std::move(value); }
    const std::string& name() const noexcept { return name_; }
    void SetName(std::string value) { name_ = std::move(value); }
    std::int32_t renderQueue() const noexcept { return renderQueue_; }
    void SetRenderQueue(std::int32_t value) { renderQueue_ = value; }

    void SetColor(std::int32_t id, Color value) { colors_[id] = value; }
    // Each call by name takes the lock in PropertyToID and builds a string; code that runs often
    // can keep the id instead.
    void SetColor(std::string_view name, Color value) { SetColor(Shader::PropertyToID(name), value); }
    // Unset properties read as their defaults (white, 0, no texture).
    Color GetColor(std::int32_t id) const;
    Color GetColor(std::string_view name) const { return GetColor(Shader::PropertyToID(name)); }
    void SetFloat(std::int32_t id, float value) { floats_[id] = value; }
    void SetFloat(std::string_view name, float value) { SetFloat(Shader::PropertyToID(name), value); }
    float GetFloat(std::int32_t id) const;
    float GetFloat(std::string_view name) const { return GetFloat(Shader::PropertyToID(name)); }
    // A null texture still makes an entry, so HasProperty then answers true although GetTexture
    // gives null.
    void SetTexture(std::int32_t id, std::shared_ptr<Texture2D> value) { textures_[id] = std::move(value); }
    void SetTexture(std::string_view name, std::shared_ptr<Texture2D> value) {
        SetTexture(Shader::PropertyToID(name), std::move(value));
    }
    void SetVector(std::int32_t id, Vector4 value) { vectors_[id] = value; }
    void SetVector(std::string_view name, Vector4 value) { SetVector(Shader::PropertyToID(name), value); }
    // Unset vectors read as zero.
    Vector4 GetVector(std::int32_t id) const;
    Vector4 GetVector(std::string_view name) const { return GetVector(Shader::PropertyToID(name)); }
    std::shared_ptr<Texture2D> GetTexture(std::int32_t id) const;
    std::shared_ptr<Texture2D> GetTexture(std::string_view name) const {
        return GetTexture(Shader::PropertyToID(name));
    }
    // True when at least one of the four maps holds the id, which tells a colour set to white from
    // one never set. Keywords are not looked at.
    bool HasProperty(std::int32_t id) const;

    // Enabling a keyword twice keeps one entry, so a single DisableKeyword switches it off.
    void EnableKeyword(std::string_view keyword) { keywords_.emplace(keyword); }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const {
        return keywords_.count(std::string(keyword)) > 0;
    }
    const std::set<std::string>& shaderKeywords() const noexcept { return keywords_; }

private:
    std::shared_ptr<Shader> shader_;
    std::string name_;
    std::int32_t renderQueue_ = 3000;
    std::unordered_map<std::int32_t, Color> colors_;
    std::unordered_map<std::int32_t, float> floats_;
    std::unordered_map<std::int32_t, Vector4> vectors_;
    std::unordered_map<std::int32_t, std::shared_ptr<Texture2D>> textures_;
    std::set<std::string> keywords_;
};

} // namespace Engine
