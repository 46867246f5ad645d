// One NRBF payload: decoded generically, then decoded and built into the game's records.
#include <cstddef>
#include <cstdint>
#include <span>

#include "support/GameRecords.h"
#include "platform/base/Errors.h"
#include "platform/nrbf/Decoder.h"
#include "platform/nrbf/Deserializer.h"

namespace {

// Smaller than the defaults, so that one input stays fast; the checks are the same.
constexpr Nrbf::Settings Bounds{.maxDepth = 64, .maxValues = std::size_t{1} << 20};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    try {
        Nrbf::Decoder::Decode(bytes, Bounds);
    } catch (const Base::Exception&) {
    }
    try {
        Nrbf::Deserializer(GameData::Records(), Bounds).Deserialize(bytes);
    } catch (const Base::Exception&) {
    }
    return 0;
}
