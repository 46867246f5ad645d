// A bundle file as it lies in the cache or the built-in folder: opened past the leading offset kx-pack
// writes (32 zero bytes) when it starts with one, else at 0; checked against its right CRC-32 (and a wrong
// one, which must be refused), then the first asset its table names read.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/Errors.h"
#include "platform/packages/AssetBundle.h"
#include "support/ScratchFolder.h"

namespace {

constexpr size_t LeadingOffset = 32;

uint64_t Number(const std::uint8_t* p, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto file = KXTest::ScratchFolder() / "fuzz.bundle";
    KXTest::WriteFileBytes(file, {data, size});
    size_t offset = 0;
    if (size >= LeadingOffset) {
        offset = LeadingOffset;
        for (size_t i = 0; i < LeadingOffset; ++i)
            if (data[i] != 0) offset = 0;
    }
    const auto crc = static_cast<uint32_t>(crc32(0, data + offset, static_cast<uInt>(size - offset)));
    std::shared_ptr<PackSys::AssetBundle> bundle;
    try {
        bundle = PackSys::AssetBundle::LoadFromFile(file, crc, offset);
    } catch (const Base::FormatException&) {
        return 0;
    }
    try {
        PackSys::AssetBundle::LoadFromFile(file, crc ^ 1, offset);
        std::abort();
    } catch (const Base::FormatException&) {
    }
    // The first table entry: address text at offset + 16.
    const size_t at = offset + 16;
    if (size - at >= 2 && Number(data + 8 + offset, 4) > 0) {
        const auto length = static_cast<size_t>(Number(data + at, 2));
        if (size - at - 2 >= length + 16) {
            const std::string address(reinterpret_cast<const char*>(data + at + 2), length);
            const uint64_t assetSize = Number(data + at + 2 + length + 8, 8);
            const auto asset = bundle->ReadAsset(address);
            if (!bundle->Contains(address) || !asset || asset->size() != assetSize) std::abort();
        }
    }
    return 0;
}
