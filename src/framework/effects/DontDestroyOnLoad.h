#pragma once
// Keeps its object alive across scene loads.
#include "platform/base/Export.h"
#include "platform/engine/core/Behaviour.h"

namespace KX {

class KX_API DontDestroyOnLoad : public Engine::Behaviour {
public:
    void Awake() override;
};

} // namespace KX
