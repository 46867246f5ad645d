/*
 * Creates each shared bus on its first request, once even under concurrent calls, and keeps it
 * until program exit.
 */
#include "framework/core/EventSystem.h"

namespace KX {

EventSystem<std::string>& EventSystem<>::Default() {
    static const auto bus = EventSystem<std::string>::Create("Default");
    return *bus;
}

EventSystem<std::int32_t>& EventSystem<>::DefaultInt() {
    static const auto bus = EventSystem<std::int32_t>::Create("DefaultInt");
    return *bus;
}

} // namespace KX
