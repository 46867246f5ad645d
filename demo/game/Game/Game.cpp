// The demo game: what a studio's own Game image starts from. The launcher finds the type "Game", reads
// its "Instance" and calls RegisterModulesAsync with "BasePackage"; from then on the game owns the app.
#include <memory>
#include <string>

#include "Bind/Status.h"
#include "GameData/ItemRecord.h"
#include "framework/core/Log.h"
#include "framework/core/Timer.h"
#include "platform/base/Errors.h"
#include "platform/engine/async/Task.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/SceneManager.h"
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
    KX::Timer timer;
    void Update() override { timer.OnUpdate(Engine::Time::deltaTime()); }
};

Engine::Task<std::shared_ptr<PackSys::TextAsset>> LoadAsset(const std::string& address) {
    auto handle = PackSys::GetPackage("DefaultPackage")->LoadAssetAsync(address);
    co_await handle;
    auto asset = handle->AssetObject();
    handle->Release();
    if (!asset) throw Base::IOException(handle->Error());
    co_return asset;
}

class Game {
public:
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
        Engine::SceneManager::RegisterScene("Main", [scene](Engine::Scene&) { Engine::SceneFile::LoadText(scene); });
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
    GameData::ItemTable items_;
};

} // namespace

KX_HOTUPDATE_ENTRY(types) {
    types.Add<Game>("", "Game")
        .Property("Instance", &Game::Instance)
        .Method("RegisterModulesAsync", &Game::RegisterModulesAsync)
        .Method("CrashForTest", &Game::CrashForTest);
}
