#pragma once
// Where the launcher's packages find their remote files: the content root chosen from the lookup
// answer, "/", the file name. The launcher gives the same root as main and fallback; the further roots a
// studio lists in config.txt ("contentRoots") are tried after them, in order.
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API RemoteServices final : public PackSys::IRemoteServices {
public:
    RemoteServices(std::string defaultHostServer, std::string fallbackHostServer,
                   std::vector<std::string> furtherRoots = {});

    std::string GetRemoteMainURL(const std::string& fileName) const;
    std::string GetRemoteFallbackURL(const std::string& fileName) const;
    // Main, fallback, then the further roots.
    PackSys::ContentRoots GetContentRoots() override;

private:
    const std::string _defaultHostServer;
    const std::string _fallbackHostServer;
    const std::vector<std::string> _furtherRoots;
};
