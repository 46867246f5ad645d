#pragma once
// The framework's button: a face image that swaps to `downSprite` while held, flashes its pressed
// colour and fades back when clicked, takes clicks at most once per `clickInterval` of real time,
// calls `onPress` every frame while held longer than `interval`, and asks for its click sound as
// event `PlaySound` on `DefaultInt`.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/ui/UIColorBlock.h"
#include "framework/ui/UIEventBase.h"
#include "framework/ui/UIGraphicControl.h"
#include "platform/base/Delegate.h"
#include "platform/base/Export.h"
#include "platform/engine/text/TextLabel.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/Image.h"

namespace Engine {
class Sprite;
}

namespace KX {

class KX_API UIButton : public UIGraphicControl,
                 public Engine::IPointerClickHandler,
                 public Engine::IPointerDownHandler,
                 public Engine::IPointerUpHandler,
                 public Engine::IPointerEnterHandler,
                 public Engine::IPointerExitHandler {
public:
    class UIButtonClick : public UIEventBase<> {};
    using PointerCallback = Base::Delegate<void(Engine::PointerEventData&)>;

    // 按钮绑定背景图片
    Engine::Ref<Engine::Image> imgBg;
    // 按钮绑定文本
    Engine::Ref<Engine::TextLabel> labText;
    // 音效ID; -1 means no sound.
    std::int32_t soundID = 0;
    // 按钮点击间隔, seconds of real time between two accepted clicks.
    float clickInterval = 0.0f;
    float lastClickTime = 0.0f;
    // 按钮是否可以点击
    bool interactable = true;
    Engine::Color normalColor;
    // 按钮操作颜色
    UIColorBlock colorBlock = UIColorBlock::defaultColor();
    // 按下图片; none: the sprite never changes.
    std::shared_ptr<Engine::Sprite> downSprite;
    std::string spriteAddress;
    UIButtonClick onClick;
    PointerCallback onBtnUp;
    PointerCallback onBtnDown;
    PointerCallback onBtnEnter;
    PointerCallback onBtnExit;
    bool invokeOnce = false;
    bool hadInvoke = false;
    float interval = 0.2f;
    Base::Delegate<void()> onPress;
    bool isPointerDown = false;
    float recordTime = 0.0f;

    bool IsDown() const noexcept { return isDown; }

    void Init() override;
    void Release() override;

    // The caption, or none without a caption label.
    std::optional<std::string> BtnText() const;
    void SetBtnText(const std::string& value);
    Engine::Color color() const override;
    // Also the colour later fades return to.
    void SetColor(Engine::Color value) override;
    bool Interactable() const noexcept { return interactable; }
    void SetInteractable(bool value);
    void SetSprite(std::shared_ptr<Engine::Sprite> sp);

    void AddOnBtnDownListener(const PointerCallback& callback) { onBtnDown = callback; }
    void AddOnBtnUpListener(const PointerCallback& callback) { onBtnUp = callback; }
    void AddOnBtnExitListerner(const PointerCallback& callback) { onBtnExit = callback; }
    void AddOnBtnEnterListerner(const PointerCallback& callback) { onBtnEnter = callback; }

    void OnPointerClick(Engine::PointerEventData& eventData) override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerUp(Engine::PointerEventData& eventData) override;
    void OnPointerEnter(Engine::PointerEventData& eventData) override;
    void OnPointerExit(Engine::PointerEventData& eventData) override;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    // The face image; a button without one is a scene mistake, reported when it is first needed.
    Engine::Image& Face() const;
    void SwapSprite(bool pressed);

    std::shared_ptr<Engine::Sprite> upSprite;
    bool isDown = false;
};

} // namespace KX
