/*
 * Runs the launcher's scene files inside the test process and follows them until they come to
 * rest. The constructor registers the components first, so that "GameUpdate" in a scene file makes
 * a SceneLauncher, which hands out the shared recording bridge. A test can build packages with
 * Publish, load the scene, click through it and let RunUntilSettled step frames while the label's
 * texts are gathered. Reports reads the SDK calls back from the bridge. The bridge and the
 * launcher's ready flag are static, so they are set up and put back around each test.
 */
#include "LauncherScene.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "framework/ui/UIComponents.h"
#include "framework/ui/UILabel.h"
#include "launcher/LogoScene.h"
#include "platform/engine/core/ComponentRegistry.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/packages/FileIO.h"
#include "platform/packages/PackSys.h"

namespace KXTest {

BundleRule Rule(std::string name, std::vector<std::string> assets, std::vector<std::string> tags,
                bool buildin) {
    BundleRule rule;
    rule.name = std::move(name);
    rule.assets = std::move(assets);
    rule.tags = std::move(tags);
    rule.buildin = buildin;
    return rule;
}

LauncherSceneFixture::LauncherSceneFixture() {
    Engine::Screen::SetResolution(1920, 1080);
    KX::UIComponents::Register();
    Engine::ComponentRegistry::Register<SceneLauncher>("GameUpdate");
    Engine::ComponentRegistry::Register<LogoScene>("LogoScene");
    // A new bridge for each test keeps calls recorded by an earlier one out of Reports.
    SceneLauncher::bridge = std::make_shared<RecordingBridge>();
    GameUpdate::SetIsReady(false);
}

LauncherSceneFixture::~LauncherSceneFixture() {
    // The engine goes first, so the launcher and its running work end before the packages and the
    // bridge they use are taken away.
    Engine::Runtime::Reset();
    PackSys::Destroy();
    GameUpdate::SetIsReady(false);
    GameUpdate::SetManifestPublicKeys({});
    SceneLauncher::bridge.reset();
}

GameUpdate* LauncherSceneFixture::LoadUpdateScene() {
    Engine::SceneFile::LoadFile(SceneFolder() / "Update.json");
    auto* go = Engine::GameObject::Find("GameUpdate");
    // Gives null when the scene has no such object. The component is asked for by its base type,
    // although the scene made a SceneLauncher.
    return go ? go->GetComponent<GameUpdate>() : nullptr;
}

void LauncherSceneFixture::Click(const std::string& objectName) {
    auto* go = Engine::GameObject::Find(objectName);
    // A hidden object is not found, so clicking a button of a closed dialog fails here with the
    // button's name.
    ASSERT_NE(go, nullptr) << objectName << " is not shown";
    const auto corners = static_cast<Engine::RectTransform*>(go->transform())->GetWorldCorners();
    Engine::PointerInput::Click(0, {(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
}

bool LauncherSceneFixture::Shown(const std::string& objectName) const {
    return Engine::GameObject::Find(objectName) != nullptr;
}

BuildResult LauncherSceneFixture::Publish(const std::string& package, const AssetFiles& assets,
                                          std::vector<BundleRule> rules, const std::string& version,
                                          bool toCdn, bool toStreaming) {
    const auto folder = dataDir() / ("assets-" + package + "-" + version);
    // Publishing the same package and version again starts from an empty folder, so files of the
    // earlier set cannot slip into the new build.
    std::filesystem::remove_all(folder);
    for (const auto& [address, content] : assets) {
        const auto path = folder / address;
        // An address may contain folders, such as "ui/a.txt", and opening a file for writing does
        // not create them.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    PackageDescription description;
    description.packageName = package;
    description.bundles = std::move(rules);
    BuildOptions options;
    options.assetFolder = folder;
    options.packageVersion = version;
    // An output left unset here keeps the build out of that folder.
    if (toCdn) options.cdnOutput = cdnFolder();
    if (toStreaming) options.streamingAssetsOutput = streamingAssets();
    options.signingKeyPem = signingKeyPem;
    return BuildPackage(description, options);
}

std::vector<std::string> LauncherSceneFixture::Reports() const {
    std::vector<std::string> reports;
    for (const auto& call : SceneLauncher::bridge->calls) {
        if (!call.starts_with("Report ")) continue;
        // "Report " is 7 characters long, and the rest is the JSON text. A report that is not JSON
        // or lacks "eventType" throws and so fails the test.
        reports.push_back(nlohmann::json::parse(call.substr(7)).at("eventType").get<std::string>());
    }
    return reports;
}

void LauncherSceneFixture::WatchLabel(const GameUpdate* launcher) {
    if (!launcher || !launcher->labUpdate) return;
    const std::string text = launcher->labUpdate->LabelText();
    // Only a change adds an entry, so a text that stays for many frames is listed once, while one
    // that returns after another is listed again.
    if (statusLines.empty() || statusLines.back() != text) statusLines.push_back(text);
}

bool LauncherSceneFixture::RunUntilSettled(const GameUpdate* launcher, double timeoutSeconds) {
    // The launcher may be destroyed while frames run. The reference then reads as null, which
    // counts as settled, where a plain pointer would dangle.
    const Engine::Ref<const GameUpdate> alive(launcher);
    // A start that has ended with no dialog counts as settled only once the update flow has
    // stopped and a package road is chosen.
    const bool settled = PumpUntil(
        [&] {
            WatchLabel(alive.get());
            // A game entry that has begun runs to its end (the game's call or its first failure).
            return !alive || (!alive->IsGameEntryRunning() &&
                              (alive->GameEntered() || alive->IsDownloadConfirmShown() ||
                               alive->IsDownloadFailedShown() || Engine::Application::QuitRequested() ||
                               (alive->started && !alive->IsStartSequenceRunning() &&
                                !alive->IsUpdateFlowRunning() &&
                                alive->packageRoad() != GameUpdate::PackageRoad::None)));
        },
        timeoutSeconds);
    // The label shows the last text on the next frame's refresh.
    Step();
    WatchLabel(alive.get());
    return settled;
}

} // namespace KXTest
