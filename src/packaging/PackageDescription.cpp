/*
 * Turns the JSON text of a package description into a checked structure, refusing a member that is
 * unknown, missing, of the wrong type or out of range. PackageDescription::Parse checks the root
 * object, then hands each element of "bundles" to ParseBundle. Both reject unknown members first
 * and then read values through typed accessors that share one lookup. Names, tags and addresses
 * are tested right after they are read, and the first failure ends the parse with an exception, so
 * no half-filled description reaches the caller.
 */
#include "packaging/PackageDescription.h"

#include <fmt/format.h>

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/base/Errors.h"
#include "platform/base/Utf16.h"
#include "platform/json/Json.h"
#include "platform/packages/PathRules.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw Base::FormatException("package description: " + what);
}

// A misspelt member would be silently ignored: "codeimages" would ship code images unscrambled.
void OnlyMembers(const Json::Node& object, const std::string& where,
                 std::initializer_list<std::string_view> known) {
    // `where` is empty or starts with a space, such as " in bundle 0", so messages append it
    // directly.
    for (const Json::Member& member : object.Members()) {
        bool listed = false;
        for (const auto k : known)
            listed = listed || member.name == k;
        if (!listed) Fail("unknown member \"" + std::string(member.name) + "\"" + where);
    }
}

// Integer stands for any integer, Integer or Unsigned.
const Json::Node* Member(const Json::Node& object, const char* name, Json::Kind kind, const char* kindName,
                         const std::string& where, bool required) {
    // Null comes back only for an absent optional member. With `required` set the result can be
    // dereferenced unchecked, as Parse does with "bundles".
    const Json::Node* value = object.Find(name);
    if (!value) {
        if (required) Fail(std::string("\"") + name + "\" is missing" + where);
        return nullptr;
    }
    const bool isInteger = kind == Json::Kind::Integer && value->IsInteger();
    if (!isInteger && value->GetKind() != kind) Fail(std::string("\"") + name + "\" must be " + kindName + where);
    return value;
}

// An absent optional member and an empty string both give "", so a caller cannot tell them apart.
std::string Text(const Json::Node& object, const char* name, const std::string& where, bool required) {
    const Json::Node* value = Member(object, name, Json::Kind::String, "a string", where, required);
    return value ? std::string(value->String()) : std::string();
}

std::vector<std::string> Texts(const Json::Node& object, const char* name, const std::string& where,
                               bool required) {
    const Json::Node* value = Member(object, name, Json::Kind::Array, "an array of strings", where, required);
    std::vector<std::string> texts;
    if (!value) return texts;
    for (const Json::Node& item : value->Items()) {
        if (!item.IsString()) Fail(std::string("\"") + name + "\" must be an array of strings" + where);
        texts.emplace_back(item.String());
    }
    return texts;
}

std::int64_t Integer(const Json::Node& object, const char* name, std::int64_t min, std::int64_t max,
                     std::int64_t fallback) {
    const Json::Node* value = Member(object, name, Json::Kind::Integer, "an integer", "", false);
    if (!value) return fallback;
    // Formatted in one go: GCC 12 at -O3 takes the chain of string additions for an overlapping copy.
    const auto outOfRange = [&] { Fail(fmt::format("\"{}\" must be {} to {}", name, min, max)); };
    // Tested before Int64() because an unsigned value can lie above the signed range: 2^63 with a
    // max of 255 is refused here. The cast needs a max that is not negative.
    if (value->IsUnsigned() && value->Uint64() > static_cast<std::uint64_t>(max)) outOfRange();
    const auto number = value->Int64();
    if (number < min || number > max) outOfRange();
    return number;
}

// An asset entry or code image: a safe address, or a safe folder prefix ending in "/".
void CheckAddress(const std::string& address, const std::string& where) {
    // Drops one trailing slash only, so "Assets/Code/" is tested as "Assets/Code" while
    // "Assets/Code//" still shows the path rules a slash at its end. The view points into
    // `address` and copies nothing.
    const std::string_view bare =
        address.ends_with('/') ? std::string_view(address).substr(0, address.size() - 1) : address;
    if (!Base::IsValidUtf8(address) || !PackSys::IsSafeAssetAddress(bare))
        Fail("unsafe asset address \"" + address + "\"" + where);
}

