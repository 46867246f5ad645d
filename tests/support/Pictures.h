#pragma once
// Small real pictures for tests: a colour gradient encoded as PNG or JPEG.
#include <cstdint>
#include <filesystem>
#include <string>

namespace KXTest {

enum class PictureFormat { Png, Jpeg };

// Writes a `width` x `height` picture; returns false when it could not be written.
bool WritePicture(const std::filesystem::path& file, PictureFormat format, int width, int height);

} // namespace KXTest
