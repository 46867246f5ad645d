#pragma once
// The base of the framework's named controls. A control's container calls `SetReference` and then
// `Init` when it indexes its screen; the game's code calls `Release` when it gives the screen up.
#include "platform/base/Export.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/RectTransform.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace KX {

class Gray;

class KX_API UIControl : public Engine::UIBehaviour {
public:
    // The rectangle of the control's own object; set by `SetReference`.
    Engine::RectTransform* rectTrans = nullptr;

    virtual void SetReference();
    virtual void Init() = 0;
    virtual void Release() {}

    void SetActive(bool isShow);

    // False until first written; writing adds a `Gray` component to the object once and sets it.
    bool Gray() const;
    void SetGray(bool value);

    void Start() override;

private:
    Engine::Ref<KX::Gray> gray;
};

} // namespace KX
