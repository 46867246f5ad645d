/*
 * Binds the class names found in serialized data to C++ structs: a reader lambda copies named
 * fields into the struct, and a list gives the primitive types of some members. RegisterRecords
 * fills whatever registry it is handed, while Records keeps one filled registry for the whole
 * process. A primitive member can therefore appear in three places, the struct, the reader and the
 * type list, and these have to agree in name and width.
 */
#pragma once
// C++ record types for the fixtures' GameData classes, registered the way game code registers its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/nrbf/Builder.h"
#include "platform/nrbf/MultiArray.h"
#include "platform/nrbf/Record.h"
#include "platform/nrbf/Registry.h"

namespace GameData {

// Neither enum names its values. With a fixed underlying type every number of that width is a
// valid value, so data with an unfamiliar number can still be held.
enum class ItemKind : std::int32_t {};
enum class Element : std::uint8_t {};

struct Stat : Nrbf::Record {
    std::string name;
    std::int32_t value = 0;
};

// A plain value, not an Nrbf::Record like the structs around it: LevelRecord holds it inline,
// where it refers to records through Nrbf::Link.
struct Vec2 {
    float x = 0;
    float y = 0;
};

struct Reward : Nrbf::Record {
    std::int32_t itemId = 0;
    std::int32_t count = 0;
    Nrbf::Link<Stat> bonus;
};

struct ItemRecord : Nrbf::Record {
    std::int32_t id = 0;
    std::string name;
    std::vector<std::int32_t> tags;
    float weight = 0;
    double price = 0;
    std::int64_t serial = 0;
    bool tradable = false;
    ItemKind kind{};
    Nrbf::Link<Stat> mainStat;
    std::vector<std::int32_t> dropLevels;
    // Single elements can be absent without shifting the others: "a", null, "" takes three
    // entries, and only the second has no value.
    std::vector<std::optional<std::string>> aliases;
    // Optional keeps an absent text apart from an empty one; a plain string such as name has no
    // such state.
    std::optional<std::string> note;
    std::uint8_t stackLimit = 0;
    std::int16_t sortOrder = 0;
    // One UTF-16 unit, so a character that needs a surrogate pair does not fit.
    char16_t grade = 0;
    std::uint32_t flags = 0;
    std::uint64_t uid = 0;
    std::optional<Nrbf::Decimal> cost;
};

struct LevelRecord : Nrbf::Record {
    std::int32_t level = 0;
    std::string title;
    std::string description;
    // An array of arrays: rows may differ in length, and a whole row may be absent. The grid below
    // is one multi-dimensional array instead.
    std::vector<std::optional<std::vector<std::int32_t>>> waves;
    Nrbf::MultiArray<std::int32_t> grid;
    std::vector<Nrbf::Link<Reward>> rewards;
    Vec2 spawn;
    Element element{};
    Nrbf::DateTime opensAt;
    Nrbf::TimeSpan duration;
    std::vector<double> curve;
    // Linked through the common base, so one list can mix record types, such as a Stat next to a
    // Reward.
    std::vector<Nrbf::Link<Nrbf::Record>> extras;
    Nrbf::Link<ItemRecord> bossDrop;
};

inline void RegisterRecords(Nrbf::Registry& registry) {
    using P = Nrbf::PrimitiveType;
    // Enums are registered under their names as well, because kind and element are read straight
    // into these types.
    registry.RegisterEnum<ItemKind>("GameData.ItemKind");
    registry.RegisterEnum<Element>("GameData.Element");
    registry.Register<Stat>("GameData.Stat",
                            [](const Nrbf::Fields& f, Stat& s) {
                                // The string is the member's name in the data. Renaming the C++
                                // field must leave it unchanged.
                                f.Read("name", s.name);
                                f.Read("value", s.value);
                            },
                            {{"value", P::Int32}});
    registry.Register<Vec2>("GameData.Vec2",
                            [](const Nrbf::Fields& f, Vec2& v) {
                                f.Read("x", v.x);
                                f.Read("y", v.y);
                            },
                            {{"x", P::Single}, {"y", P::Single}});
    // The type list holds only the members that are plain primitives: itemId and count are in it,
    // the link bonus is not. Strings, arrays, enums, nested values and optional members are left
    // out in the same way in the other registrations.
    registry.Register<Reward>("GameData.Reward",
                              [](const Nrbf::Fields& f, Reward& r) {
                                  f.Read("itemId", r.itemId);
                                  f.Read("count", r.count);
                                  f.Read("bonus", r.bonus);
                              },
                              {{"itemId", P::Int32}, {"count", P::Int32}});
    registry.Register<ItemRecord>("GameData.ItemRecord",
                                  [](const Nrbf::Fields& f, ItemRecord& r) {
                                      f.Read("id", r.id);
                                      f.Read("name", r.name);
                                      f.Read("tags", r.tags);
                                      f.Read("weight", r.weight);
                                      f.Read("price", r.price);
                                      f.Read("serial", r.serial);
                                      f.Read("tradable", r.tradable);
                                      f.Read("kind", r.kind);
                                      f.Read("mainStat", r.mainStat);
                                      f.Read("dropLevels", r.dropLevels);
                                      f.Read("aliases", r.aliases);
                                      f.Read("note", r.note);
                                      f.Read("stackLimit", r.stackLimit);
                                      f.Read("sortOrder", r.sortOrder);
                                      f.Read("grade", r.grade);
                                      f.Read("flags", r.flags);
                                      f.Read("uid", r.uid);
                                      f.Read("cost", r.cost);
                                  },
                                  {{"id", P::Int32},
                                   {"weight", P::Single},
                                   {"price", P::Double},
                                   {"serial", P::Int64},
                                   {"tradable", P::Boolean},
                                   {"stackLimit", P::Byte},
                                   {"sortOrder", P::Int16},
                                   {"grade", P::Char},
                                   {"flags", P::UInt32},
                                   {"uid", P::UInt64}});
    registry.Register<LevelRecord>(
        "GameData.LevelRecord",
        [](const Nrbf::Fields& f, LevelRecord& r) {
            f.Read("level", r.level);
            f.Read("title", r.title);
            f.Read("description", r.description);
            f.Read("waves", r.waves);
            f.Read("grid", r.grid);
            f.Read("rewards", r.rewards);
            f.Read("spawn", r.spawn);
            f.Read("element", r.element);
            f.Read("opensAt", r.opensAt);
            f.Read("duration", r.duration);
            f.Read("curve", r.curve);
            f.Read("extras", r.extras);
            f.Read("bossDrop", r.bossDrop);
        },
        {{"level", P::Int32}, {"opensAt", P::DateTime}, {"duration", P::TimeSpan}});
    // These two are known by name only; no struct or reader goes with them.
    registry.RegisterClass("GameData.Npc");
    registry.RegisterClass("GameData.ProbeRecord");
}

// The game's record types in one registry shared by every test, benchmark and fuzz target.
inline const Nrbf::Registry& Records() {
    // Built on the first call. Initialisation of a function-local static is thread-safe, so
    // callers racing for the first use get the same, completely filled registry; afterwards it is
    // handed out as const.
    static const auto registry = [] {
        auto r = std::make_unique<Nrbf::Registry>();
        RegisterRecords(*r);
        return r;
    }();
    return *registry;
}

} // namespace GameData
