#pragma once
// What the starter's Game binds to: the launcher's status line and the item records of its table.
#include <cstdint>
#include <string>

#include "framework/core/Config.h"
#include "platform/nrbf/Record.h"

#define BIND_API __attribute__((visibility("default")))

namespace Bind {

// Raises `text` on event 50 of the bus `Default`; the launcher shows it.
BIND_API void ShowStatus(const std::string& text);

enum class ItemKind : std::int32_t { Weapon = 1, Armour, Potion, Scroll, Material };

// A record of the item table, as the table tool writes it (class "GameData.ItemRecord").
struct BIND_API ItemRecord : Nrbf::Record {
    std::int32_t id = 0;
    std::string name;
    double price = 0;
    ItemKind kind{};
};

class BIND_API ItemTable : public KX::Config<ItemRecord> {};

} // namespace Bind
