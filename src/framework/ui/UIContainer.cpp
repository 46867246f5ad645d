#include "framework/ui/UIContainer.h"

#include <utility>
#include <vector>

#include "platform/engine/core/GameObject.h"
#include "platform/engine/log/Debug.h"
#include "platform/engine/ui/ComponentCast.h"

namespace KX {

namespace {

// Every control of the subtree, inactive objects included: an object before its children, children in
// sibling order, components in their order. An object's first component is its transform, never a
// control, so it is not looked at.
void CollectControls(const Engine::GameObject& go, std::vector<Engine::Ref<UIControl>>& out) {
    const auto& components = go.components();
    for (std::size_t i = 1; i < components.size(); ++i)
        if (auto* control = Engine::ComponentCast<UIControl>(components[i].get())) out.emplace_back(control);
    for (const auto& child : go.children())
        CollectControls(*child, out);
}

} // namespace

void UIContainer::Init() {
    // The list of one initialisation is kept for the next, so screens opened one after another collect
    // their controls into memory already at hand. An initialisation nested in a control's Init finds it
    // taken and starts its own.
    static std::vector<Engine::Ref<UIControl>> spare;
    std::vector<Engine::Ref<UIControl>> controls = std::exchange(spare, {});
    CollectControls(*gameObject(), controls);
    dicControls.Reserve(dicControls.size() + controls.size() + 1);
    // A control's Init may destroy another; those are skipped.
    for (auto& ref : controls) {
        UIControl* control = ref.get();
        if (!control) continue;
        control->SetReference();
        control->Init();
        dicControls.Assign(control->gameObject()->name(), std::move(ref));
    }
    if (UIControl* own = GetComponent<UIControl>()) dicControls.Assign(gameObject()->name(), own);
    controls.clear();
    spare = std::move(controls);
}

UIControl* UIContainer::GetControl(const std::string& controlName, bool needLog) const {
    if (const auto* found = dicControls.Find(controlName)) return found->get();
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
