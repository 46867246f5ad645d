#pragma once
// The base of the engine's UI components: a behaviour on an object of a UI tree.
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace Engine {

class RectTransform;

class KX_API UIBehaviour : public Behaviour {
public:
    bool IsActive() const { return isActiveAndEnabled(); }
    // The object's rect transform, or null on an object with a plain transform.
    RectTransform* rectTransform() const;
};

} // namespace Engine
