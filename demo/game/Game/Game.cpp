// The demo game: what a studio's own Game image starts from. The launcher finds the type "Game", reads
// its "Instance" and calls RegisterModulesAsync with "BasePackage"; from then on the game owns the app.
// Its screen: a title, the item table in a recycling list, a joystick that moves the hero, and a coin
// turned by a frame animation.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "Bind/Status.h"
#include "GameData/ItemRecord.h"
#include "framework/core/Log.h"
#include "framework/core/Timer.h"
#include "framework/effects/EffectComponents.h"
#include "framework/ui/Joystick.h"
#include "framework/ui/UIContainer.h"
#include "framework/ui/UIListview.h"
#include "framework/ui/UIListviewItem.h"
#include "platform/base/Errors.h"
#include "platform/engine/async/Task.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/hotupdate/Registration.h"
#include "platform/packages/PackSys.h"

namespace {

constexpr const char* ItemTablePath = "Assets/ResourcesAB/Config/ItemTable.bytes";
constexpr const char* MainScenePath = "Assets/ResourcesAB/Scenes/Main.json";

// Ticks the game's timers every frame, across scene loads.
class GameLoop : public Engine::Behaviour {
public:
    // Time moves for this timer only through Update, so nothing registered on it advances until
    // the component is being updated.
    KX::Timer timer;
    void Update() override { timer.OnUpdate(Engine::Time::deltaTime()); }
};

constexpr int CoinFrames = 8;

// The frames of a turning coin, drawn here rather than shipped: an ellipse that narrows and widens again,
// at "game/coin_0" ... "game/coin_7" for the scene's UIAnimation.
void AddCoinFrames() {
    constexpr int size = 64;
    for (int frame = 0; frame < CoinFrames; ++frame) {
        const float width = std::max(0.12f, std::abs(std::cos(3.14159265f * frame / CoinFrames)));
        auto texture = std::make_shared<Engine::Texture2D>(size, size);
        const auto pixels = texture->pixels();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float dx = (x + 0.5f - size / 2.0f) / (size / 2.0f * width);
                const float dy = (y + 0.5f - size / 2.0f) / (size / 2.0f);
                const float r2 = dx * dx + dy * dy;
                if (r2 > 1.0f) continue;
                std::uint8_t* p = &pixels[static_cast<size_t>(y * size + x) * 4];
                const bool rim = r2 > 0.7f;
                p[0] = 255;
                p[1] = rim ? 170 : 215;
                p[2] = rim ? 40 : 80;
                p[3] = 255;
            }
        Engine::Resources::Add<Engine::Sprite>(
            "game/coin_" + std::to_string(frame),
            Engine::Sprite::Create(texture, Engine::Rect(0, 0, size, size)));
    }
}

// Moves the hero across its field as the joystick points, at `speed` pixels a second.
class HeroMover : public Engine::Behaviour {
public:
    static constexpr float speed = 400.0f;
    Engine::Ref<KX::Joystick> joystick;
    Engine::Ref<Engine::RectTransform> hero;
    Engine::Vector2 bounds;

    void Update() override {
        if (!joystick || !hero) return;
        const Engine::Vector2 step = joystick->Direction() * (speed * Engine::Time::deltaTime());
        const Engine::Vector2 at = hero->anchoredPosition() + step;
        hero->SetAnchoredPosition({std::clamp(at.x, -bounds.x, bounds.x), std::clamp(at.y, -bounds.y, bounds.y)});
    }
};

// The coroutine keeps address as a reference, not a copy. Callers that pass a literal create a
// temporary string, so they must co_await the call within the same expression, as both uses below
// do.
Engine::Task<std::shared_ptr<PackSys::TextAsset>> LoadAsset(const std::string& address) {
    auto handle = PackSys::GetPackage("DefaultPackage")->LoadAssetAsync(address);
    co_await handle;
    // The shared pointer is taken before the handle is released, so the caller holds its own
    // reference to the asset. A null asset becomes an IOException carrying the handle's error
    // text.
    auto asset = handle->AssetObject();
    handle->Release();
    if (!asset) throw Base::IOException(handle->Error());
    co_return asset;
}

