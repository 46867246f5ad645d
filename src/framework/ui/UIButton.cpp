/*
 * Drives a button's sprite, colour, click and hold behaviour from pointer events. Init finds the
 * caption and the graphic that the colour methods use, and Awake records the normal colour that
 * OnEnable and the click fade restore. Pointer-down starts a hold that Update times frame by
 * frame, while clicks are limited separately by their own interval. The handlers do nothing while
 * the button is not interactable.
 */
#include "framework/ui/UIButton.h"

#include "framework/core/EventSystem.h"
#include "framework/core/KXEvent.h"
#include "platform/base/Errors.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/time/Time.h"
#include "platform/engine/render/Sprite.h"

namespace KX {

Engine::Image& UIButton::Face() const {
    Engine::Image* face = imgBg.get();
    if (!face) throw Base::InvalidOperationException("UIButton " + name() + " has no imgBg");
    return *face;
}

void UIButton::Init() {
    if (!upSprite) upSprite = Face().sprite();
    // Only a direct child is accepted as the caption.
    if (Engine::Transform* text = transform()->Find("Text"); text && text->parent() == transform())
        labText = text->GetComponent<Engine::TextLabel>();
    graphic = imgBg.get();
}

void UIButton::Release() {
    onClick.RemoveAllListeners();
}

std::optional<std::string> UIButton::BtnText() const {
    if (!labText) return std::nullopt;
    return labText->text();
}

void UIButton::SetBtnText(const std::string& value) {
    if (labText) labText->SetText(value);
}

Engine::Color UIButton::color() const {
    return graphic->color();
}

void UIButton::SetColor(Engine::Color value) {
    normalColor = value;
    graphic->SetColor(value);
}

void UIButton::SetInteractable(bool value) {
    interactable = value;
    // The pointer handlers return early from now on, so the held flag is cleared here rather than
    // by a later pointer-up.
    if (!value) isDown = false;
}

void UIButton::SetSprite(std::shared_ptr<Engine::Sprite> sp) {
    Face().SetSprite(std::move(sp));
}

void UIButton::SwapSprite(bool pressed) {
    if (!downSprite) return;
    Face().SetSprite(pressed ? downSprite : upSprite);
}

void UIButton::OnPointerClick(Engine::PointerEventData&) {
    if (!interactable) return;
    const float now = Engine::Time::realtimeSinceStartup();
    // With an interval of 0.5, a click accepted at 10.0 blocks one at 10.3 and allows one at 10.5.
    // A blocked click does not restart the wait.
    if (now - lastClickTime < clickInterval) return;
    lastClickTime = now;
    Engine::Image& face = Face();
    // A zero duration shows the pressed colour at once; the fade back starts only after the
    // listeners have run.
    face.CrossFadeColor(colorBlock.pressedColor * colorBlock.colorMultiplier, 0.0f, true, true);
    onClick.Invoke();
    face.CrossFadeColor(normalColor, colorBlock.fadeDuration, true, true);
    SwapSprite(false);
    if (soundID != -1) EventSystem<>::DefaultInt().Dispatch(KXEvent::PlaySound, soundID);
}

void UIButton::OnPointerDown(Engine::PointerEventData& eventData) {
    if (!interactable) return;
    isDown = true;
    SwapSprite(true);
    if (onBtnDown) onBtnDown(eventData);
    isPointerDown = true;
    recordTime = Engine::Time::time();
}

// Looks pressed on entering but does not start the hold timer, which only a pointer-down does.
void UIButton::OnPointerEnter(Engine::PointerEventData& eventData) {
    if (!interactable) return;
    isDown = true;
    SwapSprite(true);
    if (onBtnEnter) onBtnEnter(eventData);
}

void UIButton::OnPointerUp(Engine::PointerEventData& eventData) {
    if (!interactable) return;
    isDown = false;
    SwapSprite(false);
    if (onBtnUp) onBtnUp(eventData);
    isPointerDown = false;
    // Lets the next press call onPress again when invokeOnce is set.
    hadInvoke = false;
}

void UIButton::OnPointerExit(Engine::PointerEventData& eventData) {
    if (!interactable) return;
    isDown = false;
    SwapSprite(false);
    if (onBtnExit) onBtnExit(eventData);
    hadInvoke = false;
}

void UIButton::Awake() {
    normalColor = Face().color();
}

void UIButton::OnEnable() {
    Engine::Image& face = Face();
    if (!upSprite) upSprite = face.sprite();
    SwapSprite(false);
    face.SetColor(normalColor);
}

void UIButton::OnDisable() {
    // Ends the hold, so that enabling the button again does not resume it.
    isPointerDown = false;
}

// With an interval of 0.2 and a press at 5.0, onPress runs on each frame after 5.2, or just on the
// first of them when invokeOnce is set.
void UIButton::Update() {
    if ((invokeOnce && hadInvoke) || !interactable || !isPointerDown) return;
    if (Engine::Time::time() - recordTime > interval) {
        if (onPress) onPress();
        hadInvoke = true;
    }
}

} // namespace KX
