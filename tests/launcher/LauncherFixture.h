#pragma once
// A fresh engine, app and SDK for each launcher test: the fixture's folders and network, a chosen app
// identifier and version, no bridge, no configuration. `TestLauncher` is the launcher with
// its hooks recorded instead of the screen, crash reporter and package roads.
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/Config.h"
#include "launcher/GameUpdate.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/native/JavaBridge.h"
#include "sdk/SDKManager.h"
#include "support/EngineFixture.h"

namespace KXTest {

class TestLauncher : public GameUpdate {
public:
    // What the hooks saw, in order: "CreateCrashReporter", "BindScreen", "LoadBackground",
    // "RefreshStatus <showText>" (first frame only), "TurnSpinner" (first frame only),
    // "SetCrashReportAddress <url>", "InitLocal", "InitLocalOffline", "RunUpdateFlow".
    std::vector<std::string> calls;
    // Installed instead of the default bridge when set.
    std::shared_ptr<ISDKBridge> bridge;

protected:
    std::shared_ptr<ISDKBridge> CreateBridge() override {
        return bridge ? bridge : GameUpdate::CreateBridge();
    }
    void CreateCrashReporter() override {
        calls.push_back("CreateCrashReporter");
        GameUpdate::CreateCrashReporter();
    }
    void SetCrashReportAddress(const std::optional<std::string>& url) override {
        calls.push_back("SetCrashReportAddress " + url.value_or("<absent>"));
        GameUpdate::SetCrashReportAddress(url);
    }
    void BindScreen() override { calls.push_back("BindScreen"); }
    void LoadBackground() override { calls.push_back("LoadBackground"); }
    void RefreshStatus() override {
        if (++refreshes_ == 1) calls.push_back("RefreshStatus " + showText);
    }
    void TurnSpinner() override {
        if (++turns_ == 1) calls.push_back("TurnSpinner");
    }
    Engine::Coroutine InitLocal() override {
        calls.push_back("InitLocal");
        co_return;
    }
    Engine::Coroutine InitLocalOffline() override {
        calls.push_back("InitLocalOffline");
        co_return;
    }
    void RunUpdateFlow() override { calls.push_back("RunUpdateFlow"); }

private:
    int refreshes_ = 0;
    int turns_ = 0;
};

class LauncherFixture : public EngineFixture {
protected:
    LauncherFixture() {
        settings_.identifier = "com.kx.test";
        settings_.version = "2.3.4";
        settings_.streamingAssetsPath = streamingAssets().string();
        settings_.persistentDataPath = persistentData().string();
        settings_.internetReachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
        Engine::Application::Configure(settings_);
        Clean();
    }
    ~LauncherFixture() override { Clean(); }

    void WriteConfig(const std::string& text) const {
        std::ofstream(streamingAssets() / "config.txt", std::ios::binary | std::ios::trunc) << text;
    }

    // The launcher scene: one object carrying the launcher, as the scene "Update" has it.
    TestLauncher* AddLauncher(std::shared_ptr<ISDKBridge> bridge = nullptr) {
        auto* launcher = Engine::GameObject::Create("GameUpdate")->AddComponent<TestLauncher>();
        launcher->bridge = std::move(bridge);
        return launcher;
    }

    // Steps frames (letting real time pass for file and network reads) until the start sequence ended.
    bool RunStartSequence(const TestLauncher* launcher, double timeoutSeconds = 60) {
        return PumpUntil([&] { return launcher->started && !launcher->IsStartSequenceRunning(); },
                         timeoutSeconds);
    }

    // As another run of the app begins: a fresh engine, SDK manager state and configuration.
    void Restart() {
        Engine::Runtime::Reset();
        Engine::Application::Configure(settings_);
        Clean();
    }

    Engine::ApplicationSettings settings_;

private:
    static void Clean() {
        SDKManager::Instance().sdkBridge.reset();
        SDKManager::Instance().Infos.clear();
        Engine::JavaCallRecorder::Clear();
        Config::SetInstance(std::nullopt);
    }
};

} // namespace KXTest
