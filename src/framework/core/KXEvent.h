#pragma once
#include <cstdint>

#include "platform/base/Export.h"

namespace KX {

// The event ids the framework itself uses.
class KX_API KXEvent {
public:
    // On `Default`: the status text for the launcher screen.
    static constexpr std::int32_t OnUpdateTextChanged = 50;
    // On `DefaultInt`: the sound id of a clicked button or a check box set on.
    static constexpr std::int32_t PlaySound = 100;
};

} // namespace KX
