#pragma once
// The game's design-data records, as the table tool writes them (class "GameData.ItemRecord").
#include <cstdint>
#include <string>

#include "framework/core/Config.h"
#include "platform/nrbf/Record.h"

#define GAMEDATA_API __attribute__((visibility("default")))

namespace GameData {

enum class ItemKind : std::int32_t { Weapon = 1, Armour, Potion, Scroll, Material };

struct GAMEDATA_API ItemRecord : Nrbf::Record {
    std::int32_t id = 0;
    std::string name;
    double price = 0;
    ItemKind kind{};
};

class GAMEDATA_API ItemTable : public KX::Config<ItemRecord> {};

} // namespace GameData
