#include "framework/ui/CanvasMathSize.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"

#include "platform/engine/render/Screen.h"

namespace KX {

void CanvasMathSize::Awake() {
    canvasScaler = GetComponent<Engine::CanvasScaler>();
    // A scene file may put it on an object without a scaler; there is nothing to adjust then.
    if (!canvasScaler) {
        Engine::Debug::LogWarning("CanvasMathSize on " + gameObject()->name() +
                                  " has no CanvasScaler to adjust");
        return;
    }
    const float ratio =
        static_cast<float>(Engine::Screen::width()) / static_cast<float>(Engine::Screen::height());
    canvasScaler->SetMatchWidthOrHeight(ratio > 1.7777778f ? 1.0f : 0.0f);
}

} // namespace KX
