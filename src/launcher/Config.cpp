/*
 * Fills a Config from the parsed JSON object and keeps one process-wide copy. Plain members go
 * through the reader's Read; the last two are checked by hand, so a wrong type raises a
 * FormatException that names the member.
 */
#include "launcher/Config.h"

#include "platform/base/Errors.h"

namespace {
std::optional<Config> gInstance;
}

const std::optional<Config>& Config::Instance() {
    return gInstance;
}

// Replaces the kept value in place, so a reference obtained earlier from Instance() sees the new
// one.
void Config::SetInstance(std::optional<Config> value) {
    gInstance = std::move(value);
}

void from_json(const Json::Node& value, Config& config) {
    const Json::Reader reader(value, Json::Match::Exact, "Config");
    reader.Read("resType", config.resType);
    reader.Read("getCDNPath", config.getCDNPath);
    reader.Read("getNoticesPath", config.getNoticesPath);
    reader.Read("getServerListPath", config.getServerListPath);
    reader.Read("getOrderPath", config.getOrderPath);
    reader.Read("getLastServerURL", config.getLastServerURL);
    reader.Read("setLastServerURL", config.setLastServerURL);
    reader.Read("loginType", config.loginType);
    reader.Read("log", config.log);
    // A missing member leaves the default false; the number 1 or the text "true" raises.
    if (const Json::Node* allow = reader.Find("allowUnsignedCode")) {
        if (!allow->IsBool())
            throw Base::FormatException("Config.allowUnsignedCode: expected true or false");
        config.allowUnsignedCode = allow->Bool();
    }
    if (const Json::Node* roots = reader.Find("contentRoots")) {
        const auto invalid = [] { return Base::FormatException("Config.contentRoots: expected a list of texts"); };
        if (!roots->IsArray()) throw invalid();
        // Appended in list order, which is the order of trying.
        for (const Json::Node& root : roots->Items()) {
            if (!root.IsString()) throw invalid();
            config.contentRoots.emplace_back(root.String());
        }
    }
}
