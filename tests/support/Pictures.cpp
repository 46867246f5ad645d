/*
 * Fills a packed RGB buffer with a gradient, red rising to the right and green downwards, and
 * encodes it with stb_image_write, whose implementation is compiled into this unit.
 */
#include "support/Pictures.h"

#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace KXTest {

bool WritePicture(const std::filesystem::path& file, PictureFormat format, int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
            // For width 5 the columns give 0, 63, 127, 191 and 255. A width of 1 divides by 1
            // instead of 0.
            p[0] = static_cast<std::uint8_t>(255 * x / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<std::uint8_t>(255 * y / (height > 1 ? height - 1 : 1));
            p[2] = 128;
        }
    const std::string path = file.string();
    return format == PictureFormat::Png
               ? stbi_write_png(path.c_str(), width, height, 3, pixels.data(), width * 3) != 0
               : stbi_write_jpg(path.c_str(), width, height, 3, pixels.data(), 90) != 0;
}

} // namespace KXTest
