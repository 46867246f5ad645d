#pragma once
// Delivers one pointer event to the handlers of an object. Components that are behaviours take part
// only while active and enabled; an exception escaping a handler is logged and the others still run.
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"
#include "platform/engine/core/GameObject.h"
#include "platform/engine/core/Runtime.h"
#include "platform/engine/ui/EventHandlers.h"
#include "platform/engine/ui/PointerEventData.h"

namespace Engine {

class KX_API ExecuteEvents {
public:
    template <class Handler> using Function = void (Handler::*)(PointerEventData&);

    template <class Handler> static bool CanHandle(const GameObject* go) {
        if (!go) return false;
        for (const auto& component : go->components())
            if (Handles<Handler>(component.get())) return true;
        return false;
    }

    // Calls the handlers on `go` itself; true when there was one.
    template <class Handler>
    static bool Execute(GameObject* go, PointerEventData& eventData, Function<Handler> function) {
        if (!go) return false;
        std::vector<Ref<Component>> targets;
        for (const auto& component : go->components())
            if (Handles<Handler>(component.get())) targets.emplace_back(component.get());
        for (const auto& target : targets) {
            Component* component = target.get();
            if (!Handles<Handler>(component)) continue;
            auto* handler = dynamic_cast<Handler*>(component);
            Runtime::Call([&] { (handler->*function)(eventData); });
        }
        return !targets.empty();
    }

    // The object nearest to `go` (itself or an ancestor) that handles the event, or null.
    template <class Handler> static GameObject* GetEventHandler(GameObject* go) {
        for (; go; go = go->parent())
            if (CanHandle<Handler>(go)) return go;
        return nullptr;
    }

    // Delivers to the nearest handling object; returns it, or null when none handled the event.
    template <class Handler>
    static GameObject* ExecuteHierarchy(GameObject* go, PointerEventData& eventData,
                                        Function<Handler> function) {
        GameObject* target = GetEventHandler<Handler>(go);
        if (target) Execute<Handler>(target, eventData, function);
        return target;
    }

private:
    template <class Handler> static bool Handles(Component* component) {
        if (!component || !dynamic_cast<Handler*>(component)) return false;
        auto* behaviour = dynamic_cast<Behaviour*>(component);
        return !behaviour || behaviour->isActiveAndEnabled();
    }
};

} // namespace Engine
