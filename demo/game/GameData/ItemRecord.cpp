/*
 * Tells the shared NRBF registry about the game's record types while the image is being loaded, so
 * that tables decoded later can turn class names in the data into C++ objects.
 */
#include "GameData/ItemRecord.h"

#include "platform/nrbf/Builder.h"
#include "platform/nrbf/Registry.h"

namespace {

// Loaded before any code image, so every table the game reads knows its records.
__attribute__((constructor)) void RegisterRecords() {
    auto& records = Nrbf::Registry::Shared();
    records.RegisterEnum<GameData::ItemKind>("GameData.ItemKind");
    records.RegisterClass("GameData.Stat");
    records.Register<GameData::ItemRecord>("GameData.ItemRecord",
                                           [](const Nrbf::Fields& f, GameData::ItemRecord& r) {
                                               // Fields are found by name, so these strings must
                                               // stay equal to the names in the written tables,
                                               // whatever the C++ members are called.
                                               f.Read("id", r.id);
                                               f.Read("name", r.name);
                                               f.Read("price", r.price);
                                               f.Read("kind", r.kind);
                                           });
}

} // namespace
