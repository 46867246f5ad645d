#pragma once
// Settings shared by a whole subtree: its alpha, and whether its graphics take pointer hits.
#include "platform/base/Export.h"
#include "platform/engine/ui/UIBehaviour.h"

namespace Engine {

class KX_API CanvasGroup : public UIBehaviour {
public:
    float alpha() const noexcept { return alpha_; }
    void SetAlpha(float value);
    bool interactable() const noexcept { return interactable_; }
    void SetInteractable(bool value) { interactable_ = value; }
    bool blocksRaycasts() const noexcept { return blocksRaycasts_; }
    void SetBlocksRaycasts(bool value) { blocksRaycasts_ = value; }
    // The groups above this one do not apply below it.
    bool ignoreParentGroups() const noexcept { return ignoreParentGroups_; }
    void SetIgnoreParentGroups(bool value) { ignoreParentGroups_ = value; }

    // Whether the enabled groups on and above `object` let its graphics take pointer hits.
    static bool AllowsRaycasts(const GameObject* object);
    // The product of the enabled groups' alphas on and above `object`.
    static float AlphaOf(const GameObject* object);

private:
    float alpha_ = 1.0f;
    bool interactable_ = true;
    bool blocksRaycasts_ = true;
    bool ignoreParentGroups_ = false;
};

} // namespace Engine
