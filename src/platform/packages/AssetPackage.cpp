#include "platform/packages/AssetPackage.h"

#include <algorithm>
#include <chrono>
#include <tuple>

#include "platform/base/Errors.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/log/Debug.h"
#include "platform/json/Json.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/Result.h"
#include "platform/packages/Settings.h"
#include "platform/packages/internal/CacheLock.h"
#include "platform/packages/internal/ReleaseGuard.h"
#include "platform/packages/internal/TransferWorker.h"
#include "platform/packages/internal/VersionFile.h"

namespace PackSys {

namespace {

constexpr size_t MaxVersionFileSize = 1024;
// A stored manifest is never larger than what it restores to, which the restoring service caps.
constexpr size_t MaxManifestFileSize = size_t{64} << 20;

template <class Op> std::shared_ptr<Op> NewOperation() {
    return std::shared_ptr<Op>(new Op());
}

using ManifestResult = Result<std::shared_ptr<const PackageManifest>>;
using Keys = std::vector<Ed25519PublicKey>;

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Checks the signature of the stored bytes first, so nothing unsigned is even decompressed.
ManifestResult ReadManifest(const std::vector<uint8_t>& file,
                            const std::optional<std::vector<uint8_t>>& signature,
                            const std::shared_ptr<IManifestRestoreServices>& restore, const Keys& keys,
                            const std::string& packageName, const std::string& version) {
    if (!keys.empty()) {
        if (!signature) return Failure{"the manifest has no signature"};
        if (auto refused = CheckManifestSignature(file, *signature, keys); !refused.empty())
            return Failure{refused};
    }
    try {
        auto manifest = std::make_shared<PackageManifest>(
            PackageManifest::Parse(restore ? restore->RestoreManifest(file) : file));
        if (manifest->PackageName() != packageName || manifest->PackageVersion() != version)
            return Failure{"the manifest is for " + manifest->PackageName() + " " +
                           manifest->PackageVersion() + ", not " + packageName + " " + version};
        return ManifestResult(std::move(manifest));
    } catch (const std::exception& e) {
        return Failure{std::string("the manifest cannot be read: ") + e.what()};
    }
}

// A manifest the server named passes the release guard before it is stored or made current.
ManifestResult Guarded(const ReleaseGuard& guard, ManifestResult result) {
    if (!result) return result;
    if (auto refused = guard.Accept(**result, UnixNow()); !refused.empty()) return Failure{refused};
    return result;
}

ManifestResult ReadManifestFile(const std::filesystem::path& path,
                                const std::shared_ptr<IManifestRestoreServices>& restore, const Keys& keys,
                                const std::string& packageName, const std::string& version) {
    auto file = ReadWholeFile(path, MaxManifestFileSize);
    if (!file) return Failure{"no manifest at " + path.string()};
    std::optional<std::vector<uint8_t>> signature;
    if (!keys.empty()) signature = ReadWholeFile(path.string() + SignatureSuffix, MaxSignatureFileSize);
    auto result = ReadManifest(*file, signature, restore, keys, packageName, version);
    if (!result) return Failure{result.error() + " (" + path.string() + ")"};
    return result;
}

Result<std::string> ReadVersionFile(const std::filesystem::path& path) {
    auto bytes = ReadWholeFile(path, MaxVersionFileSize);
    if (!bytes) return Failure{"no version file at " + path.string()};
    std::string version = VersionFileText(*bytes);
    if (!IsSafeName(version))
        return Failure{"the version file " + path.string() + " does not hold a valid version"};
    return version;
}

// The names of the bundles shipped with the app.
Result<std::unordered_set<std::string>> ReadCatalog(const std::filesystem::path& path) {
    auto file = ReadWholeFile(path, uint64_t{64} << 20);
    if (!file) return Failure{"no catalog at " + path.string()};
    try {
        const auto json = Json::Parse(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
        std::unordered_set<std::string> names;
        for (const auto& name : json.at("BuildinFiles"))
            names.insert(name.get<std::string>());
        return names;
    } catch (const std::exception& e) {
        return Failure{e.what()};
    }
}

// Before a manifest's cached bundles are used in this run, each is hashed once: damage that happened
// after it was stored (a flipped bit, a leading byte no bundle check covers) makes it missing, so the next
// downloader fetches it again before any load can fail on it. Runs on a background thread.
void VerifyCachedBundles(CacheIndex& cache, const PackageManifest& manifest) {
    for (const auto& bundle : manifest.Bundles())
        if (cache.IsPresent(bundle.fileHash, bundle.fileSize) &&
            !cache.VerifyOnce(bundle.fileHash, bundle.fileSize))
            Engine::Debug::LogWarning("PackSys " + manifest.PackageName() + ": cached " + bundle.fileName +
                                      " is damaged and will be downloaded again");
}

template <class F> void OnMain(F work) {
    Engine::MainThread::Post(std::move(work));
}

std::string AppendTimeTicks(std::string url) {
    auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    url += url.find('?') == std::string::npos ? "?t=" : "&t=";
    return url + std::to_string(ticks);
}

} // namespace

AssetPackage::AssetPackage(std::string packageName, const Settings& settings)
    : packageName_(std::move(packageName)),
      defaultBuildinRoot_(settings.streamingAssetsPath / settings.rootFolderName / packageName_),
      defaultCacheRoot_(settings.persistentDataPath / settings.rootFolderName / packageName_) {
    for (const auto& hex : settings.manifestPublicKeys)
        if (auto key = ParsePublicKey(hex)) publicKeys_.push_back(*key);
}

AssetPackage::~AssetPackage() {
    CancelDownloads();
}

std::string AssetPackage::GetPackageVersion() const {
    return active_ ? active_->PackageVersion() : std::string();
}

std::string AssetPackage::NotReadyError() const {
    return initializing_ ? "package " + packageName_ + " is still initialising"
                         : "package " + packageName_ + " is not initialised";
}

// What the background load of InitializeAsync reads, copied off the package.
struct AssetPackage::LoadRequest {
    PlayMode mode;
    bool catalogDisabled;
    std::shared_ptr<IManifestRestoreServices> buildinRestore, cacheRestore;
    std::filesystem::path editorRoot, buildinRoot, cacheRoot;
    std::vector<Ed25519PublicKey> keys;
    std::string name;
};

// What it hands back to the main thread.
struct AssetPackage::Loaded {
    std::string error;
    std::shared_ptr<const BuildinState> buildin;
    std::shared_ptr<CacheIndex> cache;
    std::shared_ptr<const PackageManifest> active;
    std::vector<std::string> warnings;
};

InitializationOperationPtr AssetPackage::InitializeAsync(const InitializeParameters& parameters) {
    KX_ASSERT_MAIN_THREAD();
    auto op = NewOperation<InitializationOperation>();
    op->Start();
    if (initializing_ || initialized_) {
        OnMain([op, name = packageName_] { op->Fail("package " + name + " is already initialised"); });
        return op;
    }
    initializing_ = true;
    if (!TakeParameters(parameters)) {
        initializing_ = false;
        mode_ = PlayMode::None;
        OnMain([op] { op->Fail("the play mode was given a file system of the wrong kind"); });
        return op;
    }
    LoadRequest request{mode_,
                        buildin_ && buildin_->CatalogFileDisabled(),
                        buildin_ ? buildin_->ManifestServices() : nullptr,
                        cache_ ? cache_->ManifestServices() : nullptr,
                        editorRoot_,
                        buildinRoot_,
                        cacheRoot_,
                        publicKeys_,
                        packageName_};
    auto load = [self = shared_from_this(), op, request = std::move(request)] {
        BackgroundReader::Run([self, op, request] {
            auto loaded = std::make_shared<Loaded>(Load(request));
            OnMain([self, op, loaded] { self->Adopt(op, *loaded); });
        });
    };
    if (mode_ != PlayMode::Host) {
        load();
        return op;
    }
    cacheLock_ = CacheLock::TryAcquire(cacheRoot_);
    if (cacheLock_) {
        load();
        return op;
    }
    // Another process writes this cache: wait for it, one try a main-thread turn, rather than mix writes.
    Engine::Debug::Log("PackSys " + packageName_ + ": the cache " + cacheRoot_.string() +
                       " is in use by another process; waiting for it");
    WaitForCache(op, load);
    return op;
}

// The play mode and its file systems; false when a file system is of the wrong kind.
bool AssetPackage::TakeParameters(const InitializeParameters& parameters) {
    if (auto* editor = std::get_if<EditorSimulateModeParameters>(&parameters)) {
        mode_ = PlayMode::EditorSimulate;
        editor_ = editor->editorFileSystemParameters;
    } else if (auto* offline = std::get_if<OfflinePlayModeParameters>(&parameters)) {
        mode_ = PlayMode::Offline;
        buildin_ = offline->buildinFileSystemParameters;
    } else {
        const auto& host = std::get<HostPlayModeParameters>(parameters);
        mode_ = PlayMode::Host;
        buildin_ = host.buildinFileSystemParameters;
        cache_ = host.cacheFileSystemParameters;
    }
    for (auto* fs : {&editor_, &buildin_, &cache_}) {
        if (!*fs) continue;
        FileSystemKind expected = fs == &editor_    ? FileSystemKind::Editor
                                  : fs == &buildin_ ? FileSystemKind::Buildin
                                                    : FileSystemKind::Cache;
        if ((*fs)->Kind() != expected) return false;
    }
    if (editor_) editorRoot_ = editor_->PackageRoot();
    if (buildin_)
        buildinRoot_ = buildin_->PackageRoot().empty() ? defaultBuildinRoot_ : buildin_->PackageRoot();
    if (cache_) cacheRoot_ = cache_->PackageRoot().empty() ? defaultCacheRoot_ : cache_->PackageRoot();
    return true;
}

// On the background reader: the editor root, or the built-in state and then the cache.
AssetPackage::Loaded AssetPackage::Load(const LoadRequest& request) {
    Loaded loaded;
    std::error_code ec;
    if (request.mode == PlayMode::EditorSimulate) {
        if (!std::filesystem::is_directory(request.editorRoot, ec))
            loaded.error = "the editor package root " + request.editorRoot.string() + " does not exist";
        return loaded;
    }
    LoadBuildin(request, loaded);
    if (request.mode == PlayMode::Host && loaded.error.empty()) LoadCache(request, loaded);
    return loaded;
}

// The built-in manifest, the catalog of what is shipped and the bundles by name.
void AssetPackage::LoadBuildin(const LoadRequest& request, Loaded& loaded) {
    const auto& [buildinRoot, keys, name] = std::tie(request.buildinRoot, request.keys, request.name);
    std::error_code ec;
    auto state = std::make_shared<BuildinState>();
    if (auto version = ReadVersionFile(buildinRoot / VersionFileName(name))) {
        auto result = ReadManifestFile(buildinRoot / ManifestFileName(name, *version), request.buildinRestore,
                                       keys, name, *version);
        if (result)
            state->manifest = *result;
        else
            loaded.warnings.push_back("built-in manifest skipped: " + result.error());
    }
    if (!request.catalogDisabled) {
        auto catalog = ReadCatalog(buildinRoot / CatalogFileName);
        if (catalog) {
            state->catalog = std::move(*catalog);
        } else {
            // Without its catalog nothing counts as shipped.
            if (request.mode == PlayMode::Offline)
                loaded.error = "the built-in catalog cannot be read: " + catalog.error();
            else if (state->manifest)
                loaded.warnings.push_back("built-in catalog skipped: " + catalog.error());
            state->catalog.emplace();
        }
    }
    if (state->manifest)
        for (const auto& bundle : state->manifest->Bundles())
            state->byName.emplace(bundle.fileName, &bundle);
    loaded.buildin = state;
    if (request.mode == PlayMode::Offline && !std::filesystem::is_directory(buildinRoot, ec))
        loaded.error = "the built-in package folder " + buildinRoot.string() + " does not exist";
}

// The cache's index and the manifest it last made current (else the built-in one).
void AssetPackage::LoadCache(const LoadRequest& request, Loaded& loaded) {
    const auto& [cacheRoot, keys, name] = std::tie(request.cacheRoot, request.keys, request.name);
    loaded.cache = std::make_shared<CacheIndex>(cacheRoot / "bundles");
    if (auto current = ReadVersionFile(cacheRoot / VersionFileName(name))) {
        auto cached = ReadManifestFile(cacheRoot / "ManifestFiles" / ManifestFileName(name, *current),
                                       request.cacheRestore, keys, name, *current);
        if (cached)
            loaded.active = *cached;
        else if (loaded.buildin->manifest && loaded.buildin->manifest->PackageVersion() == *current)
            loaded.active = loaded.buildin->manifest;
        else
            loaded.warnings.push_back("cached manifest skipped: " + cached.error());
    }
    if (!loaded.active) loaded.active = loaded.buildin->manifest;
    if (loaded.active) VerifyCachedBundles(*loaded.cache, *loaded.active);
}

// Back on the main thread: the package is ready, or initialising failed.
void AssetPackage::Adopt(const InitializationOperationPtr& op, const Loaded& loaded) {
    for (const auto& warning : loaded.warnings)
        Engine::Debug::LogWarning("PackSys " + packageName_ + ": " + warning);
    initializing_ = false;
    if (!loaded.error.empty()) {
        mode_ = PlayMode::None;
        op->Fail(loaded.error);
        return;
    }
    initialized_ = true;
    buildinState_ = loaded.buildin;
    cacheIndex_ = loaded.cache;
    active_ = loaded.active;
    op->Succeed();
}

void AssetPackage::WaitForCache(const InitializationOperationPtr& op, std::function<void()> then) {
    OnMain([weak = weak_from_this(), op, then = std::move(then)]() mutable {
        auto self = weak.lock();
        if (!self) return op->Fail("the package was destroyed while it waited for its cache");
        self->cacheLock_ = CacheLock::TryAcquire(self->cacheRoot_);
        if (!self->cacheLock_) return self->WaitForCache(op, std::move(then));
        Engine::Debug::Log("PackSys " + self->packageName_ + ": the cache is free; going on");
        then();
    });
}

RequestPackageVersionOperationPtr AssetPackage::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    auto op = NewOperation<RequestPackageVersionOperation>();
    op->Start();
    if (!Ready()) {
        OnMain([op, error = NotReadyError()] { op->Fail(error); });
        return op;
    }
    auto finish = [op](Result<std::string> version) {
        OnMain([op, version = std::move(version)] {
            if (!version) {
                op->Fail(version.error());
                return;
            }
            op->packageVersion_ = *version;
            op->Succeed();
        });
    };
    const std::string fileName = VersionFileName(packageName_);
    if (mode_ != PlayMode::Host) {
        auto path = (mode_ == PlayMode::EditorSimulate ? editorRoot_ : buildinRoot_) / fileName;
        BackgroundReader::Run([path, finish] { finish(ReadVersionFile(path)); });
        return op;
    }
    FetchRequest request;
    request.roots = cache_->RemoteServices()->GetContentRoots();
    request.fileName = appendTimeTicks ? AppendTimeTicks(fileName) : fileName;
    request.timeout = timeout;
    request.maxBytes = MaxVersionFileSize;
    TransferWorker::Shared().Fetch(std::move(request), [finish](FetchResult result) {
        if (!result.ok) return finish(Failure{"the package version cannot be requested: " + result.error});
        std::string version = VersionFileText(result.body);
        if (!IsSafeName(version))
            return finish(Failure{"the server's package version is not a valid version text"});
        finish(std::move(version));
    });
    return op;
}

UpdatePackageManifestOperationPtr AssetPackage::UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    auto op = NewOperation<UpdatePackageManifestOperation>();
    op->Start();
    auto self = shared_from_this();
    ManifestFinish finish = [self, op](ManifestResult result) {
        OnMain([self, op, result = std::move(result)] {
            if (!result) {
                op->Fail(result.error());
                return;
            }
            self->active_ = *result;
            op->Succeed();
        });
    };
    if (!Ready()) {
        finish(Failure{NotReadyError()});
        return op;
    }
    if (!IsSafeName(packageVersion)) {
        finish(Failure{"not a valid package version: \"" + packageVersion + "\""});
        return op;
    }
    const bool current = active_ && active_->PackageVersion() == packageVersion;
    if (mode_ != PlayMode::Host) {
        if (current)
            finish(ManifestResult(active_));
        else
            ReadLocalManifest(packageVersion, finish);
        return op;
    }
    // What the server names passes the release guard, also the manifest in use: a server that keeps
    // offering it past its expiry is refused.
    ReleaseGuard guard(cacheRoot_ / ReleaseGuard::RecordFileName(packageName_), buildinState_->manifest);
    if (current) {
        BackgroundReader::Run([finish, guard, active = active_] { finish(Guarded(guard, active)); });
        return op;
    }
    // From here on the new manifest is read on a background thread, where its cached bundles are verified.
    ManifestFinish readyToUse = [finish, cache = cacheIndex_](ManifestResult result) {
        if (result) VerifyCachedBundles(*cache, **result);
        finish(std::move(result));
    };
    if (buildinState_->manifest && buildinState_->manifest->PackageVersion() == packageVersion)
        UseBuildinManifest(packageVersion, guard, readyToUse);
    else
        FetchManifest(packageVersion, timeout, guard, readyToUse);
    return op;
}

