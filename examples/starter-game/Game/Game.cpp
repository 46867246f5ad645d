// The starter's entry: the launcher finds the type "Game", reads its "Instance" and calls
// RegisterModulesAsync with "BasePackage". It reads its item table, loads its scene and says it runs.
#include <memory>
#include <string>

#include "Bind/Bind.h"
#include "framework/core/Log.h"
#include "platform/base/Errors.h"
#include "platform/engine/async/Task.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/scenefile/SceneFile.h"
#include "platform/hotupdate/Registration.h"
#include "platform/packages/PackSys.h"

namespace {

// Throws Base::IOException with the handle's error when no asset came back, so callers can
// dereference the result unchecked.
Engine::Task<std::shared_ptr<PackSys::TextAsset>> LoadAsset(const std::string& address) {
    auto handle = PackSys::GetPackage("DefaultPackage")->LoadAssetAsync(address);
    co_await handle;
    auto asset = handle->AssetObject();
    // The asset is taken out first; the shared pointer, not the handle, is what the caller keeps.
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

    // A failed load throws out of here, so without the table or the scene text no scene is
    // registered.
    Engine::Task<> RegisterModulesAsync(std::shared_ptr<PackSys::AssetPackage> basePackage) {
        Bind::ShowStatus("Starter");
        // The temporary asset pointer lives until the end of this statement, so the bytes outlast
        // Deserialize.
        items_.Deserialize((co_await LoadAsset("Assets/ResourcesAB/Config/ItemTable.bytes"))->bytes(), false);

        const std::string scene = (co_await LoadAsset("Assets/ResourcesAB/Scenes/Main.json"))->text();
        // The text is captured by copy because the callback stays registered after this
        // coroutine's locals are gone.
        Engine::SceneManager::RegisterScene("Main", [scene](Engine::Scene&) { Engine::SceneFile::LoadText(scene); });
        Engine::SceneManager::LoadScene("Main");

        // Without a record 1001 the log line says "missing" and the game still runs.
        const auto first = items_.GetConfig(1001);
        KX::Log::defaultLog().Info("Starter game running: BasePackage " + basePackage->GetPackageVersion() +
                                   ", item 1001 is " + (first ? first->name : std::string("missing")));
    }

private:
    Bind::ItemTable items_;
};

} // namespace

KX_HOTUPDATE_ENTRY(types) {
    types.Add<Game>("", "Game")
        .Property("Instance", &Game::Instance)
        .Method("RegisterModulesAsync", &Game::RegisterModulesAsync);
}
