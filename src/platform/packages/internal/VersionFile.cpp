/*
 * Trims spaces, tabs and line breaks from both ends of the bytes; blank or empty input gives an
 * empty string.
 */
#include "platform/packages/internal/VersionFile.h"

namespace PackSys {

std::string VersionFileText(std::span<const uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

} // namespace PackSys