class Game {
public:
    // Built on the first call and kept until the process exits, so items_ outlives the suspended
    // RegisterModulesAsync coroutine that fills it.
    static Game& Instance() {
        static Game game;
        return game;
    }

    Engine::Task<> RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage> basePackage) {
        KX::Log::defaultLog().Info("游戏启动, BasePackage " + basePackage->GetPackageVersion());

        Bind::ShowStatus("读取配置");
        items_.Deserialize((co_await LoadAsset(ItemTablePath))->bytes(), false);
        if (auto sword = items_.GetConfig(1001)) KX::Log::defaultLog().Info("物品 1001: " + sword->name);

        auto* loop = Engine::GameObject::Create("GameLoop")->AddComponent<GameLoop>();
        Engine::Object::DontDestroyOnLoad(loop->gameObject());
        loop->timer.Once(1.0f, [] { KX::Log::defaultLog().Info("计时器: 1 秒"); });

        Bind::ShowStatus("加载场景");
        const std::string scene = (co_await LoadAsset(MainScenePath))->text();
        KX::EffectComponents::Register();
        AddCoinFrames();
        Engine::SceneManager::RegisterScene("Main", [this, scene](Engine::Scene&) {
            Engine::SceneFile::LoadText(scene);
            ShowScreen();
        });
        Engine::SceneManager::LoadScene("Main");

        KX::Log::defaultLog().Info("游戏运行中");
    }

    // For the crash-reporting tests only (nothing in the game calls it): a fault inside this image, one the
    // sanitizers of a test build leave to the crash handler.
    [[gnu::noinline]] __attribute__((no_sanitize("address", "undefined"))) void CrashForTest() {
        static int* volatile nowhere = nullptr; // read at run time, so the store is really made
        *nowhere = 1;
    }

private:
    // The item table in the recycling list (one row per record), and the joystick bound to the hero.
    void ShowScreen() {
        auto* canvas = Engine::GameObject::Find("Canvas");
        auto* container = canvas->GetComponent<KX::UIContainer>();
        container->Init();
        auto* list = container->GetControl<KX::UIListview>("ItemList");
        list->onUpdateItem = [this](KX::UIListviewItem* row, std::int32_t index) {
            const auto& keys = items_.GetAllKeys();
            if (index < 0 || index >= static_cast<std::int32_t>(keys.size())) return;
            const auto item = items_.GetConfig(keys[static_cast<size_t>(index)]);
            if (!item) return;
            row->rectTrans->Find("Label")->gameObject()->GetComponent<Engine::TextLabel>()->SetText(
                fmt::format("{}  {}  {:.0f} 金币", item->id, item->name, item->price));
        };
        list->InitListview(list->gameObject(), [] { return std::make_shared<KX::UIListviewItem>(); }, true);
        auto* row = canvas->transform()->Find("Templates/ItemRow")->gameObject();
        for (size_t i = 0; i < items_.GetAllKeys().size(); ++i)
            list->AddItem(row);

        auto* mover = canvas->AddComponent<HeroMover>();
        mover->joystick = canvas->transform()->Find("Stick")->gameObject()->GetComponent<KX::Joystick>();
        mover->hero = static_cast<Engine::RectTransform*>(canvas->transform()->Find("Field/Hero"));
        mover->bounds = {425.0f, 215.0f};
    }

    GameData::ItemTable items_;
};

} // namespace

KX_HOTUPDATE_ENTRY(types) {
    types.Add<Game>("", "Game")
        .Property("Instance", &Game::Instance)
        .Method("RegisterModulesAsync", &Game::RegisterModulesAsync)
        .Method("CrashForTest", &Game::CrashForTest);
}
