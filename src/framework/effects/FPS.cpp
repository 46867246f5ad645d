/*
 * Counts Update calls until a real-time deadline passes, then shows the rate and starts a new
 * count; 20 frames in a 0.3 second period give about 66.7 before the conversion to an integer.
 */
#include "framework/effects/FPS.h"

#include <string>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Mathf.h"
#include "platform/engine/text/Text.h"
#include "platform/engine/time/Time.h"

namespace KX {

void FPS::Start() {
    fpsNextPeriod = Engine::Time::realtimeSinceStartup() + fpsMeasurePeriod;
    fpsText = GetComponent<Engine::Text>();
    if (fpsText) fpsText->SetRaycastTarget(false);
}

void FPS::Update() {
    ++fpsAccumulator;
    const float now = Engine::Time::realtimeSinceStartup();
    if (now <= fpsNextPeriod) return;
    // The nominal period is the divisor, not the measured time.
    currentFps = Engine::Mathf::ToInt32Saturating(static_cast<float>(fpsAccumulator) / fpsMeasurePeriod);
    // Counting from now, not from the old deadline, avoids a burst of short periods after a stall.
    fpsNextPeriod = now + fpsMeasurePeriod;
    if (fpsText) fpsText->SetText("FPS:" + std::to_string(currentFps));
    fpsAccumulator = 0;
}

} // namespace KX
