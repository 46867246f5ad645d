/*
 * Encodes an RGBA picture to PNG in memory with stb_image_write, writes the bytes to a
 * neighbouring file and renames that to the target.
 */
#include "platform/engine/render/PngFile.h"

#include <fstream>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace Engine {

bool WritePng(const std::filesystem::path& file, std::int32_t width, std::int32_t height,
              std::span<const std::uint8_t> rgba) {
    // Widened before multiplying, so the product is not worked out in 32 bits; a 2 by 3 picture
    // must bring exactly 24 bytes.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    std::string encoded;
    // stb hands over the encoded bytes through this callback, with the string as its context.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &encoded, width, height, 4, rgba.data(), width * 4)) return false;
    // Written beside and renamed, so a reader never sees half a file.
    const std::filesystem::path partial = file.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
        if (!out) return false;
    }
    // With an error_code the rename reports failure as a value instead of throwing.
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    return !error;
}

} // namespace Engine
