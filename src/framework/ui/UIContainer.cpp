/*
 * Gathers the controls below a container, sets them up and answers look-ups by object name. Init
 * has to run before GetControl or BindControl can find anything. It finishes collecting before it
 * sets up the first control, so a control's Init that changes the hierarchy does not disturb the
 * walk.
 */
#include "framework/ui/UIContainer.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/ui/ComponentCast.h"

namespace KX {

namespace {

// Every control of the subtree, inactive objects included: an object before its children, children in
// sibling order, components in their order.
void CollectControls(const Engine::GameObject& go, std::vector<Engine::Ref<UIControl>>& out) {
    for (const auto& component : go.components())
        if (auto* control = Engine::ComponentCast<UIControl>(component.get())) out.emplace_back(control);
    for (const auto& child : go.children())
        CollectControls(*child, out);
}

} // namespace

void UIContainer::Init() {
    std::vector<Engine::Ref<UIControl>> controls;
    CollectControls(*gameObject(), controls);
    // The extra slot leaves room for the container's own entry, written after the loop.
    dicControls.reserve(dicControls.size() + controls.size() + 1);
    // A control's Init may destroy another; those are skipped.
    for (auto& ref : controls) {
        UIControl* control = ref.get();
        if (!control) continue;
        control->SetReference();
        control->Init();
        // The name is read after the control's Init, so a rename done there decides the key.
        dicControls.insert_or_assign(control->gameObject()->name(), std::move(ref));
    }
    // Needed although the loop has already stored this control: a child with the container's name
    // is visited later and would have replaced it.
    if (UIControl* own = GetComponent<UIControl>()) dicControls[gameObject()->name()] = own;
}

UIControl* UIContainer::GetControl(const std::string& controlName, bool needLog) const {
    const auto it = dicControls.find(controlName);
    // An entry whose control has since been destroyed gives null without a log message, as the
    // name is still known.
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
