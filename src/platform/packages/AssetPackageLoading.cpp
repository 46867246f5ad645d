// Initialisation: the play mode's file systems, then, on the background reader, the built-in manifest
// and catalog and the cache's index and current manifest; back on the main thread the package adopts them.
#include <tuple>

#include "platform/engine/async/TaskWaits.h"
#include "platform/engine/log/Debug.h"
#include "platform/packages/AssetPackage.h"
#include "platform/packages/internal/CacheIndex.h"
#include "platform/packages/internal/CacheLock.h"
#include "platform/packages/internal/PackageFiles.h"
#include "platform/packages/internal/PackageSteps.h"

namespace PackSys {

struct AssetPackage::Loading {
    // Operations complete on a later main-thread turn, never inside the call that started them.
    template <class Op> static void FailLater(const std::shared_ptr<Op>& op, std::string error) {
        Engine::MainThread::Post([op, error = std::move(error)] { op->Fail(error); });
    }

    // What the background load reads, copied off the package.
    struct Request {
        PlayMode mode;
        bool catalogDisabled;
        std::shared_ptr<IManifestRestoreServices> buildinRestore, cacheRestore;
        std::filesystem::path editorRoot, buildinRoot, cacheRoot;
        std::vector<Ed25519PublicKey> keys;
        std::string name;
    };
    // What the package takes over once loaded.
    struct State {
        std::shared_ptr<const BuildinState> buildin;
        std::shared_ptr<CacheIndex> cache;
        std::shared_ptr<const PackageManifest> active;
    };
    // What the load hands back to the main thread: the state or why there is none, and what to warn of.
    struct Loaded {
        Result<State> state;
        std::vector<std::string> warnings;
    };

