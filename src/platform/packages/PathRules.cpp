/*
 * Checks names and addresses byte by byte against lookup tables, and joins paths without leaving a
 * root. Bundle names and addresses share ComponentsAreSafe, which splits the text at '/', and
 * differ in table and length limit. JoinInside judges the finished path instead, so it does not
 * rely on those checks.
 */
#include "platform/packages/PathRules.h"

#include <array>

namespace PackSys {

namespace {

using CharTable = std::array<bool, 256>;

constexpr CharTable MakeTable(bool (*allowed)(unsigned char)) {
    CharTable table{};
    // An int counter, since an unsigned char would wrap from 255 to 0 and the loop would not end.
    for (int c = 0; c < 256; ++c)
        table[static_cast<size_t>(c)] = allowed(static_cast<unsigned char>(c));
    return table;
}

constexpr CharTable NameChars = MakeTable([](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
});
// Bytes from 0x80 up pass, which lets UTF-8 through; '/' is false here, but ComponentsAreSafe
// handles it before the lookup.
constexpr CharTable AddressChars =
    MakeTable([](unsigned char c) { return c >= 0x20 && c != 0x7F && c != '\\' && c != ':' && c != '/'; });

// One pass over a table: manifests list tens of thousands of addresses, all checked on every load.
bool ComponentsAreSafe(std::string_view text, size_t maxLength, const CharTable& allowed) {
    if (text.empty() || text.size() > maxLength) return false;
    size_t start = 0;
    // Runs one step past the end so the last component is closed like the others. In "a/../b"
    // start is 2 when i reaches 4, so the length is 2 and the two dots refuse it.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/') {
            if (!allowed[static_cast<unsigned char>(text[i])]) return false;
            continue;
        }
        size_t length = i - start;
        if (length == 0 || (length == 1 && text[start] == '.') ||
            (length == 2 && text[start] == '.' && text[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

bool IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') return false;
    for (char c : name)
        if (!NameChars[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool IsSafeBundleName(std::string_view name) {
    if (!ComponentsAreSafe(name, 255, NameChars)) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.' && (i == 0 || name[i - 1] == '/')) return false;
    return true;
}

bool IsSafeAssetAddress(std::string_view address) {
    return ComponentsAreSafe(address, 1024, AddressChars);
}

std::filesystem::path JoinInside(const std::filesystem::path& root, std::string_view relative) {
    std::filesystem::path base = root.lexically_normal();
    std::filesystem::path joined = (base / std::filesystem::path(relative)).lexically_normal();
    // For root "/c" and relative "../x", joined is "/x" and rel is "../x", whose first part
    // refuses it. An empty rel is tested first, as it has no first part to read.
    auto rel = joined.lexically_relative(base);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return {};
    return joined;
}

} // namespace PackSys
