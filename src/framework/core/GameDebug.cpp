/*
 * Times stretches of work and passes registered objects to the inspector for their exact class.
 * Init fills the inspector map and creates the stopwatch, so it must run before timing is switched
 * on and used. The watch methods do nothing while timing is off; when on, start, pause and resume
 * build up one total that the stop call logs. Objects are held by address only, so each must be
 * unregistered before it is destroyed.
 */
#include "framework/core/GameDebug.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/engine/time/Clock.h"
#include "platform/engine/log/Debug.h"

namespace KX {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

// A time span as "[d.]hh:mm:ss[.fffffff]".
std::string FormatSpan(std::int64_t ticks) {
    const std::int64_t totalSeconds = ticks / kTicksPerSecond;
    const std::int64_t fraction = ticks % kTicksPerSecond;
    // 900,615,000,000 ticks are 90,061 and a half seconds: "1.01:01:01.5000000".
    const std::int64_t days = totalSeconds / 86400;
    std::string text = days > 0 ? fmt::format("{}.", days) : std::string();
    text += fmt::format("{:02}:{:02}:{:02}", (totalSeconds / 3600) % 24, (totalSeconds / 60) % 60,
                        totalSeconds % 60);
    if (fraction != 0) text += fmt::format(".{:07}", fraction);
    return text;
}

} // namespace

void GameDebug::Stopwatch::Reset() {
    running = false;
    elapsed = 0;
}

void GameDebug::Stopwatch::Start() {
    // A second start keeps the first start time, so no running time is lost.
    if (running) return;
    running = true;
    startedAt = Engine::Clock::Current().Now();
}

void GameDebug::Stopwatch::Stop() {
    if (!running) return;
    elapsed += Engine::Clock::Current().Now() - startedAt;
    running = false;
}

std::int64_t GameDebug::Stopwatch::ElapsedTicks() const {
    // Includes the stretch still running, so it can be read without stopping.
    const double seconds = elapsed + (running ? Engine::Clock::Current().Now() - startedAt : 0.0);
    return std::llround(seconds * kTicksPerSecond);
}

void GameDebug::Init(const DebugModule& module) {
    debugObjects.clear();
    stopwatch = std::make_unique<Stopwatch>();
    allDebugs.clear();
    // A later entry for the same type replaces the earlier inspector.
    for (const auto& entry : module.entries)
        allDebugs[entry.attribute.debugType] = entry.create();
}

void GameDebug::StartWatch() {
    if (!watchTime) return;
    stopwatch->Reset();
    stopwatch->Start();
}

void GameDebug::PauseWatch() {
    if (watchTime) stopwatch->Stop();
}

void GameDebug::ResumeWatch() {
    if (watchTime) stopwatch->Start();
}

void GameDebug::StopWatch(std::string_view msg) {
    if (!watchTime) return;
    stopwatch->Stop();
    const std::int64_t ticks = stopwatch->ElapsedTicks();
    // 15,000,000 ticks log as 1500 milliseconds, then as a span.
    Engine::Debug::LogError(
        Base::Format("<color=#ffff00>{0}: {1}    {2} </color>", msg, ticks / 10'000, FormatSpan(ticks)));
}

void GameDebug::RegisterObject(const KX::DebugObject& obj) {
    if (std::find(debugObjects.begin(), debugObjects.end(), obj) == debugObjects.end())
        debugObjects.push_back(obj);
}

void GameDebug::UnregisterObject(const KX::DebugObject& obj) {
    std::erase(debugObjects, obj);
}

void GameDebug::OnUpdate(float) {}

void GameDebug::DebugRegisterObject() {
    for (const auto& obj : debugObjects) {
        const auto inspector = allDebugs.find(obj.type);
        if (inspector == allDebugs.end()) continue;
        // One inspector's exception is logged and the loop goes on; inspectors must not register
        // or unregister objects here, as that would disturb the iteration.
        try {
            inspector->second->Debug(obj);
        } catch (const std::exception& e) {
            Engine::Debug::LogError(Base::DescribeException(e));
        }
    }
}

} // namespace KX
