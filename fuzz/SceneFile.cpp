// A scene file: loaded with the engine's and the framework's component types (UI and effects, with the
// assets the demo's effect scenes name), then one frame run, so the components wake and update with the
// fields the file gave them. Anything else than a clean FormatException, or a failed load that leaves
// objects behind once the frame has run, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <memory>
#include <string>

#include "framework/effects/EffectComponents.h"
#include "framework/ui/UIComponents.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/core/Scene.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Screen.h"
#include "platform/engine/render/Shader.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/scenefile/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        Engine::Debug::SetConsoleEnabled(false);
        KX::UIComponents::Register();
        KX::EffectComponents::Register();
        for (const char* name : {"effects/Burst", "effects/Ring", "effects/Explosion"})
            Engine::Resources::Add(
                name, std::make_shared<Engine::Material>(std::make_shared<Engine::Shader>(name)));
        for (int i = 0; i < 6; ++i) {
            Engine::Resources::Add("effects/torch/" + std::to_string(i),
                                   Engine::Sprite::Create(nullptr, {0, 0, 32, 64}));
            Engine::Resources::Add("ui/loading/" + std::to_string(i),
                                   Engine::Sprite::Create(nullptr, {0, 0, 64, 64}));
        }
        Engine::Screen::SetResolution(1920, 1080);
        return true;
    }();
    (void)ready;
    Engine::Runtime::Reset();
    try {
        Engine::SceneFile::LoadText(std::string_view(reinterpret_cast<const char*>(data), size), nullptr,
                                    "fuzz.json");
    } catch (const Base::FormatException&) {
        Engine::Runtime::Instance().Step(1.0f / 60.0f);
        if (Engine::SceneManager::GetActiveScene().rootCount() != 0) std::abort();
        return 0;
    }
    Engine::Runtime::Instance().Step(1.0f / 60.0f);
    return 0;
}
