// Bringing a package to a version: asking its source for the newest version, then making that version's
// manifest the one in use (read locally, or fetched, verified and stored before it becomes current).
#include <chrono>
#include <iterator>

#include "platform/engine/async/TaskWaits.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/PathRules.h"
#include "platform/packages/internal/PackageFiles.h"
#include "platform/packages/internal/PackageSteps.h"
#include "platform/packages/internal/ReleaseGuard.h"
#include "platform/packages/internal/VersionFile.h"

namespace PackSys {

namespace {

// A version file can name a manifest before every edge of the CDN has it: a 404 on the manifest is
// asked again after these pauses (engine clock, 15 s in all) before the update fails as missing.
constexpr double ManifestRetryPauses[] = {1, 2, 4, 8};

std::string AppendTimeTicks(std::string url) {
    auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    url += url.find('?') == std::string::npos ? "?t=" : "&t=";
    return url + std::to_string(ticks);
}

Result<std::string> ServerVersion(const FetchResult& result) {
    if (!result.ok) return Failure{"the package version cannot be requested: " + result.error};
    std::string version = VersionFileText(result.body);
    if (!IsSafeName(version)) return Failure{"the server's package version is not a valid version text"};
    return version;
}

bool NotOnServer(const FetchResult& result) {
    return result.httpStatus == 404;
}

} // namespace

struct AssetPackage::ManifestUpdate {
    // Operations complete on a later main-thread turn, never inside the call that started them.
    template <class Op> static void FailLater(const std::shared_ptr<Op>& op, std::string error) {
        Engine::MainThread::Post([op, error = std::move(error)] { op->Fail(error); });
    }

    // A manifest, or why there is none; `missing` when the server does not have that version's manifest.
    struct Fetched {
        ManifestResult manifest;
        bool missing = false;
    };
    // One version's files in the cache, and what its manifest must be.
    struct Job {
        ManifestExpectation expected;
        std::filesystem::path stored, pointer;
        std::shared_ptr<CacheIndex> cache;
        ReleaseGuard guard;
    };

