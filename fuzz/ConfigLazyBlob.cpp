// A lazy config-table blob: its index loaded, then the first key it lists looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/core/Config.h"
#include "platform/base/Errors.h"
#include "platform/engine/log/Debug.h"
#include "support/GameRecords.h"

namespace {

class ItemTable : public KX::Config<GameData::ItemRecord> {
public:
    ItemTable() : Config(GameData::Records()) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser silences the console once per process; the comma expression exists
    // only to give it a value to store.
    static const bool quiet = (Engine::Debug::SetConsoleEnabled(false), true);
    (void)quiet;
    ItemTable table;
    try {
        table.Deserialize(std::vector<std::uint8_t>(data, data + size), true);
    } catch (const Base::Exception&) {
        return 0;
    }
    // The first listed key is taken from bytes 4 to 7 of the blob. Input shorter than 8 bytes
    // looks up key 0 instead, and memcpy avoids an unaligned read.
    std::int32_t firstKey = 0;
    if (size >= 8) std::memcpy(&firstKey, data + 4, 4);
    try {
        // The results do not matter here: a lookup may succeed, find nothing or throw a
        // Base::Exception, and only a crash or another exception type counts as a finding.
        table.GetConfig(firstKey);
        table.GetAllKeys();
    } catch (const Base::Exception&) {
    }
    return 0;
}
