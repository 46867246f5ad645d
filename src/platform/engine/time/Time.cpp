/*
 * Keeps the frame clocks in one global record that BeginFrame advances and Reset starts over; real
 * time is read from the current Clock on each request.
 */
#include "platform/engine/time/Time.h"

#include <algorithm>

#include "platform/engine/time/Clock.h"

namespace Engine {

namespace {
struct State {
    // The sums are doubles so that short frames still add up after a long run.
    double time = 0;
    double unscaledTime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    double startup = 0;
    long long frameCount = 0;
};
State gTime;
} // namespace

float Time::deltaTime() {
    return gTime.deltaTime;
}
float Time::unscaledDeltaTime() {
    return gTime.unscaledDeltaTime;
}
float Time::time() {
    return static_cast<float>(gTime.time);
}
double Time::timeAsDouble() {
    return gTime.time;
}
float Time::unscaledTime() {
    return static_cast<float>(gTime.unscaledTime);
}
float Time::timeScale() {
    return gTime.timeScale;
}
void Time::SetTimeScale(float value) {
    // A negative scale becomes 0, which stops game time while unscaled time runs on.
    gTime.timeScale = std::max(0.0f, value);
}
float Time::fixedDeltaTime() {
    return gTime.fixedDeltaTime;
}
void Time::SetFixedDeltaTime(float value) {
    gTime.fixedDeltaTime = std::max(0.0001f, value);
}
float Time::realtimeSinceStartup() {
    return static_cast<float>(realtimeSinceStartupAsDouble());
}
double Time::realtimeSinceStartupAsDouble() {
    return Clock::Current().Now() - gTime.startup;
}
long long Time::frameCount() {
    return gTime.frameCount;
}

void Time::Reset() {
    // This also restores the default scale and fixed step, and must precede setting `startup`.
    gTime = State{};
    gTime.startup = Clock::Current().Now();
}

void Time::BeginFrame(float unscaledFrameTime) {
    ++gTime.frameCount;
    gTime.unscaledDeltaTime = unscaledFrameTime;
    // A frame of 0.02 at scale 0.5 adds 0.01; later scale changes affect the next frame.
    gTime.deltaTime = unscaledFrameTime * gTime.timeScale;
    gTime.unscaledTime += unscaledFrameTime;
    gTime.time += gTime.deltaTime;
}

} // namespace Engine
