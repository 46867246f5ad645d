#include "packaging/PackageDescription.h"

#include <nlohmann/json.hpp>

#include "platform/base/Errors.h"
#include "platform/packages/PathRules.h"

bool BundleRule::Matches(const std::string& address) const {
    for (const auto& entry : assets) {
        if (entry.ends_with('/') ? address.starts_with(entry) : address == entry) return true;
    }
    return false;
}

PackageDescription PackageDescription::Parse(const std::string& json) {
    PackageDescription description;
    try {
        auto root = nlohmann::json::parse(json);
        description.packageName = root.at("package").get<std::string>();
        description.packageVersion = root.value("version", std::string());
        description.bundleOffset = root.value("bundleOffset", DefaultBundleOffset);
        auto scramble = root.value("scrambleByte", static_cast<int>(DefaultScrambleByte));
        if (scramble < 0 || scramble > 255) throw Base::FormatException("scrambleByte must be 0-255");
        description.scrambleByte = static_cast<uint8_t>(scramble);
        description.codeImages = root.value("codeImages", std::vector<std::string>());
        for (const auto& item : root.at("bundles")) {
            BundleRule rule;
            rule.name = item.at("name").get<std::string>();
            rule.assets = item.at("assets").get<std::vector<std::string>>();
            rule.tags = item.value("tags", std::vector<std::string>());
            rule.buildin = item.value("buildin", false);
            if (!PackSys::IsSafeName(rule.name))
                throw Base::FormatException("unsafe bundle name: " + rule.name);
            description.bundles.push_back(std::move(rule));
        }
    } catch (const Base::FormatException&) {
        throw;
    } catch (const std::exception& e) {
        throw Base::FormatException(std::string("package description: ") + e.what());
    }
    if (!PackSys::IsSafeName(description.packageName))
        throw Base::FormatException("unsafe package name: " + description.packageName);
    if (!description.packageVersion.empty() && !PackSys::IsSafeName(description.packageVersion))
        throw Base::FormatException("unsafe package version: " + description.packageVersion);
    if (description.bundles.empty()) throw Base::FormatException("package description lists no bundles");
    return description;
}
