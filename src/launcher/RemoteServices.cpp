/*
 * Builds download addresses by joining a host root, "/" and a file name, and lists the roots to
 * try; all roots are fixed at construction.
 */
#include "launcher/RemoteServices.h"

RemoteServices::RemoteServices(std::string defaultHostServer, std::string fallbackHostServer,
                               std::vector<std::string> furtherRoots)
    : _defaultHostServer(std::move(defaultHostServer)), _fallbackHostServer(std::move(fallbackHostServer)),
      _furtherRoots(std::move(furtherRoots)) {}

std::string RemoteServices::GetRemoteMainURL(const std::string& fileName) const {
    return _defaultHostServer + "/" + fileName;
}

std::string RemoteServices::GetRemoteFallbackURL(const std::string& fileName) const {
    return _fallbackHostServer + "/" + fileName;
}

PackSys::ContentRoots RemoteServices::GetContentRoots() {
    // Equal roots are not merged here: one root given as both main and fallback stands twice at
    // the front.
    std::vector<std::string> roots{_defaultHostServer, _fallbackHostServer};
    roots.insert(roots.end(), _furtherRoots.begin(), _furtherRoots.end());
    return PackSys::ContentRoots(roots);
}
