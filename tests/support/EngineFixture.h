#pragma once
// A fresh engine for each test: a stepped clock, an empty active scene, a temporary data folder holding
// the app's streaming-assets and persistent-data folders, a network reachable over the local network,
// and a log capture. Frames are stepped with chosen frame times; real time moves with them unless set.
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "platform/engine/time/Clock.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace KXTest {

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    // One frame of `frameTime` seconds; real time advances by the same amount.
    void Step(float frameTime = 1.0f / 60.0f);
    void StepFrames(int count, float frameTime = 1.0f / 60.0f);
    // Steps frames until `done` holds or `maxFrames` ran; true when it held.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600, float frameTime = 1.0f / 60.0f);
    // Like StepUntil, but lets real time pass for work on other threads (web requests, downloads). The
    // bound only keeps a broken test from hanging: a loaded machine may need much of it.
    bool PumpUntil(const std::function<bool()>& done, double timeoutSeconds = 60.0);

    Engine::SteppedClock& clock() { return *clock_; }
    const std::filesystem::path& dataDir() const { return data_.path(); }
    std::filesystem::path streamingAssets() const { return data_.path() / "StreamingAssets"; }
    std::filesystem::path persistentData() const { return data_.path() / "persistent"; }
    LogCapture& log() { return log_; }

private:
    std::shared_ptr<Engine::SteppedClock> clock_ = std::make_shared<Engine::SteppedClock>();
    TempDir data_;
    LogCapture log_;
};

} // namespace KXTest
