// One NRBF payload: decoded generically, then decoded and built into the game's records.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/Errors.h"
#include "platform/nrbf/Decoder.h"
#include "platform/nrbf/Deserializer.h"
#include "support/GameRecords.h"

namespace {

// Smaller than the defaults, so that one input stays fast; the checks are the same.
constexpr Nrbf::Settings Bounds{.maxDepth = 64, .maxValues = std::size_t{1} << 20};

// Reads through every link of a built record, so that one that does not point into its graph shows.
void TouchLinks(const Nrbf::Record* record) {
    if (const auto* item = dynamic_cast<const GameData::ItemRecord*>(record)) {
        if (item->mainStat) (void)item->mainStat->name.size();
    } else if (const auto* level = dynamic_cast<const GameData::LevelRecord*>(record)) {
        for (const auto& reward : level->rewards)
            if (reward && reward->bonus) (void)reward->bonus->name.size();
        if (level->bossDrop) (void)level->bossDrop->name.size();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    try {
        Nrbf::Decoder::Decode(bytes, Bounds);
    } catch (const Base::Exception&) {
    }
    try {
        const auto root = Nrbf::Deserializer(GameData::Records(), Bounds).Deserialize(bytes);
        if (const auto* table = dynamic_cast<const Nrbf::IntObjectDictionary*>(root.get()))
            for (const auto& [key, record] : table->entries)
                TouchLinks(record.get());
    } catch (const Base::Exception&) {
    }
    return 0;
}
