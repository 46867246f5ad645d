/*
 * Answers, for one object, what the groups on it and its ancestors add up to, by walking from the
 * object to the top of its tree. Nothing is cached, so a changed group or parent counts from the
 * next call.
 */
#include "platform/engine/ui/CanvasGroup.h"

#include "platform/engine/core/GameObject.h"
#include "platform/engine/math/Mathf.h"

namespace Engine {

void CanvasGroup::SetAlpha(float value) {
    alpha_ = Mathf::Clamp01(value);
}

bool CanvasGroup::AllowsRaycasts(const GameObject* object) {
    for (const GameObject* go = object; go; go = go->parent()) {
        bool stop = false;
        for (const auto& component : go->components()) {
            auto* group = dynamic_cast<const CanvasGroup*>(component.get());
            if (!group || !group->enabled()) continue;
            if (!group->blocksRaycasts_) return false;
            // The flag takes effect only after the object's remaining components, so other groups
            // on the same object still count.
            stop = stop || group->ignoreParentGroups_;
        }
        if (stop) return true;
    }
    return true;
}

float CanvasGroup::AlphaOf(const GameObject* object) {
    float alpha = 1.0f;
    for (const GameObject* go = object; go; go = go->parent()) {
        bool stop = false;
        for (const auto& component : go->components()) {
            auto* group = dynamic_cast<const CanvasGroup*>(component.get());
            if (!group || !group->enabled()) continue;
            // Alphas of 0.5 on the object and 0.5 on its parent give 0.25.
            alpha *= group->alpha_;
            stop = stop || group->ignoreParentGroups_;
        }
        if (stop) break;
    }
    return alpha;
}

} // namespace Engine
