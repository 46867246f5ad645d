#pragma once
// What PackSys asks of the system that uses it: where remote files live, how a bundle file is opened,
// and how a manifest file's stored bytes become the manifest (and back, at build time).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/packages/AssetBundle.h"
#include "platform/packages/ContentRoots.h"

namespace PackSys {

class KX_API IRemoteServices {
public:
    virtual ~IRemoteServices() = default;
    // Where every remote file of the package is fetched from: version, manifest and bundles alike.
    virtual ContentRoots GetContentRoots() = 0;
};

struct KX_API DecryptFileInfo {
    std::string BundleName;
    std::string FileLoadPath;
    uint32_t FileLoadCRC = 0;
};

// Opens bundle files; a service that stores bundles behind a leading offset opens them past it.
// Errors are raised as exceptions; PackSys reports their text on the load that needed the bundle.
class KX_API IDecryptionServices {
public:
    virtual ~IDecryptionServices() = default;
    virtual std::shared_ptr<AssetBundle> LoadAssetBundle(const DecryptFileInfo& fileInfo) = 0;
    virtual std::shared_ptr<AssetBundleCreateRequest>
    LoadAssetBundleAsync(const DecryptFileInfo& fileInfo) = 0;
    // Tried once when the normal load raised an error.
    virtual std::shared_ptr<AssetBundle> LoadAssetBundleFallback(const DecryptFileInfo& fileInfo) = 0;
};

// Turns a manifest file's bytes as read into the manifest bytes to parse. Called on the thread that
// loads the manifest, which need not be the main thread.
class KX_API IManifestRestoreServices {
public:
    virtual ~IManifestRestoreServices() = default;
    virtual std::vector<uint8_t> RestoreManifest(const std::vector<uint8_t>& fileData) = 0;
};

// Build side: turns serialised manifest bytes into the file to store.
class KX_API IManifestProcessServices {
public:
    virtual ~IManifestProcessServices() = default;
    virtual std::vector<uint8_t> ProcessManifest(const std::vector<uint8_t>& fileData) = 0;
};

} // namespace PackSys
