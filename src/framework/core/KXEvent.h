#pragma once
#include <cstdint>

namespace KX {

// The event ids the framework itself uses.
class KXEvent {
public:
    // On `Default`: the status text for the launcher screen.
    static constexpr std::int32_t OnUpdateTextChanged = 50;
    // On `DefaultInt`: the sound id of a clicked button or a check box set on.
    static constexpr std::int32_t PlaySound = 100;
};

} // namespace KX
