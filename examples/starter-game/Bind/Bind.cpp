#include "Bind/Bind.h"

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "platform/hotupdate/Registration.h"
#include "platform/nrbf/Builder.h"
#include "platform/nrbf/Registry.h"

namespace Bind {

void ShowStatus(const std::string& text) {
    KX::EventSystem<>::Default().Dispatch(KX::KXEvent::OnUpdateTextChanged, text);
}

} // namespace Bind

namespace {

// Bind is loaded before Game, so the table knows its records when Game reads it. A class of the payload
// the game does not read is registered by name only.
__attribute__((constructor)) void RegisterRecords() {
    auto& records = Nrbf::Registry::Shared();
    records.RegisterEnum<Bind::ItemKind>("GameData.ItemKind");
    records.RegisterClass("GameData.Stat");
    records.Register<Bind::ItemRecord>("GameData.ItemRecord", [](const Nrbf::Fields& f, Bind::ItemRecord& r) {
        f.Read("id", r.id);
        f.Read("name", r.name);
        f.Read("price", r.price);
        f.Read("kind", r.kind);
    });
}

} // namespace

// Bind declares no types of its own to the runtime.
KX_HOTUPDATE_ENTRY(types) {
    static_cast<void>(types);
}
