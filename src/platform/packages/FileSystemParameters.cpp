/*
 * Builds and checks the settings of one file system. The constructor is private, so the three
 * factories decide what each kind requires, and AddParameter checks optional values by name before
 * storing them. The getters at the end rely on those checks.
 */
#include "platform/packages/FileSystemParameters.h"

#include "platform/base/Errors.h"

namespace PackSys {

FileSystemParameters FileSystemParameters::Editor(std::filesystem::path packageRoot) {
    // An empty root is refused here, while the other two factories accept it as a request for the
    // default.
    if (packageRoot.empty()) throw Base::ArgumentException("the editor file system needs a package root");
    return FileSystemParameters(FileSystemKind::Editor, std::move(packageRoot));
}

FileSystemParameters FileSystemParameters::Buildin(std::shared_ptr<IDecryptionServices> decryption,
                                                   std::filesystem::path packageRoot) {
    FileSystemParameters parameters(FileSystemKind::Buildin, std::move(packageRoot));
    parameters.decryption_ = std::move(decryption);
    return parameters;
}

FileSystemParameters FileSystemParameters::Cache(std::shared_ptr<IRemoteServices> remote,
                                                 std::shared_ptr<IDecryptionServices> decryption,
                                                 std::filesystem::path packageRoot) {
    // Decryption may be null, but remote services may not.
    if (!remote) throw Base::ArgumentNullException("the cache file system needs remote services");
    FileSystemParameters parameters(FileSystemKind::Cache, std::move(packageRoot));
    parameters.remote_ = std::move(remote);
    parameters.decryption_ = std::move(decryption);
    return parameters;
}

// Checks the type before storing, so std::get in the getters cannot throw. A new parameter needs
// its own branch here, or it is rejected as unknown. Setting a name again replaces the earlier
// value, and a rejected call leaves the stored ones unchanged.
void FileSystemParameters::AddParameter(const std::string& name, FileSystemParameterValue value) {
    if (name == MANIFEST_SERVICES) {
        auto* service = std::get_if<std::shared_ptr<IManifestRestoreServices>>(&value);
        // Refuses both a bool and a null service pointer.
        if (!service || !*service)
            throw Base::ArgumentException("MANIFEST_SERVICES takes a manifest-restoring service");
    } else if (name == DISABLE_CATALOG_FILE) {
        if (!std::holds_alternative<bool>(value))
            throw Base::ArgumentException("DISABLE_CATALOG_FILE takes a bool");
    } else {
        throw Base::ArgumentException("unknown file-system parameter: " + name);
    }
    parameters_.insert_or_assign(name, std::move(value));
}

std::shared_ptr<IManifestRestoreServices> FileSystemParameters::ManifestServices() const {
    auto it = parameters_.find(MANIFEST_SERVICES);
    return it == parameters_.end() ? nullptr
                                   : std::get<std::shared_ptr<IManifestRestoreServices>>(it->second);
}

// An absent parameter counts as false.
bool FileSystemParameters::CatalogFileDisabled() const {
    auto it = parameters_.find(DISABLE_CATALOG_FILE);
    return it != parameters_.end() && std::get<bool>(it->second);
}

} // namespace PackSys