BundleRule ParseBundle(const Json::Node& item, std::size_t index) {
    // Errors name the bundle by its zero-based position, since its name may be the very member
    // that is missing or wrong.
    const std::string where = " in bundle " + std::to_string(index);
    if (!item.IsObject()) Fail("bundle " + std::to_string(index) + " must be an object");
    OnlyMembers(item, where, {"name", "assets", "tags", "buildin"});
    BundleRule rule;
    rule.name = Text(item, "name", where, true);
    if (!PackSys::IsSafeName(rule.name)) Fail("unsafe bundle name \"" + rule.name + "\"");
    rule.assets = Texts(item, "assets", where, true);
    // Texts accepts an array that is present but empty, so a bundle without entries has to be
    // refused separately.
    if (rule.assets.empty()) Fail("\"assets\" lists nothing" + where);
    for (const auto& entry : rule.assets)
        CheckAddress(entry, where);
    rule.tags = Texts(item, "tags", where, false);
    for (const auto& tag : rule.tags)
        if (!PackSys::IsSafeName(tag)) Fail("unsafe tag \"" + tag + "\"" + where);
    if (const Json::Node* buildin = Member(item, "buildin", Json::Kind::Boolean, "true or false", where, false))
        rule.buildin = buildin->Bool();
    return rule;
}

} // namespace

// The prefix is compared with its slash: "Assets/Code/" takes "Assets/Code/a.bytes" but not
// "Assets/CodeExtra/a.bytes". Without the slash an entry matches only the identical address.
bool BundleRule::Matches(const std::string& address) const {
    for (const auto& entry : assets) {
        if (entry.ends_with('/') ? address.starts_with(entry) : address == entry) return true;
    }
    return false;
}

PackageDescription PackageDescription::Parse(const std::string& json) {
    std::optional<Json::Document> document;
    try {
        document = Json::Parse(json);
    } catch (const Base::FormatException& e) {
        // Fail does not return, so `document` holds a value whenever the code below is reached.
        // Rethrowing through it gives JSON syntax errors the same prefix as the other messages.
        Fail(e.what());
    }
    const Json::Node& root = document->Root();
    if (!root.IsObject()) Fail("must be a JSON object");
    OnlyMembers(root, "", {"package", "version", "bundleOffset", "scrambleByte", "codeImages", "bundles"});
    PackageDescription description;
    description.packageName = Text(root, "package", "", true);
    if (!PackSys::IsSafeName(description.packageName))
        Fail("unsafe package name \"" + description.packageName + "\"");
    // The version may be left out, since BuildOptions can supply one; only a version that is given
    // has to pass the name rule.
    description.packageVersion = Text(root, "version", "", false);
    if (!description.packageVersion.empty() && !PackSys::IsSafeName(description.packageVersion))
        Fail("unsafe package version \"" + description.packageVersion + "\"");
    // Integer has already enforced the range, so the narrowing casts here and for the scramble
    // byte lose nothing.
    description.bundleOffset =
        static_cast<uint64_t>(Integer(root, "bundleOffset", 0, MaxBundleOffset, DefaultBundleOffset));
    description.scrambleByte =
        static_cast<uint8_t>(Integer(root, "scrambleByte", 0, 255, DefaultScrambleByte));
    description.codeImages = Texts(root, "codeImages", "", false);
    for (const auto& code : description.codeImages)
        CheckAddress(code, " in \"codeImages\"");
    const Json::Node* bundles = Member(root, "bundles", Json::Kind::Array, "an array", "", true);
    // Document order is kept because the first matching bundle takes an asset: with "Assets/" in
    // bundle 0 and "Assets/Code/" in bundle 1, an asset under Code goes to bundle 0.
    for (std::size_t i = 0; i < bundles->Size(); ++i)
        description.bundles.push_back(ParseBundle(bundles->Items()[i], i));
    if (description.bundles.empty()) Fail("\"bundles\" lists no bundle");
    return description;
}
