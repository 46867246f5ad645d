#pragma once
// The launcher's own scene files on a stepped engine: the logo scene and "Update" as the app loads
// them, a launcher whose SDK calls are recorded, packages built with kx-pack's library code, and
// clicks made through pointer input at the middle of a named object.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LauncherFixture.h"
#include "packaging/PackageBuilder.h"
#include "sdk/NormalBridge.h"

namespace KXTest {

// Answers every call at once, as off the device, and keeps "<function> <text>" of each.
class RecordingBridge : public NormalBridge {
public:
    std::vector<std::string> calls;
    void CallNavive(const std::string& funcName, const std::string& strData,
                    const SDKCallback& callback) override {
        calls.push_back(funcName + " " + strData);
        NormalBridge::CallNavive(funcName, strData, callback);
    }
};

// The component the scene file's "GameUpdate" makes in these tests.
class SceneLauncher : public GameUpdate {
public:
    static inline std::shared_ptr<RecordingBridge> bridge;

protected:
    std::shared_ptr<ISDKBridge> CreateBridge() override { return bridge; }
};

using AssetFiles = std::map<std::string, std::string>;

class LauncherSceneFixture : public LauncherFixture {
protected:
    LauncherSceneFixture();
    ~LauncherSceneFixture() override;

    static std::filesystem::path SceneFolder() {
        return std::filesystem::path(KX_SOURCE_DIR) / "demo" / "scenes";
    }
    // Loads "Update" into the active scene; its launcher starts with the next frame.
    GameUpdate* LoadUpdateScene();

    // A press and release at the middle of the named active object, dispatched by the next frame.
    void Click(const std::string& objectName);
    bool Shown(const std::string& objectName) const;

    // Builds `package` from `assets` into the CDN folder and, for bundles marked built-in, into the
    // streaming assets. Rules are matched in order as kx-pack matches them.
    BuildResult Publish(const std::string& package, const AssetFiles& assets, std::vector<BundleRule> rules,
                        const std::string& version, bool toCdn = true, bool toStreaming = false);
    std::filesystem::path cdnFolder() const { return dataDir() / "cdn"; }
    // Published manifests are signed with it when set.
    std::optional<std::string> signingKeyPem;

    // The SDK reports sent so far, as "<eventType>".
    std::vector<std::string> Reports() const;
    // Steps frames (with real time passing) until the launcher settles: game entered, a dialog shown,
    // or the app asked to quit.
    bool RunUntilSettled(const GameUpdate* launcher, double timeoutSeconds = 20);
    // Every status text the label showed, in order, one entry per change.
    std::vector<std::string> statusLines;

private:
    void WatchLabel(const GameUpdate* launcher);
};

BundleRule Rule(std::string name, std::vector<std::string> assets, std::vector<std::string> tags = {},
                bool buildin = false);

} // namespace KXTest
