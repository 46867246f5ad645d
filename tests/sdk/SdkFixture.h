#pragma once
// A fresh engine and a fresh SDK manager state: no bridge, no facts, no recorded Java calls.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/native/JavaBridge.h"
#include "sdk/SDKManager.h"
#include "support/EngineFixture.h"

namespace KXTest {

class SdkFixture : public EngineFixture {
protected:
    SdkFixture() { Clean(); }
    ~SdkFixture() override { Clean(); }

    static SDKManager& sdk() { return SDKManager::Instance(); }

    // Installs `bridge` the way the launcher does, through InitBridge.
    static void Install(std::shared_ptr<ISDKBridge> bridge) {
        sdk().InitBridge([bridge] { SDKManager::Instance().sdkBridge = bridge; });
    }

    // A callback that appends what it receives to `answers`.
    static SDKCallback Collect(std::vector<std::optional<std::string>>& answers) {
        return [&answers](const std::optional<std::string>& text) { answers.push_back(text); };
    }

private:
    static void Clean() {
        sdk().sdkBridge.reset();
        sdk().Infos.clear();
        Engine::JavaCallRecorder::Clear();
    }
};

} // namespace KXTest