// Editor and offline play: the manifest file next to the package's version file.
void AssetPackage::ReadLocalManifest(const std::string& packageVersion, const ManifestFinish& finish) {
    const std::string fileName = ManifestFileName(packageName_, packageVersion);
    const auto keys = publicKeys_;
    auto path = (mode_ == PlayMode::EditorSimulate ? editorRoot_ : buildinRoot_) / fileName;
    auto restore =
        mode_ == PlayMode::EditorSimulate ? editor_->ManifestServices() : buildin_->ManifestServices();
    BackgroundReader::Run([path, restore, keys, finish, name = packageName_, packageVersion] {
        finish(ReadManifestFile(path, restore, keys, name, packageVersion));
    });
}

// Host play back on the shipped version: only the cache's version pointer changes.
void AssetPackage::UseBuildinManifest(const std::string& packageVersion, const ReleaseGuard& guard,
                                      const ManifestFinish& finish) {
    auto manifest = buildinState_->manifest;
    auto pointer = cacheRoot_ / VersionFileName(packageName_);
    BackgroundReader::Run([manifest, pointer, guard, finish, packageVersion] {
        auto accepted = Guarded(guard, manifest);
        if (!accepted) return finish(accepted);
        std::string error = WriteFileAtomically(
            pointer, {reinterpret_cast<const uint8_t*>(packageVersion.data()), packageVersion.size()});
        finish(error.empty() ? ManifestResult(manifest) : Failure{error});
    });
}

