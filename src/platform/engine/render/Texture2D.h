#pragma once
// A picture held in memory as 8-bit RGBA pixels, rows from the top.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "platform/base/Export.h"

namespace Engine {

class KX_API Texture2D {
public:
    // A transparent black picture of that size; sizes below zero are an ArgumentException.
    Texture2D(int32_t width, int32_t height);

    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    // width × height × 4 bytes: red, green, blue, alpha.
    std::span<const uint8_t> pixels() const noexcept { return {pixels_.get(), pixelBytes_}; }
    std::span<uint8_t> pixels() noexcept { return {pixels_.get(), pixelBytes_}; }

    // Replaces size and pixels with a decoded PNG or JPEG. On failure the texture is unchanged and
    // `error`, when given, says why.
    bool LoadImage(std::span<const uint8_t> encoded, std::string* error = nullptr);

private:
    struct Free {
        void operator()(uint8_t* p) const noexcept { std::free(p); }
    };

    int32_t width_;
    int32_t height_;
    // Allocated with malloc, so that a decoded picture is kept in the decoder's own buffer, not copied.
    std::unique_ptr<uint8_t[], Free> pixels_;
    size_t pixelBytes_ = 0;
};

} // namespace Engine
