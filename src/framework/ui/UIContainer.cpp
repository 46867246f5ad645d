#include "framework/ui/UIContainer.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/io/Debug.h"

namespace KX {

void UIContainer::Init() {
    for (UIControl* control : gameObject()->GetComponentsInChildren<UIControl>(true)) {
        control->SetReference();
        control->Init();
        dicControls[control->gameObject()->name()] = control;
    }
    if (UIControl* own = GetComponent<UIControl>()) dicControls[gameObject()->name()] = own;
}

UIControl* UIContainer::GetControl(const std::string& controlName, bool needLog) const {
    const auto it = dicControls.find(controlName);
    if (it != dicControls.end()) return it->second.get();
    if (needLog)
        Engine::Debug::LogError("UIContainer: " + gameObject()->name() + ", 控件:" + controlName +
                                "不存在!!!");
    return nullptr;
}

namespace detail {

void BindField(UIContainer& container, const std::string& name,
               const std::function<bool(UIControl*)>& assign) {
    if (!assign(container.GetControl(name, true)))
        Engine::Debug::LogError("UIContainer: " + container.gameObject()->name() + ", 控件:" + name +
                                "类型不符");
}

} // namespace detail

} // namespace KX
