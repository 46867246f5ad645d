/*
 * Supplies what all controls share: the cached rectangle, visibility and the grey state.
 */
#include "framework/ui/UIControl.h"

#include "framework/ui/Gray.h"
#include "platform/engine/async/MainThread.h"
#include "platform/engine/core/GameObject.h"

namespace KX {

void UIControl::SetReference() {
    rectTrans = rectTransform();
}

void UIControl::SetActive(bool isShow) {
    KX_ASSERT_MAIN_THREAD();
    gameObject()->SetActive(isShow);
}

bool UIControl::Gray() const {
    // The KX:: prefix is required, since inside this class Gray names the method.
    const KX::Gray* component = gray.get();
    return component && component->Value();
}

void UIControl::SetGray(bool value) {
    // Writing false to a fresh control also adds the component.
    if (!gray) gray = gameObject()->AddComponent<KX::Gray>();
    gray->SetValue(value);
}

void UIControl::Start() {
    UIBehaviour::Start();
}

} // namespace KX
