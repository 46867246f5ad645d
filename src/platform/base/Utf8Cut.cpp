#include "platform/base/Utf8Cut.h"

#include <fmt/format.h>

namespace Base {

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that would be cut.
    std::size_t back = 0;
    while (end > 0 && back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end = maxBytes; // not UTF-8: cut anywhere
    return text.substr(0, end);
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    const std::string_view kept = Utf8Prefix(text, maxBytes);
    return fmt::format("{} … ({} bytes cut)", kept, text.size() - kept.size());
}

} // namespace Base
