/*
 * Puts the process-wide engine state (clock, application settings, runtime) into a known condition
 * before a test and back to defaults after it, and drives frames in between. Every stepping helper
 * ends in Step, which moves the clock first and then runs one runtime frame. StepUntil is bounded
 * by a number of frames, PumpUntil by real elapsed time.
 */
#include "support/EngineFixture.h"

#include <chrono>
#include <thread>

#include "platform/engine/core/Runtime.h"
#include "platform/engine/io/Application.h"
#include "platform/engine/io/WebTransport.h"

namespace KXTest {

EngineFixture::EngineFixture() {
    clock_->Set(1000.0);
    Engine::Clock::Use(clock_);
    std::filesystem::create_directories(streamingAssets());
    std::filesystem::create_directories(persistentData());
    Engine::ApplicationSettings settings;
    settings.streamingAssetsPath = streamingAssets().string();
    settings.persistentDataPath = persistentData().string();
    settings.internetReachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    Engine::Application::Configure(settings);
    Engine::Runtime::Reset();
}

EngineFixture::~EngineFixture() {
    // The transport goes first, while the test's runtime, settings and clock are still in place.
    Engine::WebTransport::Shutdown();
    Engine::Runtime::Reset();
    Engine::Application::Configure({});
    Engine::Clock::Use(std::make_shared<Engine::SystemClock>());
}

void EngineFixture::Step(float frameTime) {
    clock_->Advance(frameTime);
    Engine::Runtime::Instance().Step(frameTime);
}

void EngineFixture::StepFrames(int count, float frameTime) {
    for (int i = 0; i < count; ++i) Step(frameTime);
}

bool EngineFixture::StepUntil(const std::function<bool()>& done, int maxFrames, float frameTime) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        Step(frameTime);
    }
    // One more look after the last frame, so a condition that frame number maxFrames brings about
    // still counts.
    return done();
}

bool EngineFixture::PumpUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Step();
        // Gives other threads real time; the stepped clock advances 1/60 s per pass regardless of
        // how long the pass took.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace KXTest
