#pragma once
// What the game binds to on the launcher's side: the status line it shows while the game loads.
#include <string>

#define BIND_API __attribute__((visibility("default")))

namespace Bind {

// Raises `text` on event 50 of the bus `Default`; the launcher shows it.
BIND_API void ShowStatus(const std::string& text);

} // namespace Bind