// Host play: the stored copy when it still reads, else the signature and the manifest from the server,
// stored before they are made current.
void AssetPackage::FetchManifest(const std::string& packageVersion, int timeout, const ReleaseGuard& guard,
                                 const ManifestFinish& finish) {
    const std::string fileName = ManifestFileName(packageName_, packageVersion);
    const auto keys = publicKeys_;
    auto restore = cache_->ManifestServices();
    auto stored = cacheRoot_ / "ManifestFiles" / fileName;
    auto pointer = cacheRoot_ / VersionFileName(packageName_);
    const ContentRoots roots = cache_->RemoteServices()->GetContentRoots();
    auto makeCurrent = [pointer, packageVersion](ManifestResult result) {
        if (!result) return result;
        std::string error = WriteFileAtomically(
            pointer, {reinterpret_cast<const uint8_t*>(packageVersion.data()), packageVersion.size()});
        if (!error.empty()) return ManifestResult(Failure{error});
        return result;
    };
    auto download = [=, name = packageName_] {
        auto signature = std::make_shared<std::optional<std::vector<uint8_t>>>();
        auto fetchManifest = [=] {
            FetchRequest request{roots, fileName, static_cast<double>(timeout), MaxManifestFileSize};
            TransferWorker::Shared().Fetch(std::move(request), [=](FetchResult result) {
                if (!result.ok) return finish(Failure{"the manifest cannot be downloaded: " + result.error});
                auto file = std::make_shared<std::vector<uint8_t>>(std::move(result.body));
                BackgroundReader::Run([=] {
                    auto read =
                        Guarded(guard, ReadManifest(*file, *signature, restore, keys, name, packageVersion));
                    if (!read) return finish(read);
                    // The signature goes first: a stored manifest without its signature is not used.
                    std::string error;
                    if (*signature)
                        error = WriteFileAtomically(stored.string() + SignatureSuffix, **signature);
                    if (error.empty()) error = WriteFileAtomically(stored, *file);
                    if (!error.empty()) return finish(Failure{error});
                    finish(makeCurrent(std::move(read)));
                });
            });
        };
        if (keys.empty()) return fetchManifest();
        FetchRequest request{roots, fileName + SignatureSuffix, static_cast<double>(timeout),
                             MaxSignatureFileSize};
        TransferWorker::Shared().Fetch(std::move(request), [=](FetchResult result) {
            if (!result.ok)
                return finish(Failure{"the manifest signature cannot be downloaded: " + result.error});
            *signature = std::move(result.body);
            fetchManifest();
        });
    };
    BackgroundReader::Run([=, name = packageName_] {
        std::error_code ec;
        if (std::filesystem::exists(stored, ec)) {
            auto read = ReadManifestFile(stored, restore, keys, name, packageVersion);
            if (read) return finish(makeCurrent(Guarded(guard, std::move(read))));
            std::filesystem::remove(stored, ec);
        }
        download();
    });
}