    static FetchRequest VersionFetchRequest(const AssetPackage& package, bool appendTimeTicks, int timeout);
    static FetchRequest ManifestFetchRequest(const AssetPackage& package, const std::string& fileName,
                                             int timeout, size_t maxBytes);
    static Engine::Task<> RequestVersion(RequestPackageVersionOperationPtr op,
                                         std::filesystem::path localFile, std::optional<FetchRequest> remote);
    static Engine::Task<> Update(std::shared_ptr<AssetPackage> package, UpdatePackageManifestOperationPtr op,
                                 std::string version, int timeout);
    static Engine::Task<Fetched> NewManifest(AssetPackage& package, std::string version, int timeout);
    static Engine::Task<Fetched> FetchFromServer(AssetPackage& package, Job job, int timeout);
    static Engine::Task<Fetched> GaveUp(AssetPackage& package, Fetched missing, ReleaseGuard guard);
    static Engine::Task<Fetched> Download(Job job, FetchRequest manifest,
                                          std::optional<FetchRequest> signature);
    static Job MakeJob(const AssetPackage& package, const std::string& version, ReleaseGuard guard);
    static ManifestResult MakeCurrent(const Job& job, ManifestResult result);
    static std::optional<ManifestResult> ReadStored(const Job& job);
    static ManifestResult Store(const Job& job, const std::vector<uint8_t>& file,
                                const std::optional<std::vector<uint8_t>>& signature);
};

RequestPackageVersionOperationPtr AssetPackage::RequestPackageVersionAsync(bool appendTimeTicks,
                                                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    auto op = std::shared_ptr<RequestPackageVersionOperation>(new RequestPackageVersionOperation());
    op->Start();
    if (!Ready()) {
        ManifestUpdate::FailLater(op, NotReadyError());
        return op;
    }
    if (mode_ != PlayMode::Host) {
        auto folder = mode_ == PlayMode::EditorSimulate ? editorRoot_ : buildinRoot_;
        ManifestUpdate::RequestVersion(op, folder / VersionFileName(packageName_), std::nullopt);
    } else {
        ManifestUpdate::RequestVersion(op, {},
                                       ManifestUpdate::VersionFetchRequest(*this, appendTimeTicks, timeout));
    }
    return op;
}

FetchRequest AssetPackage::ManifestUpdate::VersionFetchRequest(const AssetPackage& package,
                                                               bool appendTimeTicks, int timeout) {
    const std::string fileName = VersionFileName(package.packageName_);
    FetchRequest request;
    request.roots = package.cache_->RemoteServices()->GetContentRoots();
    request.fileName = appendTimeTicks ? AppendTimeTicks(fileName) : fileName;
    request.timeout = timeout;
    request.maxBytes = MaxVersionFileSize;
    return request;
}

FetchRequest AssetPackage::ManifestUpdate::ManifestFetchRequest(const AssetPackage& package,
                                                                const std::string& fileName, int timeout,
                                                                size_t maxBytes) {
    return FetchRequest{package.cache_->RemoteServices()->GetContentRoots(), fileName,
                        static_cast<double>(timeout), maxBytes};
}

Engine::Task<> AssetPackage::ManifestUpdate::RequestVersion(RequestPackageVersionOperationPtr op,
                                                            std::filesystem::path localFile,
                                                            std::optional<FetchRequest> remote) {
    std::optional<Result<std::string>> version;
    if (remote) {
        auto fetch = AwaitFetch(std::move(*remote));
        const FetchResult fetched = co_await fetch;
        op->versionMissing_ = NotOnServer(fetched);
        version = ServerVersion(fetched);
    } else {
        auto read = OnReader([localFile] { return ReadVersionFile(localFile); });
        version = co_await read;
    }
    if (!*version) {
        op->Fail(version->error());
        co_return;
    }
    op->packageVersion_ = **version;
    op->Succeed();
}

UpdatePackageManifestOperationPtr AssetPackage::UpdatePackageManifestAsync(const std::string& packageVersion,
                                                                           int timeout) {
    KX_ASSERT_MAIN_THREAD();
    auto op = std::shared_ptr<UpdatePackageManifestOperation>(new UpdatePackageManifestOperation());
    op->Start();
    if (!Ready())
        ManifestUpdate::FailLater(op, NotReadyError());
    else if (!IsSafeName(packageVersion))
        ManifestUpdate::FailLater(op, "not a valid package version: \"" + packageVersion + "\"");
    else
        ManifestUpdate::Update(shared_from_this(), op, packageVersion, timeout);
    return op;
}

Engine::Task<> AssetPackage::ManifestUpdate::Update(std::shared_ptr<AssetPackage> package,
                                                    UpdatePackageManifestOperationPtr op, std::string version,
                                                    int timeout) {
    const Fetched fetched = co_await NewManifest(*package, version, timeout);
    if (!fetched.manifest) {
        op->manifestMissing_ = fetched.missing;
        op->Fail(fetched.manifest.error());
        co_return;
    }
    package->active_ = *fetched.manifest;
    op->Succeed();
}

Engine::Task<AssetPackage::ManifestUpdate::Fetched>
AssetPackage::ManifestUpdate::NewManifest(AssetPackage& package, std::string version, int timeout) {
    const bool current = package.active_ && package.active_->PackageVersion() == version;
    if (package.mode_ != PlayMode::Host) {
        if (current) {
            co_await Engine::NextTurn{};
            co_return Fetched{package.active_};
        }
        // Editor and offline play: the manifest file next to the package's version file.
        const bool editor = package.mode_ == PlayMode::EditorSimulate;
        auto path = (editor ? package.editorRoot_ : package.buildinRoot_) /
                    ManifestFileName(package.packageName_, version);
        ManifestExpectation expected{editor ? package.editor_->ManifestServices()
                                            : package.buildin_->ManifestServices(),
                                     package.publicKeys_, package.packageName_, version};
        auto read = OnReader([path, expected] { return ReadManifestFile(path, expected); });
        ManifestResult result = co_await read;
        co_return Fetched{std::move(result)};
    }
    // What the server names passes the release guard, also the manifest in use: a server that keeps
    // offering it past its expiry is refused.
    ReleaseGuard guard(package.cacheRoot_ / ReleaseGuard::RecordFileName(package.packageName_),
                       package.buildinState_->manifest);
    if (current) {
        auto check = OnReader([guard, active = package.active_] { return Guarded(guard, active); });
        ManifestResult result = co_await check;
        co_return Fetched{std::move(result)};
    }
    auto job = MakeJob(package, version, guard);
    const auto& buildin = package.buildinState_->manifest;
    if (buildin && buildin->PackageVersion() == version) {
        // Back on the shipped version: only the cache's version pointer changes.
        auto use = OnReader([job, buildin] { return MakeCurrent(job, Guarded(job.guard, buildin)); });
        ManifestResult result = co_await use;
        co_return Fetched{std::move(result)};
    }
    co_return co_await FetchFromServer(package, std::move(job), timeout);
}

AssetPackage::ManifestUpdate::Job AssetPackage::ManifestUpdate::MakeJob(const AssetPackage& package,
                                                                        const std::string& version,
                                                                        ReleaseGuard guard) {
    const auto& name = package.packageName_;
    return Job{{package.cache_->ManifestServices(), package.publicKeys_, name, version},
               package.cacheRoot_ / "ManifestFiles" / ManifestFileName(name, version),
               package.cacheRoot_ / VersionFileName(name),
               package.cacheIndex_,
               std::move(guard)};
}

// The stored copy when it still reads, else the signature and the manifest from the server, stored before
// they are made current. A manifest the server does not have yet is asked for again after a pause.
Engine::Task<AssetPackage::ManifestUpdate::Fetched>
AssetPackage::ManifestUpdate::FetchFromServer(AssetPackage& package, Job job, int timeout) {
    auto readStored = OnReader([job] { return ReadStored(job); });
    if (auto stored = co_await readStored) co_return Fetched{*stored};
    const std::string fileName = job.stored.filename().string();
    auto manifestRequest = ManifestFetchRequest(package, fileName, timeout, MaxManifestFileSize);
    std::optional<FetchRequest> signatureRequest;
    if (!job.expected.keys.empty())
        signatureRequest =
            ManifestFetchRequest(package, fileName + SignatureSuffix, timeout, MaxSignatureFileSize);
    const std::string name = package.packageName_, version = job.expected.version;
    for (size_t retry = 0;; ++retry) {
        Fetched fetched = co_await Download(job, manifestRequest, signatureRequest);
        if (!fetched.missing) co_return fetched;
        if (retry == std::size(ManifestRetryPauses))
            co_return co_await GaveUp(package, std::move(fetched), job.guard);
        Engine::Debug::LogWarning("PackSys " + name + ": the manifest of version " + version +
                                  " is not on the server yet; asking again in " +
                                  std::to_string(static_cast<int>(ManifestRetryPauses[retry])) + " s");
        co_await Engine::DelayRealtime(ManifestRetryPauses[retry]);
    }
}

// The version stays missing. Whoever goes on with the manifest in use instead relies on it still passing
// the release guard: a server must not keep players on an expired manifest by naming one it never serves.
Engine::Task<AssetPackage::ManifestUpdate::Fetched>
AssetPackage::ManifestUpdate::GaveUp(AssetPackage& package, Fetched missing, ReleaseGuard guard) {
    if (!package.active_) co_return missing;
    auto check = OnReader([guard, active = package.active_] { return Guarded(guard, active); });
    ManifestResult inUse = co_await check;
    if (!inUse)
        co_return Fetched{
            Failure{missing.manifest.error() + "; the manifest in use is refused too: " + inUse.error()}};
    co_return missing;
}

Engine::Task<AssetPackage::ManifestUpdate::Fetched>
AssetPackage::ManifestUpdate::Download(Job job, FetchRequest manifest,
                                       std::optional<FetchRequest> signature) {
    std::optional<std::vector<uint8_t>> signatureFile;
    std::optional<std::string> noSignature;
    if (signature) {
        auto fetch = AwaitFetch(std::move(*signature));
        FetchResult result = co_await fetch;
        if (result.ok)
            signatureFile = std::move(result.body);
        else if (NotOnServer(result))
            noSignature = "the manifest signature cannot be downloaded: " + result.error;
        else
            co_return Fetched{Failure{"the manifest signature cannot be downloaded: " + result.error}};
    }
    auto fetch = AwaitFetch(std::move(manifest));
    FetchResult result = co_await fetch;
    if (!result.ok)
        co_return Fetched{Failure{"the manifest cannot be downloaded: " + result.error}, NotOnServer(result)};
    // Only a manifest that is missing too is waited for; one served without its signature is refused.
    if (noSignature) co_return Fetched{Failure{*noSignature}};
    auto store = OnReader([job, file = std::move(result.body), signatureFile = std::move(signatureFile)] {
        return Store(job, file, signatureFile);
    });
    ManifestResult stored = co_await store;
    co_return Fetched{std::move(stored)};
}

// On the background reader from here on.

// Records `result` as the cache's current version; its cached bundles are verified before it is used.
ManifestResult AssetPackage::ManifestUpdate::MakeCurrent(const Job& job, ManifestResult result) {
    if (!result) return result;
    if (auto stored = StoreText(job.pointer, job.expected.version); !stored) return Failure{stored.error()};
    VerifyCachedBundles(*job.cache, **result);
    return result;
}

// The manifest stored by an earlier run, when it still reads; a damaged one is removed.
std::optional<ManifestResult> AssetPackage::ManifestUpdate::ReadStored(const Job& job) {
    std::error_code ec;
    if (!std::filesystem::exists(job.stored, ec)) return std::nullopt;
    auto read = ReadManifestFile(job.stored, job.expected);
    if (read) return MakeCurrent(job, Guarded(job.guard, std::move(read)));
    std::filesystem::remove(job.stored, ec);
    return std::nullopt;
}

ManifestResult AssetPackage::ManifestUpdate::Store(const Job& job, const std::vector<uint8_t>& file,
                                                   const std::optional<std::vector<uint8_t>>& signature) {
    auto read = Guarded(job.guard, ReadManifest(file, signature, job.expected));
    if (!read) return read;
    // The signature goes first: a stored manifest without its signature is not used.
    Result<void> stored;
    if (signature) stored = StoreFile(job.stored.string() + SignatureSuffix, *signature);
    if (stored) stored = StoreFile(job.stored, file);
    if (!stored) return Failure{stored.error()};
    return MakeCurrent(job, std::move(read));
}

} // namespace PackSys
