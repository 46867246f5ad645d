#include "platform/engine/render/Texture2D.h"

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "platform/base/Errors.h"

// Images arrive from the network, so only the two formats we ship are decoded, at a bounded size.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace Engine {

Texture2D::Texture2D(int32_t width, int32_t height) : width_(width), height_(height) {
    if (width < 0 || height < 0)
        throw Base::ArgumentException("Texture2D: width and height must not be negative");
    pixelBytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    pixels_.reset(static_cast<uint8_t*>(std::calloc(pixelBytes_ ? pixelBytes_ : 1, 1)));
    if (!pixels_) throw std::bad_alloc();
}

bool Texture2D::LoadImage(std::span<const uint8_t> encoded, std::string* error) {
    auto fail = [&](const char* reason) {
        if (error) *error = reason;
        return false;
    };
    if (encoded.empty()) return fail("no image data");
    if (encoded.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return fail("image data too large");

    int width = 0;
    int height = 0;
    int channels = 0;
    // stb allocates with malloc (STBI_MALLOC), so the texture takes its buffer as it is.
    std::unique_ptr<uint8_t[], Free> decoded(
        stbi_load_from_memory(encoded.data(), static_cast<int>(encoded.size()), &width, &height, &channels, 4));
    if (!decoded) return fail(stbi_failure_reason());

    width_ = width;
    height_ = height;
    pixels_ = std::move(decoded);
    pixelBytes_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    return true;
}

} // namespace Engine