bool AssetPackage::IsBuildin(const BundleInfo& bundle) const {
    if (!buildinState_) return false;
    auto it = buildinState_->byName.find(bundle.fileName);
    if (it == buildinState_->byName.end()) {
        // Without a built-in manifest, offline play trusts the manifest in use for what is shipped.
        if (mode_ != PlayMode::Offline || buildinState_->manifest) return false;
    } else if (it->second->fileHash != bundle.fileHash || it->second->fileSize != bundle.fileSize) {
        return false;
    }
    return !buildinState_->catalog || buildinState_->catalog->count(bundle.fileName) != 0;
}

DownloaderPtr AssetPackage::CreateDownloader(int downloadingMaxNumber, int failedTryAgain, int timeout) {
    return MakeDownloader(nullptr, downloadingMaxNumber, failedTryAgain, timeout);
}

DownloaderPtr AssetPackage::CreateDownloader(const std::vector<std::string>& tags, int downloadingMaxNumber,
                                             int failedTryAgain, int timeout) {
    return MakeDownloader(&tags, downloadingMaxNumber, failedTryAgain, timeout);
}

DownloaderPtr AssetPackage::MakeDownloader(const std::vector<std::string>* tags, int maxNumber, int retries,
                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    if (!Ready()) throw Base::InvalidOperationException(NotReadyError());
    DownloadRequest request;
    request.maxConcurrency = std::max(1, maxNumber);
    request.retryCount = std::max(0, retries);
    request.timeout = timeout;
    request.cache = cacheIndex_;
    if (mode_ == PlayMode::Host && active_) {
        request.roots = cache_->RemoteServices()->GetContentRoots();
        for (const auto& bundle : active_->Bundles()) {
            if (tags && !bundle.HasAnyTag(*tags)) continue;
            if (IsBuildin(bundle) || cacheIndex_->IsPresent(bundle.fileHash, bundle.fileSize)) continue;
            DownloadFile file;
            file.bundle = bundle;
            if (const DeltaInfo* delta = UsableDelta(bundle)) file.delta = *delta;
            request.files.push_back(std::move(file));
        }
    }
    DownloaderPtr downloader(new Downloader(packageName_, std::move(request)));
    std::erase_if(downloaders_, [](const auto& weak) { return weak.expired(); });
    downloaders_.push_back(downloader);
    return downloader;
}

