#pragma once
// The awaitable operations of PackSys: each completes once, on the main thread, with a status and, when
// it failed, an error text.
#include <memory>
#include <string>

#include "platform/base/Export.h"
#include "platform/engine/async/AsyncOperation.h"

namespace PackSys {

// None lasts until Start is called.
enum class OperationStatus { None, Processing, Succeed, Failed };

class KX_API PackageOperation : public Engine::AsyncOperation {
public:
    OperationStatus Status() const { return status_; }
    const std::string& Error() const { return error_; }

protected:
    PackageOperation() = default;
    void Start() { status_ = OperationStatus::Processing; }
    // Main thread only.
    void Succeed();
    void Fail(std::string error);

private:
    OperationStatus status_ = OperationStatus::None;
    std::string error_;
};

class KX_API InitializationOperation final : public PackageOperation {
    friend class AssetPackage;
};

class KX_API UpdatePackageManifestOperation final : public PackageOperation {
public:
    // Failed because the server does not have the version's manifest (it was still missing after the
    // package had asked again for a while): a release whose version file went out before its manifest.
    // The manifest in use, if there is one, still passes the release guard (it has not expired).
    bool ManifestMissing() const { return manifestMissing_; }

private:
    friend class AssetPackage;
    bool manifestMissing_ = false;
};

class KX_API RequestPackageVersionOperation final : public PackageOperation {
public:
    const std::string& PackageVersion() const { return packageVersion_; }
    // Failed because the server answered that it has no version file for the package.
    bool VersionMissing() const { return versionMissing_; }

private:
    friend class AssetPackage;
    std::string packageVersion_;
    bool versionMissing_ = false;
};

using InitializationOperationPtr = std::shared_ptr<InitializationOperation>;
using UpdatePackageManifestOperationPtr = std::shared_ptr<UpdatePackageManifestOperation>;
using RequestPackageVersionOperationPtr = std::shared_ptr<RequestPackageVersionOperation>;

} // namespace PackSys
