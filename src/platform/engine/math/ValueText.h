/*
 * Generates, from one macro line per type, the fmt formatter and the stream operator that both
 * print the type's ToString().
 */
#pragma once
// Makes a math value with a ToString() printable through fmt and streams, in the engine's text form.
#include <fmt/format.h>

#include <ostream>
#include <string_view>

// Invoke it at global scope after the type is complete, with the name unqualified, since it adds
// Engine:: and opens the namespace itself. Inheriting the string_view formatter makes width and
// alignment apply to the whole text, so {:>20} pads the complete value.
#define KX_ENGINE_VALUE_TEXT(Type)                                                                           \
    template <> struct fmt::formatter<Engine::Type> : fmt::formatter<std::string_view> {                     \
        auto format(const Engine::Type& value, fmt::format_context& ctx) const {                             \
            return fmt::formatter<std::string_view>::format(value.ToString(), ctx);                          \
        }                                                                                                    \
    };                                                                                                       \
    namespace Engine {                                                                                       \
    inline std::ostream& operator<<(std::ostream& out, const Type& value) {                                  \
        return out << value.ToString();                                                                      \
    }                                                                                                        \
    }
