/*
 * Runs two independent paths: Start loads the splash picture in a coroutine, while Update sums
 * frame time and changes the scene. A slow or missing picture therefore cannot hold up the
 * launcher.
 */
#include "launcher/LogoScene.h"

#include "launcher/internal/StreamingPicture.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/time/Time.h"
#include "platform/tween/Tween.h"

namespace {

constexpr float GrowTo = 1.1f;

} // namespace

void LogoScene::Start() {
    logoTexture = gameObject()->GetComponentInChildren<Engine::RawImage>(true);
    StartCoroutine(LoadBgAsync());
}

Engine::Coroutine LogoScene::LoadBgAsync() {
    StreamingPicture picture("/gamesplash.png");
    co_await picture.Send();
    auto texture = picture.Take();
    if (!texture || !logoTexture) co_return;
    logoTexture->SetTexture(std::move(texture));
    logoTexture->SetNativeSize();
    logoTexture->SetColor(Engine::Color(1, 1, 1, 1));
    // The tween's setter holds the widget and not this component. The link ends the tween with the
    // widget, so the scale is not set on a destroyed object when the scene changes midway.
    Engine::Ref<Engine::RawImage> widget = logoTexture;
    Tween::To(1.0f, GrowTo, ShowSeconds, [widget](float value) {
        widget->transform()->SetLocalScale({value, value, 1.0f});
    })->SetLink(widget.get());
}

void LogoScene::Update() {
    stateTime += Engine::Time::deltaTime();
    if (stateTime > ShowSeconds && !changed) {
        changed = true;
        Engine::SceneManager::LoadScene("Update");
    }
}
