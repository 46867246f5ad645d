#pragma once
// The base of the framework's named controls. A control's container calls `SetReference` and then
// `Init` when it indexes its screen; the game's code calls `Release` when it gives the screen up.
#include <cstddef>
#include <type_traits>

#include "platform/base/Export.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/ui/ComponentCast.h"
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

protected:
    // `GetComponent` through the engine's cached cast: a screen initialises thousands of controls at once,
    // and each looks up its widget on its own object. The first component is the object's transform,
    // passed over when it cannot be a `T`.
    template <class T> T* OwnComponent() const {
        const Engine::GameObject* go = gameObject();
        if (!go) return nullptr;
        constexpr bool kMayBeTransform =
            std::is_base_of_v<T, Engine::Transform> || std::is_base_of_v<Engine::Transform, T>;
        const auto& components = go->components();
        for (std::size_t i = kMayBeTransform ? 0 : 1; i < components.size(); ++i)
            if (T* found = Engine::ComponentCast<T>(components[i].get())) return found;
        return nullptr;
    }

private:
    Engine::Ref<KX::Gray> gray;
};

} // namespace KX
