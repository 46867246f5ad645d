#pragma once
// The code images the build makes for the tests (tests/…/images, built into <build>/images).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace KXTest {

// The bytes of a built image; they do not change while the tests run, so each is read once.
inline const std::vector<uint8_t>& ImageFile(const std::string& file) {
    static std::map<std::string, std::vector<uint8_t>> read;
    auto& bytes = read[file];
    if (bytes.empty()) {
        std::ifstream in(std::string(KX_BINARY_DIR) + "/images/" + file, std::ios::binary | std::ios::ate);
        EXPECT_TRUE(in) << file << " is not built";
        bytes.resize(static_cast<size_t>(in.tellg()));
        in.seekg(0).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return bytes;
}

} // namespace KXTest