// A delta of the manifest in use that makes `bundle` from a bundle the cache holds exactly.
const DeltaInfo* AssetPackage::UsableDelta(const BundleInfo& bundle) const {
    for (const auto& delta : active_->Deltas()) {
        const auto& target = active_->Bundles()[delta.bundle];
        if (target.fileHash == bundle.fileHash && delta.fileSize < bundle.fileSize &&
            cacheIndex_->IsPresent(delta.baseHash, delta.baseSize))
            return &delta;
    }
    return nullptr;
}

AssetPackage::CacheCleanup AssetPackage::ClearUnusedCacheFiles(int keptPreviousVersions) {
    KX_ASSERT_MAIN_THREAD();
    if (!Ready()) throw Base::InvalidOperationException(NotReadyError());
    CacheCleanup cleanup;
    if (mode_ != PlayMode::Host) return cleanup;
    namespace fs = std::filesystem;
    std::unordered_set<std::string> kept;
    auto keep = [&](const PackageManifest& manifest) {
        for (const auto& bundle : manifest.Bundles())
            kept.insert(ToHex(bundle.fileHash));
        for (const auto& delta : manifest.Deltas())
            kept.insert(ToHex(delta.fileHash));
    };
    if (active_) keep(*active_);
    for (const auto& [path, bundle] : openBundles_)
        if (!bundle.expired()) kept.insert(fs::path(path).filename().string());
    for (const auto& weak : downloaders_) {
        auto downloader = weak.lock();
        if (!downloader || downloader->isDone()) continue;
        for (const auto& file : downloader->request_->files) {
            kept.insert(ToHex(file.bundle.fileHash));
            if (file.delta) kept.insert(ToHex(file.delta->fileHash));
        }
    }

    // Stored manifests, newest first; the one in use is kept above and counts for nothing here.
    const std::string prefix = packageName_ + "_", suffix = ".manifest";
    struct Stored {
        fs::path path;
        std::string version;
        fs::file_time_type time;
    };
    std::vector<Stored> stored;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(cacheRoot_ / "ManifestFiles", ec)) {
        const std::string file = item.path().filename().string();
        if (!file.starts_with(prefix) || !file.ends_with(suffix)) continue;
        std::string version = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
        if (active_ && version == active_->PackageVersion()) continue;
        stored.push_back({item.path(), std::move(version), item.last_write_time(ec)});
    }
    std::sort(stored.begin(), stored.end(), [](const Stored& a, const Stored& b) { return a.time > b.time; });
    auto remove = [&](const fs::path& path) {
        std::error_code sizeError;
        const auto size = fs::file_size(path, sizeError);
        if (!fs::remove(path, ec)) return;
        ++cleanup.removedFiles;
        if (!sizeError) cleanup.removedBytes += size;
    };
    int keptVersions = 0;
    for (const auto& old : stored) {
        if (keptVersions < keptPreviousVersions) {
            auto manifest = ReadManifestFile(old.path, cache_->ManifestServices(), publicKeys_, packageName_,
                                             old.version);
            if (manifest) {
                keep(**manifest);
                ++keptVersions;
                continue;
            }
        }
        // The signature first: a manifest left without one is never used, one left alone still is.
        remove(old.path.string() + SignatureSuffix);
        remove(old.path);
    }

    // Bundles, deltas in flight and staging files are all named by a SHA-256; the index is not.
    std::vector<fs::path> unnamed;
    for (const auto& item : fs::directory_iterator(cacheIndex_->BundleFolder(), ec)) {
        const std::string file = item.path().filename().string();
        Sha256Digest hash{};
        if (file.size() < 64 || !ParseHex32(std::string_view(file).substr(0, 64), hash)) continue;
        if (!kept.contains(file.substr(0, 64))) unnamed.push_back(item.path());
    }
    for (const auto& path : unnamed) {
        const std::string file = path.filename().string();
        if (file.size() == 64) {
            Sha256Digest hash{};
            ParseHex32(file, hash);
            std::error_code sizeError;
            const auto size = fs::file_size(path, sizeError);
            // Through the index, so it is forgotten too. Wherever a kill cuts this, a listed file that is
            // gone counts as absent, and a file the index does not list is hashed before any use.
            cacheIndex_->Remove(hash);
            ++cleanup.removedFiles;
            if (!sizeError) cleanup.removedBytes += size;
        } else {
            remove(path);
        }
    }
    if (cleanup.removedFiles > 0)
        Engine::Debug::Log("PackSys " + packageName_ + ": removed " + std::to_string(cleanup.removedFiles) +
                           " unused cache files (" + std::to_string(cleanup.removedBytes) + " bytes)");
    return cleanup;
}

