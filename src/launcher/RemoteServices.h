#pragma once
// Where the launcher's packages find their remote files: the content root chosen from the lookup
// answer, "/", the file name. The launcher gives the same root as main and fallback.
#include <string>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

class KX_API RemoteServices final : public PackSys::IRemoteServices {
public:
    RemoteServices(std::string defaultHostServer, std::string fallbackHostServer);

    std::string GetRemoteMainURL(const std::string& fileName) override;
    std::string GetRemoteFallbackURL(const std::string& fileName) override;

private:
    const std::string _defaultHostServer;
    const std::string _fallbackHostServer;
};
