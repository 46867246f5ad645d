/*
 * Hands pointer actions to the current event system's queue and does no dispatching itself; an
 * action that arrives while there is no current system is dropped, not kept for later.
 */
#include "platform/engine/ui/PointerInput.h"

#include "platform/engine/ui/EventSystem.h"

namespace Engine {

void PointerInput::Press(std::int32_t pointerId, Vector2 position) {
    if (auto* system = EventSystem::current())
        system->Queue(EventSystem::PointerAction::Press, pointerId, position);
}

void PointerInput::Move(std::int32_t pointerId, Vector2 position) {
    if (auto* system = EventSystem::current())
        system->Queue(EventSystem::PointerAction::Move, pointerId, position);
}

void PointerInput::Release(std::int32_t pointerId, Vector2 position) {
    if (auto* system = EventSystem::current())
        system->Queue(EventSystem::PointerAction::Release, pointerId, position);
}

// The press must be queued before the release, since actions are dispatched in arrival order.
void PointerInput::Click(std::int32_t pointerId, Vector2 position) {
    Press(pointerId, position);
    Release(pointerId, position);
}

} // namespace Engine