void AssetPackage::CancelDownloads() {
    KX_ASSERT_MAIN_THREAD();
    for (auto& weak : downloaders_)
        if (auto downloader = weak.lock()) downloader->CancelDownload();
    downloaders_.clear();
}

Result<AssetPackage::BundleLocation> AssetPackage::Locate(const BundleInfo& bundle) const {
    if (IsBuildin(bundle)) {
        auto path = JoinInside(buildinRoot_, bundle.fileName);
        if (!path.empty()) return BundleLocation{path, buildin_->DecryptionServices(), false};
    }
    if (mode_ == PlayMode::Host && cacheIndex_->IsPresent(bundle.fileHash, bundle.fileSize))
        return BundleLocation{cacheIndex_->PathOf(bundle.fileHash), cache_->DecryptionServices(), true};
    return Failure{mode_ == PlayMode::Host ? "bundle " + bundle.fileName + " is not downloaded"
                                           : "bundle " + bundle.fileName + " is not shipped with the app"};
}

void AssetPackage::BundleFailed(const BundleInfo& bundle, const BundleLocation& location) {
    // A damaged cached file is forgotten, so the next downloader fetches it again.
    if (location.cached) cacheIndex_->Remove(bundle.fileHash);
}

Result<std::shared_ptr<AssetBundle>> AssetPackage::OpenBundle(const BundleInfo& bundle,
                                                              const BundleLocation& location) {
    if (auto open = openBundles_[location.path.string()].lock()) return open;
    DecryptFileInfo info{bundle.fileName, location.path.string(), bundle.fileCRC};
    std::shared_ptr<AssetBundle> opened;
    std::string error;
    try {
        opened = location.decryption ? location.decryption->LoadAssetBundle(info)
                                     : AssetBundle::LoadFromFile(location.path, bundle.fileCRC, 0);
    } catch (const std::exception& e) {
        error = e.what();
        if (location.decryption) {
            try {
                opened = location.decryption->LoadAssetBundleFallback(info);
            } catch (const std::exception& fallback) {
                error += std::string("; fallback: ") + fallback.what();
            }
        }
    }
    if (!opened) {
        if (error.empty()) error = "bundle " + bundle.fileName + " could not be opened";
        BundleFailed(bundle, location);
        return Failure{error};
    }
    openBundles_[location.path.string()] = opened;
    return opened;
}

