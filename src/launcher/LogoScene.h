#pragma once
// The logo scene's component: shows the splash picture "/gamesplash.png" growing slowly, and on the
// first frame past two seconds of summed frame time loads the launcher scene "Update", once, whether
// the picture has arrived or not.
#include "platform/base/Export.h"
#include "platform/engine/async/Coroutine.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/ui/RawImage.h"

class KX_API LogoScene : public Engine::Behaviour {
public:
    static constexpr float ShowSeconds = 2.0f;

    // The first raw-image widget on this object or below it.
    Engine::Ref<Engine::RawImage> logoTexture;
    float stateTime = 0.0f;
    bool changed = false;

    void Start() override;
    void Update() override;

private:
    Engine::Coroutine LoadBgAsync();
};
