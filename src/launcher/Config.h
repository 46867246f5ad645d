#pragma once
// The launcher configuration, "config.txt" in the streaming assets. Read as the engine's JSON utility
// reads: member names match exactly, unknown members are ignored, a missing member keeps its default.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/json/Json.h"

class KX_API Config {
public:
    // Asset source: 1 editor simulation, 4 offline from the built-in assets, anything else online.
    std::int32_t resType = 1;
    // The content-server lookup endpoint.
    std::optional<std::string> getCDNPath;
    // Addresses for the game's code; the launcher does not read them.
    std::optional<std::string> getNoticesPath;
    std::optional<std::string> getServerListPath;
    std::optional<std::string> getOrderPath;
    std::optional<std::string> getLastServerURL;
    std::optional<std::string> setLastServerURL;
    // A `LoginType` value, for the game's code.
    std::int32_t loginType = 1;
    std::int32_t log = 15;
    // Development only: run code from packages whose manifests the app cannot verify because it holds no
    // manifest key. Logged as a warning whenever it lets code run; the editor road has it on by itself.
    bool allowUnsignedCode = false;
    // Further content roots, tried in order after the one the lookup answer chose when a file cannot be
    // had from it. Optional; none by default.
    std::vector<std::string> contentRoots;

    // The configuration the launcher read, kept for the game's code; absent until then.
    static const std::optional<Config>& Instance();
    static void SetInstance(std::optional<Config> value);

    friend KX_API void from_json(const Json::Node& value, Config& config);
};
