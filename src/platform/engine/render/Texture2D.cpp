/*
 * Allocates a blank RGBA pixel buffer, or fills it from an encoded picture through stb_image,
 * which is compiled privately into this source. Both paths leave the buffer at width × height × 4
 * bytes. Decoding goes into a temporary buffer first, and the members change only once it has
 * succeeded.
 */
#include "platform/engine/render/Texture2D.h"

#include <limits>
#include <memory>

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
    // Widened before multiplying: 40000 × 40000 × 4 does not fit a 32-bit int.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

bool Texture2D::LoadImage(std::span<const uint8_t> encoded, std::string* error) {
    auto fail = [&](const char* reason) {
        if (error) *error = reason;
        return false;
    };
    if (encoded.empty()) return fail("no image data");
    // stb_image takes the length as an int, so the cast below needs this limit.
    if (encoded.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return fail("image data too large");

    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for four channels whatever the picture holds; the deleter frees the buffer
    // on every way out.
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load_from_memory(encoded.data(),
                                                                            static_cast<int>(encoded.size()),
                                                                            &width, &height, &channels, 4),
                                                      stbi_image_free);
    if (!decoded) return fail(stbi_failure_reason());

    width_ = width;
    height_ = height;
    pixels_.assign(decoded.get(),
                   decoded.get() + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
}

} // namespace Engine
