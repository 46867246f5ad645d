#pragma once
// PNG files of drawn pictures (8-bit RGBA, rows from the top).
#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/base/Export.h"

namespace Engine {

// Writes the picture; false when the file cannot be written.
KX_API bool WritePng(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
                     std::span<const std::uint8_t> rgba);

} // namespace Engine
