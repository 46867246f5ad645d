#include "platform/packages/PathRules.h"

namespace PackSys {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

template <class AllowedChar>
bool ComponentsAreSafe(std::string_view text, size_t maxLength, AllowedChar allowed) {
    if (text.empty() || text.size() > maxLength) return false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part)
            if (!allowed(c)) return false;
        start = end + 1;
    }
    return true;
}

} // namespace

bool IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

bool IsSafeBundleName(std::string_view name) {
    if (!ComponentsAreSafe(name, 255, IsNameChar)) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && (i == 0 || name[i - 1] == '/')) return false;
    return true;
}

bool IsSafeAssetAddress(std::string_view address) {
    return ComponentsAreSafe(address, 1024, [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u != 0x7F && c != '\\' && c != ':';
    });
}

std::filesystem::path JoinInside(const std::filesystem::path& root, std::string_view relative) {
    std::filesystem::path base = root.lexically_normal();
    std::filesystem::path joined = (base / std::filesystem::path(relative)).lexically_normal();
    auto rel = joined.lexically_relative(base);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
    return joined;
}

} // namespace PackSys
