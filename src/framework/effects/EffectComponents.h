#pragma once
// Registers the framework's effect components with the engine by their class names, with the fields a
// scene file may set on them. Safe to call more than once.
#include "platform/base/Export.h"

namespace KX {

class KX_API EffectComponents {
public:
    static void Register();
};

} // namespace KX
