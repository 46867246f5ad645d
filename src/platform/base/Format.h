#pragma once
// Text formatting for the whole system: fmt, with positional arguments ("{0}: {1}") as the system's
// message formats are written.
#include <fmt/format.h>

#include <string>

namespace Base {

template <class... Args> std::string Format(fmt::format_string<Args...> format, Args&&... args) {
    return fmt::format(format, std::forward<Args>(args)...);
}

} // namespace Base
