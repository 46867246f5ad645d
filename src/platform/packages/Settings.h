#pragma once
// Where the asset-package manager keeps its packages, and the key their manifests are signed with.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Export.h"

namespace PackSys {

struct KX_API Settings {
    // Read-only files shipped with the app, and the app's own writable folder; empty: the app's own.
    std::filesystem::path streamingAssetsPath;
    std::filesystem::path persistentDataPath;
    // The folder under both that holds the packages' built-in files and caches.
    std::string rootFolderName = "pks";
    // Hex of raw Ed25519 public keys. With any set, every manifest must carry a valid signature by one of
    // them (several while signing moves from one key to the next).
    std::vector<std::string> manifestPublicKeys;
};

} // namespace PackSys
