#pragma once
// A picture held in memory as 8-bit RGBA pixels, rows from the top.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace Engine {

class KX_API Texture2D {
public:
    // A transparent black picture of that size; sizes below zero are an ArgumentException.
    Texture2D(int32_t width, int32_t height);

    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    // width × height × 4 bytes: red, green, blue, alpha.
    const std::vector<uint8_t>& pixels() const noexcept { return pixels_; }
    std::vector<uint8_t>& pixels() noexcept { return pixels_; }

    // Replaces size and pixels with a decoded PNG or JPEG. On failure the texture is unchanged and
    // `error`, when given, says why.
    bool LoadImage(std::span<const uint8_t> encoded, std::string* error = nullptr);

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint8_t> pixels_;
};

} // namespace Engine
