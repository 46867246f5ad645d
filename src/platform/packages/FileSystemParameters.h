#pragma once
// How one file system of a package is set up: its kind, its root (empty: the default root), the
// services it calls and named parameters.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/base/Export.h"
#include "platform/packages/Services.h"

namespace PackSys {

enum class FileSystemKind { Editor, Buildin, Cache };

using FileSystemParameterValue = std::variant<bool, std::shared_ptr<IManifestRestoreServices>>;

class KX_API FileSystemParameters {
public:
    // The manifest-restoring service (an IManifestRestoreServices) that every manifest file read
    // through this file system passes through before it is parsed.
    static constexpr const char* MANIFEST_SERVICES = "MANIFEST_SERVICES";
    // true: the built-in file system takes every bundle of its manifest as shipped instead of reading
    // the catalog of shipped files.
    static constexpr const char* DISABLE_CATALOG_FILE = "DISABLE_CATALOG_FILE";

    // The simulated build in `packageRoot`: manifest and version file, the assets as loose files.
    static FileSystemParameters Editor(std::filesystem::path packageRoot);
    // Files shipped with the app, under the streaming assets unless `packageRoot` is given.
    static FileSystemParameters Buildin(std::shared_ptr<IDecryptionServices> decryption = nullptr,
                                        std::filesystem::path packageRoot = {});
    // Downloaded files, under the persistent data unless `packageRoot` is given.
    static FileSystemParameters Cache(std::shared_ptr<IRemoteServices> remote,
                                      std::shared_ptr<IDecryptionServices> decryption = nullptr,
                                      std::filesystem::path packageRoot = {});

    // Raises Base::ArgumentException for an unknown name or a value of the wrong kind.
    void AddParameter(const std::string& name, FileSystemParameterValue value);

    FileSystemKind Kind() const { return kind_; }
    const std::filesystem::path& PackageRoot() const { return packageRoot_; }
    const std::shared_ptr<IRemoteServices>& RemoteServices() const { return remote_; }
    const std::shared_ptr<IDecryptionServices>& DecryptionServices() const { return decryption_; }
    std::shared_ptr<IManifestRestoreServices> ManifestServices() const;
    bool CatalogFileDisabled() const;

private:
    FileSystemParameters(FileSystemKind kind, std::filesystem::path root)
        : kind_(kind), packageRoot_(std::move(root)) {}

    FileSystemKind kind_;
    std::filesystem::path packageRoot_;
    std::shared_ptr<IRemoteServices> remote_;
    std::shared_ptr<IDecryptionServices> decryption_;
    std::map<std::string, FileSystemParameterValue> parameters_;
};

struct KX_API EditorSimulateModeParameters {
    FileSystemParameters editorFileSystemParameters;
};

struct KX_API OfflinePlayModeParameters {
    FileSystemParameters buildinFileSystemParameters;
};

struct KX_API HostPlayModeParameters {
    FileSystemParameters buildinFileSystemParameters;
    FileSystemParameters cacheFileSystemParameters;
};

using InitializeParameters =
    std::variant<EditorSimulateModeParameters, OfflinePlayModeParameters, HostPlayModeParameters>;

} // namespace PackSys
