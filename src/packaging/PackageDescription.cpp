#include "packaging/PackageDescription.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string_view>

#include "platform/base/Errors.h"
#include "platform/base/Utf16.h"
#include "platform/json/Json.h"
#include "platform/packages/PathRules.h"

namespace {

using Json = nlohmann::json;

[[noreturn]] void Fail(const std::string& what) {
    throw Base::FormatException("package description: " + what);
}

// A misspelt member would be silently ignored: "codeimages" would ship code images unscrambled.
void OnlyMembers(const Json& object, const std::string& where,
                 std::initializer_list<std::string_view> known) {
    for (const auto& [member, value] : object.items()) {
        bool listed = false;
        for (const auto k : known)
            listed = listed || member == k;
        if (!listed) Fail("unknown member \"" + member + "\"" + where);
    }
}

const Json* Member(const Json& object, const char* name, Json::value_t type, const char* typeName,
                   const std::string& where, bool required) {
    const auto it = object.find(name);
    if (it == object.end()) {
        if (required) Fail(std::string("\"") + name + "\" is missing" + where);
        return nullptr;
    }
    const bool isNumber =
        type == Json::value_t::number_integer && (it->is_number_integer() || it->is_number_unsigned());
    if (!isNumber && it->type() != type) Fail(std::string("\"") + name + "\" must be " + typeName + where);
    return &*it;
}

std::string Text(const Json& object, const char* name, const std::string& where, bool required) {
    const Json* value = Member(object, name, Json::value_t::string, "a string", where, required);
    return value ? value->get<std::string>() : std::string();
}

std::vector<std::string> Texts(const Json& object, const char* name, const std::string& where,
                               bool required) {
    const Json* value = Member(object, name, Json::value_t::array, "an array of strings", where, required);
    std::vector<std::string> texts;
    if (!value) return texts;
    for (const auto& item : *value) {
        if (!item.is_string()) Fail(std::string("\"") + name + "\" must be an array of strings" + where);
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

std::int64_t Integer(const Json& object, const char* name, std::int64_t min, std::int64_t max,
                     std::int64_t fallback) {
    const Json* value = Member(object, name, Json::value_t::number_integer, "an integer", "", false);
    if (!value) return fallback;
    // Formatted in one go: GCC 12 at -O3 takes the chain of string additions for an overlapping copy.
    const auto outOfRange = [&] { Fail(fmt::format("\"{}\" must be {} to {}", name, min, max)); };
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(max))
        outOfRange();
    const auto number = value->get<std::int64_t>();
    if (number < min || number > max) outOfRange();
    return number;
}

// An asset entry or code image: a safe address, or a safe folder prefix ending in "/".
void CheckAddress(const std::string& address, const std::string& where) {
    const std::string_view bare =
        address.ends_with('/') ? std::string_view(address).substr(0, address.size() - 1) : address;
    if (!Base::IsValidUtf8(address) || !PackSys::IsSafeAssetAddress(bare))
        Fail("unsafe asset address \"" + address + "\"" + where);
}

BundleRule ParseBundle(const Json& item, std::size_t index) {
    const std::string where = " in bundle " + std::to_string(index);
    if (!item.is_object()) Fail("bundle " + std::to_string(index) + " must be an object");
    OnlyMembers(item, where, {"name", "assets", "tags", "buildin"});
    BundleRule rule;
    rule.name = Text(item, "name", where, true);
    if (!PackSys::IsSafeName(rule.name)) Fail("unsafe bundle name \"" + rule.name + "\"");
    rule.assets = Texts(item, "assets", where, true);
    if (rule.assets.empty()) Fail("\"assets\" lists nothing" + where);
    for (const auto& entry : rule.assets)
        CheckAddress(entry, where);
    rule.tags = Texts(item, "tags", where, false);
    for (const auto& tag : rule.tags)
        if (!PackSys::IsSafeName(tag)) Fail("unsafe tag \"" + tag + "\"" + where);
    if (const Json* buildin = Member(item, "buildin", Json::value_t::boolean, "true or false", where, false))
        rule.buildin = buildin->get<bool>();
    return rule;
}

} // namespace

bool BundleRule::Matches(const std::string& address) const {
    for (const auto& entry : assets) {
        if (entry.ends_with('/') ? address.starts_with(entry) : address == entry) return true;
    }
    return false;
}

PackageDescription PackageDescription::Parse(const std::string& json) {
    nlohmann::json root;
    try {
        root = ::Json::Parse(json);
    } catch (const Base::FormatException& e) {
        Fail(e.what());
    }
    if (!root.is_object()) Fail("must be a JSON object");
    OnlyMembers(root, "", {"package", "version", "bundleOffset", "scrambleByte", "codeImages", "bundles"});
    PackageDescription description;
    description.packageName = Text(root, "package", "", true);
    if (!PackSys::IsSafeName(description.packageName))
        Fail("unsafe package name \"" + description.packageName + "\"");
    description.packageVersion = Text(root, "version", "", false);
    if (!description.packageVersion.empty() && !PackSys::IsSafeName(description.packageVersion))
        Fail("unsafe package version \"" + description.packageVersion + "\"");
    description.bundleOffset =
        static_cast<uint64_t>(Integer(root, "bundleOffset", 0, MaxBundleOffset, DefaultBundleOffset));
    description.scrambleByte =
        static_cast<uint8_t>(Integer(root, "scrambleByte", 0, 255, DefaultScrambleByte));
    description.codeImages = Texts(root, "codeImages", "", false);
    for (const auto& code : description.codeImages)
        CheckAddress(code, " in \"codeImages\"");
    const nlohmann::json* bundles = Member(root, "bundles", nlohmann::json::value_t::array, "an array", "", true);
    for (std::size_t i = 0; i < bundles->size(); ++i)
        description.bundles.push_back(ParseBundle((*bundles)[i], i));
    if (description.bundles.empty()) Fail("\"bundles\" lists no bundle");
    return description;
}