AssetHandlePtr AssetPackage::LoadAssetSync(const std::string& address) {
    KX_ASSERT_MAIN_THREAD();
    AssetHandlePtr handle(new AssetHandle(address));
    handle->Start();
    if (!Ready()) {
        handle->LoadFailed(NotReadyError());
        return handle;
    }
    if (!active_) {
        handle->LoadFailed("package " + packageName_ + " has no manifest yet");
        return handle;
    }
    auto bundleIndex = active_->FindAsset(address);
    if (!bundleIndex) {
        handle->LoadFailed("asset not found in " + packageName_ + ": " + address);
        return handle;
    }
    if (mode_ == PlayMode::EditorSimulate) {
        auto path = JoinInside(editorRoot_, address);
        auto bytes = path.empty() ? std::nullopt : ReadWholeFile(path);
        if (!bytes) return handle->LoadFailed("cannot read " + (editorRoot_ / address).string()), handle;
        handle->Loaded(std::make_shared<TextAsset>(address, std::move(*bytes)), nullptr);
        return handle;
    }
    const BundleInfo& bundle = active_->Bundles()[*bundleIndex];
    auto location = Locate(bundle);
    if (!location) return handle->LoadFailed(location.error()), handle;
    auto open = OpenBundle(bundle, *location);
    if (!open) return handle->LoadFailed(open.error()), handle;
    const std::shared_ptr<AssetBundle>& opened = *open;
    try {
        auto bytes = opened->ReadAsset(address);
        if (!bytes)
            return handle->LoadFailed("bundle " + bundle.fileName + " does not hold " + address), handle;
        handle->Loaded(std::make_shared<TextAsset>(address, std::move(*bytes)), opened);
    } catch (const std::exception& e) {
        handle->LoadFailed(e.what());
    }
    return handle;
}