    static bool TakeParameters(AssetPackage& package, const InitializeParameters& parameters);
    static Request MakeRequest(const AssetPackage& package);
    static Engine::Task<> Initialize(std::weak_ptr<AssetPackage> weak, InitializationOperationPtr op,
                                     bool waitForCache);
    static Engine::Task<std::shared_ptr<AssetPackage>> WaitForCache(std::weak_ptr<AssetPackage> weak);
    static Loaded Load(const Request& request);
    static Result<State> LoadState(const Request& request, std::vector<std::string>& warnings);
    static Result<std::shared_ptr<const BuildinState>> LoadBuildin(const Request& request,
                                                                   std::vector<std::string>& warnings);
    static State LoadCache(const Request& request, std::shared_ptr<const BuildinState> buildin,
                           std::vector<std::string>& warnings);
    static void Adopt(AssetPackage& package, const InitializationOperationPtr& op, const Loaded& loaded);
};

InitializationOperationPtr AssetPackage::InitializeAsync(const InitializeParameters& parameters) {
    KX_ASSERT_MAIN_THREAD();
    auto op = std::shared_ptr<InitializationOperation>(new InitializationOperation());
    op->Start();
    if (initializing_ || initialized_) {
        Loading::FailLater(op, "package " + packageName_ + " is already initialised");
        return op;
    }
    initializing_ = true;
    if (!Loading::TakeParameters(*this, parameters)) {
        initializing_ = false;
        mode_ = PlayMode::None;
        Loading::FailLater(op, "the play mode was given a file system of the wrong kind");
        return op;
    }
    bool waitForCache = false;
    if (mode_ == PlayMode::Host) {
        cacheLock_ = CacheLock::TryAcquire(cacheRoot_);
        if (!cacheLock_) {
            // Another process writes this cache: wait for it, one try a main-thread turn, rather than mix
            // writes.
            Engine::Debug::Log("PackSys " + packageName_ + ": the cache " + cacheRoot_.string() +
                               " is in use by another process; waiting for it");
            waitForCache = true;
        }
    }
    Loading::Initialize(weak_from_this(), op, waitForCache);
    return op;
}

// The play mode and its file systems; false when a file system is of the wrong kind.
bool AssetPackage::Loading::TakeParameters(AssetPackage& package, const InitializeParameters& parameters) {
    auto [editor, buildin, cache] = std::tie(package.editor_, package.buildin_, package.cache_);
    if (auto* editorMode = std::get_if<EditorSimulateModeParameters>(&parameters)) {
        package.mode_ = PlayMode::EditorSimulate;
        editor = editorMode->editorFileSystemParameters;
    } else if (auto* offline = std::get_if<OfflinePlayModeParameters>(&parameters)) {
        package.mode_ = PlayMode::Offline;
        buildin = offline->buildinFileSystemParameters;
    } else {
        const auto& host = std::get<HostPlayModeParameters>(parameters);
        package.mode_ = PlayMode::Host;
        buildin = host.buildinFileSystemParameters;
        cache = host.cacheFileSystemParameters;
    }
    if ((editor && editor->Kind() != FileSystemKind::Editor) ||
        (buildin && buildin->Kind() != FileSystemKind::Buildin) ||
        (cache && cache->Kind() != FileSystemKind::Cache))
        return false;
    if (editor) package.editorRoot_ = editor->PackageRoot();
    if (buildin)
        package.buildinRoot_ =
            buildin->PackageRoot().empty() ? package.defaultBuildinRoot_ : buildin->PackageRoot();
    if (cache)
        package.cacheRoot_ = cache->PackageRoot().empty() ? package.defaultCacheRoot_ : cache->PackageRoot();
    return true;
}

AssetPackage::Loading::Request AssetPackage::Loading::MakeRequest(const AssetPackage& package) {
    const auto& [buildin, cache] = std::tie(package.buildin_, package.cache_);
    return Request{package.mode_,
                   buildin && buildin->CatalogFileDisabled(),
                   buildin ? buildin->ManifestServices() : nullptr,
                   cache ? cache->ManifestServices() : nullptr,
                   package.editorRoot_,
                   package.buildinRoot_,
                   package.cacheRoot_,
                   package.publicKeys_,
                   package.packageName_};
}

// Holds the package only while it loads: a package dropped while it waits for its cache just ends.
Engine::Task<> AssetPackage::Loading::Initialize(std::weak_ptr<AssetPackage> weak,
                                                 InitializationOperationPtr op, bool waitForCache) {
    // Without a wait its caller still owns it here.
    auto package = weak.lock();
    if (waitForCache) {
        package = nullptr;
        auto wait = WaitForCache(weak);
        package = co_await wait;
        if (!package) {
            op->Fail("the package was destroyed while it waited for its cache");
            co_return;
        }
    }
    auto load = OnReader([request = MakeRequest(*package)] { return Load(request); });
    auto loaded = co_await load;
    Adopt(*package, op, loaded);
}

// The package once it holds the cache lock; null when it went away first.
Engine::Task<std::shared_ptr<AssetPackage>>
AssetPackage::Loading::WaitForCache(std::weak_ptr<AssetPackage> weak) {
    while (true) {
        co_await Engine::NextTurn{};
        auto package = weak.lock();
        if (!package) co_return nullptr;
        package->cacheLock_ = CacheLock::TryAcquire(package->cacheRoot_);
        if (package->cacheLock_) {
            Engine::Debug::Log("PackSys " + package->packageName_ + ": the cache is free; going on");
            co_return package;
        }
    }
}

// On the background reader: the editor root, or the built-in state and then the cache.
AssetPackage::Loading::Loaded AssetPackage::Loading::Load(const Request& request) {
    std::vector<std::string> warnings;
    auto state = LoadState(request, warnings);
    return Loaded{std::move(state), std::move(warnings)};
}

Result<AssetPackage::Loading::State> AssetPackage::Loading::LoadState(const Request& request,
                                                                      std::vector<std::string>& warnings) {
    std::error_code ec;
    if (request.mode == PlayMode::EditorSimulate) {
        if (!std::filesystem::is_directory(request.editorRoot, ec))
            return Failure{"the editor package root " + request.editorRoot.string() + " does not exist"};
        return State{};
    }
    auto buildin = LoadBuildin(request, warnings);
    if (!buildin) return Failure{buildin.error()};
    if (request.mode != PlayMode::Host) return State{*buildin, nullptr, nullptr};
    return LoadCache(request, *buildin, warnings);
}

// The built-in manifest, the catalog of what is shipped and the bundles by name.
Result<std::shared_ptr<const AssetPackage::BuildinState>>
AssetPackage::Loading::LoadBuildin(const Request& request, std::vector<std::string>& warnings) {
    const auto& [buildinRoot, name] = std::tie(request.buildinRoot, request.name);
    const bool offline = request.mode == PlayMode::Offline;
    std::error_code ec;
    if (offline && !std::filesystem::is_directory(buildinRoot, ec))
        return Failure{"the built-in package folder " + buildinRoot.string() + " does not exist"};
    auto state = std::make_shared<BuildinState>();
    if (auto version = ReadVersionFile(buildinRoot / VersionFileName(name))) {
        auto result = ReadManifestFile(buildinRoot / ManifestFileName(name, *version),
                                       {request.buildinRestore, request.keys, name, *version});
        if (result)
            state->manifest = *result;
        else
            warnings.push_back("built-in manifest skipped: " + result.error());
    }
    if (!request.catalogDisabled) {
        auto catalog = ReadCatalog(buildinRoot / CatalogFileName);
        if (catalog) {
            state->catalog = std::move(*catalog);
        } else {
            if (offline) return Failure{"the built-in catalog cannot be read: " + catalog.error()};
            if (state->manifest) warnings.push_back("built-in catalog skipped: " + catalog.error());
            // Without its catalog nothing counts as shipped.
            state->catalog.emplace();
        }
    }
    if (state->manifest)
        for (const auto& bundle : state->manifest->Bundles())
            state->byName.emplace(bundle.fileName, &bundle);
    return std::shared_ptr<const BuildinState>(std::move(state));
}

// The cache's index and the manifest it last made current (else the built-in one).
AssetPackage::Loading::State AssetPackage::Loading::LoadCache(const Request& request,
                                                              std::shared_ptr<const BuildinState> buildin,
                                                              std::vector<std::string>& warnings) {
    const auto& [cacheRoot, name] = std::tie(request.cacheRoot, request.name);
    State state{buildin, std::make_shared<CacheIndex>(cacheRoot / "bundles"), nullptr};
    if (auto current = ReadVersionFile(cacheRoot / VersionFileName(name))) {
        auto cached = ReadManifestFile(cacheRoot / "ManifestFiles" / ManifestFileName(name, *current),
                                       {request.cacheRestore, request.keys, name, *current});
        if (cached)
            state.active = *cached;
        else if (buildin->manifest && buildin->manifest->PackageVersion() == *current)
            state.active = buildin->manifest;
        else
            warnings.push_back("cached manifest skipped: " + cached.error());
    }
    if (!state.active) state.active = buildin->manifest;
    if (state.active) VerifyCachedBundles(*state.cache, *state.active);
    return state;
}

// Back on the main thread: the package is ready, or initialising failed.
void AssetPackage::Loading::Adopt(AssetPackage& package, const InitializationOperationPtr& op,
                                  const Loaded& loaded) {
    for (const auto& warning : loaded.warnings)
        Engine::Debug::LogWarning("PackSys " + package.packageName_ + ": " + warning);
    package.initializing_ = false;
    if (!loaded.state) {
        package.mode_ = PlayMode::None;
        op->Fail(loaded.state.error());
        return;
    }
    package.initialized_ = true;
    package.buildinState_ = loaded.state->buildin;
    package.cacheIndex_ = loaded.state->cache;
    package.active_ = loaded.state->active;
    op->Succeed();
}

} // namespace PackSys
