#pragma once
// A shader known by name. Materials refer to one; the drawing itself is not part of this engine.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/Export.h"

namespace Engine {

class KX_API Shader {
public:
    explicit Shader(std::string name) : name_(std::move(name)) {}

    const std::string& name() const noexcept { return name_; }

    // The same id for the same property name during the whole run.
    static std::int32_t PropertyToID(std::string_view name);

private:
    std::string name_;
};

} // namespace Engine
