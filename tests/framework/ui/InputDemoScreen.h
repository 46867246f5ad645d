#pragma once
// The demo screen with a joystick of each kind and a drag-and-drop grid, on an unscaled 1920 x 1080
// overlay canvas: the sticks' 400 x 400 touch areas side by side from the bottom-left corner (fixed,
// floating, dynamic, variable), their backgrounds 200 across; the grid's slots 200 x 200 from (1000, 600),
// with an item in the first two.
#include <filesystem>
#include <string>

#include "framework/ui/UIComponents.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/PointerInput.h"
#include "support/EngineFixture.h"

namespace UITest {

class InputDemoFixture : public KXTest::EngineFixture {
protected:
    InputDemoFixture() {
        Engine::Screen::SetResolution(1920, 1080);
        KX::UIComponents::Register();
        Engine::SceneFile::LoadFile(std::filesystem::path(KX_SOURCE_DIR) / "demo/ui/JoystickDragDemo.json");
        Step();
    }

    static Engine::GameObject* Object(const std::string& path) {
        return Engine::GameObject::Find("Canvas")->transform()->Find(path)->gameObject();
    }
    template <class T> static T* Get(const std::string& path) { return Object(path)->GetComponent<T>(); }

    // Presses, moves through `path` and optionally releases pointer `id`, one input a frame.
    void Drag(std::int32_t id, std::initializer_list<Engine::Vector2> path, bool release = true) {
        const Engine::Vector2* last = nullptr;
        for (const auto& at : path) {
            if (!last)
                Engine::PointerInput::Press(id, at);
            else
                Engine::PointerInput::Move(id, at);
            Step();
            last = &at;
        }
        if (release && last) {
            Engine::PointerInput::Release(id, *last);
            Step();
        }
    }
};

} // namespace UITest
