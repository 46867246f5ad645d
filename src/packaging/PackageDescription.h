#pragma once
// Build side: what kx-pack makes of a folder of assets, read from a small JSON description:
//   { "package": "BasePackage", "version": "1.0.0", "bundleOffset": 32, "scrambleByte": 90,
//     "codeImages": ["Assets/ResourcesAB/Code/Game.dll.bytes"],
//     "bundles": [ { "name": "code", "assets": ["Assets/ResourcesAB/Code/"], "tags": ["buildin"],
//                    "buildin": true } ] }
// An asset goes to the first bundle with a matching entry: an entry ending in "/" takes every address
// under it, any other entry one exact address.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Export.h"

struct KX_API BundleRule {
    std::string name;
    std::vector<std::string> assets;
    std::vector<std::string> tags;
    // Shipped with the app (copied to the built-in output).
    bool buildin = false;

    bool Matches(const std::string& address) const;
};

struct KX_API PackageDescription {
    // The launcher opens bundles past this many leading bytes and unscrambles code images with this byte;
    // both sides must agree.
    static constexpr uint64_t DefaultBundleOffset = 32;
    // The leading offset is written as zero bytes before every bundle: bounded, so a typo cannot fill a disk.
    static constexpr uint64_t MaxBundleOffset = 1 << 20;
    static constexpr uint8_t DefaultScrambleByte = 0x5A;

    std::string packageName;
    std::string packageVersion;
    uint64_t bundleOffset = DefaultBundleOffset;
    uint8_t scrambleByte = DefaultScrambleByte;
    std::vector<std::string> codeImages;
    std::vector<BundleRule> bundles;

    // Raises Base::FormatException naming the member that is unknown, of the wrong type or out of range.
    static PackageDescription Parse(const std::string& json);
};
