#include "Bind/Status.h"

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "platform/hotupdate/Registration.h"

namespace Bind {

void ShowStatus(const std::string& text) {
    KX::EventSystem<>::Default().Dispatch(KX::KXEvent::OnUpdateTextChanged, text);
}

} // namespace Bind

// Bind declares no types of its own to the runtime.
KX_HOTUPDATE_ENTRY(types) {
    static_cast<void>(types);
}