void AssetPackage::ReadAssetAsync(const AssetHandlePtr& handle, std::shared_ptr<AssetBundle> bundle,
                                  uint32_t priority) {
    BackgroundReader::Run(
        [handle, bundle] {
            std::optional<std::vector<uint8_t>> bytes;
            std::string error;
            try {
                bytes = bundle->ReadAsset(handle->Address());
                if (!bytes)
                    error = "bundle " + bundle->Path().string() + " does not hold " + handle->Address();
            } catch (const std::exception& e) {
                error = e.what();
            }
            OnMain([handle, bundle, bytes = std::move(bytes), error = std::move(error)]() mutable {
                if (!bytes) return handle->LoadFailed(error);
                handle->Loaded(std::make_shared<TextAsset>(handle->Address(), std::move(*bytes)), bundle);
            });
        },
        priority);
}

AssetHandlePtr AssetPackage::LoadAssetAsync(const std::string& address, uint32_t priority) {
    KX_ASSERT_MAIN_THREAD();
    AssetHandlePtr handle(new AssetHandle(address));
    handle->Start();
    auto failLater = [handle](std::string error) { OnMain([handle, error] { handle->LoadFailed(error); }); };
    if (!Ready()) return failLater(NotReadyError()), handle;
    if (!active_) return failLater("package " + packageName_ + " has no manifest yet"), handle;
    auto bundleIndex = active_->FindAsset(address);
    if (!bundleIndex) return failLater("asset not found in " + packageName_ + ": " + address), handle;
    if (mode_ == PlayMode::EditorSimulate) {
        auto path = JoinInside(editorRoot_, address);
        BackgroundReader::Run(
            [handle, path, shown = (editorRoot_ / address).string()] {
                auto bytes = path.empty() ? std::nullopt : ReadWholeFile(path);
                OnMain([handle, shown, bytes = std::move(bytes)]() mutable {
                    if (!bytes) return handle->LoadFailed("cannot read " + shown);
                    handle->Loaded(std::make_shared<TextAsset>(handle->Address(), std::move(*bytes)),
                                   nullptr);
                });
            },
            priority);
        return handle;
    }
    const BundleInfo bundle = active_->Bundles()[*bundleIndex];
    auto location = Locate(bundle);
    if (!location) return failLater(location.error()), handle;
    if (auto open = openBundles_[location->path.string()].lock()) {
        ReadAssetAsync(handle, open, priority);
        return handle;
    }
    DecryptFileInfo info{bundle.fileName, location->path.string(), bundle.fileCRC};
    std::shared_ptr<AssetBundleCreateRequest> request;
    std::string error;
    try {
        request = location->decryption ? location->decryption->LoadAssetBundleAsync(info)
                                       : AssetBundle::LoadFromFileAsync(location->path, bundle.fileCRC, 0);
    } catch (const std::exception& e) {
        error = e.what();
    }
    auto self = shared_from_this();
    auto opened = [self, handle, bundle, location = *location, info,
                   priority](std::shared_ptr<AssetBundle> assetBundle, std::string failure) {
        if (!assetBundle && location.decryption) {
            try {
                assetBundle = location.decryption->LoadAssetBundleFallback(info);
            } catch (const std::exception& fallback) {
                failure += std::string("; fallback: ") + fallback.what();
            }
        }
        if (!assetBundle) {
            self->BundleFailed(bundle, location);
            return handle->LoadFailed(failure.empty() ? "bundle " + bundle.fileName + " could not be opened"
                                                      : failure);
        }
        self->openBundles_[location.path.string()] = assetBundle;
        self->ReadAssetAsync(handle, assetBundle, priority);
    };
    if (!request) {
        OnMain([opened, error] { opened(nullptr, error); });
        return handle;
    }
    request->OnCompleted([opened, request] { opened(request->assetBundle(), request->Error()); });
    return handle;
}

} // namespace PackSys
