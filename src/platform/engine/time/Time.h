#pragma once
// The frame clocks. Game time is the sum of scaled frame times; real time comes from the engine `Clock`.
#include "platform/base/Export.h"

namespace Engine {

class KX_API Time {
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static float timeScale();
    static void SetTimeScale(float value);
    static float fixedDeltaTime();
    static void SetFixedDeltaTime(float value);
    static float realtimeSinceStartup();
    static double realtimeSinceStartupAsDouble();
    static long long frameCount();

private:
    friend class Runtime;
    static void Reset();
    static void BeginFrame(float unscaledFrameTime);
};

} // namespace Engine
