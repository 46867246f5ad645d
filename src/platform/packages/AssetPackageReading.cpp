// Reading assets by address: the bundle that holds one is located (built in or cached), opened once and
// kept while it is in use, and the asset's bytes are read from it, at once or on the background reader.
#include "platform/engine/async/TaskWaits.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/internal/CacheIndex.h"
#include "platform/packages/internal/PackageSteps.h"

namespace PackSys {

struct AssetPackage::Reading {
    struct Location {
        std::filesystem::path path;
        std::shared_ptr<IDecryptionServices> decryption;
        bool cached = false;
    };

    static Result<const BundleInfo*> FindBundle(const AssetPackage& package, const std::string& address);
    static Result<Location> Locate(const AssetPackage& package, const BundleInfo& bundle);
    static Result<std::shared_ptr<AssetBundle>> Open(AssetPackage& package, const BundleInfo& bundle,
                                                     const Location& location);
    static Result<std::shared_ptr<AssetBundle>> Opened(AssetPackage& package, const BundleInfo& bundle,
                                                       const Location& location,
                                                       std::shared_ptr<AssetBundle> opened,
                                                       std::string error);
    // Starts opening the bundle; the opening's error when it could not even start.
    static Result<std::shared_ptr<AssetBundleCreateRequest>> StartOpen(const BundleInfo& bundle,
                                                                       const Location& location);
    static Engine::Task<> ReadEditorAsset(AssetHandlePtr handle, std::filesystem::path path,
                                          std::string shown, uint32_t priority);
    static Engine::Task<> ReadBundleAsset(std::shared_ptr<AssetPackage> package, AssetHandlePtr handle,
                                          BundleInfo bundle, Location location, uint32_t priority);
    static void Finish(const AssetHandlePtr& handle, Result<std::vector<uint8_t>> bytes,
                       std::shared_ptr<AssetBundle> bundle) {
        if (!bytes) return handle->LoadFailed(bytes.error());
        handle->Loaded(std::make_shared<TextAsset>(handle->Address(), std::move(*bytes)), std::move(bundle));
    }
    static Result<std::vector<uint8_t>> ReadFrom(const AssetBundle& bundle, const std::string& address,
                                                 const std::string& bundleName);
};

namespace {

// Resumes when a bundle request is done, right in its completion.
struct BundleRequestDone {
    std::shared_ptr<AssetBundleCreateRequest> request;
    bool await_ready() const noexcept { return request->isDone(); }
    void await_suspend(std::coroutine_handle<> waiter) const {
        request->OnCompleted([waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

Result<const BundleInfo*> AssetPackage::Reading::FindBundle(const AssetPackage& package,
                                                            const std::string& address) {
    if (!package.Ready()) return Failure{package.NotReadyError()};
    if (!package.active_) return Failure{"package " + package.packageName_ + " has no manifest yet"};
    auto bundleIndex = package.active_->FindAsset(address);
    if (!bundleIndex) return Failure{"asset not found in " + package.packageName_ + ": " + address};
    return &package.active_->Bundles()[*bundleIndex];
}

Result<AssetPackage::Reading::Location> AssetPackage::Reading::Locate(const AssetPackage& package,
                                                                      const BundleInfo& bundle) {
    if (package.IsBuildin(bundle)) {
        auto path = JoinInside(package.buildinRoot_, bundle.fileName);
        if (!path.empty()) return Location{path, package.buildin_->DecryptionServices(), false};
    }
    const bool host = package.mode_ == PlayMode::Host;
    if (host && package.cacheIndex_->IsPresent(bundle.fileHash, bundle.fileSize))
        return Location{package.cacheIndex_->PathOf(bundle.fileHash), package.cache_->DecryptionServices(),
                        true};
    return Failure{host ? "bundle " + bundle.fileName + " is not downloaded"
                        : "bundle " + bundle.fileName + " is not shipped with the app"};
}

// A bundle that did not open is tried once more through the service's fallback; a damaged cached file is
// forgotten, so the next downloader fetches it again.
Result<std::shared_ptr<AssetBundle>>
AssetPackage::Reading::Opened(AssetPackage& package, const BundleInfo& bundle, const Location& location,
                              std::shared_ptr<AssetBundle> opened, std::string error) {
    if (!opened && location.decryption) {
        try {
            opened = location.decryption->LoadAssetBundleFallback(
                DecryptFileInfo{bundle.fileName, location.path.string(), bundle.fileCRC});
        } catch (const std::exception& fallback) {
            error += std::string("; fallback: ") + fallback.what();
        }
    }
    if (!opened) {
        if (location.cached) package.cacheIndex_->Remove(bundle.fileHash);
        return Failure{error.empty() ? "bundle " + bundle.fileName + " could not be opened" : error};
    }
    package.openBundles_[location.path.string()] = opened;
    return opened;
}

Result<std::shared_ptr<AssetBundle>>
AssetPackage::Reading::Open(AssetPackage& package, const BundleInfo& bundle, const Location& location) {
    if (auto open = package.openBundles_[location.path.string()].lock()) return open;
    DecryptFileInfo info{bundle.fileName, location.path.string(), bundle.fileCRC};
    std::shared_ptr<AssetBundle> opened;
    std::string error;
    try {
        opened = location.decryption ? location.decryption->LoadAssetBundle(info)
                                     : AssetBundle::LoadFromFile(location.path, bundle.fileCRC, 0);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return Opened(package, bundle, location, std::move(opened), std::move(error));
}

Result<std::vector<uint8_t>> AssetPackage::Reading::ReadFrom(const AssetBundle& bundle,
                                                             const std::string& address,
                                                             const std::string& bundleName) {
    try {
        auto bytes = bundle.ReadAsset(address);
        if (!bytes) return Failure{"bundle " + bundleName + " does not hold " + address};
        return std::move(*bytes);
    } catch (const std::exception& e) {
        return Failure{e.what()};
    }
}

AssetHandlePtr AssetPackage::LoadAssetSync(const std::string& address) {
    KX_ASSERT_MAIN_THREAD();
    AssetHandlePtr handle(new AssetHandle(address));
    handle->Start();
    auto found = Reading::FindBundle(*this, address);
    if (!found) return handle->LoadFailed(found.error()), handle;
    if (mode_ == PlayMode::EditorSimulate) {
        auto path = JoinInside(editorRoot_, address);
        auto bytes = path.empty() ? std::nullopt : ReadWholeFile(path);
        if (!bytes) return handle->LoadFailed("cannot read " + (editorRoot_ / address).string()), handle;
        handle->Loaded(std::make_shared<TextAsset>(address, std::move(*bytes)), nullptr);
        return handle;
    }
    const BundleInfo& bundle = **found;
    auto location = Reading::Locate(*this, bundle);
    if (!location) return handle->LoadFailed(location.error()), handle;
    auto open = Reading::Open(*this, bundle, *location);
    if (!open) return handle->LoadFailed(open.error()), handle;
    Reading::Finish(handle, Reading::ReadFrom(**open, address, bundle.fileName), *open);
    return handle;
}

AssetHandlePtr AssetPackage::LoadAssetAsync(const std::string& address, uint32_t priority) {
    KX_ASSERT_MAIN_THREAD();
    AssetHandlePtr handle(new AssetHandle(address));
    handle->Start();
    auto failLater = [handle](std::string error) {
        Engine::MainThread::Post([handle, error] { handle->LoadFailed(error); });
    };
    auto found = Reading::FindBundle(*this, address);
    if (!found) return failLater(found.error()), handle;
    if (mode_ == PlayMode::EditorSimulate) {
        Reading::ReadEditorAsset(handle, JoinInside(editorRoot_, address), (editorRoot_ / address).string(),
                                 priority);
        return handle;
    }
    const BundleInfo& bundle = **found;
    auto location = Reading::Locate(*this, bundle);
    if (!location) return failLater(location.error()), handle;
    Reading::ReadBundleAsset(shared_from_this(), handle, bundle, *location, priority);
    return handle;
}

Engine::Task<> AssetPackage::Reading::ReadEditorAsset(AssetHandlePtr handle, std::filesystem::path path,
                                                      std::string shown, uint32_t priority) {
    auto read = OnReader([path] { return path.empty() ? std::nullopt : ReadWholeFile(path); }, priority);
    auto bytes = co_await read;
    if (!bytes) co_return handle->LoadFailed("cannot read " + shown);
    handle->Loaded(std::make_shared<TextAsset>(handle->Address(), std::move(*bytes)), nullptr);
}

// The bundle opened (or the open one taken), then the asset read from it on the background reader.
Engine::Task<> AssetPackage::Reading::ReadBundleAsset(std::shared_ptr<AssetPackage> package,
                                                      AssetHandlePtr handle, BundleInfo bundle,
                                                      Location location, uint32_t priority) {
    auto open = package->openBundles_[location.path.string()].lock();
    if (!open) {
        std::shared_ptr<AssetBundle> opened;
        std::string error;
        if (auto request = StartOpen(bundle, location)) {
            BundleRequestDone done{*request};
            co_await done;
            opened = (*request)->assetBundle();
            error = (*request)->Error();
        } else {
            co_await Engine::NextTurn{};
            error = request.error();
        }
        auto result = Opened(*package, bundle, location, std::move(opened), std::move(error));
        if (!result) co_return handle->LoadFailed(result.error());
        open = *result;
    }
    auto read = OnReader(
        [open, address = handle->Address()] { return ReadFrom(*open, address, open->Path().string()); },
        priority);
    auto bytes = co_await read;
    Finish(handle, std::move(bytes), open);
}

Result<std::shared_ptr<AssetBundleCreateRequest>> AssetPackage::Reading::StartOpen(const BundleInfo& bundle,
                                                                                   const Location& location) {
    DecryptFileInfo info{bundle.fileName, location.path.string(), bundle.fileCRC};
    try {
        auto request = location.decryption ? location.decryption->LoadAssetBundleAsync(info)
                                           : AssetBundle::LoadFromFileAsync(location.path, bundle.fileCRC, 0);
        if (request) return request;
        return Failure{"bundle " + bundle.fileName + " could not be opened"};
    } catch (const std::exception& e) {
        return Failure{e.what()};
    }
}

} // namespace PackSys
