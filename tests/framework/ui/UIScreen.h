#pragma once
// Small screens for the framework UI tests: an overlay canvas (1920 x 1080, unscaled, so canvas units
// are screen pixels) with a raycaster, an event system, and objects placed in screen pixels. Objects
// are built inactive and switched on when their fields are set, as a scene load does.
#include <cstdint>
#include <vector>

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/GraphicRaycaster.h"
#include "platform/engine/ui/PointerInput.h"
#include "platform/engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

namespace UITest {

class ScreenFixture : public KXTest::EngineFixture {
protected:
    ScreenFixture() {
        Engine::Screen::SetResolution(1920, 1080);
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        canvas = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        canvas->AddComponent<Engine::GraphicRaycaster>();
        KX::EventSystem<>::DefaultInt().AddListener(KX::KXEvent::PlaySound, {this, &ScreenFixture::OnSound});
    }
    ~ScreenFixture() override {
        KX::EventSystem<>::DefaultInt().RemoveListener(KX::KXEvent::PlaySound,
                                                       {this, &ScreenFixture::OnSound});
    }

    // An inactive object whose rectangle spans x, y, width, height in screen pixels.
    Engine::GameObject* MakeIn(const char* name, Engine::GameObject* parent, float x = 0, float y = 0,
                               float width = 100, float height = 100) {
        auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent->transform());
        go->SetActive(false);
        auto* rect = static_cast<Engine::RectTransform*>(go->transform());
        rect->SetAnchorMin({0, 0});
        rect->SetAnchorMax({0, 0});
        rect->SetPivot({0, 0});
        rect->SetSizeDelta({width, height});
        rect->SetAnchoredPosition({x, y});
        return go;
    }
    Engine::GameObject* Make(const char* name, float x = 0, float y = 0, float width = 100,
                             float height = 100) {
        return MakeIn(name, canvas, x, y, width, height);
    }

    Engine::GameObject* canvas = nullptr;
    std::vector<std::int32_t> sounds;

private:
    void OnSound(std::int32_t soundId) { sounds.push_back(soundId); }
};

} // namespace UITest
